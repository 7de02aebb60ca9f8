// Balancing a set from the main window: the drive check before the run, the progress dialog
// link by link, a failing link's message over it, and the list afterwards.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "platform/dos/dos.h"
#include "platform/win/win.h"
#include "resources/resource_ids.h"
#include "tests/ui/flows.h"

namespace {

using namespace ui_testing;
using testing::ElementsAre;
using testing::HasSubstr;
using testing_support::TempHome;

using BalanceRun = FlowTest;

// Link 1 copies forwards, link 3 backwards; link 2's newer file is read-only, so it cannot be
// opened for the copy. Esc in the middle of the run changes nothing.
TEST_F(BalanceRun, AFailingLinkIsReportedOverTheProgressDialogAndTheRunGoesOn) {
  std::string s1 = MakeFile(HostFile("s1"), kNewer, "first source");
  std::string d1 = MakeFile(HostFile("d1"), kOlder, "old");
  std::string s2 = MakeFile(HostFile("s2"), kNewer, "locked source");
  std::string d2 = MakeFile(HostFile("d2"), kOlder, "old too");
  std::string s3 = MakeFile(HostFile("s3"), kOlder, "old three");
  std::string d3 = MakeFile(HostFile("d3"), kNewer, "third destination");
  ASSERT_EQ(chmod(HostFile("s2").c_str(), 0444), 0);
  WriteLinks({{s1, d1}, {s2, d2}, {s3, d3}});
  std::string seen_path = HomeFile("seen");
  ProgramEnd end = RunOnTheSet([&](FlowDisplay& display) {
    display.SetScreenSize(80, 25);
    display.on_message_box = [&](const win::MessageBoxRecord& box) {
      if (box.caption != "Aborting copy") return;
      win::HWND progress = win::GetActiveWindow();
      // The progress dialog as it stands: centred, every control in the variable font.
      win::RECT place;
      win::GetWindowRect(progress, &place);
      TempHome::WriteFile(seen_path, std::to_string(place.left) + "," + std::to_string(place.top) +
                                         " " + std::to_string(place.right - place.left) + "x" +
                                         std::to_string(place.bottom - place.top) +
                                         " other fonts " +
                                         std::to_string(ChildrenInAnotherFont(progress)));
      // Esc while the run is up: the progress dialog ignores the IDCANCEL it makes.
      win::PostMessage(progress, win::WM_COMMAND, win::IDCANCEL, 0);
    };
    display.Press(win::IDOK);
    display.AnswerMessageBox(win::IDOK);  // the failing link
    display.AnswerMessageBox(win::IDOK);  // "Balancing complete!"
    display.Press(win::IDCANCEL);
  });

  EXPECT_EQ(end.exit_code, 0) << end.failure;
  ASSERT_EQ(end.boxes.size(), 2u) << testing::PrintToString(end.BoxTexts());
  const ShownBox& failed = end.boxes[0];
  EXPECT_EQ(failed.box.text, "Error opening: " + s2);
  EXPECT_EQ(failed.box.caption, "Aborting copy");
  EXPECT_EQ(failed.box.flags, win::MB_OK | win::MB_ICONHAND);
  EXPECT_EQ(failed.box.owner, end.desktop);
  EXPECT_EQ(failed.active_caption, "Balancing Files...");
  EXPECT_THAT(failed.active_texts, testing::IsSupersetOf({s2, d2})) << "the link being balanced";
  // 167 x 101 units are 42 x 13 cells inside, 44 x 15 with the frame; centred on 80 x 25.
  ASSERT_TRUE(TempHome::Exists(seen_path));
  EXPECT_EQ(TempHome::ReadFile(seen_path), "18,5 44x15 other fonts 0");
  const ShownBox& complete = end.boxes[1];
  EXPECT_EQ(complete.box.text, "Balancing complete!");
  EXPECT_EQ(complete.box.caption, "Mirrabel");
  EXPECT_EQ(complete.box.flags, win::MB_OK);
  EXPECT_EQ(complete.box.owner, MainWindowOf(end));
  EXPECT_NE(complete.active_caption, "Balancing Files...") << "after the progress dialog";

  EXPECT_THAT(end.ListRows(IDC_LINK_LIST),
              ElementsAre(Line("Identical: ", s1, d1), Line("UnBalanced:", s2, d2),
                          Line("Identical: ", s3, d3)));
  EXPECT_EQ(TempHome::ReadFile(HostFile("d1")), "first source");
  EXPECT_EQ(TempHome::Mtime(HostFile("d1")), kNewer);
  EXPECT_EQ(TempHome::ReadFile(HostFile("s3")), "third destination");
  EXPECT_EQ(TempHome::Mtime(HostFile("s3")), kNewer);
  EXPECT_EQ(TempHome::ReadFile(HostFile("d2")), "old too");
  EXPECT_EQ(TempHome::Mtime(HostFile("d2")), kOlder);
}

// A path longer than its line (37 cells) keeps its drive and its file name, so the two lines of
// a link show which file is balanced where, not the same first folders twice.
TEST_F(BalanceRun, TheProgressDialogShortensALongPathFromTheLeft) {
  for (const char* folder :
       {"a-long-folder-name-for-the-test", "a-long-folder-name-for-the-test/work",
        "a-long-folder-name-for-the-test/stick"}) {
    ASSERT_EQ(mkdir(HostFile(folder).c_str(), 0700), 0);
  }
  std::string source =
      MakeFile(HostFile("a-long-folder-name-for-the-test/work/REPORT.DOC"), kNewer, "new");
  std::string destination =
      MakeFile(HostFile("a-long-folder-name-for-the-test/stick/REPORT.DOC"), kOlder, "old");
  std::string short_source = MakeFile(HostFile("s"), kNewer, "new");
  std::string short_destination = MakeFile(HostFile("d"), kOlder, "old");
  // Read-only sources cannot be opened for the copy: their messages come over the dialog.
  ASSERT_EQ(chmod(HostFile("a-long-folder-name-for-the-test/work/REPORT.DOC").c_str(), 0444), 0);
  ASSERT_EQ(chmod(HostFile("s").c_str(), 0444), 0);
  WriteLinks({{source, destination}, {short_source, short_destination}});
  ProgramEnd end = RunOnTheSet([&](FlowDisplay& display) {
    display.Press(win::IDOK);
    display.AnswerMessageBox(win::IDOK);
    display.AnswerMessageBox(win::IDOK);
    display.AnswerMessageBox(win::IDOK);  // "Balancing complete!"
    display.Press(win::IDCANCEL);
  });
  EXPECT_EQ(end.exit_code, 0) << end.failure;
  ASSERT_EQ(end.boxes.size(), 3u) << testing::PrintToString(end.BoxTexts());
  EXPECT_EQ(end.boxes[0].box.text, "Error opening: " + source) << "the message names it whole";
  EXPECT_THAT(end.boxes[0].active_texts,
              testing::IsSupersetOf({"C:\\...\\work\\REPORT.DOC", "C:\\...\\stick\\REPORT.DOC"}));
  ASSERT_LE(short_destination.size(), 37u);
  EXPECT_THAT(end.boxes[1].active_texts, testing::IsSupersetOf({short_source, short_destination}))
      << "a path that fits is whole";
}

// A copy of a large file takes long, and nothing is drawn while it works: the progress dialog
// is on the screen with the paths of the pair being copied before the copy begins, not with
// those of an earlier pair that went by quickly.
TEST_F(BalanceRun, TheScreenShowsEachCopiedPairBeforeItsCopyBegins) {
  std::vector<std::pair<std::string, std::string>> links;
  for (const char* name : {"same1", "same2"}) {
    links.emplace_back(MakeFile(HostFile(name), kNewer, name),
                       MakeFile(HostFile(std::string(name) + "-copy"), kNewer, name));
  }
  const std::string kLarge(1 << 20, 'n');  // a copy that takes a while
  std::string source = MakeFile(HostFile("report"), kNewer, kLarge);
  std::string destination = MakeFile(HostFile("report-copy"), kOlder, "old report");
  links.emplace_back(source, destination);
  WriteLinks(links);
  std::string seen_path = HomeFile("seen");
  ProgramEnd end = RunOnTheSet([&](FlowDisplay& display) {
    display.on_paint = [&](const win::ScreenView& screen) {
      for (const win::WindowView& window : screen.windows) {
        if (window.caption != "Balancing Files...") continue;
        for (const win::ControlView& control : window.controls) {
          if (control.text != source || TempHome::Exists(seen_path)) continue;
          TempHome::WriteFile(seen_path, TempHome::ReadFile(HostFile("report-copy")));
        }
      }
    };
    display.Press(win::IDOK);
    display.AnswerMessageBox(win::IDOK);  // "Balancing complete!"
    display.Press(win::IDCANCEL);
  });
  EXPECT_EQ(end.exit_code, 0) << end.failure;
  EXPECT_EQ(TempHome::ReadFile(HostFile("report-copy")), kLarge);
  ASSERT_TRUE(TempHome::Exists(seen_path)) << "the copied pair's paths were never drawn";
  EXPECT_EQ(TempHome::ReadFile(seen_path), "old report") << "drawn only after the copy";
}

// The run takes no input while it works. What the user pressed meanwhile is dropped: Esc
// would end the program once the run is over, Enter start a second run, a click on Exit end
// the program. Afterwards the window works as before.
TEST_F(BalanceRun, InputGivenWhileTheRunWorksIsDropped) {
  struct Case {
    const char* what;
    std::function<void(FlowDisplay&)> during_the_run;
  };
  const Case kTestCase[] = {
      {"Esc twice",
       [](FlowDisplay& display) {
         display.Escape();
         display.Escape();
       }},
      {"Enter", [](FlowDisplay& display) { display.Enter(); }},
      {"a click on Exit", [](FlowDisplay& display) { display.Press(win::IDCANCEL); }},
  };
  for (const Case& row : kTestCase) {
    SCOPED_TRACE(row.what);
    // Each row starts as a pair never balanced: the last row's record would find older.txt
    // changed since and keep it.
    std::remove(HomeFile("MIRRABEL.BAL").c_str());
    std::string newer = MakeFile(HostFile("newer.txt"), kNewer, "new");
    std::string older = MakeFile(HostFile("older.txt"), kOlder, "old");
    WriteLinks({{newer, older}});
    ProgramEnd end = RunOnTheSet([&](FlowDisplay& display) {
      display.Press(win::IDOK);
      display.TypeAhead([&] { row.during_the_run(display); });
      display.AnswerMessageBox(win::IDOK);  // "Balancing complete!"
      display.Press(IDC_REMOVE_LINK);       // the window still takes commands
      display.AnswerMessageBox(win::IDOK);
      display.Press(win::IDCANCEL);
    });

    EXPECT_EQ(end.exit_code, 0) << end.failure;
    EXPECT_THAT(end.BoxTexts(), ElementsAre("Mirrabel: Balancing complete!",
                                            "Remove: Please select a link to remove first!"));
    EXPECT_EQ(TempHome::ReadFile(HostFile("older.txt")), "new");
  }
}

// A copy's failure comes up during the run; the Enter pressed while the copy worked does not
// close it before it can be read: the Esc pressed after it appeared does.
TEST_F(BalanceRun, ACopysFailureTakesOnlyKeysPressedAfterItAppeared) {
  std::string source = MakeFile(HostFile("source.txt"), kNewer, "new");
  std::string destination = DosOf(HostFile("no-such-folder/copy.txt"));
  WriteLinks({{source, destination}});
  ProgramEnd end = RunOnTheSet([&](FlowDisplay& display) {
    display.Press(win::IDOK);
    display.TypeAhead([&] { display.Enter(); });
    display.ShowNextMessageBox();  // the copy's failure, on the screen
    display.Escape();
    display.AnswerMessageBox(win::IDOK);  // "Balancing complete!"
    display.Press(IDC_REMOVE_LINK);
    display.AnswerMessageBox(win::IDOK);
    display.Press(win::IDCANCEL);
  });

  EXPECT_EQ(end.exit_code, 0) << end.failure;
  ASSERT_EQ(end.boxes.size(), 3u) << testing::PrintToString(end.BoxTexts());
  EXPECT_THAT(end.boxes[0].box.text, HasSubstr(destination));
  EXPECT_EQ(end.boxes[0].active_caption, "Balancing Files...");
  EXPECT_EQ(end.boxes[1].box.text, "Balancing complete!");
  EXPECT_EQ(end.boxes[2].box.text, "Please select a link to remove first!");
}

// The closing message is read over a list that already shows what the run did.
TEST_F(BalanceRun, BalancingCompleteComesOverTheReloadedList) {
  std::string newer = MakeFile(HostFile("newer.txt"), kNewer, "new");
  std::string older = MakeFile(HostFile("older.txt"), kOlder, "old");
  WriteLinks({{newer, older}});
  std::string seen_path = HomeFile("seen");
  ProgramEnd end = RunOnTheSet([&](FlowDisplay& display) {
    display.on_message_box = [&](const win::MessageBoxRecord& box) {
      if (box.text != "Balancing complete!") return;
      win::HWND list = win::GetDlgItem(box.owner, IDC_LINK_LIST);
      std::string rows;
      for (const std::string& line : ListBoxRows(list)) rows += line + "\n";
      TempHome::WriteFile(seen_path, rows);
    };
    display.Press(win::IDOK);
    display.AnswerMessageBox(win::IDOK);
    display.Press(win::IDCANCEL);
  });

  EXPECT_EQ(end.exit_code, 0) << end.failure;
  ASSERT_TRUE(TempHome::Exists(seen_path)) << testing::PrintToString(end.BoxTexts());
  EXPECT_EQ(TempHome::ReadFile(seen_path), Line("Identical: ", newer, older) + "\n");
}

TEST_F(BalanceRun, AnEmptySetHasNothingToBalance) {
  ProgramEnd end = RunOnTheSet([](FlowDisplay& display) {
    display.Press(win::IDOK);
    display.AnswerMessageBox(win::IDOK);
    display.Press(win::IDCANCEL);
  });
  EXPECT_EQ(end.exit_code, 0) << end.failure;
  ASSERT_EQ(end.boxes.size(), 1u);
  EXPECT_EQ(end.boxes[0].box.text, "No files to balance!");
  EXPECT_EQ(end.boxes[0].box.caption, "Mirrabel");
  EXPECT_EQ(end.boxes[0].box.flags, win::MB_OK);
  EXPECT_EQ(end.boxes[0].box.owner, MainWindowOf(end));
  EXPECT_EQ(end.boxes[0].active_caption, "Mirrabel - Work files") << "no progress dialog";
}

constexpr const char* kFloppyPrompt =
    "Drive A: is missing a floppy disk.  Please insert your balancing disk and press OK to "
    "continue.";

// The stick's mount folder is there but nothing is mounted on it, until the user puts the
// disk in while the prompt is up.
class MissingStick : public BalanceRun {
 protected:
  MissingStick() {
    stick_ = home_.Root() + "/stick";
    mkdir(stick_.c_str(), 0700);
    home_.LinkDrive('A', stick_);
    MakeFile(stick_ + "/REPORT.TXT", kNewer, "from the stick");
    MakeFile(HostFile("report.txt"), kOlder, "at home");
    WriteLinks({{"A:\\REPORT.TXT", DosOf(HostFile("report.txt"))}});
  }
  std::string stick_;
};

TEST_F(MissingStick, IsAskedForAndBalancedOnceItIsBack) {
  ProgramEnd end = RunOnTheSet([&](FlowDisplay& display) {
    display.on_message_box = [&](const win::MessageBoxRecord& box) {
      if (box.text == kFloppyPrompt) dos::testing::AcceptAsVolume(stick_);
    };
    display.AnswerMessageBox(win::IDOK);  // the prompt, with the disk back
    display.Press(win::IDOK);
    display.AnswerMessageBox(win::IDOK);  // "Balancing complete!"
    display.Press(win::IDCANCEL);
  });

  EXPECT_EQ(end.exit_code, 0) << end.failure;
  ASSERT_EQ(end.boxes.size(), 2u) << testing::PrintToString(end.BoxTexts());
  EXPECT_EQ(end.boxes[0].box.text, kFloppyPrompt);
  EXPECT_EQ(end.boxes[0].box.caption, "Mirrabel");
  EXPECT_EQ(end.boxes[0].box.flags, win::MB_OKCANCEL | win::MB_ICONHAND);
  EXPECT_EQ(end.boxes[0].box.owner, MainWindowOf(end));
  EXPECT_EQ(end.boxes[1].box.text, "Balancing complete!");
  EXPECT_EQ(TempHome::ReadFile(HostFile("report.txt")), "from the stick");
  EXPECT_EQ(TempHome::Mtime(HostFile("report.txt")), kNewer);
}

// The prompt's box pumps messages while it waits; the reload posted when the window was shown
// comes meanwhile and runs after the one that asked, not inside it. Inside, it filled the list
// a second time, and Remove on the second row took the set's only link.
TEST_F(MissingStick, PutBackAtThePromptTheLinkIsListedOnceAndRemoveFindsNoSecondRow) {
  std::string balancing_file = TempHome::ReadFile(BalancingFile());
  ProgramEnd end = RunOnTheSet([&](FlowDisplay& display) {
    display.on_message_box = [&](const win::MessageBoxRecord& box) {
      if (box.text == kFloppyPrompt) dos::testing::AcceptAsVolume(stick_);
    };
    display.ShowNextMessageBox();  // the prompt, on the screen: OK with the disk back
    display.Enter();
    display.SelectRow(IDC_LINK_LIST, 1);
    display.Press(IDC_REMOVE_LINK);
    display.AnswerMessageBox(win::IDOK);
    display.Press(win::IDCANCEL);
  });

  EXPECT_EQ(end.exit_code, 0) << end.failure;
  EXPECT_THAT(end.BoxTexts(), ElementsAre(std::string("Mirrabel: ") + kFloppyPrompt,
                                          "Remove: Please select a link to remove first!"));
  EXPECT_THAT(end.ListRows(IDC_LINK_LIST),
              ElementsAre(Line("UnBalanced:", "A:\\REPORT.TXT", DosOf(HostFile("report.txt")))));
  EXPECT_EQ(TempHome::ReadFile(BalancingFile()), balancing_file);
}

// A key typed while the set opens is not the answer to the prompt that comes up then.
TEST_F(MissingStick, ThePromptTakesOnlyKeysPressedAfterItAppeared) {
  ProgramEnd end = RunOnTheSet([&](FlowDisplay& display) {
    display.TypeAhead([&] { display.Enter(); });
    display.ShowNextMessageBox();
    display.Escape();  // Cancel
  });

  EXPECT_EQ(end.exit_code, 0) << end.failure;
  EXPECT_THAT(end.BoxTexts(), ElementsAre(std::string("Mirrabel: ") + kFloppyPrompt));
  EXPECT_EQ(TempHome::ReadFile(HostFile("report.txt")), "at home");
}

TEST_F(MissingStick, CancelEndsTheProgramWithoutACopy) {
  ProgramEnd end = RunOnTheSet([](FlowDisplay& display) {
    display.AnswerMessageBox(win::IDCANCEL);
    display.Press(win::IDOK);
  });

  EXPECT_EQ(end.exit_code, 0) << end.failure;
  EXPECT_THAT(end.BoxTexts(), ElementsAre(std::string("Mirrabel: ") + kFloppyPrompt));
  EXPECT_THAT(end.ListRows(IDC_LINK_LIST), testing::Not(testing::Contains(HasSubstr("REPORT.TXT"))))
      << "the link is never shown";
  EXPECT_EQ(TempHome::ReadFile(HostFile("report.txt")), "at home");
  EXPECT_EQ(TempHome::Mtime(HostFile("report.txt")), kOlder);
}

// The drive answers when the set opens and is gone when the user balances it: the stick pulled
// (the prompt answered Cancel) or the share gone. The program ends before the progress dialog
// and before any copy.
TEST_F(BalanceRun, ADriveGoneBeforeTheRunEndsTheProgramBeforeAnyCopy) {
  struct Case {
    char letter;
    const char* message;
    win::UINT flags;
    int answer;
  };
  const Case kTestCase[] = {
      {'A', kFloppyPrompt, win::MB_OKCANCEL | win::MB_ICONHAND, win::IDCANCEL},
      {'N',
       "Drive N: is currently unavailable.  This is a networked or linked drive.  \r\r"
       "Please restart your link or connect to your network, then restart Mirrabel.",
       win::MB_OK | win::MB_ICONHAND, win::IDOK},
  };
  for (const Case& row : kTestCase) {
    SCOPED_TRACE(row.letter);
    std::string drive = home_.MapDrive(row.letter);
    MakeFile(drive + "/plan.txt", kNewer, "on the drive");
    MakeFile(HostFile("plan.txt"), kOlder, "at home");
    std::string at_home = DosOf(HostFile("plan.txt"));
    std::string on_drive = std::string(1, row.letter) + ":\\plan.txt";
    WriteLinks({{at_home, on_drive}});
    std::string link = home_.Home() + "/dosdevices/" + row.letter + ":";
    ProgramEnd end = RunOnTheSet([&](FlowDisplay& display) {
      display.before_input = [&](int taken) {
        if (taken == 2) unlink(link.c_str());  // the main window waits for the user
      };
      display.Press(win::IDOK);
      display.AnswerMessageBox(row.answer);
    });

    EXPECT_EQ(end.exit_code, 0) << end.failure;
    ASSERT_EQ(end.boxes.size(), 1u) << testing::PrintToString(end.BoxTexts());
    EXPECT_EQ(end.boxes[0].box.text, row.message);
    EXPECT_EQ(end.boxes[0].box.caption, "Mirrabel");
    EXPECT_EQ(end.boxes[0].box.flags, row.flags);
    EXPECT_EQ(end.boxes[0].box.owner, MainWindowOf(end));
    EXPECT_EQ(end.boxes[0].active_caption, "Mirrabel - Work files") << "no progress dialog";
    EXPECT_THAT(end.ListRows(IDC_LINK_LIST), ElementsAre(Line("UnBalanced:", at_home, on_drive)))
        << "the set was shown before the run";
    EXPECT_EQ(TempHome::ReadFile(HostFile("plan.txt")), "at home");
    EXPECT_EQ(TempHome::ReadFile(drive + "/plan.txt"), "on the drive");
  }
}

}  // namespace
