// Two machines that share one stick: two homes, each with its own link between its working
// folder and the same file on the stick, edited on both and balanced in turn. No edit is lost,
// and each kept copy is where the messages said: on a folder, and on an exFAT stick.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/win/win.h"
#include "tests/support/fuse_volume.h"
#include "tests/support/user_namespace_gtest.h"
#include "tests/ui/flows.h"

namespace {

using namespace ui_testing;
using testing::ElementsAre;
using testing_support::TempHome;

// Moments of the edits, on even seconds: 22:13:20 UTC, then 22:15:00, 22:16:40, 22:18:20 and
// 22:20:00. The machines' clocks are on UTC.
constexpr std::time_t kDraft = kOlder;
constexpr std::time_t kEditOne = kOlder + 100, kEditTwo = kOlder + 200, kEditThree = kOlder + 300,
                      kEditFour = kOlder + 400;

constexpr const char* kComplete = "Mirrabel: Balancing complete!";
constexpr const char* kOnStick = "A:\\REPORT.TXT";

// One machine: its home, with one set whose one link joins its working copy of the report and
// the report on the stick.
struct Machine {
  TempHome home;
  std::string stick;
  std::string report;  // host path of the working copy

  explicit Machine(const std::string& stick) : stick(stick), report(home.Root() + "/report.txt") {
    TempHome::WriteFile(home.Home() + "/MIRRABEL.INX",
                        Lines({kSetDescription, kBalancingFileName}));
    TempHome::WriteFile(home.Home() + "/" + kBalancingFileName,
                        Lines({dos::DosPathOf(report), kOnStick}));
    home.LinkDrive('A', stick);
  }
  std::string ReportDos() const { return dos::DosPathOf(report); }

  // Balances the set from the main window; the boxes it showed, as "caption: text".
  std::vector<std::string> Balance() const {
    home.MakeCurrent();
    dos::testing::AcceptAsVolume(stick);  // a folder stands for the stick as its volume
    ProgramEnd end = RunProgram([](FlowDisplay& display) {
      ChooseTheSet(display);
      display.Press(win::IDOK);
      for (int box = 0; box < 2; ++box) display.AnswerMessageBox(win::IDOK);
      display.Press(win::IDCANCEL);
    });
    EXPECT_EQ(end.exit_code, 0) << end.failure;
    return end.BoxTexts();
  }
};

void Edit(const std::string& path, const std::string& bytes, std::time_t when) {
  TempHome::WriteFile(path, bytes);
  TempHome::SetMtime(path, when);
}

void ExpectFile(const std::string& path, const std::string& bytes, std::time_t when) {
  ASSERT_TRUE(TempHome::Exists(path)) << path;
  EXPECT_EQ(TempHome::ReadFile(path), bytes) << path;
  EXPECT_EQ(TempHome::Mtime(path), when) << path;
}

std::string KeptMessage(const std::string& older, const std::string& kept,
                        const std::string& newer) {
  return "Both files changed: Both files changed since they were last balanced.  The older, " +
         older + ", is kept beside it as " + kept + "; the newer, " + newer +
         ", is copied over it.";
}

void BalanceInTurns(const std::string& stick) {
  setenv("TZ", "UTC0", 1);
  Machine one(stick), two(stick);
  Edit(one.report, "first draft", kDraft);
  EXPECT_THAT(one.Balance(), ElementsAre(kComplete));
  EXPECT_THAT(two.Balance(), ElementsAre(kComplete));
  ExpectFile(two.report, "first draft", kDraft);

  // Both machines edit; the second balances first, and its edit goes onto the stick as usual.
  Edit(one.report, "edit on machine one", kEditOne);
  Edit(two.report, "edit on machine two", kEditTwo);
  EXPECT_THAT(two.Balance(), ElementsAre(kComplete));
  // The first finds both its copy and the stick changed: its own edit, the older, is kept.
  EXPECT_THAT(
      one.Balance(),
      ElementsAre(KeptMessage(one.ReportDos(), "report (older 2023-11-14 2215).txt", kOnStick),
                  kComplete));

  // Now the older edit is the stick's: the first machine's third edit, balanced, meets the
  // second's fourth.
  Edit(one.report, "edit three on machine one", kEditThree);
  EXPECT_THAT(one.Balance(), ElementsAre(kComplete));
  Edit(two.report, "edit four on machine two", kEditFour);
  EXPECT_THAT(two.Balance(), ElementsAre(KeptMessage(kOnStick, "REPORT (older 2023-11-14 2218).TXT",
                                                     two.ReportDos()),
                                         kComplete));
  EXPECT_THAT(one.Balance(), ElementsAre(kComplete));

  // Every edit is somewhere: the last on all three, the two overtaken ones where the messages
  // said, beside the older file on its own volume.
  for (const std::string& report : {one.report, two.report, stick + "/REPORT.TXT"}) {
    ExpectFile(report, "edit four on machine two", kEditFour);
  }
  ExpectFile(one.home.Root() + "/report (older 2023-11-14 2215).txt", "edit on machine one",
             kEditOne);
  ExpectFile(stick + "/REPORT (older 2023-11-14 2218).TXT", "edit three on machine one",
             kEditThree);
  EXPECT_EQ(TempHome::NamesIn(stick),
            (std::set<std::string>{"REPORT.TXT", "REPORT (older 2023-11-14 2218).TXT"}));
  unsetenv("TZ");
}

TEST(TwoHomesOneStick, NoEditIsLostOnAFolder) {
  TempHome scratch;
  const std::string stick = scratch.Root() + "/stick";
  ASSERT_EQ(mkdir(stick.c_str(), 0700), 0);
  BalanceInTurns(stick);
}

// The stick a real exFAT file system, whose names ignore case, served through FUSE as older
// systems serve it.
TEST(TwoHomesOneStick, NoEditIsLostOnAnExfatStick) {
  testing_support::RunAsRootWithOwnMounts("mounting an exFAT stick", [] {
    TempHome scratch;
    const std::string stick = scratch.Root() + "/stick";
    ASSERT_EQ(mkdir(stick.c_str(), 0700), 0);
    testing_support::ExfatThroughFuse mounted(scratch.Root() + "/stick.img", stick, 16 << 20);
    if (!mounted.Refusal().empty()) GTEST_SKIP() << mounted.Refusal();
    BalanceInTurns(stick);
  });
}

}  // namespace
