#pragma once

// The set selector: SELECTOR_BOOT at start-up, SELECTOR_INPROG from the main window.

#include "platform/win/win.h"
#include "storage/program_state.h"

// Where ReselectSet keeps CurrentSet while the in-progress selector runs.
extern SetEntry SavedSet;

win::BOOL SelectorDlgProc(win::HWND dialog, win::UINT message, win::WPARAM wparam,
                          win::LPARAM lparam);

// Runs SELECTOR_INPROG owned by `owner`; a Cancel brings back the set current before.
void ReselectSet(win::HWND owner);
