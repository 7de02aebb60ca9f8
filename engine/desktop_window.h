#pragma once

// The desktop window, taken once at start-up. It owns what is shown over every window of the
// program: the copy's messages and the dialogs centred on the screen.

#include "platform/win/win.h"

inline win::HWND DesktopWnd = win::kNoWindow;
