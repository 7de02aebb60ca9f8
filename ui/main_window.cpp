#include "ui/main_window.h"

#include "engine/drive_check.h"
#include "engine/status.h"
#include "platform/dos/counted_string.h"
#include "platform/win/ctl3d.h"
#include "platform/win/help.h"
#include "resources/resource_ids.h"
#include "storage/balance_record.h"
#include "storage/links.h"
#include "storage/program_state.h"
#include "ui/about.h"
#include "ui/add_link.h"
#include "ui/balance_run.h"
#include "ui/dialog_utilities.h"
#include "ui/program.h"
#include "ui/set_selector.h"

namespace {

// True from the opening of a set (the window's own, or a choice in the set selector) until
// its first reload: a set cut to MAX_LINKS is announced once per opening, not on every reload.
bool SetJustOpened = false;
// A balancing file that cannot be read is told of once per opening, and again each time it stops
// being readable, not on every reload that finds it so (two follow the opening).
bool UnreadableTold = false;

void EditSystemMenu(win::HWND dialog) {
  win::HMENU menu = win::GetSystemMenu(dialog, win::FALSE);
  win::RemoveMenu(menu, win::SC_SIZE, win::MF_BYCOMMAND);
  win::RemoveMenu(menu, win::SC_MAXIMIZE, win::MF_BYCOMMAND);
  win::AppendMenu(menu, win::MF_SEPARATOR, 0, nullptr);
  win::AppendMenu(menu, win::MF_STRING | win::MF_ENABLED, IDM_SELECTSET, "&Select Set");
  win::AppendMenu(menu, win::MF_SEPARATOR, 0, nullptr);
  win::AppendMenu(menu, win::MF_STRING | win::MF_ENABLED, IDM_HELP, "&Help");
  win::AppendMenu(menu, win::MF_STRING | win::MF_ENABLED, IDM_ABOUT, "&About");
}

// The status label, a tab, the source, "  and  ", the destination; cut at 255 characters.
CountedString ListLine(const Link& link) {
  return StatusLabel(link.source, link.destination) + "\t" + link.source.view() + "  and  " +
         link.destination.view();
}

// The set's description; while minimised (Select Set can be chosen from the icon's menu) the
// label under the icon stays the program's name until the window is restored.
CountedString Title(win::HWND dialog) {
  if (win::IsIconic(dialog)) return "Mirrabel";
  return CountedString("Mirrabel - ") + CurrentSet.description.view();
}

// Title and list rebuilt from nothing, so two reloads in a row show what one shows.
void RebuildList(win::HWND dialog) {
  win::SetWindowText(dialog, Title(dialog).c_str());
  win::SendDlgItemMessage(dialog, IDC_LINK_LIST, win::LB_RESETCONTENT, 0, 0);
  win::SendDlgItemMessage(dialog, IDC_LINK_LIST, win::LB_SETHORIZONTALEXTENT, 800, 0);
  bool announce_cut = SetJustOpened;
  SetJustOpened = false;
  LoadOutcome outcome = LoadLinks();
  bool unreadable = outcome == LoadOutcome::kUnreadable;
  if (unreadable && (announce_cut || !UnreadableTold)) ShowSetFileUnreadable(dialog);
  UnreadableTold = unreadable;
  bool cut = outcome == LoadOutcome::kCut;
  if (LinkCount == 0) return;
  CheckDrives(dialog);
  LoadBalanceRecord();  // what the labels and the next run know of the pairs' last balance
  for (int i = 1; i <= LinkCount; ++i) {
    CountedString line = ListLine(LinkAt(i));
    win::SendDlgItemMessage(dialog, IDC_LINK_LIST, win::LB_ADDSTRING, 0,
                            reinterpret_cast<win::LPARAM>(line.c_str()));
  }
  if (cut && announce_cut) {
    win::MessageBox(dialog,
                    "Only the first 1000 links of this set are shown; changing the set keeps "
                    "only those.",
                    "Mirrabel", win::MB_OK);
  }
}

// A drive prompt pumps messages, and a reload posted meanwhile (the window's first one, a
// restore) would fill the list a second time inside this one: every link would show twice, and
// Remove on a row of the second half would take the real link. It runs once, after this one.
void Reload(win::HWND dialog) {
  static bool reloading = false;
  static bool asked_meanwhile = false;
  if (reloading) {
    asked_meanwhile = true;
    return;
  }
  reloading = true;
  do {
    asked_meanwhile = false;
    RebuildList(dialog);
  } while (asked_meanwhile);
  reloading = false;
}

void RemoveSelectedLink(win::HWND dialog) {
  win::LRESULT row = win::SendDlgItemMessage(dialog, IDC_LINK_LIST, win::LB_GETCURSEL, 0, 0);
  if (row == win::LB_ERR) {
    win::MessageBox(dialog, "Please select a link to remove first!", "Remove", win::MB_OK);
    return;
  }
  RemoveLink(static_cast<int>(row) + 1);
  win::SendMessage(dialog, win::WM_COMMAND, CMD_RELOAD, 0);
}

// TRUE for the reload, Remove and a Balance refused for an empty set; FALSE for the rest, which
// the dialog manager then handles as usual.
win::BOOL OnCommand(win::HWND dialog, win::WPARAM command) {
  switch (command) {
    case CMD_RELOAD:
      Reload(dialog);
      return win::TRUE;
    case win::IDOK: {
      bool refused = LinkCount == 0;
      BalanceAll(dialog);
      return refused ? win::TRUE : win::FALSE;
    }
    case IDC_NEW_LINK:
      if (AddLink(dialog)) win::SendMessage(dialog, win::WM_COMMAND, CMD_RELOAD, 0);
      break;
    case IDC_REMOVE_LINK:
      RemoveSelectedLink(dialog);
      return win::TRUE;
    case win::IDCANCEL:
      win::EndDialog(dialog, 0);
      break;
  }
  // The list's notifications among them: a double click on a line does nothing.
  return win::FALSE;
}

// The items the window added to its system menu; the system's own commands keep their usual
// effect, since every WM_SYSCOMMAND returns FALSE.
void OnSystemCommand(win::HWND dialog, win::WPARAM command) {
  switch (command) {
    case IDM_HELP:
      win::WinHelp(dialog, kHelpFileName, win::HELP_INDEX, 0);
      break;
    case IDM_ABOUT:
      ShowAbout(dialog);
      break;
    case IDM_SELECTSET:
      ReselectSet(dialog);
      SetJustOpened = true;
      win::PostMessage(dialog, win::WM_COMMAND, CMD_RELOAD, 0);
      break;
  }
}

}  // namespace

