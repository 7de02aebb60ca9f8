// The set description dialog: what comes back in CurrentSet after OK, the cancels and the
// trimming, and the names a new set's balancing file may not take.

#include "ui/set_description.h"

#include <string>

#include "platform/win/dialog_template.h"
#include "resources/resource_ids.h"
#include "storage/program_state.h"
#include "tests/ui/dialog_fixture.h"
#include "ui/program.h"

namespace ui_test {
namespace {

using namespace win;

// The last character is never taken: three blanks leave one. A tab stops the trimming, so "Work\t
// " loses its two blanks and keeps the tab.
TEST(TrimTrailingBlanks, KeepsOneCharacterOfANonEmptyText) {
  struct Case {
    const char* text;
    const char* trimmed;
  };
  const Case kCases[] = {
      {"Work   ", "Work"},          {"   ", " "},         {" ", " "}, {"", ""}, {"Work", "Work"},
      {"  Work", "  Work"},                                // leading blanks stay
      {"Two  words", "Two  words"}, {"Work\t", "Work\t"},  // only the blank counts
      {"Work\t  ", "Work\t"},       {"W ", "W"},
  };
  for (const Case& row : kCases) {
    EXPECT_EQ(TrimTrailingBlanks(row.text).str(), row.trimmed) << "text \"" << row.text << "\"";
  }
}

// How the user leaves the dialog.
enum class Leave { kOk, kEnter, kCancel, kEscape, kClose };

// The dialog runs inside EditSetDescription, which comes back only when it is closed. Tests
// therefore queue all the input on the display first and make that call last, then look at
// CurrentSet.
class SetDescription : public DialogTest {
 protected:
  // Shows `description` and `name`, types into the fields (nullptr: leaves the field as
  // shown; "": empties it) and leaves the dialog.
  void Run(const char* form, const char* description, const char* name,
           const char* typed_description, const char* typed_name, Leave leave) {
    // CurrentSet carries the shown fields in and the result out, so it is set afresh for each run.
    CurrentSet = SetEntry{description, name};
    // The description has the focus when the dialog opens, so no Tab is needed before it; the name
    // lies four stops on.
    if (typed_description != nullptr) Replace(typed_description);
    if (typed_name != nullptr) {
      for (int stop = 0; stop < 4; ++stop) display.Tab();  // OK, Cancel, Help, the name
      Replace(typed_name);
    }
    // kOk and kEnter should confirm alike, one by the button and one by the key; the other three
    // are the ways to cancel.
    switch (leave) {
      case Leave::kOk:
        display.Press(IDOK);
        break;
      case Leave::kEnter:
        display.Enter();
        break;
      case Leave::kCancel:
        display.Press(IDCANCEL);
        break;
      case Leave::kEscape:
        display.Escape();
        break;
      case Leave::kClose:
        display.Close();
        break;
    }
    // Takes the queued input up to the one that closes the dialog. kNoWindow gives it no owner.
    EditSetDescription(kNoWindow, form);
  }
  // The field's text is selected when it gets the focus, so typing replaces it.
  void Replace(const char* text) {
    // An empty text types no key at all, so the selected text has to be deleted explicitly.
    if (*text == '\0') display.PressKey(Key::kBackspace);
    display.Type(text);
  }
};

// Each row gives what goes in, what is typed and what CurrentSet must hold afterwards. "CaNcEl" in
// the description is how a cancel is told to the caller; the name then stays the one shown.
TEST_F(SetDescription, GivesBackTheFieldsTrimmedOrTheCancelMark) {
  struct Case {
    const char* what;
    const char* form;
    const char* description;
    const char* name;
    const char* typed_description;
    const char* typed_name;
    Leave leave;
    const char* result_description;
    const char* result_name;
  };
  // An emptied field and a field of blanks differ: the first gives back the value shown, the
  // second an empty description. The forms differ too: NEWSET trims and capitalises the name,
  // while RENAME hands back " WORK.MRB " with its blanks.
  const Case kCases[] = {
      {"OK keeps what is shown", "NEWSET", "Untitled", "MRB1.MRB", nullptr, nullptr, Leave::kOk,
       "Untitled", "MRB1.MRB"},
      {"typed fields replace what is shown", "NEWSET", "Untitled", "MRB1.MRB", "Letters", "OWN.MRB",
       Leave::kEnter, "Letters", "OWN.MRB"},
      {"emptied fields keep what is shown", "NEWSET", "Untitled", "MRB1.MRB", "", "", Leave::kOk,
       "Untitled", "MRB1.MRB"},
      {"a description of blanks comes back empty", "NEWSET", "Untitled", "MRB1.MRB", "   ", nullptr,
       Leave::kOk, "", "MRB1.MRB"},
      {"outer blanks go, inner blanks stay", "NEWSET", "Untitled", "MRB1.MRB", "  Two  words  ",
       "  OWN.MRB  ", Leave::kOk, "Two  words", "OWN.MRB"},
      {"the name field turns letters into capitals", "NEWSET", "Untitled", "MRB1.MRB", nullptr,
       "own.mrb", Leave::kOk, "Untitled", "OWN.MRB"},
      {"Cancel", "NEWSET", "Untitled", "MRB1.MRB", "Letters", "OWN.MRB", Leave::kCancel, "CaNcEl",
       "MRB1.MRB"},
      {"Esc", "NEWSET", "Untitled", "MRB1.MRB", "Letters", nullptr, Leave::kEscape, "CaNcEl",
       "MRB1.MRB"},
      {"closing the window", "NEWSET", "Untitled", "MRB1.MRB", "Letters", nullptr, Leave::kClose,
       "CaNcEl", "MRB1.MRB"},
      {"a cancel trims the name shown", "NEWSET", "Untitled", "  MRB1.MRB ", nullptr, nullptr,
       Leave::kCancel, "CaNcEl", "MRB1.MRB"},
      {"typed CaNcEl cannot be told from a cancel", "NEWSET", "Untitled", "MRB1.MRB", "CaNcEl",
       nullptr, Leave::kOk, "CaNcEl", "MRB1.MRB"},
      {"rename: the name cannot be changed", "RENAME", "Old", "WORK.MRB", "New", "OTHER",
       Leave::kOk, "New", "WORK.MRB"},
      {"rename: the name is not checked", "RENAME", "Old", "MIRRABEL.INX", "New", nullptr,
       Leave::kOk, "New", "MIRRABEL.INX"},
      {"rename: a hand-edited name with blanks comes back as it was", "RENAME", "Old", " WORK.MRB ",
       "New", nullptr, Leave::kOk, "New", " WORK.MRB "},
  };
  for (const Case& row : kCases) {
    Run(row.form, row.description, row.name, row.typed_description, row.typed_name, row.leave);
    EXPECT_EQ(CurrentSet.description.str(), row.result_description) << row.what;
    EXPECT_EQ(CurrentSet.balancing_file_name.str(), row.result_name) << row.what;
    EXPECT_TRUE(display.MessageBoxes().empty()) << row.what;
    // Input left over would mean that the dialog closed early, and it would also run into the next
    // row's dialog.
    EXPECT_EQ(display.PendingInput(), 0u) << row.what;
  }
}

TEST_F(SetDescription, OpensCentredShowingTheFieldsWithTheFocusOnTheDescription) {
  CurrentSet = SetEntry{"Untitled", "MRB3.MRB"};
  // Check queues a function to run in its turn among the inputs. The window has to be looked at
  // this way, since the dialog is closed by the time EditSetDescription returns.
  display.Check([] {
    HWND dialog = InputDialog();
    EXPECT_EQ(TextOf(dialog), "New Balancing Set");
    EXPECT_EQ(TextOf(GetDlgItem(dialog, IDC_DESCRIPTION)), "Untitled");
    EXPECT_EQ(TextOf(GetDlgItem(dialog, IDC_BALANCING_FILE)), "MRB3.MRB");
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDC_DESCRIPTION));
    EXPECT_EQ(ChildrenInAnotherFont(dialog), 0);
    ExpectCentred(dialog);
  });
  display.Press(IDOK);
  EditSetDescription(kNoWindow, "NEWSET");
}

