#include "ui/set_selector.h"

// Placeholder until the set selector is built: it chooses nothing.
SetEntry SavedSet;

win::BOOL SelectorDlgProc(win::HWND dialog, win::UINT message, win::WPARAM, win::LPARAM) {
  if (message == win::WM_INITDIALOG) {
    win::EndDialog(dialog, 1);
    return win::TRUE;
  }
  return win::FALSE;
}

void ReselectSet(win::HWND) {}
