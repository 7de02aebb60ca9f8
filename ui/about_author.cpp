#include "engine/copy.h"
#include "platform/win/custom_dialog.h"
#include "ui/about.h"
#include "ui/dialog_utilities.h"

using namespace win;  // the platform's names read as in the program

void ShowAboutAuthor(HWND owner) {
  DLGPROC procedure = MakeProcInstance(AboutMeDlgProc, kProgramInstance);
  CustomDialogBox(kProgramInstance, "ABOUTME", owner, procedure);
  FreeProcInstance(procedure);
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
