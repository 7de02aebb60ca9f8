// Conflicts and stamps ahead of the clock seen from the main window: the labels before the run,
// the run's messages in their order, the list and the record of balanced pairs after it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/win/win.h"
#include "resources/resource_ids.h"
#include "tests/ui/flows.h"

namespace {

using namespace ui_testing;
using testing::ElementsAre;
using testing_support::TempHome;

using ConflictFlow = FlowTest;

// Both edits fall after the recorded balance at kOlder, so both sides count as changed, and the
// road edit is the newer by 10 seconds. The offsets are even because a packed stamp counts in
// two-second steps: kOlder + 30 is 15 steps on, from 576EB1AA to 576EB1B9.
constexpr std::time_t kHomeEdit = kOlder + 20;  // 2023-11-14 22:13:40 UTC
constexpr std::time_t kRoadEdit = kOlder + 30;
constexpr std::time_t k2099 = 4070908800;  // 2099-01-01 00:00:00 UTC

// Four pairs go through one run, one for each outcome: both sides changed, a stamp ahead of the
// clock, one side newer, and nothing to do. The hook records the list before balancing starts, and
// the checks then follow the same pairs through the messages, the list, the files and the record.
TEST_F(ConflictFlow, LabelsBeforeTheRunMessagesDuringItAndTheRecordAfterIt) {
  const std::string stick = home_.MapDrive('A');
  const std::string notes = MakeFile(HostFile("notes.txt"), kHomeEdit, "notes edited at home");
  // The stick is written through its host directory, while the links and the messages name the
  // same files by their A: paths.
  MakeFile(stick + "/NOTES.TXT", kRoadEdit, "notes edited on the road");
  const std::string photo = MakeFile(HostFile("photo.jpg"), kOlder, "photo");
  MakeFile(stick + "/PHOTO.JPG", k2099, "photo from a camera");
  const std::string plan = MakeFile(HostFile("plan.txt"), kNewer, "plan, newer");
  MakeFile(stick + "/PLAN.TXT", kOlder, "plan");
  const std::string same = MakeFile(HostFile("same.txt"), kOlder, "same");
  MakeFile(stick + "/SAME.TXT", kOlder, "same");
  WriteLinks({{notes, "A:\\NOTES.TXT"},
              {photo, "A:\\PHOTO.JPG"},
              {plan, "A:\\PLAN.TXT"},
              {same, "A:\\SAME.TXT"}});
  // The notes were last balanced at kOlder (packed 576EB1AA), 8 bytes on each side.
  TempHome::WriteFile(HomeFile("MIRRABEL.BAL"),
                      Lines({"BALANCED 576EB1AA 8 576EB1AA 8", notes, "A:\\NOTES.TXT"}));

  const std::string seen_path = HomeFile("seen");
  ProgramEnd end = RunOnTheSet([&](FlowDisplay& display) {
    // The expected texts hold clock times such as 2213, so the zone is fixed before the program
    // formats any.
    setenv("TZ", "UTC0", 1);
    display.before_input = [&](int taken) {
      if (taken != 2) return;  // the selector's two inputs are behind
      std::string seen;
      for (const std::string& row :
           ListBoxRows(win::GetDlgItem(win::GetActiveWindow(), IDC_LINK_LIST))) {
        seen += row + "\n";
      }
      // The rows leave the run through a file; its existence afterwards also proves that the hook
      // fired.
      TempHome::WriteFile(seen_path, seen);
    };
    display.Press(win::IDOK);
    // One answer each for the notes conflict, the skipped photo and the closing message, in that
    // order; another box more or less would put the script out of step.
    for (int box = 0; box < 3; ++box) display.AnswerMessageBox(win::IDOK);
    display.Press(win::IDCANCEL);
  });

  EXPECT_EQ(end.exit_code, 0) << end.failure;
  ASSERT_TRUE(TempHome::Exists(seen_path));
  EXPECT_EQ(TempHome::ReadFile(seen_path), Line("Conflict:  ", notes, "A:\\NOTES.TXT") + "\n" +
                                               Line("Conflict:  ", photo, "A:\\PHOTO.JPG") + "\n" +
                                               Line("UnBalanced:", plan, "A:\\PLAN.TXT") + "\n" +
                                               Line("Identical: ", same, "A:\\SAME.TXT") + "\n");

  EXPECT_THAT(
      end.BoxTexts(),
      ElementsAre("Both files changed: Both files changed since they were last balanced.  The "
                  "older, " +
                      notes +
                      ", is kept beside it as notes (older 2023-11-14 2213).txt; the newer, "
                      "A:\\NOTES.TXT, is copied over it.",
                  "Skipping file pair: The date of A:\\PHOTO.JPG, 2099-01-01 00:00, is more than "
                  "a day ahead of this machine's clock, so its pair was not balanced.",
                  "Mirrabel: Balancing complete!"));
  // The size check keeps the loop within bounds, since the EXPECT above carries on after a
  // mismatch. The completion box, third, is left out.
  for (int i = 0; i < 2 && i < static_cast<int>(end.boxes.size()); ++i) {
    EXPECT_EQ(end.boxes[i].box.owner, end.desktop);
    EXPECT_EQ(end.boxes[i].box.flags, win::MB_OK | win::MB_ICONHAND);
    EXPECT_EQ(end.boxes[i].active_caption, "Balancing Files...");
  }

  // Only the photo keeps its label, because its pair was skipped.
  EXPECT_THAT(end.ListRows(IDC_LINK_LIST), ElementsAre(Line("Identical: ", notes, "A:\\NOTES.TXT"),
                                                       Line("Conflict:  ", photo, "A:\\PHOTO.JPG"),
                                                       Line("Identical: ", plan, "A:\\PLAN.TXT"),
                                                       Line("Identical: ", same, "A:\\SAME.TXT")));
  // The name takes the older side's own stamp, 22:13:40, cut to the minute.
  const std::string kept = HostFile("notes (older 2023-11-14 2213).txt");
  ASSERT_TRUE(TempHome::Exists(kept));
  EXPECT_EQ(TempHome::ReadFile(kept), "notes edited at home");
  // The kept copy must carry the edit's time, not the time of the run.
  EXPECT_EQ(TempHome::Mtime(kept), kHomeEdit);
  EXPECT_EQ(TempHome::ReadFile(HostFile("notes.txt")), "notes edited on the road");
  // Skipping must leave both photos as they were, with neither copied over the other.
  EXPECT_EQ(TempHome::ReadFile(stick + "/PHOTO.JPG"), "photo from a camera");
  EXPECT_EQ(TempHome::ReadFile(HostFile("photo.jpg")), "photo");
  // Each pair the run left identical, with each side's stamp and size; the photo is not one.
  EXPECT_EQ(TempHome::ReadFile(HomeFile("MIRRABEL.BAL")),
            Lines({"BALANCED 576EB1B9 24 576EB1B9 24", notes, "A:\\NOTES.TXT",
                   "BALANCED 576EB1AF 11 576EB1AF 11", plan, "A:\\PLAN.TXT",
                   "BALANCED 576EB1AA 4 576EB1AA 4", same, "A:\\SAME.TXT"}));
}

}  // namespace