win::BOOL MainDlgProc(win::HWND dialog, win::UINT message, win::WPARAM wparam, win::LPARAM lparam) {
  switch (message) {
    case win::WM_INITDIALOG:
      win::Ctl3dSubclassDlg(dialog, win::CTL3D_ALL);
      CentreWindow(win::GetDesktopWindow(), dialog);
      EditSystemMenu(dialog);
      win::EnumChildWindows(dialog, SetChildFont, 0);
      win::ShowWindow(dialog, ShowState);
      // From here on a disk that cannot be read is an error code for the drive check and the
      // copy, not the system's box.
      win::SetErrorMode(win::SEM_FAILCRITICALERRORS);
      SetJustOpened = true;
      win::PostMessage(dialog, win::WM_COMMAND, CMD_RELOAD, 0);
      return win::TRUE;
    case win::WM_COMMAND:
      return OnCommand(dialog, wparam);
    case win::WM_CLOSE:
      win::EndDialog(dialog, 0);
      return win::FALSE;
    case win::WM_SYSCOMMAND:
      OnSystemCommand(dialog, wparam);
      return win::FALSE;
    case win::WM_SIZE:
      // The label under the icon while minimised; on restore the statuses are recomputed and
      // the drives checked again, so a missing floppy is asked for at that moment.
      if (wparam == win::SIZE_MINIMIZED) win::SetWindowText(dialog, "Mirrabel");
      if (wparam == win::SIZE_RESTORED) win::PostMessage(dialog, win::WM_COMMAND, CMD_RELOAD, 0);
      return win::FALSE;
    case win::WM_CTLCOLOR:
      return win::Ctl3dCtlColorEx(message, wparam, lparam);
  }
  return win::FALSE;
}
