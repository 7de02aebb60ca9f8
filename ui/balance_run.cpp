#include "ui/balance_run.h"

#include "engine/copy.h"
#include "engine/drive_check.h"
#include "platform/win/text_layout.h"
#include "resources/resource_ids.h"
#include "storage/balance_record.h"
#include "storage/links.h"
#include "ui/dialog_utilities.h"
#include "ui/program.h"

std::int16_t BalanceCursor = 0;

namespace {

// A path longer than its line would show only its first folders, often the same on both lines;
// the user looks for the drive and the file being balanced.
void ShowPath(win::HWND dialog, int id, const CountedString& path) {
  win::RECT line;
  win::GetWindowRect(win::GetDlgItem(dialog, id), &line);
  win::SetDlgItemText(dialog, id, win::ShortenPath(path.view(), line.right - line.left).c_str());
}

}  // namespace

bool RunBalancing(win::HWND owner, win::DLGPROC procedure) {
  if (LinkCount == 0) {
    win::MessageBox(owner, "No files to balance!", "Mirrabel", win::MB_OK);
    return false;
  }
  CheckDrives(owner);
  RunDialog("wait", owner, procedure);
  SaveBalanceRecord();
  return true;
}

void BalanceAll(win::HWND main_window) {
  if (!RunBalancing(main_window, WaitDlgProc)) return;
  win::SendMessage(main_window, win::WM_COMMAND, CMD_RELOAD, 0);
  // Keys pressed while the run worked are not for what comes after it: an Esc would end the
  // program, an Enter start the run again, once this message is answered.
  win::DropTypeAhead();
  win::MessageBox(main_window, "Balancing complete!", "Mirrabel", win::MB_OK);
}

// Each step is a posted command of its own, so the dialog's loop shows a link's paths before
// the link is balanced, and a copy's message box comes up over the dialog. Esc (IDCANCEL) is
// ignored: the run cannot be interrupted.
win::BOOL WaitDlgProc(win::HWND dialog, win::UINT message, win::WPARAM wparam, win::LPARAM) {
  switch (message) {
    case win::WM_INITDIALOG:
      win::EnumChildWindows(dialog, SetChildFont, 0);
      CentreWindow(DesktopWnd, dialog);
      BalanceCursor = 0;
      win::PostMessage(dialog, win::WM_COMMAND, CMD_NEXT_LINK, 0);
      return win::TRUE;
    case win::WM_COMMAND:
      switch (wparam) {
        case CMD_NEXT_LINK:
          ++BalanceCursor;
          if (BalanceCursor > LinkCount) {
            win::PostMessage(dialog, win::WM_COMMAND, CMD_RUN_DONE, 0);
          } else {
            ShowPath(dialog, IDC_SOURCE_PATH, LinkAt(BalanceCursor).source);
            ShowPath(dialog, IDC_DESTINATION_PATH, LinkAt(BalanceCursor).destination);
            win::PostMessage(dialog, win::WM_COMMAND, CMD_RUN_LINK, 0);
          }
          return win::TRUE;
        case CMD_RUN_LINK:
          BalancePair(BalanceCursor);
          win::PostMessage(dialog, win::WM_COMMAND, CMD_NEXT_LINK, 0);
          return win::TRUE;
        case CMD_RUN_DONE:
          win::EndDialog(dialog, 0);
          return win::TRUE;
      }
      return win::FALSE;
  }
  return win::FALSE;
}
