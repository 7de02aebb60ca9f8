/*
 * Shows the box about the author: RunDialog drives AboutMeDlgProc, which sets the children's
 * fonts, centres the box and ends it on any command or close message.
 */
#include "engine/desktop_window.h"
#include "ui/about.h"
#include "ui/dialog_utilities.h"

using namespace win;  // the platform's names read as in the program

void ShowAboutAuthor(HWND owner) {
  RunDialog("ABOUTME", owner, AboutMeDlgProc);
}

win::BOOL AboutMeDlgProc(HWND dialog, UINT message, WPARAM, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      EnumChildWindows(dialog, SetChildFont, 0);
      CentreWindow(DesktopWnd, dialog);
      return TRUE;
    case WM_COMMAND:
    case WM_CLOSE:
      EndDialog(dialog, 0);
      return FALSE;
    default:
      return FALSE;
  }
}
