#include "ui/set_selector.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "engine/desktop_window.h"
#include "platform/win/ctl3d.h"
#include "platform/win/help.h"
#include "resources/resource_ids.h"
#include "storage/home_names.h"
#include "storage/links.h"
#include "storage/set_index.h"
#include "ui/dialog_utilities.h"
#include "ui/program.h"
#include "ui/set_description.h"

using namespace win;  // the platform's names read as in the program

SetEntry SavedSet;

namespace {

constexpr const char* kSelectorCaption = "Mirrabel - Select";
// The list shows each field up to this many characters.
constexpr std::size_t kListedFieldLength = 100;

// The entries as the index held them when the list was filled. A list line shows each field
// cut to 100 characters, so the set a line stands for is taken from here: OK, Delete and
// Rename then work on the whole fields of a hand-edited long entry, and a description may hold
// brackets.
std::vector<SetEntry> ListedSets;

CountedString ListLine(const SetEntry& set) {
  return CountedString(set.description.view().substr(0, kListedFieldLength)) + "   [" +
         set.balancing_file_name.view().substr(0, kListedFieldLength) + "]";
}

// The line as the list holds it: a zero byte (an index edited by hand) ends the list's text, so
// the line of such an entry is matched up to that byte, not as built.
bool ListedAs(const SetEntry& set, const char* line) {
  return std::strcmp(ListLine(set).c_str(), line) == 0;
}

void EnableSetButtons(HWND selector, BOOL enable) {
  EnableWindow(GetDlgItem(selector, IDOK), enable);
  EnableWindow(GetDlgItem(selector, IDC_DELETE_SET), enable);
  EnableWindow(GetDlgItem(selector, IDC_RENAME_SET), enable);
}

LRESULT ListText(HWND selector, LRESULT row, char* line) {
  return SendDlgItemMessage(selector, IDC_SET_LIST, LB_GETTEXT, static_cast<WPARAM>(row),
                            reinterpret_cast<LPARAM>(line));
}

void TrackSelection(HWND selector, WORD notification) {
  if (SendDlgItemMessage(selector, IDC_SET_LIST, LB_GETCURSEL, 0, 0) == LB_ERR) {
    EnableSetButtons(selector, FALSE);
    return;
  }
  EnableSetButtons(selector, TRUE);
  // Posted, so the double-click acts as OK once the list's notification has been handled.
  if (notification == LBN_DBLCLK) PostMessage(selector, WM_COMMAND, IDOK, 0);
}

void NewSet(HWND selector) {
  CurrentSet.description = "Untitled";
  CurrentSet.balancing_file_name = NewBalancingFileName();
  EditSetDescription(selector, "NEWSET");
  if (!CurrentSet.description.empty() && CurrentSet.description != kCancelledDescription) {
    AppendSet(CurrentSet.description, CurrentSet.balancing_file_name);
    FillSetList(selector);
  }
}

// Delete and Rename work on the set ReadSelectedSet has put into CurrentSet.
void DeleteSet(HWND selector) {
  std::memcpy(TextBuffer, CurrentSet.description.c_str(), CurrentSet.description.size() + 1);
  int answer = MessageBox(selector,
                          "This will remove the above balancing set!  This set will be "
                          "irretrievable!\r\rAre you SURE you want to remove it?",
                          TextBuffer, MB_YESNO | MB_ICONSTOP);
  if (answer == IDYES) {
    RemoveSet(CurrentSet.description, CurrentSet.balancing_file_name, DeleteBalancingFile::kYes);
    FillSetList(selector);
  }
}

void RenameSet(HWND selector) {
  CountedString old_description = CurrentSet.description;
  EditSetDescription(selector, "RENAME");
  if (!CurrentSet.description.empty() && CurrentSet.description != kCancelledDescription) {
    RemoveSet(old_description, CurrentSet.balancing_file_name, DeleteBalancingFile::kNo);
    AppendSet(CurrentSet.description, CurrentSet.balancing_file_name);
    FillSetList(selector);
  }
}

void QuitOrCancel(HWND selector) {
  if (BootMode) {
    EndDialog(selector, 1);
  } else if (SetsChanged) {
    // The set that was current may be gone: the user has to choose one.
    MessageBox(selector, "You have deleted or modified a set name.  Select a new one to continue!",
               "Mirrabel", MB_OK | MB_ICONSTOP);
  } else {
    EndDialog(selector, 2);
  }
}

// Closing the in-progress selector after a Delete or a Rename leaves no set to go back to, so
// the program ends: the main window closes on the posted message once this run is over.
void EndProgramFromSelector(HWND selector) {
  CurrentSet.balancing_file_name = "";
  CurrentSet.description = "ABORTED";
  PostMessage(FindWindow(kProgramClassName, nullptr), WM_CLOSE, 0, 0);
  DestroyWindow(selector);
}

// A set whose balancing file an index edited by hand names outside the home, or as one of the
// program's own files, is not opened: its links would be read from and saved over a file that
// is not the set's. A set without a name is left to start-up, which ends the program then; in
// the running program it would open on the home folder itself, and the first link added would
// end the program with a runtime error.
bool OpensAsASet(HWND selector) {
  const CountedString& name = CurrentSet.balancing_file_name;
  if (!(name.empty() ? BootMode : IsPlainBalancingFileName(name))) {
    MessageBox(selector,
               "This set's balancing file is not a plain file name in Mirrabel's folder, so the "
               "set is not opened.  Correct the name in MIRRABEL.INX, or delete the set: its file "
               "is then left where it is.",
               "Mirrabel", MB_OK | MB_ICONSTOP);
    return false;
  }
  // Opened empty, the set's first new link would be saved over all its others.
  if (!name.empty() && SetFileUnreadable()) {
    ShowSetFileUnreadable(selector);
    return false;
  }
  return true;
}

}  // namespace