TEST_F(SetDescription, HelpOpensTheTopicOnSetsAndLeavesTheDialogOpen) {
  CurrentSet = SetEntry{"Untitled", "MRB1.MRB"};
  HWND dialog = kNoWindow;
  // The handle is kept while the dialog is up, to compare it later with the window that asked for
  // help.
  display.Check([&] { dialog = InputDialog(); });
  display.Press(IDC_HELP);
  // The help window takes the input; the user goes back to the dialog, which is still open.
  display.Check([&] {
    EXPECT_TRUE(IsWindow(dialog));
    SetActiveWindow(dialog);
  });
  display.Press(IDOK);
  EditSetDescription(kNoWindow, "RENAME");
  // An ASSERT, because the lines below index the first call and would read past an empty list.
  ASSERT_EQ(display.HelpCalls().size(), 1u);
  EXPECT_EQ(display.HelpCalls()[0].window, dialog);
  EXPECT_EQ(display.HelpCalls()[0].file, "MIRRABEL.HLP");
  EXPECT_EQ(display.HelpCalls()[0].command, 1u);  // HELP_CONTEXT
  EXPECT_EQ(display.HelpCalls()[0].data, 9u);
  // Asking for help must not count as a change or a cancel: both fields come back as they were
  // shown.
  EXPECT_EQ(CurrentSet.description.str(), "Untitled");
  EXPECT_EQ(CurrentSet.balancing_file_name.str(), "MRB1.MRB");
}

