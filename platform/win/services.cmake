# The window system's services: the open-file dialog, the help engine, the 3-D look, the
# custom-control library's modal call and single instance.
target_sources(platform_win PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ctl3d.cpp
  ${CMAKE_CURRENT_LIST_DIR}/custom_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/help.cpp
  ${CMAKE_CURRENT_LIST_DIR}/help_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/single_instance.cpp
)

# A help file named without a directory is looked for, after the program's home, where the
# program's resources are installed beside it and then in the source tree it was built from.
# The installed place is kept as seen from the program's folder, so that it holds for any
# prefix chosen at install time.
include(GNUInstallDirs)
file(RELATIVE_PATH help_dir_from_program "/${CMAKE_INSTALL_BINDIR}"
     "/${CMAKE_INSTALL_DATADIR}/mirrabel")
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/help.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  MIRRABEL_INSTALLED_HELP_DIR_FROM_PROGRAM="${help_dir_from_program}"
  MIRRABEL_SOURCE_HELP_DIR="${PROJECT_SOURCE_DIR}/resources")