void FillSetList(HWND selector) {
  SendDlgItemMessage(selector, IDC_SET_LIST, LB_RESETCONTENT, 0, 0);
  // Listed empty, the index would look like one without sets, and New would write it anew with
  // only the new set. At start-up there is nothing else to do; in progress the set that was
  // current stays.
  if (IndexUnreadable()) {
    ListedSets.clear();
    ShowIndexUnreadable(selector);
    if (BootMode) Shutdown(1);
    EndDialog(selector, 2);
    return;
  }
  ListedSets = ReadSetEntries();
  for (const SetEntry& set : ListedSets) {
    SendDlgItemMessage(selector, IDC_SET_LIST, LB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(ListLine(set).c_str()));
  }
  EnableSetButtons(selector, FALSE);
}

bool ReadSelectedSet(HWND selector) {
  LRESULT row = SendDlgItemMessage(selector, IDC_SET_LIST, LB_GETCURSEL, 0, 0);
  if (row == LB_ERR) {
    EnableSetButtons(selector, FALSE);
    return false;
  }
  EnableSetButtons(selector, TRUE);
  ListText(selector, row, TextBuffer);
  // Equal lines (entries alike in their first 100 characters) keep their index order in the
  // sorted list, so the count of equal lines above the selected one picks its entry.
  int equal_lines_above = 0;
  char line[kTextBufferSize];
  for (LRESULT above = 0; above < row; ++above) {
    ListText(selector, above, line);
    if (std::strcmp(line, TextBuffer) == 0) ++equal_lines_above;
  }
  for (const SetEntry& set : ListedSets) {
    if (ListedAs(set, TextBuffer) && equal_lines_above-- == 0) {
      CurrentSet = set;
      return true;
    }
  }
  // No entry stands for the line: acting on the set chosen before would delete or open the
  // wrong one.
  return false;
}

win::BOOL SelectorDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      SetsChanged = false;
      Ctl3dSubclassDlg(dialog, CTL3D_ALL);
      EnumChildWindows(dialog, SetChildFont, 0);
      CentreWindow(DesktopWnd, dialog);
      FillSetList(dialog);
      ShowWindow(dialog, ShowState);
      return TRUE;
    case WM_COMMAND:
      switch (wparam) {
        case IDC_SET_LIST:
          TrackSelection(dialog, HIWORD(lparam));
          break;
        case IDC_HELP:
          WinHelp(dialog, kHelpFileName, HELP_CONTEXT, HELP_CONTEXT_SETS);
          break;
        case IDC_NEW_SET:
          NewSet(dialog);
          break;
        case IDC_DELETE_SET:
          if (!ReadSelectedSet(dialog)) return TRUE;
          DeleteSet(dialog);
          break;
        case IDC_RENAME_SET:
          if (!ReadSelectedSet(dialog)) return TRUE;
          RenameSet(dialog);
          break;
        case IDOK:
          if (!ReadSelectedSet(dialog)) return TRUE;
          if (!OpensAsASet(dialog)) return TRUE;
          EndDialog(dialog, 0);
          break;
        case IDCANCEL:
          QuitOrCancel(dialog);
          break;
        default:
          break;
      }
      return FALSE;
    case WM_CLOSE:
      // Otherwise the dialog manager makes the close a Cancel (Quit Now at start-up).
      if (SetsChanged && !BootMode) EndProgramFromSelector(dialog);
      return FALSE;
    case WM_SIZE:
      if (wparam == SIZE_MINIMIZED) SetWindowText(dialog, "Mirrabel");
      if (wparam == SIZE_RESTORED) SetWindowText(dialog, kSelectorCaption);
      return FALSE;
    case WM_CTLCOLOR:
      return Ctl3dCtlColorEx(message, wparam, lparam);
    default:
      return FALSE;
  }
}

void ReselectSet(HWND owner) {
  SavedSet = CurrentSet;
  if (RunDialog("SELECTOR_INPROG", owner, SelectorDlgProc) == 2) CurrentSet = SavedSet;
}
