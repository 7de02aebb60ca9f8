#pragma once

// Adding a link through two open-file dialogs and the program's confirmations.

#include <string>

#include "platform/dos/counted_string.h"
#include "platform/win/win.h"

// What ChooseFile gives for a cancelled or failed dialog; no path can equal it.
constexpr const char* kCancelPressed = "CANCEL PRESSED";

// True when a link was appended to the current set and its balancing file saved.
bool AddLink(win::HWND main_window);

// The full path of the file chosen in an open-file dialog owned by `owner` with `flags`, or
// "CANCEL PRESSED". The dialog opens in `initial_folder`, or in the current directory when that
// is empty or not there, and leaves the current directory where the user went.
CountedString ChooseFile(win::HWND owner, const char* title, win::DWORD flags,
                         const std::string& initial_folder);
