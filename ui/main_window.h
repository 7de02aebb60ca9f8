#pragma once

// The main window THISZENTO: the links of CurrentSet with the status of each, rebuilt from the
// balancing file by one reload command, and the commands on them.

#include "platform/win/win.h"

win::BOOL MainDlgProc(win::HWND dialog, win::UINT message, win::WPARAM wparam, win::LPARAM lparam);
