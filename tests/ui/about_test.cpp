// The about box and the box it opens, and the help requests of the set selector.

#include "ui/about.h"

#include <string>

#include "engine/copy.h"
#include "platform/win/ctl3d.h"
#include "platform/win/custom_dialog.h"
#include "resources/resource_ids.h"
#include "storage/program_state.h"
#include "tests/ui/dialog_fixture.h"
#include "ui/program.h"
#include "ui/set_selector.h"

namespace ui_test {
namespace {

using namespace win;

using AboutBox = DialogTest;

// The steps are queued first and ShowAbout, which returns only when the box ends, plays them. The
// checks therefore run while the boxes are open, in the order they stand here.
TEST_F(AboutBox, ShowsTheVersionAndOpensTheAuthorsBoxOverItself) {
  HWND main = CreateDialog(kProgramInstance, "THISZENTO", kNoWindow, nullptr);
  ASSERT_NE(main, kNoWindow);
  // Filled in by the first check and compared in the later ones; the lambdas hold it by reference
  // because no box exists yet when they are queued.
  HWND about = kNoWindow;
  display.Check([&] {
    about = InputDialog();
    EXPECT_EQ(TextOf(about), "About");
    EXPECT_EQ(GetParent(about), main);
    EXPECT_EQ(TextOf(GetDlgItem(about, IDC_VERSION)), "v1.00");
    EXPECT_EQ(ChildrenInAnotherFont(about), 0);
    ExpectCentred(about);
  });
  display.Press(IDC_ABOUT_AUTHOR);
  display.Check([&] {
    HWND author = InputDialog();
    EXPECT_EQ(TextOf(author), "About the Mirrabel Team");
    EXPECT_EQ(GetParent(author), about);
    // A modal box disables its owner; the check after Enter sees the owner enabled again, which
    // shows that only the inner box ended.
    EXPECT_FALSE(IsWindowEnabled(about));
    EXPECT_EQ(ChildrenInAnotherFont(author), 0);
    ExpectCentred(author);
  });
  display.Enter();  // the author's box's Ok
  display.Check([&] {
    EXPECT_EQ(InputDialog(), about);  // the about box stays open
    EXPECT_TRUE(IsWindowEnabled(about));
  });
  display.Press(IDC_ABOUT_AUTHOR);
  display.Close();  // the author's box closes from its system menu too
  display.Check([&] { EXPECT_EQ(InputDialog(), about); });
  display.Press(IDOK);
  ShowAbout(main);
  // Nothing left over means that the box lived through the whole script; one that ended early
  // would leave steps unplayed.
  EXPECT_EQ(display.PendingInput(), 0u);
  EXPECT_FALSE(IsWindow(about));
}

TEST_F(AboutBox, EndsOnOkEnterEscAndClose) {
  struct Case {
    const char* what;
    std::function<void()> leave;
  };
  // Each row queues a single way out just before its own ShowAbout. If that way failed to end the
  // box, the call would have no further step to end it.
  const Case kCases[] = {
      {"Ok", [&] { display.Press(IDOK); }},
      {"Enter", [&] { display.Enter(); }},
      {"Esc", [&] { display.Escape(); }},
      {"close", [&] { display.Close(); }},
  };
  for (const Case& row : kCases) {
    row.leave();
    ShowAbout(kNoWindow);
    EXPECT_EQ(display.PendingInput(), 0u) << row.what;
  }
}

class SelectorDialog : public DialogTest {
 protected:
  // Runs the start-up form of the selector until it ends. The tests expect 0 after Ok and 1 after
  // Cancel. BootMode is a global and stays true afterwards, so a test that wants the other form
  // must reset it.
  int RunBootSelector() {
    BootMode = true;
    return CustomDialogBox(kProgramInstance, "SELECTOR_BOOT", kNoWindow, SelectorDlgProc);
  }
};

TEST_F(SelectorDialog, ListsTheSetsSortedWithNothingSelectedAndTracksTheSelection) {
  // The strings go in pairs, a description and its file name. The pairs are out of order on
  // purpose, and the last lacks its file, which the list shows as empty brackets.
  WriteIndex({"work", "MRB1.MRB", "Archive", "MRB2.MRB", "Letters"});
  display.Check([] {
    HWND selector = InputDialog();
    EXPECT_EQ(TextOf(selector), "Mirrabel - Select");
    EXPECT_EQ(
        ListRows(selector, IDC_SET_LIST),
        (std::vector<std::string>{"Archive   [MRB2.MRB]", "Letters   []", "work   [MRB1.MRB]"}));
    EXPECT_EQ(GetFocus(), GetDlgItem(selector, IDC_SET_LIST));
    for (int id : {IDOK, IDC_DELETE_SET, IDC_RENAME_SET}) EXPECT_FALSE(Enabled(selector, id)) << id;
    EXPECT_TRUE(Enabled(selector, IDC_NEW_SET));
    EXPECT_EQ(ChildrenInAnotherFont(selector), 0);
    ExpectCentred(selector);
  });
  // Row 2 of the sorted list is "work", the first pair of the index. The set read back below shows
  // that a row leads to its own set and not to the pair at the same position.
  display.SelectRow(IDC_SET_LIST, 2);
  display.Check([] {
    HWND selector = InputDialog();
    for (int id : {IDOK, IDC_DELETE_SET, IDC_RENAME_SET}) EXPECT_TRUE(Enabled(selector, id)) << id;
  });
  display.Press(IDOK);
  EXPECT_EQ(RunBootSelector(), 0);
  EXPECT_EQ(CurrentSet.description.str(), "work");
  EXPECT_EQ(CurrentSet.balancing_file_name.str(), "MRB1.MRB");
}

TEST_F(SelectorDialog, WithoutAnIndexTheListIsEmptyAndOnlyNewAndQuitWork) {
  display.SelectRow(IDC_SET_LIST, 0);  // no row to choose
  display.Press(IDOK);                 // disabled: nothing happens
  display.Check([] {
    HWND selector = InputDialog();
    EXPECT_TRUE(ListRows(selector, IDC_SET_LIST).empty());
    for (int id : {IDOK, IDC_DELETE_SET, IDC_RENAME_SET}) EXPECT_FALSE(Enabled(selector, id)) << id;
    EXPECT_TRUE(Enabled(selector, IDC_NEW_SET));
    EXPECT_TRUE(Enabled(selector, IDCANCEL));
  });
  display.Press(IDCANCEL);
  EXPECT_EQ(RunBootSelector(), 1);
  EXPECT_TRUE(display.MessageBoxes().empty());
  // Looking at an empty list and quitting must not create an index.
  EXPECT_EQ(IndexBytes(), "(no index)");
}

TEST_F(SelectorDialog, AfterNewTheListIsRefilledWithNothingSelected) {
  WriteIndex({"Work", "MRB1.MRB"});
  // A row is selected before New, so the later check sees a selection that was really cleared and
  // not one that never existed.
  display.SelectRow(IDC_SET_LIST, 0);
  display.Press(IDC_NEW_SET);
  // Accepts the new set's dialog as it stands, which gives the name "Untitled" and the first free
  // file, MRB2.MRB.
  display.Enter();
  display.Check([] {
    HWND selector = InputDialog();
    EXPECT_EQ(ListRows(selector, IDC_SET_LIST),
              (std::vector<std::string>{"Untitled   [MRB2.MRB]", "Work   [MRB1.MRB]"}));
    EXPECT_EQ(SendDlgItemMessage(selector, IDC_SET_LIST, LB_GETCURSEL, 0, 0), LB_ERR);
    for (int id : {IDOK, IDC_DELETE_SET, IDC_RENAME_SET}) EXPECT_FALSE(Enabled(selector, id)) << id;
  });
  display.Press(IDCANCEL);
  EXPECT_EQ(RunBootSelector(), 1);
  EXPECT_FALSE(SetsChanged);
  // The new pair is appended to the index although the list sorts it first: the list's order is
  // not the file's. The pair also stays after the selector is cancelled.
  EXPECT_EQ(IndexBytes(), Lines({"Work", "MRB1.MRB", "Untitled", "MRB2.MRB"}));
}

TEST_F(SelectorDialog, HelpOpensTheTopicOnSetsFromBothForms) {
  HWND selector = kNoWindow;
  display.Check([&] { selector = InputDialog(); });
  display.Press(IDC_HELP);
  display.Check([&] { SetActiveWindow(selector); });  // back from the help window
  display.Press(IDCANCEL);
  EXPECT_EQ(RunBootSelector(), 1);
  // The second run has another window, so the handle is fetched again before the step that
  // activates it.
  display.Check([&] { selector = InputDialog(); });
  display.Press(IDC_HELP);
  display.Check([&] { SetActiveWindow(selector); });
  display.Press(IDCANCEL);
  // RunBootSelector left this true; ReselectSet is to show the selector's other form.
  BootMode = false;
  ReselectSet(kNoWindow);
  ASSERT_EQ(display.HelpCalls().size(), 2u);
  for (const HelpRecord& help : display.HelpCalls()) {
    EXPECT_NE(help.window, kNoWindow);
    EXPECT_EQ(help.file, "MIRRABEL.HLP");
    EXPECT_EQ(help.command, 1u);
    EXPECT_EQ(help.data, 9u);
  }
  // The two requests carry different windows, so each came from the dialog of its own run.
  EXPECT_NE(display.HelpCalls()[0].window, display.HelpCalls()[1].window);
}

TEST_F(SelectorDialog, MinimisedItsCaptionIsTheProgramsName) {
  // Set before the selector is made, so that it comes up as an icon; the restore then shows the
  // caption following the window's state within one run.
  ShowState = SW_SHOWMINIMIZED;
  display.Check([] {
    HWND selector = InputDialog();
    EXPECT_TRUE(IsIconic(selector));
    EXPECT_EQ(TextOf(selector), "Mirrabel");
  });
  display.Restore();
  display.Check([] {
    HWND selector = InputDialog();
    EXPECT_FALSE(IsIconic(selector));
    EXPECT_EQ(TextOf(selector), "Mirrabel - Select");
  });
  display.Press(IDCANCEL);
  EXPECT_EQ(RunBootSelector(), 1);
}

TEST_F(SelectorDialog, TakesTheThreeDLookAndItsColours) {
  // Registered without the automatic subclassing: only the selector's own call gives it the
  // look.
  Ctl3dRegister(kProgramInstance);
  HWND selector = kNoWindow;
  // The check reads the last painted screen, so a paint has to come before it.
  display.Idle(0);  // the selector is painted
  display.Check([&] {
    selector = InputDialog();
    const WindowView& shown = display.LastScreen().windows.back();
    EXPECT_EQ(shown.window, selector);
    EXPECT_EQ(shown.look, Look::kThreeD);
    for (const ControlView& control : shown.controls) {
      EXPECT_EQ(control.look, Look::kThreeD) << "control " << control.id;
    }
    HWND list = GetDlgItem(selector, IDC_SET_LIST);
    LPARAM of_list = MAKELPARAM(list, CTLCOLOR_LISTBOX);
    // The procedure is called directly and its answer compared with the library's for the same
    // arguments, which shows that it passes the colour message on. The packed value holds the
    // window in its low word and the control type in its high word.
    EXPECT_EQ(SelectorDlgProc(selector, WM_CTLCOLOR, 0, of_list),
              Ctl3dCtlColorEx(WM_CTLCOLOR, 0, of_list));
    LPARAM of_dialog = MAKELPARAM(selector, CTLCOLOR_DLG);
    EXPECT_EQ(SelectorDlgProc(selector, WM_CTLCOLOR, 0, of_dialog),
              Ctl3dCtlColorEx(WM_CTLCOLOR, 0, of_dialog));
  });
  display.Press(IDCANCEL);
  EXPECT_EQ(RunBootSelector(), 1);
  // Undoes the registration above, which would otherwise last into later tests of the same
  // process.
  Ctl3dUnregister(kProgramInstance);
}

}  // namespace
}  // namespace ui_test
