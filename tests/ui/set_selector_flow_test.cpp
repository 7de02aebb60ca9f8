// The set selector from the program's entry to its end: the first start, choosing another set,
// Delete, Rename and New in the running program, the close that ends it, a program started
// minimised, and hand-edited indexes whose entries the list cannot show whole.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/win/win.h"
#include "resources/resource_ids.h"
#include "tests/support/temp_home.h"
#include "tests/support/unreadable.h"
#include "tests/ui/dialog_fixture.h"
#include "tests/ui/program_run.h"
#include "ui/program.h"

namespace ui_test {
namespace {

using namespace win;
using testing_support::TempHome;
using ui_testing::FlowDisplay;
using ui_testing::ProgramEnd;
using ui_testing::RunProgram;

// Compared whole with the text the child reports, so a new wording in the program has to be made
// here as well. The two \r leave an empty line in the box.
constexpr const char* kDeleteQuestion =
    "This will remove the above balancing set!  This set will be irretrievable!\r\rAre you SURE "
    "you want to remove it?";
// Expected when the selector is cancelled after a delete or a rename, and not after New or a
// delete answered No.
constexpr const char* kChangedMessage =
    "You have deleted or modified a set name.  Select a new one to continue!";
// Expected on OK for a set whose file name is empty or leads elsewhere; the selector then stays
// open.
constexpr const char* kNotOpened =
    "This set's balancing file is not a plain file name in Mirrabel's folder, so the set is not "
    "opened.  Correct the name in MIRRABEL.INX, or delete the set: its file is then left where "
    "it is.";

// Each test gets a home folder of its own, made before RunProgram forks, so the child works on the
// same files and the parent can read them once it has ended. Scripts only queue input: an EXPECT
// that failed inside one would fail in the child's copy of the test and go unseen, so the checks
// are made on ProgramEnd afterwards.
class SelectorFlow : public ::testing::Test {
 protected:
  std::string HomeFile(const std::string& name) const { return home.Home() + "/" + name; }
  // Two lines for each set, the description and then its balancing file.
  void WriteIndex(const std::vector<std::string>& lines) const {
    TempHome::WriteFile(HomeFile("MIRRABEL.INX"), Lines(lines));
  }
  std::string Read(const std::string& name) const {
    // A missing file reads as "(no file)", so it cannot pass for an empty one and needs no
    // separate check.
    return TempHome::Exists(HomeFile(name)) ? TempHome::ReadFile(HomeFile(name)) : "(no file)";
  }
  // A balancing file with one link between two files that do not exist.
  void WriteSetFile(const std::string& name, const std::string& tag) const {
    TempHome::WriteFile(HomeFile(name), Lines({"C:\\nowhere\\" + tag, "C:\\nowhere\\" + tag}));
  }
  static std::string Row(const std::string& tag) {
    // The line the main window shows for the link that WriteSetFile wrote with the same tag: it
    // tells which set's links are on the screen.
    return "Identical: \tC:\\nowhere\\" + tag + "  and  C:\\nowhere\\" + tag;
  }
  static bool HasTitle(const ProgramEnd& end, const std::string& title) {
    // Looks through all titles of the run and not just the last, so a false answer means that the
    // set was never opened, not even for a moment.
    std::vector<std::string> titles = end.TitleTexts();
    return std::find(titles.begin(), titles.end(), title) != titles.end();
  }
  // The start-up selector's row `row` chosen with OK, then the main window's Select Set.
  static void OpenThenSelectSet(FlowDisplay& display, int row) {
    // Rows count in the list as shown, which is sorted, and not in index order: with Work before
    // Letters in the index, row 0 is Letters.
    display.SelectRow(IDC_SET_LIST, row);
    display.Press(IDOK);
    display.ChooseSystemMenuItem(IDM_SELECTSET);
  }

