#pragma once

// The set selector: SELECTOR_BOOT at start-up, SELECTOR_INPROG from the main window.

#include "platform/win/win.h"
#include "storage/program_state.h"

// Where ReselectSet keeps CurrentSet while the in-progress selector runs.
extern SetEntry SavedSet;

win::BOOL SelectorDlgProc(win::HWND dialog, win::UINT message, win::WPARAM wparam,
                          win::LPARAM lparam);

// Lists every set of the index, in the list's alphabetical order, with nothing selected, and
// disables OK, Delete and Rename.
void FillSetList(win::HWND selector);
// Puts the selected set into CurrentSet and enables OK, Delete and Rename; with nothing
// selected disables them and answers false.
bool ReadSelectedSet(win::HWND selector);

// Runs SELECTOR_INPROG owned by `owner`; a Cancel brings back the set current before.
void ReselectSet(win::HWND owner);
