// Balancing onto the volumes users have: names exactly as stored, and an exFAT stick served
// through FUSE, as one of this machine's disks and as a share.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/copy.h"
#include "engine/status.h"
#include "platform/dos/mount_table.h"
#include "storage/links.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/fuse_volume.h"
#include "tests/support/user_namespace_gtest.h"

namespace {

using dos::internal::VolumeKind;
using testing_support::TempHome;

class VolumesTest : public EngineFixture {
 protected:
  void BalanceOntoExfatThroughFuse(VolumeKind kind);
};

// A destination stored as DATA.TXT that is not there is a file to make, even where an unrelated,
// newer data.txt lies beside it: that file is never taken for the link's side, nor copied over
// the source.
TEST_F(VolumesTest, AStoredDestinationIsTheFileItNamesNotOneInAnotherCase) {
  MakeFile(OnC("Data.txt"), "the source", kJune2020);
  MakeFile(OnC("data.txt"), "an unrelated, newer file", kJune2020 + 3600);
  SetLink(Dos(OnC("Data.txt")), Dos(c_folder_) + "\\DATA.TXT");
  EXPECT_EQ(StatusLabel(LinkAt(1).source, LinkAt(1).destination), "UnBalanced:");
  BalancePair(1);
  EXPECT_TRUE(TakeShown().empty());
  EXPECT_EQ(TempHome::ReadFile(OnC("Data.txt")), "the source");
  EXPECT_EQ(TempHome::Mtime(OnC("Data.txt")), kJune2020);
  EXPECT_EQ(TempHome::ReadFile(OnC("data.txt")), "an unrelated, newer file");
  EXPECT_EQ(TempHome::ReadFile(OnC("DATA.TXT")), "the source");
  EXPECT_EQ(TempHome::Mtime(OnC("DATA.TXT")), kJune2020);
  EXPECT_EQ(StatusLabel(LinkAt(1).source, LinkAt(1).destination), "Identical: ");
}

// A copy the mount table holds, with `type` in place of the stick's "fuseblk": the stick made to
// look like a share.
void LookAs(const std::string& type, const std::string& table_copy) {
  FILE* kernel = std::fopen("/proc/self/mountinfo", "r");
  ASSERT_NE(kernel, nullptr);
  std::string text;
  for (int c; (c = std::fgetc(kernel)) != EOF;) text += static_cast<char>(c);
  std::fclose(kernel);
  for (std::size_t at; (at = text.find(" - fuseblk ")) != std::string::npos;) {
    text.replace(at, std::strlen(" - fuseblk "), " - " + type + " ");
  }
  TempHome::WriteFile(table_copy, text);
  dos::testing::ReadMountTableFrom(table_copy);
}

// New files onto the stick, a stick file replaced by a newer one from C:, and a newer stick file
// copied back to C:; then every pair is identical, with the newer side's bytes and stamp.
void VolumesTest::BalanceOntoExfatThroughFuse(VolumeKind kind) {
  const std::string stick = home_.Root() + "/stick";
  ASSERT_EQ(mkdir(stick.c_str(), 0755), 0);
  testing_support::RunAsRootWithOwnMounts("the exFAT stick through FUSE", [&] {
    testing_support::ExfatThroughFuse mounted(home_.Root() + "/stick.img", stick,
                                              std::int64_t{64} << 20);
    if (!mounted.Refusal().empty()) GTEST_SKIP() << mounted.Refusal();
    if (kind == VolumeKind::kShare) LookAs("fuse.sshfs", home_.Root() + "/mountinfo");
    ASSERT_EQ(dos::internal::KindOfVolumeAt(stick), kind);
    home_.LinkDrive('a', stick);
    struct Pair {
      std::string on_c, on_stick;
      std::string newer_bytes;
      bool stick_is_newer;
    };
    const std::time_t kStamp = 1591012800;  // 2020-06-01 12:00:00 UTC
    std::vector<Pair> pairs = {
        {"new-empty.txt", "EMPTY.TXT", "", false},
        {"new-small.txt", "SMALL.TXT", "a few bytes", false},
        {"new-large.bin", "LARGE.BIN", Pattern(200000, 1), false},
        {"replaced.txt", "REPLACED.TXT", "the newer text on C:", false},
        {"back.txt", "BACK.TXT", "the newer text on the stick", true},
    };
    mkdir((stick + "/Work").c_str(), 0755);
    LinkCount = 0;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      const Pair& pair = pairs[i];
      std::string on_c = c_folder_ + "/" + pair.on_c, on_stick = stick + "/Work/" + pair.on_stick;
      std::time_t newer = kStamp + 2 * static_cast<std::time_t>(i), older = kStamp - 3600;
      if (pair.stick_is_newer) {
        MakeFile(on_stick, pair.newer_bytes, newer);
        MakeFile(on_c, "the older text", older);
      } else {
        MakeFile(on_c, pair.newer_bytes, newer);
        if (pair.on_c == "replaced.txt") MakeFile(on_stick, "old", older);
      }
      ++LinkCount;
      LinkAt(LinkCount) = Link{dos::DosPathOf(on_c), "A:\\Work\\" + pair.on_stick};
    }
    for (int index = 1; index <= LinkCount; ++index) {
      EXPECT_EQ(StatusLabel(LinkAt(index).source, LinkAt(index).destination), "UnBalanced:");
      BalancePair(index);
    }
    EXPECT_TRUE(TakeShown().empty());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      const Pair& pair = pairs[i];
      SCOPED_TRACE(pair.on_stick);
      std::string on_c = c_folder_ + "/" + pair.on_c, on_stick = stick + "/Work/" + pair.on_stick;
      EXPECT_EQ(TempHome::ReadFile(on_c), pair.newer_bytes);
      EXPECT_EQ(TempHome::ReadFile(on_stick), pair.newer_bytes);
      EXPECT_EQ(TempHome::Mtime(on_c), kStamp + 2 * static_cast<std::time_t>(i));
      EXPECT_EQ(TempHome::Mtime(on_stick), kStamp + 2 * static_cast<std::time_t>(i));
      int index = static_cast<int>(i) + 1;
      EXPECT_EQ(StatusLabel(LinkAt(index).source, LinkAt(index).destination), "Identical: ");
    }
    for (const std::string& name : TempHome::NamesIn(stick + "/Work")) {
      EXPECT_EQ(name.find(".mrb-"), std::string::npos) << "a copy's temporary file is left";
    }
  });
}

TEST_F(VolumesTest, BalancingOntoAnExfatStickThroughFuse) {
  BalanceOntoExfatThroughFuse(VolumeKind::kThisMachine);
}

TEST_F(VolumesTest, BalancingOntoAnExfatStickThroughFuseTakenAsAShare) {
  BalanceOntoExfatThroughFuse(VolumeKind::kShare);
}

}  // namespace