  TempHome home;
};

TEST_F(SelectorFlow, AFirstStartCreatesTheIndexAndOpensTheNewSet) {
  struct Case {
    const char* typed;  // nullptr: OK on the description shown
    const char* description;
  };
  const Case kCases[] = {{nullptr, "Untitled"}, {"Letters", "Letters"}};
  for (const Case& row : kCases) {
    // Each row has to be a first start, and the run before left an index behind.
    std::remove(HomeFile("MIRRABEL.INX").c_str());
    ProgramEnd end = RunProgram([&](FlowDisplay& display) {
      // New opens the description dialog over the selector. Enter closes it, and the new set is
      // then the one row of the list, still to be chosen.
      display.Press(IDC_NEW_SET);
      if (row.typed != nullptr) display.Type(row.typed);
      display.Enter();
      display.SelectRow(IDC_SET_LIST, 0);
      display.Press(IDOK);
      display.Press(IDCANCEL);  // Exit
    });
    std::string title = std::string("Mirrabel - ") + row.description;
    EXPECT_EQ(end.exit_code, 0) << title << ": " << end.failure;
    EXPECT_TRUE(end.boxes.empty()) << title;
    EXPECT_EQ(end.last_caption, title);
    EXPECT_TRUE(HasTitle(end, title)) << title;
    EXPECT_TRUE(end.ListRows(IDC_LINK_LIST).empty()) << title;
    EXPECT_EQ(Read("MIRRABEL.INX"), std::string(row.description) + "\r\nMRB1.MRB\r\n") << title;
    // Opening a set without links must not create its balancing file.
    EXPECT_EQ(Read("MRB1.MRB"), "(no file)") << title;
  }
}

TEST_F(SelectorFlow, TheStartUpSelectorEndsTheProgramWithoutASet) {
  // Written once for all rows, since each of these ways out must leave it as it is.
  WriteIndex({"Work", "MRB1.MRB"});
  struct Case {
    const char* what;
    std::function<void(FlowDisplay&)> leave;
  };
  // The last two rows make a detour first, a delete answered No and a refused new set, neither of
  // which may stop the selector from closing normally.
  const Case kCases[] = {
      {"Quit Now", [](FlowDisplay& display) { display.Press(IDCANCEL); }},
      {"Esc", [](FlowDisplay& display) { display.Escape(); }},
      {"closing the window", [](FlowDisplay& display) { display.Close(); }},
      {"closing after a delete",
       [](FlowDisplay& display) {
         display.SelectRow(IDC_SET_LIST, 0);
         display.Press(IDC_DELETE_SET);
         display.AnswerMessageBox(IDNO);
         display.Close();
       }},
      {"a set without a file name",
       [](FlowDisplay& display) {
         display.Press(IDC_NEW_SET);
         for (int stop = 0; stop < 4; ++stop) display.Tab();
         display.Type("   ");
         display.Enter();  // refused: the name would be empty
         display.AnswerMessageBox(IDOK);
         display.Escape();
         display.Close();
       }},
  };
  for (const Case& row : kCases) {
    ProgramEnd end = RunProgram([&](FlowDisplay& display) { row.leave(display); });
    EXPECT_EQ(end.exit_code, 0) << row.what << ": " << end.failure;
    // The main window would have put this title up had the set been opened.
    EXPECT_FALSE(HasTitle(end, "Mirrabel - Work")) << row.what;
    EXPECT_EQ(Read("MIRRABEL.INX"), Lines({"Work", "MRB1.MRB"})) << row.what;
  }
}

TEST_F(SelectorFlow, SelectSetChoosesAnotherSetOrKeepsTheCurrentOne) {
  // Written once for all rows. The "Cancel after New" row adds Gamma for good, but it sorts after
  // Beta, so rows 0 and 1 mean Alpha and Beta in the later runs too.
  WriteIndex({"Alpha", "MRB1.MRB", "Beta", "MRB2.MRB"});
  WriteSetFile("MRB1.MRB", "a");
  WriteSetFile("MRB2.MRB", "b");
  struct Case {
    const char* what;
    std::function<void(FlowDisplay&)> choose;
    const char* shown;
  };
  // The tag at the end is the set that must be showing: "a" for Alpha, opened at start-up, and "b"
  // for Beta. Cancel after New needs no fresh choice, unlike after a delete or rename.
  const Case kCases[] = {
      {"Cancel", [](FlowDisplay& display) { display.Press(IDCANCEL); }, "a"},
      {"Esc", [](FlowDisplay& display) { display.Escape(); }, "a"},
      {"closing the window", [](FlowDisplay& display) { display.Close(); }, "a"},
      {"Cancel after choosing a row",
       [](FlowDisplay& display) {
         display.SelectRow(IDC_SET_LIST, 1);
         display.Press(IDCANCEL);
       },
       "a"},
      {"Cancel after New",
       [](FlowDisplay& display) {
         display.Press(IDC_NEW_SET);
         display.Type("Gamma");
         display.Enter();
         display.Press(IDCANCEL);
       },
       "a"},
      {"OK on a row",
       [](FlowDisplay& display) {
         display.SelectRow(IDC_SET_LIST, 1);
         display.Press(IDOK);
       },
       "b"},
      {"a double-click", [](FlowDisplay& display) { display.DoubleClickRow(IDC_SET_LIST, 1); },
       "b"},
      {"OK without a row does nothing",
       [](FlowDisplay& display) {
         // Enter with no row selected must leave the selector open, or the double-click after it
         // would go to the main window.
         display.Enter();
         display.DoubleClickRow(IDC_SET_LIST, 1);
       },
       "b"},
  };
  for (const Case& row : kCases) {
    ProgramEnd end = RunProgram([&](FlowDisplay& display) {
      OpenThenSelectSet(display, 0);
      row.choose(display);
      display.Press(IDCANCEL);  // Exit
    });
    EXPECT_EQ(end.exit_code, 0) << row.what << ": " << end.failure;
    EXPECT_TRUE(end.boxes.empty()) << row.what;
    EXPECT_EQ(end.last_caption, std::string("Mirrabel - ") + (*row.shown == 'a' ? "Alpha" : "Beta"))
        << row.what;
    // Title and links are checked both, because a new title over the old links would be a
    // half-made change.
    EXPECT_EQ(end.ListRows(IDC_LINK_LIST), std::vector<std::string>{Row(row.shown)}) << row.what;
  }
}

TEST_F(SelectorFlow, DeleteAsksThenRemovesTheSetAndItsFileAndCancelNeedsANewChoice) {
  WriteIndex({"Alpha", "MRB1.MRB", "Beta", "MRB2.MRB"});
  WriteSetFile("MRB1.MRB", "a");
  WriteSetFile("MRB2.MRB", "b");
  ProgramEnd end = RunProgram([&](FlowDisplay& display) {
    // Alpha is the open set throughout, and Beta, the other one, is deleted.
    OpenThenSelectSet(display, 0);
    display.SelectRow(IDC_SET_LIST, 1);
    display.Press(IDC_DELETE_SET);
    display.AnswerMessageBox(IDYES);
    // Cancel and then Esc are both turned down with a message, as the list has changed. Only
    // choosing a row gets the user out of the selector and on with the program.
    display.Press(IDCANCEL);
    display.AnswerMessageBox(IDOK);
    display.Escape();
    display.AnswerMessageBox(IDOK);
    display.SelectRow(IDC_SET_LIST, 0);
    display.Press(IDOK);
    display.Press(IDCANCEL);  // Exit
  });
  EXPECT_EQ(end.exit_code, 0) << end.failure;
  // Stops here on a wrong count, since the checks below index three boxes.
  ASSERT_EQ(end.boxes.size(), 3u) << end.failure;
  EXPECT_EQ(end.boxes[0].box.text, kDeleteQuestion);
  // The question names the set by its caption alone; its text says only "the above balancing set".
  EXPECT_EQ(end.boxes[0].box.caption, "Beta");
  EXPECT_EQ(end.boxes[0].box.flags, MB_YESNO | MB_ICONSTOP);
  EXPECT_EQ(end.boxes[0].active_caption, "Mirrabel - Select");
  for (int i = 1; i <= 2; ++i) {
    EXPECT_EQ(end.boxes[i].box.text, kChangedMessage);
    EXPECT_EQ(end.boxes[i].box.caption, "Mirrabel");
    EXPECT_EQ(end.boxes[i].box.flags, MB_OK | MB_ICONSTOP);
    EXPECT_EQ(end.boxes[i].active_caption, "Mirrabel - Select");
  }
  EXPECT_EQ(Read("MIRRABEL.INX"), Lines({"Alpha", "MRB1.MRB"}));
  // Delete takes the balancing file along with the entry.
  EXPECT_EQ(Read("MRB2.MRB"), "(no file)");
  EXPECT_EQ(end.last_caption, "Mirrabel - Alpha");
  EXPECT_EQ(end.ListRows(IDC_LINK_LIST), std::vector<std::string>{Row("a")});
}

// With the last set deleted the list is empty: Cancel still asks for a choice, and New then OK
// opens the new set.
TEST_F(SelectorFlow, DeletingTheLastSetLeavesOnlyNew) {
  WriteIndex({"Only", "MRB1.MRB"});
  WriteSetFile("MRB1.MRB", "only");
  ProgramEnd end = RunProgram([&](FlowDisplay& display) {
    OpenThenSelectSet(display, 0);
    display.SelectRow(IDC_SET_LIST, 0);
    display.Press(IDC_DELETE_SET);
    display.AnswerMessageBox(IDYES);
    // Refused even though no set is left to choose, so New is the way on.
    display.Press(IDCANCEL);
    display.AnswerMessageBox(IDOK);
    display.Press(IDC_NEW_SET);
    display.Type("Fresh");
    display.Enter();
    display.SelectRow(IDC_SET_LIST, 0);
    display.Press(IDOK);
    display.Press(IDCANCEL);  // Exit
  });
  EXPECT_EQ(end.exit_code, 0) << end.failure;
  EXPECT_EQ(end.BoxTexts(),
            (std::vector<std::string>{std::string("Only: ") + kDeleteQuestion,
                                      std::string("Mirrabel: ") + kChangedMessage}));
  // MRB1.MRB is free again after the delete and is proposed for the new set. That is why the old
  // file has to be gone: Fresh would otherwise open with the old links.
  EXPECT_EQ(Read("MIRRABEL.INX"), Lines({"Fresh", "MRB1.MRB"}));
  EXPECT_EQ(Read("MRB1.MRB"), "(no file)") << "the deleted set's links went with it";
  EXPECT_EQ(end.last_caption, "Mirrabel - Fresh");
  EXPECT_TRUE(end.ListRows(IDC_LINK_LIST).empty());
}

// Whether something changed belongs to one opening of the selector. The first one deletes Gamma
// and is left by choosing Beta; the second must start afresh and let Cancel through.
TEST_F(SelectorFlow, EachSelectorStartsUnchanged) {
  WriteIndex({"Alpha", "MRB1.MRB", "Beta", "MRB2.MRB", "Gamma", "MRB3.MRB"});
  ProgramEnd end = RunProgram([&](FlowDisplay& display) {
    OpenThenSelectSet(display, 0);
    display.SelectRow(IDC_SET_LIST, 2);
    display.Press(IDC_DELETE_SET);
    display.AnswerMessageBox(IDYES);
    display.SelectRow(IDC_SET_LIST, 1);
    display.Press(IDOK);  // Beta
    display.ChooseSystemMenuItem(IDM_SELECTSET);
    display.Press(IDCANCEL);  // nothing changed in this one: back to Beta
    display.Press(IDCANCEL);  // Exit
  });
  EXPECT_EQ(end.exit_code, 0) << end.failure;
  // The delete question is the one box of the run: a change remembered from the first selector
  // would add the "select a new one" message.
  EXPECT_EQ(end.BoxTexts(), std::vector<std::string>{std::string("Gamma: ") + kDeleteQuestion});
  EXPECT_EQ(end.last_caption, "Mirrabel - Beta");
}

TEST_F(SelectorFlow, DeleteAnsweredNoKeepsEverythingAndCancelStillWorks) {
  WriteIndex({"Alpha", "MRB1.MRB", "Beta", "MRB2.MRB"});
  WriteSetFile("MRB2.MRB", "b");
  ProgramEnd end = RunProgram([&](FlowDisplay& display) {
    OpenThenSelectSet(display, 0);
    display.SelectRow(IDC_SET_LIST, 1);
    display.Press(IDC_DELETE_SET);
    display.AnswerMessageBox(IDNO);
    // This one leaves the selector, with no message since nothing was deleted. The next one goes
    // to the main window.
    display.Press(IDCANCEL);
    display.Press(IDCANCEL);  // Exit
  });
  EXPECT_EQ(end.exit_code, 0) << end.failure;
  EXPECT_EQ(end.BoxTexts(), std::vector<std::string>{std::string("Beta: ") + kDeleteQuestion});
  EXPECT_EQ(Read("MIRRABEL.INX"), Lines({"Alpha", "MRB1.MRB", "Beta", "MRB2.MRB"}));
  // The balancing file must be byte for byte as written, so it was neither removed nor saved
  // again.
  EXPECT_EQ(Read("MRB2.MRB"), Lines({"C:\\nowhere\\b", "C:\\nowhere\\b"}));
  EXPECT_EQ(end.last_caption, "Mirrabel - Alpha");
}

TEST_F(SelectorFlow, ClosingTheSelectorAfterAChangeEndsTheProgram) {
  struct Case {
    const char* what;
    std::function<void(FlowDisplay&)> change;
    std::vector<std::string> index;
    std::vector<std::string> boxes;
  };
  const std::vector<std::string> kDeleteAsked = {std::string("Beta: ") + kDeleteQuestion};
  const Case kCases[] = {
      {"after a delete",
       [](FlowDisplay& display) {
         display.SelectRow(IDC_SET_LIST, 1);
         display.Press(IDC_DELETE_SET);
         display.AnswerMessageBox(IDYES);
       },
       {"Alpha", "MRB1.MRB"},
       kDeleteAsked},
      {"after deleting the current set",
       [](FlowDisplay& display) {
         display.SelectRow(IDC_SET_LIST, 0);
         display.Press(IDC_DELETE_SET);
         display.AnswerMessageBox(IDYES);
       },
       {"Beta", "MRB2.MRB"},
       {std::string("Alpha: ") + kDeleteQuestion}},
      {"after a rename",
       [](FlowDisplay& display) {
         // A rename takes the entry out and appends it. Beta is last already, so the index ends up
         // the same although the selector counts it as changed.
         display.SelectRow(IDC_SET_LIST, 1);
         display.Press(IDC_RENAME_SET);
         display.Enter();
       },
       {"Alpha", "MRB1.MRB", "Beta", "MRB2.MRB"},
       {}},
  };
  for (const Case& row : kCases) {
    // Written again for each row, because the rows before have deleted or moved entries.
    WriteIndex({"Alpha", "MRB1.MRB", "Beta", "MRB2.MRB"});
    ProgramEnd end = RunProgram([&](FlowDisplay& display) {
      OpenThenSelectSet(display, 0);
      row.change(display);
      // The last input of the script: a program that still ran would ask for more and end with
      // kScriptRanOut instead of 0.
      display.Close();
    });
    EXPECT_EQ(end.exit_code, 0) << row.what << ": " << end.failure;
    EXPECT_EQ(Read("MIRRABEL.INX"), Lines(row.index)) << row.what;
    // The main window closed on the selector's message, before it could reload a set.
    EXPECT_FALSE(HasTitle(end, "Mirrabel - ABORTED")) << row.what;
    EXPECT_EQ(end.BoxTexts(), row.boxes) << row.what;  // no "select a new one" message
  }
}

TEST_F(SelectorFlow, RenameReAppendsTheSetWithItsFileAtTheEndOfTheIndex) {
  WriteIndex({"Alpha", "MRB1.MRB", "Beta", "MRB2.MRB", "Gamma", "MRB3.MRB"});
  WriteSetFile("MRB1.MRB", "a");
  ProgramEnd end = RunProgram([&](FlowDisplay& display) {
    // Beta is opened, so that the set renamed below is not the current one.
    OpenThenSelectSet(display, 1);
    display.SelectRow(IDC_SET_LIST, 0);
    display.Press(IDC_RENAME_SET);
    display.Type("Omega");
    for (int stop = 0; stop < 4; ++stop) display.Tab();
    display.Type("OTHER.MRB");  // the name cannot be changed
    display.Enter();
    display.Press(IDCANCEL);  // the set names changed: a new choice is needed
    display.AnswerMessageBox(IDOK);
    display.SelectRow(IDC_SET_LIST, 2);  // Beta, Gamma, Omega
    display.Press(IDOK);
    display.Press(IDCANCEL);  // Exit
  });
  EXPECT_EQ(end.exit_code, 0) << end.failure;
  EXPECT_EQ(end.BoxTexts(), std::vector<std::string>{std::string("Mirrabel: ") + kChangedMessage});
  // Alpha's entry is gone and Omega stands last with MRB1.MRB. The typed OTHER.MRB shows up
  // nowhere.
  EXPECT_EQ(Read("MIRRABEL.INX"),
            Lines({"Beta", "MRB2.MRB", "Gamma", "MRB3.MRB", "Omega", "MRB1.MRB"}));
  EXPECT_EQ(Read("MRB1.MRB"), Lines({"C:\\nowhere\\a", "C:\\nowhere\\a"}));
  EXPECT_EQ(end.last_caption, "Mirrabel - Omega");
  // The renamed set still finds its links, because its file kept both name and content.
  EXPECT_EQ(end.ListRows(IDC_LINK_LIST), std::vector<std::string>{Row("a")});
}

TEST_F(SelectorFlow, RenameWithTheSameDescriptionStillMovesTheSetAndCountsAsAChange) {
  WriteIndex({"Alpha", "MRB1.MRB", "Beta", "MRB2.MRB"});
  ProgramEnd end = RunProgram([&](FlowDisplay& display) {
    OpenThenSelectSet(display, 1);
    display.SelectRow(IDC_SET_LIST, 0);
    display.Press(IDC_RENAME_SET);
    // OK with nothing typed: the description comes back as Alpha, and the selector still takes
    // this as a rename.
    display.Enter();
    display.Press(IDCANCEL);
    display.AnswerMessageBox(IDOK);
    // Still Alpha: the list is sorted, whatever the order in the index, where Beta now comes
    // first.
    display.SelectRow(IDC_SET_LIST, 0);
    display.Press(IDOK);
    display.Press(IDCANCEL);  // Exit
  });
  EXPECT_EQ(end.exit_code, 0) << end.failure;
  EXPECT_EQ(end.BoxTexts(), std::vector<std::string>{std::string("Mirrabel: ") + kChangedMessage});
  EXPECT_EQ(Read("MIRRABEL.INX"), Lines({"Beta", "MRB2.MRB", "Alpha", "MRB1.MRB"}));
  EXPECT_EQ(end.last_caption, "Mirrabel - Alpha");
}

TEST_F(SelectorFlow, ACancelledOrEmptyRenameChangesNothing) {
  // The typed "CaNcEl" is the very mark the dialog gives for a cancel, so it must act as one. The
  // blanks come back as an empty description, which is no rename either.
  const char* kTyped[] = {"CaNcEl", "   ", nullptr};  // nullptr: Cancel
  for (const char* typed : kTyped) {
    WriteIndex({"Alpha", "MRB1.MRB", "Beta", "MRB2.MRB"});
    ProgramEnd end = RunProgram([&](FlowDisplay& display) {
      OpenThenSelectSet(display, 1);
      display.SelectRow(IDC_SET_LIST, 0);
      display.Press(IDC_RENAME_SET);
      if (typed != nullptr) {
        display.Type(typed);
        display.Enter();
      } else {
        display.Press(IDCANCEL);
      }
      // Goes through without a message only if the rename was not counted as a change.
      display.Press(IDCANCEL);  // unchanged: back to Beta
      display.Press(IDCANCEL);  // Exit
    });
    // A null typed cannot be printed, so the cancel row gets a label.
    std::string what = typed != nullptr ? typed : "Cancel";
    EXPECT_EQ(end.exit_code, 0) << what << ": " << end.failure;
    EXPECT_TRUE(end.boxes.empty()) << what;
    EXPECT_EQ(Read("MIRRABEL.INX"), Lines({"Alpha", "MRB1.MRB", "Beta", "MRB2.MRB"})) << what;
    EXPECT_EQ(end.last_caption, "Mirrabel - Beta") << what;
  }
}

TEST_F(SelectorFlow, NewRefusesEachNameThatIsNotAPlainFileOfItsOwn) {
  WriteIndex({"Work", "WORK.MRB"});
  // "  WORK.MRB  " must be trimmed before it is compared with the other sets' files, and "   "
  // trims to nothing. The list also sets the number of boxes expected below, 16.
  const char* kRefused[] = {"A:NOTES.MRB",  "SUB\\NOTES",   "SUB/NOTES",    "..",
                            "NOTES[1]",     "NOTES]",       "MIRRABEL.INX", "MIRRABEL.TMP",
                            "MIRRABEL.CPY", "MIRRABEL.HLP", "DOSDEVICES",   "MIRRABEL.LCK",
                            "MIRRABEL.SCK", "WORK.MRB",     "  WORK.MRB  ", "   "};
  ProgramEnd end = RunProgram([&](FlowDisplay& display) {
    display.Press(IDC_NEW_SET);
    display.Type("Letters");
    for (int stop = 0; stop < 4; ++stop) display.Tab();
    // One dialog takes all the names in turn, so this also shows that a refusal leaves it fit for
    // the next try.
    for (const char* name : kRefused) {
      // The field has the focus with its text selected, so the next name replaces it.
      display.Type(name);
      display.Enter();
      display.AnswerMessageBox(IDOK);
    }
    // A plain name ends the run of refusals and closes the dialog.
    display.Type("LETTERS.MRB");
    display.Enter();
    display.SelectRow(IDC_SET_LIST, 0);  // Letters, Work
    display.Press(IDOK);
    display.Press(IDCANCEL);  // Exit
  });
  EXPECT_EQ(end.exit_code, 0) << end.failure;
  ASSERT_EQ(end.boxes.size(), std::size(kRefused)) << end.failure;
  for (std::size_t i = 0; i < std::size(kRefused); ++i) {
    const ui_testing::ShownBox& shown = end.boxes[i];
    EXPECT_EQ(shown.box.text,
              "Please give the balancing file a plain file name of its own, such as MRB2.MRB.")
        << kRefused[i];
    EXPECT_EQ(shown.box.caption, "New Balancing Set") << kRefused[i];
    EXPECT_EQ(shown.box.flags, MB_OK | MB_ICONSTOP) << kRefused[i];
    EXPECT_EQ(shown.active_caption, "New Balancing Set") << kRefused[i];
  }
  // The new set is appended to the index, though the list shows it first.
  EXPECT_EQ(Read("MIRRABEL.INX"), Lines({"Work", "WORK.MRB", "Letters", "LETTERS.MRB"}));
  EXPECT_EQ(end.last_caption, "Mirrabel - Letters");
}

TEST_F(SelectorFlow, AProgramStartedMinimisedShowsItsSelectorMinimisedAndTheMainWindowNormal) {
  WriteIndex({"Work", "MRB1.MRB"});
  ProgramEnd end = RunProgram([&](FlowDisplay& display) {
    // The script runs before the entry, so the state is in place before the program shows its
    // first window.
    display.SetStartShowState(SW_SHOWMINIMIZED);
    // The selector comes up as an icon and has to be restored before its list can be used.
    display.Restore();
    display.SelectRow(IDC_SET_LIST, 0);
    display.Press(IDOK);
    display.ChooseSystemMenuItem(IDM_SELECTSET);
    display.Press(IDCANCEL);
    display.Press(IDCANCEL);  // Exit
  });
  EXPECT_EQ(end.exit_code, 0) << end.failure;
  // The selector's caption under its icon, and again when it is restored.
  std::vector<std::string> titles = end.TitleTexts();
  // Splits the titles at the first one of the opened set: what comes before belongs to the
  // start-up selector, what follows to the main window and the second selector.
  auto main_opened = std::find(titles.begin(), titles.end(), "Mirrabel - Work");
  std::vector<std::string> selector_titles(titles.begin(), main_opened);
  EXPECT_EQ(std::count(selector_titles.begin(), selector_titles.end(), "Mirrabel"), 1)
      << ::testing::PrintToString(titles);
  // The restored selector has its full caption back, and it is the last title before the main
  // window's.
  EXPECT_EQ(selector_titles.back(), "Mirrabel - Select") << ::testing::PrintToString(titles);
  // From the main window on, nothing is minimised.
  EXPECT_EQ(std::count(main_opened, titles.end(), "Mirrabel"), 0)
      << ::testing::PrintToString(titles);
  EXPECT_EQ(end.last_caption, "Mirrabel - Work");
}

// Entries written by hand: a description holding the list's own separator, and entries
// longer than the list shows, two of them alike in all that the list shows.
class HandEditedIndex : public SelectorFlow {
 protected:
  // The strings declared below are set before this body runs, and so is the base class's home;
  // WriteSets needs both.
  HandEditedIndex() { WriteSets(); }
  // The index and the three sets' balancing files, afresh.
  void WriteSets() const {
    // The long file names are 110 letters, ".MRB" and a digit: 115 characters that differ in the
    // last alone, well past what the list shows. WORK.MRB gets no file, so tests cannot expect
    // one.
    WriteIndex({kBracketed, "MRB1.MRB", kLongFirst, kLongFile + "1", kLongSecond, kLongFile + "2",
                "Work", "WORK.MRB"});
    WriteSetFile("MRB1.MRB", "bracketed");
    WriteSetFile(kLongFile + "1", "first");
    WriteSetFile(kLongFile + "2", "second");
  }
  // The list, sorted: "A...first", "A...second" (equal lines), "Budget...", "Work".
  const std::string kBracketed = "Budget   [2026]";
  // 100 letters and then the part that tells the two apart, so a cut at 100 characters makes them
  // look the same.
  const std::string kLongFirst = std::string(100, 'A') + " first";
  const std::string kLongSecond = std::string(100, 'A') + " second";
  const std::string kLongFile = std::string(110, 'L') + ".MRB";
};

TEST_F(HandEditedIndex, TheListShowsEachFieldCutTo100Characters) {
  ProgramEnd end = RunProgram([&](FlowDisplay& display) {
    display.Idle(0);  // the selector paints its list
    display.Press(IDCANCEL);
  });
  EXPECT_EQ(end.exit_code, 0) << end.failure;
  // Descriptions of 106 and 107 characters and names of 115 are each cut to 100, which leaves the
  // same line for both entries.
  std::string long_line = std::string(100, 'A') + "   [" + std::string(100, 'L') + "]";
  // Both equal lines must be there: dropping one as a duplicate would hide a set.
  EXPECT_EQ(end.ListRows(IDC_SET_LIST),
            (std::vector<std::string>{long_line, long_line, "Budget   [2026]   [MRB1.MRB]",
                                      "Work   [WORK.MRB]"}));
}

TEST_F(HandEditedIndex, OkOpensTheWholeEntry) {
  struct Case {
    int row;
    std::string description;
    const char* shown;
  };
  // Rows 0 and 1 show the same line, so the entry cannot be found by its text. Splitting row 2 at
  // its first "   [" would give "Budget" instead of the whole description.
  const Case kCases[] = {
      {0, kLongFirst, "first"}, {1, kLongSecond, "second"}, {2, kBracketed, "bracketed"}};
  for (const Case& row : kCases) {
    ProgramEnd end = RunProgram([&](FlowDisplay& display) {
      display.SelectRow(IDC_SET_LIST, row.row);
      display.Press(IDOK);
      display.Press(IDCANCEL);  // Exit
    });
    EXPECT_EQ(end.exit_code, 0) << row.description << ": " << end.failure;
    // The caption holds the description uncut, so it shows which of the two long entries was
    // opened.
    EXPECT_EQ(end.last_caption, "Mirrabel - " + row.description);
    EXPECT_EQ(end.ListRows(IDC_LINK_LIST), std::vector<std::string>{Row(row.shown)})
        << row.description;
  }
}

TEST_F(HandEditedIndex, DeleteRemovesTheWholeEntryAndItsFileOnly) {
  struct Case {
    int row;
    std::vector<std::string> index;
    std::string deleted_file;
  };
  // For each deleted row, the entries that must stay, in their old order, and the one file that
  // must go.
  const Case kCases[] = {
      {0,
       {kBracketed, "MRB1.MRB", kLongSecond, kLongFile + "2", "Work", "WORK.MRB"},
       kLongFile + "1"},
      {1,
       {kBracketed, "MRB1.MRB", kLongFirst, kLongFile + "1", "Work", "WORK.MRB"},
       kLongFile + "2"},
      {2,
       {kLongFirst, kLongFile + "1", kLongSecond, kLongFile + "2", "Work", "WORK.MRB"},
       "MRB1.MRB"},
  };
  for (const Case& row : kCases) {
    // The delete of the row before took an entry and a file away.
    WriteSets();
    ProgramEnd end = RunProgram([&](FlowDisplay& display) {
      display.SelectRow(IDC_SET_LIST, row.row);
      display.Press(IDC_DELETE_SET);
      display.AnswerMessageBox(IDYES);
      display.Press(IDCANCEL);  // Quit Now
    });
    EXPECT_EQ(end.exit_code, 0) << row.row << ": " << end.failure;
    EXPECT_EQ(Read("MIRRABEL.INX"), Lines(row.index)) << row.row;
    EXPECT_EQ(Read(row.deleted_file), "(no file)") << row.row;
    // The two other files must still be there, above all that of the twin entry whose line looks
    // the same.
    for (const std::string& kept : {std::string("MRB1.MRB"), kLongFile + "1", kLongFile + "2"}) {
      if (kept != row.deleted_file) {
        EXPECT_NE(Read(kept), "(no file)") << row.row << " " << kept;
      }
    }
  }
}

TEST_F(HandEditedIndex, RenameReplacesTheWholeEntryWithoutADuplicate) {
  ProgramEnd end = RunProgram([&](FlowDisplay& display) {
    // The second of the two equal lines, so the wrong twin would be renamed if the text decided.
    display.SelectRow(IDC_SET_LIST, 1);
    display.Press(IDC_RENAME_SET);
    display.Type("Second");
    display.Enter();
    display.SelectRow(IDC_SET_LIST, 1);  // the long first, Budget, Second, Work
    display.Press(IDC_RENAME_SET);
    display.Type("Budget");
    display.Enter();
    display.Press(IDCANCEL);  // Quit Now
  });
  EXPECT_EQ(end.exit_code, 0) << end.failure;
  // Each rename moves its entry to the end: first "Second", then "Budget". Four entries remain, so
  // no old one stayed beside its new form.
  EXPECT_EQ(Read("MIRRABEL.INX"), Lines({kLongFirst, kLongFile + "1", "Work", "WORK.MRB", "Second",
                                         kLongFile + "2", "Budget", "MRB1.MRB"}));
}

// The name is only shown while a set is renamed: a hand-edited name with blanks around it is
// the name the entry and its file have, so it must come back as it was, or the old entry stays
// beside the renamed one and the renamed set names a file that is not there.
TEST_F(SelectorFlow, RenameKeepsAHandEditedNameWithBlanksAsItIs) {
  WriteIndex({"Alpha", " MRB1.MRB ", "Beta", "MRB2.MRB"});
  ProgramEnd end = RunProgram([&](FlowDisplay& display) {
    display.SelectRow(IDC_SET_LIST, 0);  // "Alpha   [ MRB1.MRB ]"
    display.Press(IDC_RENAME_SET);
    display.Type("Omega");
    display.Enter();
    display.Press(IDCANCEL);  // Quit Now
  });
  EXPECT_EQ(end.exit_code, 0) << end.failure;
  // The file name keeps both its blanks, and Alpha is gone, so the old entry was found and
  // replaced.
  EXPECT_EQ(Read("MIRRABEL.INX"), Lines({"Beta", "MRB2.MRB", "Omega", " MRB1.MRB "}));
}

// The longest fields a counted string holds come back whole from the rename dialog.
TEST_F(SelectorFlow, RenameKeepsFieldsOfTheLongestLength) {
  // 255 is the most that a single length byte can count.
  const std::string description(255, 'D');
  const std::string name(255, 'N');
  WriteIndex({description, name, "Work", "WORK.MRB"});
  ProgramEnd end = RunProgram([&](FlowDisplay& display) {
    display.SelectRow(IDC_SET_LIST, 0);
    display.Press(IDC_RENAME_SET);
    // Nothing is typed, so both texts have to pass through the dialog's fields at full length.
    display.Enter();
    display.Press(IDCANCEL);  // Quit Now
  });
  EXPECT_EQ(end.exit_code, 0) << end.failure;
  // One lost character would show here as a changed entry, or as the old entry left beside the new
  // one.
  EXPECT_EQ(Read("MIRRABEL.INX"), Lines({"Work", "WORK.MRB", description, name}));
}

// An index edited by hand may name a set's balancing file outside the home or as one of the
// program's own files: the set is not opened, and deleting it leaves that file as it was.
TEST_F(SelectorFlow, ASetWhoseFileIsNotAPlainNameIsNotOpenedAndItsDeleteKeepsTheFile) {
  struct Case {
    const char* name;  // as the index gives it
    std::string file;  // the host file it would lead to
    bool is_index;     // the file is the index itself, rewritten by the delete
  };
  // The folder has to exist, so that the names with "sub" lead to a real file that a delete could
  // remove.
  mkdir(HomeFile("sub").c_str(), 0755);
  // The first three lead out of the home or into a folder below it, by either kind of slash. The
  // last two are the program's own files, the index given in lower case.
  const Case kCases[] = {
      {"..\\KEEP.TXT", HomeFile("../KEEP.TXT"), false},
      {"sub\\KEEP.TXT", HomeFile("sub/KEEP.TXT"), false},
      {"sub/KEEP.TXT", HomeFile("sub/KEEP.TXT"), false},
      {"mirrabel.inx", HomeFile("MIRRABEL.INX"), true},
      {"MIRRABEL.HLP", HomeFile("MIRRABEL.HLP"), false},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    const std::string kept_bytes = Lines({"C:\\nowhere\\kept", "C:\\nowhere\\kept"});
    // For the index row the file is the one written next, so there is nothing to prepare.
    if (!row.is_index) TempHome::WriteFile(row.file, kept_bytes);
    WriteIndex({"Outside", row.name, "Work", "WORK.MRB"});
    ProgramEnd end = RunProgram([&](FlowDisplay& display) {
      display.SelectRow(IDC_SET_LIST, 0);  // "Outside   [...]", before "Work   [WORK.MRB]"
      display.Press(IDOK);
      display.AnswerMessageBox(IDOK);
      // The refusal leaves the selector open with the row still selected, so Delete acts on the
      // same set.
      display.Press(IDC_DELETE_SET);
      display.AnswerMessageBox(IDYES);
      display.Press(IDCANCEL);  // Quit Now
    });
    EXPECT_EQ(end.exit_code, 0) << end.failure;
    ASSERT_EQ(end.boxes.size(), 2u) << end.failure;
    EXPECT_EQ(end.boxes[0].box.text, kNotOpened);
    EXPECT_EQ(end.boxes[0].box.caption, "Mirrabel");
    EXPECT_EQ(end.boxes[0].box.flags, MB_OK | MB_ICONSTOP);
    EXPECT_EQ(end.boxes[0].active_caption, "Mirrabel - Select");
    EXPECT_EQ(end.boxes[1].box.text, kDeleteQuestion);
    EXPECT_FALSE(HasTitle(end, "Mirrabel - Outside"));
    // Only the entry goes. For the row that names the index, this is also the proof that the file
    // itself was not deleted.
    EXPECT_EQ(Read("MIRRABEL.INX"), Lines({"Work", "WORK.MRB"}));
    if (!row.is_index) {
      ASSERT_TRUE(TempHome::Exists(row.file));
      EXPECT_EQ(TempHome::ReadFile(row.file), kept_bytes);
      // Two rows lead to the same host file, and one file lies outside the home, so each row
      // clears up after itself.
      std::remove(row.file.c_str());
    }
  }
}

// The program cannot go on without a set, and says which file to mend.
TEST_F(SelectorFlow, ASetWithoutAFileNameEndsTheProgramAtStartUpSayingWhy) {
  // The index ends after the description, so the entry has no line for its file name and is shown
  // with empty brackets.
  TempHome::WriteFile(HomeFile("MIRRABEL.INX"), "Letters\r\n");
  ProgramEnd end = RunProgram([&](FlowDisplay& display) {
    display.SelectRow(IDC_SET_LIST, 0);  // "Letters   []"
    display.Press(IDOK);
    display.AnswerMessageBox(IDOK);
  });
  // An end chosen by the program, unlike the 0 of a normal exit.
  EXPECT_EQ(end.exit_code, 1) << end.failure;
  EXPECT_FALSE(HasTitle(end, "Mirrabel - Letters"));
  ASSERT_EQ(end.boxes.size(), 1u) << end.failure;
  EXPECT_EQ(end.boxes[0].box.text, "The chosen set has no balancing file name in " +
                                       home.HomeDos() +
                                       "\\MIRRABEL.INX, so it cannot be opened.  Add the name "
                                       "to that entry, or delete the set.");
  EXPECT_EQ(end.boxes[0].box.caption, "Mirrabel");
  EXPECT_EQ(end.boxes[0].box.flags, MB_OK | MB_ICONSTOP);
  // The box has no owner, so it does not hang on the selector's window.
  EXPECT_EQ(end.boxes[0].box.owner, kNoWindow);
}

// An entry edited by hand to hold a zero byte: its list line ends at that byte. OK, Delete and
// Rename act on that entry, not on the set open before (Work).
TEST_F(SelectorFlow, AnEntryHoldingAZeroByteIsTheOneItsLineActsOn) {
  // The length is given because a plain literal would end at the zero byte: 5 letters, the zero
  // byte and " old" make 10.
  const std::string kNotes("Notes\0 old", 10);
  struct Case {
    const char* what;
    std::function<void(FlowDisplay&)> act;  // on the selected line "Notes"
    std::vector<std::string> index;         // afterwards
    bool notes_file_kept;
    std::string caption;  // of the main window at the end
  };
  // Used after the delete, when the selector needs a new choice before the script can leave it.
  auto choose_work = [](FlowDisplay& display) {
    display.SelectRow(IDC_SET_LIST, 0);  // only Work is left under that name
    display.Press(IDOK);
  };
  // The captions end at the zero byte too, so the opened entry appears as "Notes". In the Rename
  // row the set opened at the end is Work, row 1 once Fresh sorts before it.
  const Case kCases[] = {
      {"OK",
       [](FlowDisplay& display) { display.Press(IDOK); },
       {"Work", "WORK.MRB", kNotes, "NOTES.MRB"},
       true,
       "Mirrabel - Notes"},
      {"Delete",
       [&](FlowDisplay& display) {
         display.Press(IDC_DELETE_SET);
         display.AnswerMessageBox(IDYES);
         choose_work(display);
       },
       {"Work", "WORK.MRB"},
       false,
       "Mirrabel - Work"},
      {"Rename",
       [&](FlowDisplay& display) {
         display.Press(IDC_RENAME_SET);
         display.Type("Fresh");
         display.Enter();
         display.SelectRow(IDC_SET_LIST, 1);  // "Fresh   [NOTES.MRB]", "Work   [WORK.MRB]"
         display.Press(IDOK);
       },
       {"Work", "WORK.MRB", "Fresh", "NOTES.MRB"},
       true,
       "Mirrabel - Work"},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.what);
    WriteIndex({"Work", "WORK.MRB", kNotes, "NOTES.MRB"});
    WriteSetFile("WORK.MRB", "w");
    WriteSetFile("NOTES.MRB", "n");
    ProgramEnd end = RunProgram([&](FlowDisplay& display) {
      // Work is opened first, so an action that missed its entry and fell back to the current set
      // would show in Work's entry or file.
      OpenThenSelectSet(display, 1);       // "Notes", "Work   [WORK.MRB]"
      display.SelectRow(IDC_SET_LIST, 0);  // Notes
      row.act(display);
      display.Press(IDCANCEL);  // Exit
    });
    EXPECT_EQ(end.exit_code, 0) << end.failure;
    EXPECT_EQ(Read("MIRRABEL.INX"), Lines(row.index));
    // Work's links stay untouched whichever action was taken on Notes.
    EXPECT_EQ(Read("WORK.MRB"), Lines({"C:\\nowhere\\w", "C:\\nowhere\\w"}));
    EXPECT_EQ(TempHome::Exists(HomeFile("NOTES.MRB")), row.notes_file_kept);
    EXPECT_EQ(end.last_caption, row.caption);
  }
}

// A zero byte in the file name: the line shows the name up to it, and the set is refused as any
// name that is not a plain file of the home.
TEST_F(SelectorFlow, AFileNameHoldingAZeroByteIsRefusedForItsOwnEntry) {
  // 8 characters, the zero byte and "x" make 10. Up to the zero byte the name equals Work's file,
  // so an entry taken by its visible part would open or delete the wrong one.
  WriteIndex({"Work", "WORK.MRB", "Notes", std::string("WORK.MRB\0x", 10)});
  WriteSetFile("WORK.MRB", "w");
  ProgramEnd end = RunProgram([&](FlowDisplay& display) {
    OpenThenSelectSet(display, 1);       // "Notes   [WORK.MRB", "Work   [WORK.MRB]"
    display.SelectRow(IDC_SET_LIST, 0);  // Notes
    display.Press(IDOK);
    display.AnswerMessageBox(IDOK);
    display.Press(IDC_DELETE_SET);
    display.AnswerMessageBox(IDYES);
    display.SelectRow(IDC_SET_LIST, 0);  // Work
    display.Press(IDOK);
    display.Press(IDCANCEL);  // Exit
  });
  EXPECT_EQ(end.exit_code, 0) << end.failure;
  ASSERT_EQ(end.boxes.size(), 2u) << end.failure;
  EXPECT_EQ(end.boxes[0].box.text, kNotOpened);
  EXPECT_EQ(end.boxes[1].box.caption, "Notes");
  EXPECT_EQ(Read("MIRRABEL.INX"), Lines({"Work", "WORK.MRB"}));
  // The delete must not have followed the shortened name to Work's file.
  EXPECT_EQ(Read("WORK.MRB"), Lines({"C:\\nowhere\\w", "C:\\nowhere\\w"}));
  EXPECT_EQ(end.last_caption, "Mirrabel - Work");
}

// In the running program there is no start-up to end: a set without a file name would open
// on the home folder itself, and the first link added to it would end the program with a
// runtime error. It is not opened; the selector stays up for another choice.
TEST_F(SelectorFlow, ASetWithoutAFileNameIsNotOpenedInTheRunningProgram) {
  // The last entry is the description alone, without the line for its file name.
  TempHome::WriteFile(HomeFile("MIRRABEL.INX"), Lines({"Work", "WORK.MRB"}) + "Letters\r\n");
  WriteSetFile("WORK.MRB", "w");
  ProgramEnd end = RunProgram([&](FlowDisplay& display) {
    OpenThenSelectSet(display, 1);       // "Letters   []", "Work   [WORK.MRB]"
    display.SelectRow(IDC_SET_LIST, 0);  // Letters
    display.Press(IDOK);
    display.AnswerMessageBox(IDOK);
    // A refused OK is not a change, so Cancel goes back to Work without asking for a new choice.
    display.Press(IDCANCEL);  // back to Work
    display.Press(IDCANCEL);  // Exit
  });
  EXPECT_EQ(end.exit_code, 0) << end.failure;
  ASSERT_EQ(end.boxes.size(), 1u) << end.failure;
  EXPECT_EQ(end.boxes[0].box.text, kNotOpened);
  EXPECT_EQ(end.boxes[0].box.caption, "Mirrabel");
  EXPECT_EQ(end.boxes[0].box.flags, MB_OK | MB_ICONSTOP);
  EXPECT_EQ(end.boxes[0].active_caption, "Mirrabel - Select");
  EXPECT_FALSE(HasTitle(end, "Mirrabel - Letters"));
  EXPECT_EQ(end.last_caption, "Mirrabel - Work");
  // Work's links are still on the screen, so the refused set did not clear the list on its way.
  EXPECT_EQ(end.ListRows(IDC_LINK_LIST), std::vector<std::string>{Row("w")});
}

TEST_F(SelectorFlow, AnIndexThatCannotBeReadEndsTheProgramWithItsError) {
  WriteIndex({"Work", "MRB1.MRB"});
  ProgramEnd end = RunProgram([](FlowDisplay& display) {
    // Set inside the script, so that only the child's reads fail and the parent can still read the
    // index below.
    dos::testing::FailReadsFrom(1);
    display.AnswerMessageBox(IDOK);
  });
  // The exit code is the number of the runtime error that the box names.
  EXPECT_EQ(end.exit_code, 100) << end.failure;
  ASSERT_EQ(end.boxes.size(), 1u) << end.failure;
  // rfind from position 0 can match only at the beginning, which leaves the rest of the message
  // open.
  EXPECT_EQ(end.boxes[0].box.text.rfind("Runtime error 100 at ", 0), 0u) << end.boxes[0].box.text;
  EXPECT_EQ(Read("MIRRABEL.INX"), Lines({"Work", "MRB1.MRB"}));
}

// ---- A program file that is there and cannot be read ----

using testing_support::Describe;
using testing_support::kUnreadableWays;
using testing_support::StandingThere;
using testing_support::Unreadable;

// The child's exit code when it could not become an ordinary user.
constexpr int kNoOrdinaryUser = 79;

// Two ways to spoil a file: the test does it before the run, to meet the program at its start, or
// UnreadableOnceTitled does it from within the child, once the program has got past its first
// reading. In both cases the file must be standing there unharmed afterwards.
class UnreadableFlow : public SelectorFlow {
 protected:
  // The program, as an ordinary user where `way` needs one, on `script`.
  ProgramEnd Run(Unreadable way, const std::function<void(FlowDisplay&)>& script) const {
    return RunProgram([&, way](FlowDisplay& display) {
      // Done before the script and the program, because file permissions do not hold back a
      // privileged user. _exit leaves at once without a report, so the test knows this case by its
      // exit code alone and skips.
      if (!testing_support::BecomeUserFor(way, home.Root()).empty()) _exit(kNoOrdinaryUser);
      script(display);
    });
  }
  // From the moment the main window is titled `title`, the home's file `name` cannot be read.
  void UnreadableOnceTitled(FlowDisplay& display, const std::string& title, const std::string& name,
                            Unreadable way) const {
    std::string path = HomeFile(name);
    // The captures are copies because the hook runs long after this call has returned. The title
    // may be set more than once, and done makes sure that the file is spoilt just the first time.
    display.on_title = [path, title, way, done = false](const std::string& shown) mutable {
      if (shown != title || done) return;
      done = true;
      testing_support::MakeUnreadable(path, way);
    };
  }
  std::string IndexUnreadable() const {
    return "The list of sets, " + home.HomeDos() +
           "\\MIRRABEL.INX, is there but cannot be read.\r\rNo set can be opened, made, renamed "
           "or deleted until it can be read; Mirrabel writes nothing over it.";
  }
  std::string SetFileUnreadable(const std::string& description, const std::string& name) const {
    return "The balancing file of the set \"" + description + "\", " + home.HomeDos() + "\\" +
           name +
           ", is there but cannot be read.\r\rThe set's links cannot be shown, added or removed "
           "until it can be read; Mirrabel writes nothing over it.";
  }
  static std::string Expected(Unreadable way, const std::string& bytes) {
    // Where a folder was put in the file's place there are no bytes to compare, only the folder
    // itself.
    return way == Unreadable::kFolderInItsPlace ? "(folder)" : bytes;
  }
};

// Taken for an index without sets, it showed an empty list, and New wrote it anew with the one
// new set: every set gone, and the new one on the first set's balancing file.
TEST_F(UnreadableFlow, AnIndexThatCannotBeReadEndsTheStartUpNamingItAndKeepsEverySet) {
  const std::string index = Lines({"Work", "MRB1.MRB", "Letters", "MRB2.MRB"});
  for (Unreadable way : kUnreadableWays) {
    SCOPED_TRACE(Describe(way));
    // Each way starts from an ordinary file, spoilt by the next line.
    TempHome::WriteFile(HomeFile("MIRRABEL.INX"), index);
    testing_support::MakeUnreadable(HomeFile("MIRRABEL.INX"), way);
    ProgramEnd end = Run(way, [](FlowDisplay& display) {
      // The program must end after this box. The inputs queued behind it are never taken then; if
      // it went on, they would create a set and the checks of the files would fail.
      display.AnswerMessageBox(IDOK);
      // What a user would go on to do with an empty list.
      display.Press(IDC_NEW_SET);
      display.Enter();
      display.SelectRow(IDC_SET_LIST, 0);
      display.Press(IDOK);
      display.Press(IDCANCEL);
    });
    // Leaves the whole test, so the remaining ways are skipped as well.
    if (end.exit_code == kNoOrdinaryUser) GTEST_SKIP() << "no ordinary user to run as";
    EXPECT_EQ(end.exit_code, 1) << end.failure;
    ASSERT_EQ(end.boxes.size(), 1u) << end.failure;
    EXPECT_EQ(end.boxes[0].box.text, IndexUnreadable());
    EXPECT_EQ(end.boxes[0].box.caption, "Mirrabel");
    EXPECT_EQ(end.boxes[0].box.flags, MB_OK | MB_ICONSTOP);
    EXPECT_EQ(StandingThere(HomeFile("MIRRABEL.INX")), Expected(way, index));
    EXPECT_EQ(Read("MRB1.MRB"), "(no file)");
    // No half-written new index may be lying about either.
    EXPECT_EQ(Read("MIRRABEL.TMP"), "(no file)");
    // Puts the plain file back, so that the next way can write over it.
    testing_support::MakeReadable(HomeFile("MIRRABEL.INX"), way, index);
  }
}

TEST_F(UnreadableFlow, SelectSetOnAnIndexThatCannotBeReadKeepsTheOpenSet) {
  const std::string index = Lines({"Work", "WORK.MRB"});
  WriteSetFile("WORK.MRB", "w");
  for (Unreadable way : kUnreadableWays) {
    SCOPED_TRACE(Describe(way));
    WriteIndex({"Work", "WORK.MRB"});
    ProgramEnd end = Run(way, [&](FlowDisplay& display) {
      // The index must be readable for the start-up selector and fail only for Select Set. The
      // title of the opened set comes between the two.
      UnreadableOnceTitled(display, "Mirrabel - Work", "MIRRABEL.INX", way);
      OpenThenSelectSet(display, 0);
      // The message comes in place of the selector, so the Cancel that follows goes to the main
      // window.
      display.AnswerMessageBox(IDOK);
      display.Press(IDCANCEL);  // Exit
    });
    if (end.exit_code == kNoOrdinaryUser) GTEST_SKIP() << "no ordinary user to run as";
    EXPECT_EQ(end.exit_code, 0) << end.failure;
    ASSERT_EQ(end.boxes.size(), 1u) << end.failure;
    EXPECT_EQ(end.boxes[0].box.text, IndexUnreadable());
    EXPECT_EQ(end.last_caption, "Mirrabel - Work");
    // The open set keeps its links on the screen: failing to read the index does not touch it.
    EXPECT_EQ(end.ListRows(IDC_LINK_LIST), std::vector<std::string>{Row("w")});
    EXPECT_EQ(StandingThere(HomeFile("MIRRABEL.INX")), Expected(way, index));
    testing_support::MakeReadable(HomeFile("MIRRABEL.INX"), way, index);
  }
}

// Opened empty, the set's first new link was saved alone over all its others.
TEST_F(UnreadableFlow, ASetWhoseBalancingFileCannotBeReadIsNotOpened) {
  WriteIndex({"Other", "OTHER.MRB", "Work", "WORK.MRB"});
  WriteSetFile("OTHER.MRB", "o");
  const std::string links = Lines({"C:\\nowhere\\w", "C:\\nowhere\\w"});
  for (Unreadable way : kUnreadableWays) {
    SCOPED_TRACE(Describe(way));
    // The file is spoilt before the program starts, so the selector already meets it when Work is
    // chosen.
    TempHome::WriteFile(HomeFile("WORK.MRB"), links);
    testing_support::MakeUnreadable(HomeFile("WORK.MRB"), way);
    ProgramEnd end = Run(way, [](FlowDisplay& display) {
      display.SelectRow(IDC_SET_LIST, 1);  // "Other   [OTHER.MRB]", "Work   [WORK.MRB]"
      display.Press(IDOK);
      display.AnswerMessageBox(IDOK);
      // The selector is still open after the message, and another set can be chosen at once.
      display.SelectRow(IDC_SET_LIST, 0);
      display.Press(IDOK);
      display.Press(IDCANCEL);  // Exit
    });
    if (end.exit_code == kNoOrdinaryUser) GTEST_SKIP() << "no ordinary user to run as";
    EXPECT_EQ(end.exit_code, 0) << end.failure;
    ASSERT_EQ(end.boxes.size(), 1u) << end.failure;
    EXPECT_EQ(end.boxes[0].box.text, SetFileUnreadable("Work", "WORK.MRB"));
    EXPECT_EQ(end.boxes[0].box.caption, "Mirrabel");
    EXPECT_EQ(end.boxes[0].box.flags, MB_OK | MB_ICONSTOP);
    EXPECT_EQ(end.boxes[0].active_caption, "Mirrabel - Select");
    // Work's title must not appear even briefly, as the refusal comes before the main window turns
    // to the set.
    EXPECT_FALSE(HasTitle(end, "Mirrabel - Work"));
    EXPECT_EQ(end.last_caption, "Mirrabel - Other");
    EXPECT_EQ(StandingThere(HomeFile("WORK.MRB")), Expected(way, links));
    testing_support::MakeReadable(HomeFile("WORK.MRB"), way, links);
  }
}

TEST_F(UnreadableFlow, AnOpenSetWhoseFileCannotBeReadShowsNoLinksAndTakesNoNewOne) {
  WriteIndex({"Work", "WORK.MRB"});
  const std::string links = Lines({"C:\\nowhere\\w", "C:\\nowhere\\w"});
  for (Unreadable way : kUnreadableWays) {
    SCOPED_TRACE(Describe(way));
    TempHome::WriteFile(HomeFile("WORK.MRB"), links);
    ProgramEnd end = Run(way, [&](FlowDisplay& display) {
      // Readable when the set is chosen and spoilt as its title goes up, so the failure is met by
      // the main window and no longer by the selector.
      UnreadableOnceTitled(display, "Mirrabel - Work", "WORK.MRB", way);
      display.SelectRow(IDC_SET_LIST, 0);
      display.Press(IDOK);
      // The first box comes as the links are loaded, the second as New Link is pressed. Both carry
      // the same text.
      display.AnswerMessageBox(IDOK);
      display.Press(IDC_NEW_LINK);
      display.AnswerMessageBox(IDOK);
      display.Press(IDCANCEL);  // Exit
    });
    if (end.exit_code == kNoOrdinaryUser) GTEST_SKIP() << "no ordinary user to run as";
    EXPECT_EQ(end.exit_code, 0) << end.failure;
    ASSERT_EQ(end.boxes.size(), 2u) << end.failure;
    for (const ui_testing::ShownBox& shown : end.boxes) {
      EXPECT_EQ(shown.box.text, SetFileUnreadable("Work", "WORK.MRB"));
      EXPECT_EQ(shown.active_caption, "Mirrabel - Work");
    }
    // New Link has to give up before it asks for any file, or the user would choose files for a
    // link that cannot be saved.
    EXPECT_TRUE(end.file_dialogs.empty());
    EXPECT_TRUE(end.ListRows(IDC_LINK_LIST).empty());
    // The links are still in the file although the list showed none, so the empty list was not
    // saved over them.
    EXPECT_EQ(StandingThere(HomeFile("WORK.MRB")), Expected(way, links));
    testing_support::MakeReadable(HomeFile("WORK.MRB"), way, links);
  }
}

}  // namespace
}  // namespace ui_test
