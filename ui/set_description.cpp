#include "ui/set_description.h"

#include <string_view>

#include "engine/desktop_window.h"
#include "platform/dos/file_helpers.h"
#include "platform/win/dialog_template.h"
#include "platform/win/help.h"
#include "resources/resource_ids.h"
#include "storage/home_names.h"
#include "storage/program_state.h"
#include "storage/set_index.h"
#include "ui/dialog_utilities.h"
#include "ui/program.h"

using namespace win;  // the platform's names read as in the program

namespace {

// Only a new set's balancing-file name is given by the user, checked and trimmed: a renamed set
// keeps the file it has under the name the index gives it, blanks of a hand edit included.
bool ChecksNewName = false;

CountedString TrimBlanks(const CountedString& text) {
  CountedString trimmed = TrimTrailingBlanks(text);
  std::string_view rest = trimmed.view();
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  return rest;
}

// A field's text, or `shown` when the user left it empty. A field gives back as much as a
// counted string holds, so a hand-edited set's long name is read back whole.
CountedString FieldOr(HWND dialog, int id, const CountedString& shown) {
  GetDlgItemText(dialog, id, TextBuffer, CountedString::kCapacity + 1);
  return TextBuffer[0] != '\0' ? CountedString(TextBuffer) : shown;
}

// A new set's balancing file is a plain name that no other set's file has either: deleting one
// set then never erases another's links.
bool IsPlainNameOfItsOwn(std::string_view name) {
  if (!IsPlainBalancingFileName(name)) return false;
  for (const SetEntry& set : ReadSetEntries()) {
    if (dos::SameName(name, set.balancing_file_name)) return false;
  }
  return true;
}

void Cancel(HWND dialog) {
  CurrentSet.description = kCancelledDescription;
  EndDialog(dialog, IDCANCEL);
}

void Accept(HWND dialog) {
  CountedString description = FieldOr(dialog, IDC_DESCRIPTION, CurrentSet.description);
  CountedString name = FieldOr(dialog, IDC_BALANCING_FILE, CurrentSet.balancing_file_name);
  // The description is a line of the index, and is shown in the list and the title. Only an
  // index edited by hand puts a control character into the field; it is refused before a
  // Rename takes the old entry out.
  if (HoldsControlCharacter(description)) {
    MessageBox(dialog, "Please give the set a description without control characters.",
               ChecksNewName ? "New Balancing Set" : "Rename Balancing Set", MB_OK | MB_ICONSTOP);
    SetFocus(GetDlgItem(dialog, IDC_DESCRIPTION));
    SendDlgItemMessage(dialog, IDC_DESCRIPTION, EM_SETSEL, 0, -1);
    return;
  }
  if (ChecksNewName && !IsPlainNameOfItsOwn(TrimBlanks(name))) {
    MessageBox(dialog,
               "Please give the balancing file a plain file name of its own, such as MRB2.MRB.",
               "New Balancing Set", MB_OK | MB_ICONSTOP);
    SetFocus(GetDlgItem(dialog, IDC_BALANCING_FILE));
    SendDlgItemMessage(dialog, IDC_BALANCING_FILE, EM_SETSEL, 0, -1);
    return;
  }
  CurrentSet.description = description;
  CurrentSet.balancing_file_name = name;
  EndDialog(dialog, 0);
}

}  // namespace

CountedString TrimTrailingBlanks(const CountedString& text) {
  std::size_t length = text.size();
  while (length > 1 && text[length - 1] == ' ') --length;
  return text.view().substr(0, length);
}

win::BOOL SetDescDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      SendDlgItemMessage(dialog, IDC_DESCRIPTION, WM_SETTEXT, 0,
                         reinterpret_cast<LPARAM>(CurrentSet.description.c_str()));
      SendDlgItemMessage(dialog, IDC_BALANCING_FILE, WM_SETTEXT, 0,
                         reinterpret_cast<LPARAM>(CurrentSet.balancing_file_name.c_str()));
      EnumChildWindows(dialog, SetChildFont, 0);
      CentreWindow(DesktopWnd, dialog);
      return TRUE;
    case WM_COMMAND:
      switch (wparam) {
        case IDC_HELP:
          WinHelp(dialog, kHelpFileName, HELP_CONTEXT, HELP_CONTEXT_SETS);
          break;
        case IDCANCEL:
          Cancel(dialog);
          break;
        case IDOK:
          Accept(dialog);
          break;
        default:
          break;
      }
      return FALSE;
    case WM_CLOSE:
      Cancel(dialog);
      return FALSE;
    default:
      return FALSE;
  }
}

void EditSetDescription(HWND selector, const char* template_name) {
  ChecksNewName = SameName(template_name, "NEWSET");
  RunDialog(template_name, selector, SetDescDlgProc);
  if (ChecksNewName) CurrentSet.balancing_file_name = TrimBlanks(CurrentSet.balancing_file_name);
  CurrentSet.description = TrimBlanks(CurrentSet.description);
}
