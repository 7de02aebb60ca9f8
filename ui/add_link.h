#pragma once

// Adding a link through two open-file dialogs and the program's confirmations.

#include "platform/win/win.h"

// True when a link was appended to the current set and its balancing file saved.
bool AddLink(win::HWND main_window);
