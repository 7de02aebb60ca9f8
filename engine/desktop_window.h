#pragma once

// The desktop window, taken once at start-up. It owns what is shown over every window of the
// program: the copy's messages and the dialogs centred on the screen.

#include <string>

#include "platform/win/win.h"

inline win::HWND DesktopWnd = win::kNoWindow;

// A message of a copy, or of a pair not copied: a beep, then a box over every window with the
// stop sign.
inline void ShowCopyMessage(const std::string& text, const char* caption) {
  win::MessageBeep(0);
  win::MessageBox(DesktopWnd, text.c_str(), caption, win::MB_OK | win::MB_ICONHAND);
}
