/*
 * Shows the about box: ShowAbout hands AboutDlgProc to RunDialog, and the procedure centres the
 * box and fills in the version before it appears ready for commands.
 */
#include "ui/about.h"

#include "engine/desktop_window.h"
#include "resources/resource_ids.h"
#include "ui/dialog_utilities.h"

using namespace win;  // the platform's names read as in the program

void ShowAbout(HWND owner) {
  RunDialog("ABOUT", owner, AboutDlgProc);
}

win::BOOL AboutDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      CentreWindow(DesktopWnd, dialog);
      EnumChildWindows(dialog, SetChildFont, 0);
      SetDlgItemText(dialog, IDC_VERSION, kVersionText);
      return TRUE;
    case WM_COMMAND:
      // The author box opens over this one, which stays open; any other command ends it.
      if (wparam == IDC_ABOUT_AUTHOR) {
        ShowAboutAuthor(dialog);
      } else {
        EndDialog(dialog, 0);
      }
      return FALSE;
    case WM_CLOSE:
      EndDialog(dialog, 0);
      return FALSE;
    default:
      return FALSE;
  }
}
