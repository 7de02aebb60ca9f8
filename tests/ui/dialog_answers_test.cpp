// What the main window's and the set selector's procedures answer the dialog manager for the
// commands and close requests they get: TRUE only where the window has handled the message
// itself, FALSE wherever the dialog manager's own handling is to follow.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/win/custom_dialog.h"
#include "platform/win/dialog_template.h"
#include "platform/win/win.h"
#include "resources/resource_ids.h"
#include "storage/program_state.h"
#include "tests/ui/dialog_fixture.h"
#include "ui/main_window.h"
#include "ui/program.h"
#include "ui/set_selector.h"

namespace ui_test {
namespace {

using namespace win;

// The procedure under test, and every answer it gave, as "WM_COMMAND <id> TRUE" or
// "WM_CLOSE FALSE", each once.
DLGPROC Recorded = nullptr;
std::set<std::string> Answers;

BOOL Recording(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  BOOL result = Recorded(dialog, message, wparam, lparam);
  std::string answer = result != FALSE ? " TRUE" : " FALSE";
  if (message == WM_COMMAND) Answers.insert("WM_COMMAND " + std::to_string(wparam) + answer);
  if (message == WM_CLOSE) Answers.insert("WM_CLOSE" + answer);
  return result;
}

class DialogAnswers : public DialogTest {
 protected:
  DialogAnswers() {
    Answers.clear();
    CurrentSet = SetEntry{"Work", "MRB1.MRB"};
  }
  std::set<std::string> Run(DLGPROC procedure, const char* template_name, HWND owner) {
    Recorded = procedure;
    CustomDialogBox(kProgramInstance, template_name, owner, Recording);
    return Answers;
  }
};

TEST_F(DialogAnswers, MainWindowHandlesOnlyTheReloadRemoveAndARefusedBalance) {
  // An empty set: Balance and Remove are refused with their messages; New Link is cancelled.
  display.Press(IDOK);
  display.AnswerMessageBox(IDOK);
  display.Press(IDC_REMOVE_LINK);
  display.AnswerMessageBox(IDOK);
  display.Press(IDC_NEW_LINK);
  display.AnswerFileDialog(FileDialogAnswer{true, {}, {}});
  display.Close();
  EXPECT_EQ(Run(MainDlgProc, "THISZENTO", kNoWindow),
            (std::set<std::string>{"WM_CLOSE FALSE", "WM_COMMAND 1 TRUE", "WM_COMMAND 2 FALSE",
                                   "WM_COMMAND 102 FALSE", "WM_COMMAND 103 TRUE",
                                   "WM_COMMAND 750 TRUE"}));

  // A set of one link: a balancing run, the list's selection, the link removed, then Exit.
  Answers.clear();
  testing_support::TempHome::WriteFile(HomeFile("MRB1.MRB"),
                                       Lines({"C:\\nowhere\\a", "C:\\nowhere\\b"}));
  display.Press(IDOK);
  display.AnswerMessageBox(IDOK);  // "Balancing complete!"
  display.SelectRow(IDC_LINK_LIST, 0);
  display.Press(IDC_REMOVE_LINK);
  display.Press(IDCANCEL);
  EXPECT_EQ(
      Run(MainDlgProc, "THISZENTO", kNoWindow),
      (std::set<std::string>{"WM_COMMAND 1 FALSE", "WM_COMMAND 2 FALSE", "WM_COMMAND 101 FALSE",
                             "WM_COMMAND 103 TRUE", "WM_COMMAND 750 TRUE"}));
  EXPECT_FALSE(testing_support::TempHome::Exists(HomeFile("MRB1.MRB"))) << "the link was removed";
}

// Closing the in-progress selector after a Delete ends the program through the main window;
// the selector's window is gone, and the procedure leaves the rest to the dialog manager.
TEST_F(DialogAnswers, SelectorLeavesItsCloseToTheDialogManagerOnceItHasEndedTheProgram) {
  WriteIndex({"Work", "MRB1.MRB", "Home", "MRB2.MRB"});
  HWND main_window = CreateWindow(kProgramClassName, "Mirrabel - Work", WS_POPUP, 0, 0, 10, 10,
                                  kNoWindow, 0, kProgramInstance, nullptr);
  display.SelectRow(IDC_SET_LIST, 0);
  display.Press(IDC_DELETE_SET);
  display.AnswerMessageBox(IDYES);
  display.Close();
  EXPECT_EQ(
      Run(SelectorDlgProc, "SELECTOR_INPROG", main_window),
      (std::set<std::string>{"WM_CLOSE FALSE", "WM_COMMAND 101 FALSE", "WM_COMMAND 103 FALSE"}));
  EXPECT_EQ(CurrentSet.description, "ABORTED");
  EXPECT_EQ(IndexBytes(), Lines({"Work", "MRB1.MRB"}));
}

}  // namespace
}  // namespace ui_test
