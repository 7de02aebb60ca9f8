mirrabel_test(win_services_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_templates.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_services_file_dialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_services_help.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_services_look.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_services_single_instance.cpp
  LIBS platform_win display_scripted resources)
target_compile_definitions(win_services_tests PRIVATE
  MIRRABEL_SOURCE_HELP_DIR="${PROJECT_SOURCE_DIR}/resources")
