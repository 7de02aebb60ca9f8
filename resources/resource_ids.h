#pragma once

// The numbers of the controls in the program's dialog templates, named once for the
// templates and the dialog procedures alike. IDOK (1) and IDCANCEL (2) are the window
// system's own.

// Controls the program never addresses.
constexpr int IDC_STATIC = -1;

// Help, in the set selector and the set description dialog.
constexpr int IDC_HELP = 998;

// The main window (THISZENTO).
constexpr int IDC_LINK_LIST = 101;
constexpr int IDC_NEW_LINK = 102;
constexpr int IDC_REMOVE_LINK = 103;

// The set selector (SELECTOR_BOOT, SELECTOR_INPROG).
constexpr int IDC_SET_LIST = 101;
constexpr int IDC_NEW_SET = 102;
constexpr int IDC_DELETE_SET = 103;
constexpr int IDC_RENAME_SET = 104;

// The set description dialog (NEWSET, RENAME).
constexpr int IDC_DESCRIPTION_GROUP = 101;
constexpr int IDC_DESCRIPTION = 102;
constexpr int IDC_BALANCING_FILE_GROUP = 103;
constexpr int IDC_BALANCING_FILE = 104;

// The progress dialog (WAIT).
constexpr int IDC_SOURCE_PATH = 200;
constexpr int IDC_BALANCING_GROUP = 201;
constexpr int IDC_DESTINATION_PATH = 300;

// The about boxes (ABOUT, ABOUTME).
constexpr int IDC_ABOUT_AUTHOR = 111;
constexpr int IDC_VERSION = 201;
constexpr int IDC_INFORMATION_GROUP = 102;
