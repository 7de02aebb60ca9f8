#pragma once

// What every dialog of the program has in common: it runs modally through one call, and when
// it opens its controls get the variable-pitch font and it is centred over another window (the
// desktop) and kept on the screen.

#include "platform/win/win.h"

// Runs the template `template_name` modally, owned by `owner` (or kNoWindow), through the
// custom-control library's modal call, with `procedure` made callable for the run and released
// after it. Returns the dialog's EndDialog value, or -1 when it cannot be created.
int RunDialog(const char* template_name, win::HWND owner, win::DLGPROC procedure);

// The enumeration function for EnumChildWindows: gives `child` the stock ANSI_VAR_FONT
// without redrawing it, and goes on to the next child. `value` is not used.
win::BOOL SetChildFont(win::HWND child, win::LPARAM value);

// Moves `window` so that it is centred over `over`, then back onto the screen: first its left
// and top edges, then its right and bottom ones, so a window larger than the screen ends with
// its right and bottom edges on the screen's. Signed 16-bit screen coordinates throughout.
void CentreWindow(win::HWND over, win::HWND window);
