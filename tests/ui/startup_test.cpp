// Start-up and its end, from the program's entry to its exit code.

#include "ui/startup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/copy.h"
#include "engine/shutdown.h"
#include "platform/dos/dos.h"
#include "platform/win/win.h"
#include "storage/links.h"
#include "storage/program_state.h"
#include "tests/ui/flows.h"
#include "ui/program.h"

namespace {

using namespace ui_testing;
using testing_support::TempHome;

class StartUp : public FlowTest {};

// The start-up selector's "Quit Now"; the program then ends through Shutdown.
void QuitAtTheSelector(FlowDisplay& display) {
  display.Press(win::IDCANCEL);
}

struct VersionCase {
  win::DWORD version;
  bool refused;
};

TEST_F(StartUp, RefusesVersionsBeforeThreePointOne) {
  const VersionCase kTestCase[] = {
      {0x0003, true},       // Windows 3.0
      {0x0002, true},       //
      {0x0A03, false},      // Windows 3.1
      {0x0004, false},      // any word above 3
      {0xFFFF0A03, false},  // only the low 16 bits count
  };
  for (const VersionCase& row : kTestCase) {
    SCOPED_TRACE(testing::Message() << "version word 0x" << std::hex << row.version);
    // A copy that a crash cut short: start-up repairs it only when it gets past the test.
    std::string target = HostFile("target.txt");
    TempHome::WriteFile(target, "cut short");
    TempHome::SetMtime(target, 1700000000);
    TempHome::WriteFile(HomeFile("MIRRABEL.CPY"),
                        "IN PLACE 100 1699999990\r\n" + DosOf(target) + "\r\n");
    ProgramEnd end = RunProgram([&](FlowDisplay& display) {
      display.SetVersion(row.version);
      if (row.refused) display.AnswerMessageBox(win::IDOK);
      QuitAtTheSelector(display);
    });
    EXPECT_EQ(end.exit_code, 0) << end.failure;
    if (row.refused) {
      ASSERT_EQ(end.boxes.size(), 1u);
      EXPECT_EQ(end.boxes[0].box.owner, win::kNoWindow);
      EXPECT_EQ(end.boxes[0].box.text, "This program requires Windows 3.1 or later");
      EXPECT_EQ(end.boxes[0].box.caption, "Mirrabel");
      EXPECT_EQ(end.boxes[0].box.flags, win::MB_ICONSTOP | win::MB_OK);
      EXPECT_EQ(TempHome::Mtime(target), 1700000000) << "nothing after the test ran";
    } else {
      EXPECT_TRUE(end.boxes.empty()) << end.BoxTexts()[0];
      EXPECT_EQ(TempHome::Mtime(target), dos::UnpackTime(dos::kOldestStamp))
          << "the repair before the first set";
    }
  }
}

TEST_F(StartUp, AClassThatCannotBeRegisteredEndsTheProgram) {
  ProgramEnd end = RunProgram([](FlowDisplay& display) {
    win::WNDCLASS taken;
    taken.lpfnWndProc = win::DefWindowProc;
    taken.lpszClassName = "QuentarMirrabelClass";  // the same name in another case
    ASSERT_NE(win::RegisterClass(&taken), 0);
    display.AnswerMessageBox(win::IDOK);
    QuitAtTheSelector(display);
  });
  EXPECT_EQ(end.exit_code, 0) << end.failure;
  ASSERT_EQ(end.boxes.size(), 1u);
  EXPECT_EQ(end.boxes[0].box.owner, win::kNoWindow);
  EXPECT_EQ(end.boxes[0].box.text, "Error registering window class");
  EXPECT_EQ(end.boxes[0].box.caption, "Error");
  EXPECT_EQ(end.boxes[0].box.flags, win::MB_OK);
}

// The link table is the program's first request for memory: first its table of references,
// then the records one by one.
TEST_F(StartUp, MemoryThatRunsOutEndsTheProgramAsTheTableSays) {
  {
    ProgramEnd end = RunProgram([](FlowDisplay& display) {
      dos::testing::FailAllocationsFrom(1);
      display.AnswerMessageBox(win::IDOK);
    });
    EXPECT_EQ(end.exit_code, 203) << end.failure;
    ASSERT_EQ(end.boxes.size(), 1u);
    EXPECT_EQ(end.boxes[0].box.text.rfind("Runtime error 203 at ", 0), 0u) << end.boxes[0].box.text;
    EXPECT_EQ(end.boxes[0].box.flags & win::MB_SYSTEMMODAL, win::MB_SYSTEMMODAL);
  }
  for (int failing : {2, 3, 1001}) {
    SCOPED_TRACE(testing::Message() << "request " << failing << " fails");
    ProgramEnd end = RunProgram([&](FlowDisplay& display) {
      dos::testing::FailAllocationsFrom(failing);
      display.AnswerMessageBox(win::IDOK);
    });
    EXPECT_EQ(end.exit_code, 0) << end.failure;
    ASSERT_EQ(end.boxes.size(), 1u);
    EXPECT_EQ(end.boxes[0].box.owner, win::kNoWindow);
    EXPECT_EQ(end.boxes[0].box.text, "Insufficient memory to start application!");
    EXPECT_EQ(end.boxes[0].box.caption, "Mirrabel");
    EXPECT_EQ(end.boxes[0].box.flags, win::MB_OK);
  }
}

// The home is named under a drive that is gone, so the change into it fails: the fatal I/O
// report, and its error number as the exit code.
TEST_F(StartUp, AHomeThatCannotBeEnteredIsAFatalError) {
  ProgramEnd end = RunProgram([&](FlowDisplay& display) {
    home_.LinkDrive('H', home_.Root());  // a plain folder, not mounted: drive H: is missing
    display.AnswerMessageBox(win::IDOK);
  });
  EXPECT_EQ(end.exit_code, dos::kInvalidDrive) << end.failure;
  ASSERT_EQ(end.boxes.size(), 1u);
  EXPECT_EQ(end.boxes[0].box.text.rfind("Runtime error 015 at ", 0), 0u) << end.boxes[0].box.text;
}

// What start-up leaves for the start-up selector, checked in the child.
TEST_F(StartUp, LeavesTheDirectoriesTheTableAndTheShowStateForTheSelector) {
  std::string home_dos = home_.HomeDos();
  ProgramEnd end = RunProgram(
      [](FlowDisplay& display) { display.SetStartShowState(win::SW_SHOWMINIMIZED); },
      [&] {
        dos::ChangeDir("C:\\");
        PrepareProgram();
        bool right = ProgramDir == home_dos + "\\" && HomeDir == home_dos &&
                     dos::CurrentDir() == home_dos && LinkTable != nullptr && LinkCount == 0 &&
                     CurrentSet.description.empty() && CurrentSet.balancing_file_name.empty() &&
                     BootMode && ShowState == win::SW_SHOWMINIMIZED &&
                     DesktopWnd == win::GetDesktopWindow() && DesktopWnd != win::kNoWindow;
        dos::EndProgram(right ? 0 : 1);
      });
  EXPECT_EQ(end.exit_code, 0) << end.failure;
  EXPECT_TRUE(end.boxes.empty());
}

// Shutdown gives the class back, so the name is free again when the last end hook runs.
TEST_F(StartUp, ShutdownUnregistersTheClassAndEndsWithZero) {
  std::string marker = HomeFile("class-free");
  static std::string marker_path;
  marker_path = marker;
  ProgramEnd end = RunProgram([](FlowDisplay&) {},
                              [] {
                                PrepareProgram();
                                dos::AtProgramEnd([] {
                                  win::WNDCLASS again;
                                  again.lpfnWndProc = win::DefWindowProc;
                                  again.lpszClassName = kProgramClassName;
                                  if (win::RegisterClass(&again) != 0) {
                                    TempHome::WriteFile(marker_path, "free");
                                  }
                                });
                                Shutdown();
                              });
  EXPECT_EQ(end.exit_code, 0) << end.failure;
  EXPECT_TRUE(TempHome::Exists(marker));
}

// A first copy started minimised shows its start-up selector as an icon; a second copy brings it
// back, restored, and ends without showing anything.
TEST_F(StartUp, ASecondCopyRestoresTheFirstCopysStartUpSelector) {
  SecondCopy second;
  ProgramRun first([&](FlowDisplay& display) {
    display.SetStartShowState(win::SW_SHOWMINIMIZED);
    second.WatchForTheIcon(display);
    display.Idle(10000);  // until the second copy's requests have been served
    QuitAtTheSelector(display);
  });
  ASSERT_TRUE(second.Run()) << first.Wait().failure;

  ProgramEnd end = first.Wait();
  EXPECT_EQ(end.exit_code, 0) << end.failure;
  std::vector<std::string> titles = end.TitleTexts();
  ASSERT_GE(titles.size(), 2u) << testing::PrintToString(titles);
  EXPECT_EQ(std::vector<std::string>(titles.end() - 2, titles.end()),
            (std::vector<std::string>{"Mirrabel", "Mirrabel - Select"}))
      << testing::PrintToString(titles);
}

struct DirectoryCase {
  const char* executable;
  const char* program_dir;
  const char* home_dir;
};

TEST(ProgramDirectories, KeepOneBackslashAndARootAsItIs) {
  const DirectoryCase kTestCase[] = {
      {"D:\\TOOLS\\MIRRABEL.EXE", "D:\\TOOLS\\", "D:\\TOOLS"},
      {"D:\\MIRRABEL.EXE", "D:\\", "D:\\"},
      {"C:\\home\\ann\\.local\\share\\mirrabel\\MIRRABEL.EXE",
       "C:\\home\\ann\\.local\\share\\mirrabel\\", "C:\\home\\ann\\.local\\share\\mirrabel"},
  };
  for (const DirectoryCase& row : kTestCase) {
    SCOPED_TRACE(row.executable);
    CountedString program_dir = ProgramDirOf(row.executable);
    EXPECT_EQ(program_dir, row.program_dir);
    EXPECT_EQ(HomeDirOf(program_dir), row.home_dir);
  }
}

}  // namespace
