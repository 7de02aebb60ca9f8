#pragma once

// The set description dialog: NEWSET, where both fields can be edited, and RENAME, where the
// balancing-file name is only shown. It works on CurrentSet in place.

#include "platform/dos/counted_string.h"
#include "platform/win/win.h"

// The description that tells the selector the user cancelled the dialog.
constexpr const char* kCancelledDescription = "CaNcEl";

// Runs `template_name` ("NEWSET" or "RENAME") owned by the selector, then trims the description
// of CurrentSet of leading and trailing blanks, and after NEWSET the balancing-file name too;
// RENAME gives the name back as it was. A cancel in any form leaves the description "CaNcEl".
void EditSetDescription(win::HWND selector, const char* template_name);

win::BOOL SetDescDlgProc(win::HWND dialog, win::UINT message, win::WPARAM wparam,
                         win::LPARAM lparam);

// `text` without its trailing blanks, but never shorter than one character unless empty.
CountedString TrimTrailingBlanks(const CountedString& text);