// A name the new set's balancing file may not take: the message, the dialog stays open with
// the focus on the name, and a plain name of its own is then taken.
TEST_F(SetDescription, RefusesANameThatIsNotAPlainFileOfItsOwn) {
  // Two names are already taken. The second is in lower case, so that refusing LETTERS.MRB below
  // shows that case is ignored.
  WriteIndex({"Work", "WORK.MRB", "Letters", "letters.mrb"});
  struct Case {
    const char* what;
    const char* shown;  // the proposed name, put into the field as it is
    const char* typed;  // nullptr: OK with the proposed name
  };
  // Names that typing could not bring about, such as one with a control character or one still in
  // lower case, are put in as the shown name with typed left null. The literals with \x01 and \x7F
  // are split because the B after them would be read as another hex digit.
  const Case kCases[] = {
      {"empty", "", nullptr},
      {"only blanks", "MRB3.MRB", "   "},
      {"a drive", "MRB3.MRB", "A:NOTES.MRB"},
      {"a drive alone", "MRB3.MRB", "C:"},
      {"a backslash", "MRB3.MRB", "SUB\\NOTES.MRB"},
      {"a slash", "MRB3.MRB", "SUB/NOTES.MRB"},
      {"two dots", "MRB3.MRB", ".."},
      {"two dots inside", "MRB3.MRB", "A..MRB"},
      {"one dot, the home itself", "MRB3.MRB", "."},
      {"a left bracket", "MRB3.MRB", "A[1.MRB"},
      {"a right bracket", "MRB3.MRB", "A]1.MRB"},
      {"a tab", "A\tB.MRB", nullptr},
      {"a control character",
       "A\x01"
       "B.MRB",
       nullptr},
      {"a delete character",
       "A\x7F"
       "B.MRB",
       nullptr},
      {"the index", "MRB3.MRB", "MIRRABEL.INX"},
      {"the index in lower case", "mirrabel.inx", nullptr},
      {"the index with blanks around", "MRB3.MRB", "  MIRRABEL.INX  "},
      {"the temporary index", "MRB3.MRB", "MIRRABEL.TMP"},
      {"the copy record", "MRB3.MRB", "MIRRABEL.CPY"},
      {"the record of balanced pairs", "MRB3.MRB", "mirrabel.bal"},
      {"the help file", "MRB3.MRB", "MIRRABEL.HLP"},
      {"the drive table", "MRB3.MRB", "DOSDEVICES"},
      {"the drive table as written", "dosdevices", nullptr},
      {"the lock", "MRB3.MRB", "MIRRABEL.LCK"},
      {"the socket", "MRB3.MRB", "MIRRABEL.SCK"},
      {"another set's file", "MRB3.MRB", "WORK.MRB"},
      {"another set's file in another case", "MRB3.MRB", "LETTERS.MRB"},
  };
  for (const Case& row : kCases) {
    CurrentSet = SetEntry{"Untitled", row.shown};
    if (row.typed != nullptr) {
      for (int stop = 0; stop < 4; ++stop) display.Tab();
      display.Type(row.typed);
    }
    // The queue follows the expected course: OK is refused, the box is answered, a plain name is
    // typed and OK closes the dialog. Were the bad name accepted, the dialog would close here and
    // the rest would stay pending.
    display.Enter();
    display.AnswerMessageBox(IDOK);
    // The focus is back on the name with its text selected: typing replaces it.
    display.Type("OWN.MRB");
    display.Enter();
    // The display keeps the boxes of earlier rows, so the new one is found by counting: in the
    // third row 2 before and 3 after.
    std::size_t boxes_before = display.MessageBoxes().size();
    EditSetDescription(kNoWindow, "NEWSET");
    ASSERT_EQ(display.MessageBoxes().size(), boxes_before + 1) << row.what;
    const MessageBoxRecord& box = display.MessageBoxes().back();
    EXPECT_EQ(box.text,
              "Please give the balancing file a plain file name of its own, such as MRB2.MRB.")
        << row.what;
    EXPECT_EQ(box.caption, "New Balancing Set") << row.what;
    EXPECT_EQ(box.flags, MB_OK | MB_ICONSTOP) << row.what;
    // The box must belong to a window, here without saying which one.
    EXPECT_NE(box.owner, kNoWindow) << row.what;
    EXPECT_EQ(CurrentSet.description.str(), "Untitled") << row.what;
    // Only the name was refused; the typed replacement is taken, and the description is still the
    // one shown.
    EXPECT_EQ(CurrentSet.balancing_file_name.str(), "OWN.MRB") << row.what;
    EXPECT_EQ(display.PendingInput(), 0u) << row.what;
  }
}

