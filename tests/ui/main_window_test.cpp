// The main window on a set: its title and list, Remove, minimise and restore, the help item,
// and the notice for a set cut to 1000 links.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "platform/dos/dos.h"
#include "platform/win/help.h"
#include "platform/win/win.h"
#include "resources/resource_ids.h"
#include "tests/ui/flows.h"
#include "ui/program.h"

namespace {

using namespace ui_testing;
using testing::ElementsAre;
using testing_support::TempHome;

class MainWindow : public FlowTest {
 protected:
  // A file of the test's own folder with that stamp; returns its DOS path.
  std::string MakeFile(const std::string& name, std::time_t stamp) {
    return FlowTest::MakeFile(HostFile(name), stamp, "x");
  }
  static void Exit(FlowDisplay& display) { display.Press(win::IDCANCEL); }
  // 1001 links between files that do not exist, one more than the table holds.
  void WriteLinksBeyondTheLimit() const {
    std::vector<std::pair<std::string, std::string>> links;
    for (int i = 1; i <= 1001; ++i) {
      links.emplace_back("C:\\nowhere\\s" + std::to_string(i),
                         "C:\\nowhere\\d" + std::to_string(i));
    }
    WriteLinks(links);
  }
};

TEST_F(MainWindow, ShowsEachLinkWithItsStatusUnderTheSetsTitle) {
  std::string same1 = MakeFile("same1.txt", kOlder);
  std::string same2 = MakeFile("same2.txt", kOlder);
  std::string newer = MakeFile("newer.txt", kNewer);
  std::string older = MakeFile("older.txt", kOlder);
  std::string missing = DosOf(HostFile("missing.txt"));
  // Two missing files of 200 characters each: the line stops after its 255th character.
  std::string long_source = "C:\\" + std::string(197, 's');
  std::string long_destination = "C:\\" + std::string(197, 'd');
  WriteLinks({{same1, same2},
              {newer, older},
              {older, newer},
              {missing, missing},
              {long_source, long_destination}});
  ProgramEnd end = RunOnTheSet(Exit);

  EXPECT_EQ(end.exit_code, 0) << end.failure;
  EXPECT_TRUE(end.boxes.empty());
  EXPECT_NE(MainWindowOf(end), win::kNoWindow) << "titled with the set's description";
  EXPECT_EQ(end.last_caption, "Mirrabel - Work files");
  std::string long_line = Line("Identical: ", long_source, long_destination).substr(0, 255);
  EXPECT_THAT(end.ListRows(IDC_LINK_LIST),
              ElementsAre(Line("Identical: ", same1, same2), Line("UnBalanced:", newer, older),
                          Line("UnBalanced:", older, newer), Line("Identical: ", missing, missing),
                          long_line));
}

// Looked at from inside the child once the window waits for the user, and written to a file
// for the test: where it stands, its system menu, its controls' font and its list's width.
TEST_F(MainWindow, OpensCentredWithItsSystemMenuAndTheVariableFont) {
  std::string seen_path = HomeFile("seen");
  ProgramEnd end = RunOnTheSet([&](FlowDisplay& display) {
    display.SetScreenSize(80, 25);
    display.before_input = [&](int taken) {
      if (taken != 2) return;  // the selector's two inputs are behind
      win::HWND window = win::GetActiveWindow();
      win::RECT place;
      win::GetWindowRect(window, &place);
      char caption[64] = {};
      win::GetWindowText(window, caption, sizeof caption);
      std::string seen = std::string(caption) + " " + std::to_string(place.left) + "," +
                         std::to_string(place.top) + " " +
                         std::to_string(win::GetSystemMetrics(win::SM_CXSCREEN)) + "\n";
      win::HMENU menu = win::GetSystemMenu(window, win::FALSE);
      for (int i = 0; i < win::GetMenuItemCount(menu); ++i) {
        char text[64] = {};
        win::GetMenuString(menu, static_cast<win::UINT>(i), text, sizeof text, win::MF_BYPOSITION);
        seen += std::to_string(win::GetMenuItemID(menu, i)) + " " + text + "\n";
      }
      seen += "other fonts " + std::to_string(ChildrenInAnotherFont(window)) + "\n";
      // Lines longer than the list scroll sideways, whatever their width.
      seen += "list extent " +
              std::to_string(win::SendDlgItemMessage(window, IDC_LINK_LIST,
                                                     win::LB_GETHORIZONTALEXTENT, 0, 0)) +
              "\n";
      TempHome::WriteFile(seen_path, seen);
    };
    Exit(display);
  });
  EXPECT_EQ(end.exit_code, 0) << end.failure;
  ASSERT_TRUE(TempHome::Exists(seen_path));
  // 68 x 18 cells on 80 x 25: centred, the odd row below.
  EXPECT_EQ(TempHome::ReadFile(seen_path),
            "Mirrabel - Work files 6,3 80\n"
            "61728 &Restore\n61456 &Move\n61472 Mi&nimize\n0 \n61536 &Close\tAlt+F4\n"
            "0 \n503 &Select Set\n0 \n501 &Help\n502 &About\n"
            "other fonts 0\n"
            "list extent 800\n");
}

TEST_F(MainWindow, ASetWithoutABalancingFileShowsAnEmptyList) {
  ProgramEnd end = RunOnTheSet(Exit);
  EXPECT_EQ(end.exit_code, 0) << end.failure;
  EXPECT_TRUE(end.boxes.empty());
  EXPECT_EQ(end.last_caption, "Mirrabel - Work files");
  EXPECT_TRUE(end.ListRows(IDC_LINK_LIST).empty());
  EXPECT_FALSE(TempHome::Exists(BalancingFile()));
}

TEST_F(MainWindow, RemoveWithoutASelectionSaysSoAndChangesNothing) {
  std::string a = MakeFile("a.txt", kOlder);
  std::string b = MakeFile("b.txt", kOlder);
  WriteLinks({{a, b}});
  std::string before = TempHome::ReadFile(BalancingFile());
  ProgramEnd end = RunOnTheSet([](FlowDisplay& display) {
    display.Press(IDC_REMOVE_LINK);
    display.AnswerMessageBox(win::IDOK);
    Exit(display);
  });

  EXPECT_EQ(end.exit_code, 0) << end.failure;
  ASSERT_EQ(end.boxes.size(), 1u);
  EXPECT_EQ(end.boxes[0].box.owner, MainWindowOf(end));
  EXPECT_NE(end.boxes[0].box.owner, win::kNoWindow);
  EXPECT_EQ(end.boxes[0].box.text, "Please select a link to remove first!");
  EXPECT_EQ(end.boxes[0].box.caption, "Remove");
  EXPECT_EQ(end.boxes[0].box.flags, win::MB_OK);
  EXPECT_EQ(TempHome::ReadFile(BalancingFile()), before);
  EXPECT_EQ(end.ListRows(IDC_LINK_LIST).size(), 1u);
}

struct RemoveCase {
  int links;
  int row;
  std::vector<int> kept;  // the links left, numbered from 1
};

TEST_F(MainWindow, RemoveTakesTheSelectedRowsLinkAndReloads) {
  const RemoveCase kTestCase[] = {
      {3, 1, {1, 3}},  // a middle link: the last moves up
      {3, 2, {1, 2}},  // the last row: nothing moves
      {3, 0, {2, 3}},
      {1, 0, {}},  // the only link: the balancing file goes
  };
  for (const RemoveCase& row : kTestCase) {
    SCOPED_TRACE(testing::Message() << "row " << row.row << " of " << row.links);
    std::vector<std::pair<std::string, std::string>> links;
    for (int i = 1; i <= row.links; ++i) {
      std::string n = std::to_string(i);
      links.emplace_back(MakeFile("s" + n, kOlder), MakeFile("d" + n, kOlder));
    }
    WriteLinks(links);
    ProgramEnd end = RunOnTheSet([&](FlowDisplay& display) {
      display.SelectRow(IDC_LINK_LIST, row.row);
      display.Press(IDC_REMOVE_LINK);
      Exit(display);
    });

    EXPECT_EQ(end.exit_code, 0) << end.failure;
    EXPECT_TRUE(end.boxes.empty());
    std::vector<std::pair<std::string, std::string>> kept;
    std::vector<std::string> rows;
    for (int i : row.kept) {
      kept.push_back(links[i - 1]);
      rows.push_back(Line("Identical: ", links[i - 1].first, links[i - 1].second));
    }
    EXPECT_EQ(end.ListRows(IDC_LINK_LIST), rows);
    if (kept.empty()) {
      EXPECT_FALSE(TempHome::Exists(BalancingFile()));
    } else {
      EXPECT_EQ(TempHome::ReadFile(BalancingFile()), LinkLines(kept));
    }
  }
}

// While minimised the pair is balanced by other means; the restore shows it.
TEST_F(MainWindow, MinimisedItIsCalledMirrabelAndRestoredItReloads) {
  std::string newer = MakeFile("newer.txt", kNewer);
  std::string older = MakeFile("older.txt", kOlder);
  WriteLinks({{newer, older}});
  std::string older_host = HostFile("older.txt");
  std::string icon_seen = HomeFile("icon");
  ProgramEnd end = RunOnTheSet([&](FlowDisplay& display) {
    display.on_title = [&](const std::string& title) {
      if (title == "Mirrabel") TempHome::SetMtime(older_host, kNewer);
    };
    // The screen as it shows the minimised window: its class's icon.
    display.before_input = [&](int taken) {
      if (taken != 3) return;
      for (const win::WindowView& window : display.LastScreen().windows) {
        if (window.minimised) TempHome::WriteFile(icon_seen, window.icon);
      }
    };
    display.Minimize();
    display.Restore();
    Exit(display);
  });

  EXPECT_EQ(end.exit_code, 0) << end.failure;
  std::vector<std::string> titles = end.TitleTexts();
  ASSERT_GE(titles.size(), 3u);
  EXPECT_THAT(std::vector<std::string>(titles.end() - 2, titles.end()),
              ElementsAre("Mirrabel", "Mirrabel - Work files"));
  EXPECT_THAT(end.ListRows(IDC_LINK_LIST), ElementsAre(Line("Identical: ", newer, older)));
  ASSERT_TRUE(TempHome::Exists(icon_seen));
  EXPECT_EQ(TempHome::ReadFile(icon_seen), "ICON_1");
}

// The keyboard: Enter balances from the list and from the Balance button, and Escape leaves the
// program; a double click on a line does nothing.
TEST_F(MainWindow, EnterBalancesEscapeLeavesAndADoubleClickDoesNothing) {
  struct Case {
    const char* focus;
    int tabs;  // from the list, which has the focus when the window opens
  };
  const Case kTestCase[] = {{"the list", 0}, {"the Balance button", 3}};
  for (const Case& row : kTestCase) {
    SCOPED_TRACE(row.focus);
    std::string newer = MakeFile("newer.txt", kNewer);
    std::string older = MakeFile("older.txt", kOlder);
    WriteLinks({{newer, older}});
    ProgramEnd end = RunOnTheSet([&](FlowDisplay& display) {
      display.DoubleClickRow(IDC_LINK_LIST, 0);
      for (int i = 0; i < row.tabs; ++i) display.Tab();
      display.Enter();
      display.AnswerMessageBox(win::IDOK);  // "Balancing complete!"
      display.Escape();
    });
    EXPECT_EQ(end.exit_code, 0) << end.failure;
    EXPECT_EQ(end.BoxTexts(), std::vector<std::string>{"Mirrabel: Balancing complete!"});
    EXPECT_EQ(TempHome::ReadFile(HostFile("older.txt")), "x");
    EXPECT_EQ(TempHome::Mtime(HostFile("older.txt")), kNewer);
    EXPECT_THAT(end.ListRows(IDC_LINK_LIST), ElementsAre(Line("Identical: ", newer, older)));
  }
}

// Select Set chosen from the icon's menu reloads the set while the window stays minimised: the
// label under the icon stays the program's name until the window is restored.
TEST_F(MainWindow, AReloadWhileMinimisedKeepsTheIconsLabel) {
  std::string seen_path = HomeFile("seen");
  ProgramEnd end = RunOnTheSet([&](FlowDisplay& display) {
    display.before_input = [&](int taken) {
      if (taken != 5) return;  // the selector's two, Minimize, Select Set and its Cancel
      win::HWND window = win::FindWindow(kProgramClassName, nullptr);
      char title[300] = {};
      win::GetWindowText(window, title, sizeof title);
      TempHome::WriteFile(seen_path,
                          std::string(title) + (win::IsIconic(window) ? " minimised" : " normal"));
    };
    display.Minimize();
    display.ChooseSystemMenuItem(IDM_SELECTSET);
    display.Press(win::IDCANCEL);  // the selector's Cancel
    display.Restore();
    Exit(display);
  });
  EXPECT_EQ(end.exit_code, 0) << end.failure;
  ASSERT_TRUE(TempHome::Exists(seen_path));
  EXPECT_EQ(TempHome::ReadFile(seen_path), "Mirrabel minimised");
  EXPECT_EQ(end.TitleTexts().back(), "Mirrabel - Work files") << "restored";
}

// Reading the balancing file fails (a damaged disk) at the reload that a restore brings: the
// fatal report, and the program ends with its number; the balancing file stays as it was.
TEST_F(MainWindow, ABalancingFileThatCannotBeReadEndsTheProgramWithItsError) {
  std::string a = MakeFile("a.txt", kOlder);
  std::string b = MakeFile("b.txt", kOlder);
  WriteLinks({{a, b}});
  std::string before = TempHome::ReadFile(BalancingFile());
  ProgramEnd end = RunOnTheSet([](FlowDisplay& display) {
    display.before_input = [](int taken) {
      if (taken == 3) dos::testing::FailReadsFrom(1);  // from the restore on
    };
    display.Minimize();
    display.Restore();
    display.AnswerMessageBox(win::IDOK);
  });
  EXPECT_EQ(end.exit_code, 100) << end.failure;
  ASSERT_EQ(end.boxes.size(), 1u) << end.failure;
  EXPECT_EQ(end.boxes[0].box.text.rfind("Runtime error 100 at ", 0), 0u) << end.boxes[0].box.text;
  EXPECT_EQ(TempHome::ReadFile(BalancingFile()), before);
}

TEST_F(MainWindow, TheTitleStopsAfterIts255thCharacter) {
  std::string description(250, 'w');
  TempHome::WriteFile(HomeFile("MIRRABEL.INX"), description + "\r\nMRB1.MRB\r\n");
  ProgramEnd end = RunOnTheSet(Exit);
  EXPECT_EQ(end.exit_code, 0) << end.failure;
  EXPECT_EQ(end.last_caption, ("Mirrabel - " + description).substr(0, 255));
}

TEST_F(MainWindow, ASetOfMoreThan1000LinksIsAnnouncedOnceWhenOpened) {
  WriteLinksBeyondTheLimit();
  ProgramEnd end = RunOnTheSet([](FlowDisplay& display) {
    display.AnswerMessageBox(win::IDOK);
    display.Minimize();
    display.Restore();
    Exit(display);
  });

  EXPECT_EQ(end.exit_code, 0) << end.failure;
  ASSERT_EQ(end.boxes.size(), 1u) << "once, not on every reload";
  EXPECT_EQ(end.boxes[0].box.owner, MainWindowOf(end));
  EXPECT_EQ(end.boxes[0].box.text,
            "Only the first 1000 links of this set are shown; changing the set keeps only "
            "those.");
  EXPECT_EQ(end.boxes[0].box.caption, "Mirrabel");
  EXPECT_EQ(end.boxes[0].box.flags, win::MB_OK);
  std::vector<std::string> rows = end.ListRows(IDC_LINK_LIST);
  ASSERT_EQ(rows.size(), 1000u);
  EXPECT_EQ(rows.back(), Line("Identical: ", "C:\\nowhere\\s1000", "C:\\nowhere\\d1000"));
}

// Opening the set again from Select Set tells the user again; a Cancel there shows the same set
// anew and tells it too. A restore afterwards does not.
TEST_F(MainWindow, ASetOfMoreThan1000LinksIsAnnouncedAgainWhenSelectSetOpensItAgain) {
  WriteLinksBeyondTheLimit();
  struct Case {
    const char* what;
    std::function<void(FlowDisplay&)> leave_selector;
  };
  const Case kCases[] = {
      {"OK on the set",
       [](FlowDisplay& display) {
         display.SelectRow(IDC_SET_LIST, 0);
         display.Press(win::IDOK);
       }},
      {"Cancel", [](FlowDisplay& display) { display.Press(win::IDCANCEL); }},
  };
  const std::string kCut =
      "Mirrabel: Only the first 1000 links of this set are shown; changing the set keeps only "
      "those.";
  for (const Case& row : kCases) {
    ProgramEnd end = RunOnTheSet([&](FlowDisplay& display) {
      display.AnswerMessageBox(win::IDOK);
      display.ChooseSystemMenuItem(IDM_SELECTSET);
      row.leave_selector(display);
      display.AnswerMessageBox(win::IDOK);
      display.Minimize();
      display.Restore();
      Exit(display);
    });
    EXPECT_EQ(end.exit_code, 0) << row.what << ": " << end.failure;
    EXPECT_EQ(end.BoxTexts(), (std::vector<std::string>{kCut, kCut})) << row.what;
    for (const ShownBox& shown : end.boxes) {
      EXPECT_EQ(shown.box.owner, MainWindowOf(end)) << row.what;
      EXPECT_EQ(shown.active_caption, "Mirrabel - Work files") << row.what;
    }
    EXPECT_EQ(end.ListRows(IDC_LINK_LIST).size(), 1000u) << row.what;
  }
}

TEST_F(MainWindow, TheHelpItemOpensTheHelpFilesIndex) {
  ProgramEnd end = RunOnTheSet([](FlowDisplay& display) {
    display.ChooseSystemMenuItem(IDM_HELP);
    display.Close();  // the help window
    Exit(display);
  });
  EXPECT_EQ(end.exit_code, 0) << end.failure;
  ASSERT_EQ(end.help_calls.size(), 1u);
  EXPECT_EQ(end.help_calls[0].window, MainWindowOf(end));
  EXPECT_EQ(end.help_calls[0].file, "MIRRABEL.HLP");
  EXPECT_EQ(end.help_calls[0].command, win::HELP_INDEX);
  EXPECT_EQ(end.help_calls[0].data, 0u);
}

// The pair is balanced by other means while the selector is up; after its Cancel the same set
// is shown with the statuses of that moment.
TEST_F(MainWindow, SelectSetReloadsTheListAfterTheSelector) {
  std::string newer = MakeFile("newer.txt", kNewer);
  std::string older = MakeFile("older.txt", kOlder);
  WriteLinks({{newer, older}});
  std::string older_host = HostFile("older.txt");
  ProgramEnd end = RunOnTheSet([&](FlowDisplay& display) {
    display.before_input = [&](int taken) {
      if (taken == 3) TempHome::SetMtime(older_host, kNewer);  // the selector waits
    };
    display.ChooseSystemMenuItem(IDM_SELECTSET);
    display.Press(win::IDCANCEL);  // the selector's Cancel
    Exit(display);
  });
  EXPECT_EQ(end.exit_code, 0) << end.failure;
  EXPECT_EQ(end.TitleTexts().back(), "Mirrabel - Work files");
  EXPECT_THAT(end.ListRows(IDC_LINK_LIST), ElementsAre(Line("Identical: ", newer, older)));
}

TEST_F(MainWindow, WM_CLOSEEndsTheProgramWithZero) {
  ProgramEnd end = RunOnTheSet([](FlowDisplay& display) { display.Close(); });
  EXPECT_EQ(end.exit_code, 0) << end.failure;
  EXPECT_TRUE(end.boxes.empty());
}

// The pair is balanced by other means while the first copy's main window is minimised; the
// second copy's restore shows it.
TEST_F(MainWindow, ASecondCopyRestoresTheMinimisedFirstCopyWhichReloads) {
  std::string newer = MakeFile("newer.txt", kNewer);
  std::string older = MakeFile("older.txt", kOlder);
  WriteLinks({{newer, older}});
  SecondCopy second;
  ProgramRun first([&](FlowDisplay& display) {
    ChooseTheSet(display);
    second.WatchForTheIcon(display);
    display.Minimize();
    display.Idle(10000);  // until the second copy's requests have been served
    Exit(display);
  });
  ASSERT_TRUE(second.Run([&] { TempHome::SetMtime(HostFile("older.txt"), kNewer); }))
      << first.Wait().failure;

  ProgramEnd end = first.Wait();
  EXPECT_EQ(end.exit_code, 0) << end.failure;
  std::vector<std::string> titles = end.TitleTexts();
  ASSERT_GE(titles.size(), 3u) << testing::PrintToString(titles);
  EXPECT_THAT(std::vector<std::string>(titles.end() - 2, titles.end()),
              ElementsAre("Mirrabel", "Mirrabel - Work files"))
      << testing::PrintToString(titles) << end.failure;
  EXPECT_THAT(end.ListRows(IDC_LINK_LIST), ElementsAre(Line("Identical: ", newer, older)));
}

}  // namespace
