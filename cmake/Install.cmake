# What `cmake --install` puts under the prefix: the program in bin, its help file in
# share/mirrabel (resources/CMakeLists.txt), where the installed program looks for it from
# its own folder, and its manual page.
include(GNUInstallDirs)
install(TARGETS mirrabel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/resources/mirrabel.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