// Only an index edited by hand gives the field one: typing cannot.
TEST_F(SetDescription, RefusesADescriptionWithAControlCharacter) {
  struct Case {
    const char* form;
    const char* caption;
    const char* shown;
  };
  // Both forms check the description, whereas the name is checked for a new set only. The caption
  // tells which form complained.
  const Case kCases[] = {
      {"RENAME", "Rename Balancing Set", "Wo\x01rk"},
      {"RENAME", "Rename Balancing Set", "Line\nfeed"},
      {"NEWSET", "New Balancing Set", "Del\x7F"},
  };
  for (const Case& row : kCases) {
    CurrentSet = SetEntry{row.shown, "MRB2.MRB"};
    display.Enter();
    display.AnswerMessageBox(IDOK);
    // The focus is back on the description with its text selected: typing replaces it.
    display.Type("Work");
    display.Enter();
    // Counted per row, as in the test of the names, because the display is shared by all rows.
    std::size_t boxes_before = display.MessageBoxes().size();
    EditSetDescription(kNoWindow, row.form);
    ASSERT_EQ(display.MessageBoxes().size(), boxes_before + 1) << row.shown;
    const MessageBoxRecord& box = display.MessageBoxes().back();
    EXPECT_EQ(box.text, "Please give the set a description without control characters.");
    EXPECT_EQ(box.caption, row.caption);
    EXPECT_EQ(box.flags, MB_OK | MB_ICONSTOP);
    // The replacement typed after the refusal is what comes back, so the bad text is gone from the
    // field.
    EXPECT_EQ(CurrentSet.description.str(), "Work");
    EXPECT_EQ(CurrentSet.balancing_file_name.str(), "MRB2.MRB");
    EXPECT_EQ(display.PendingInput(), 0u);
  }
}

TEST_F(SetDescription, TakesAPlainNameOfItsOwn) {
  WriteIndex({"Work", "WORK.MRB"});
  // Near misses of refused names: "WORK" and "WORK.MRB2" only resemble the taken "WORK.MRB",
  // "A.B.C" has no two dots together, and MIRRABEL.INI is not one of the program's files. Names
  // must be compared whole, not by their beginning.
  const char* kNames[] = {"MRB2.MRB", "NOTES", "A.B.C", "WORK.MRB2", "MIRRABEL.INI", "WORK"};
  for (const char* name : kNames) {
    CurrentSet = SetEntry{"Untitled", "MRB2.MRB"};
    for (int stop = 0; stop < 4; ++stop) display.Tab();
    display.Type(name);
    display.Enter();
    EditSetDescription(kNoWindow, "NEWSET");
    EXPECT_EQ(CurrentSet.balancing_file_name.str(), name);
  }
  // Checked once after the loop: the display gathers boxes over all rows, so one refusal anywhere
  // fails here.
  EXPECT_TRUE(display.MessageBoxes().empty());
}

}  // namespace
}  // namespace ui_test
