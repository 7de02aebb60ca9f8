// Copies onto a FAT stick served through FUSE. Debian's fusefat stamps a file with the moment it
// is renamed, and answers success to a change of stamp that leaves the access time out while it
// keeps the time of writing; exfat-fuse does the latter too, and keeps the stamp across a rename.
// A copy there must still carry the newer file's stamp, or its pair shows "UnBalanced:" and the
// next run copies the stick's file back over its source.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "engine/copy.h"
#include "engine/status.h"
#include "storage/links.h"
#include "tests/engine/copy_fixture.h"
#include "tests/support/fuse_volume.h"
#include "tests/support/user_namespace_gtest.h"

namespace {

using testing::IsEmpty;
using testing_support::TempHome;

// A stick of the case's own on `folder`, or why there is none.
enum class StickFormat { kFat, kExfat };
const char* NameOf(StickFormat format) {
  return format == StickFormat::kFat ? "FAT through fusefat" : "exFAT through exfat-fuse";
}

struct StickCase {
  StickFormat format;
  std::vector<Way> ways;
};

TEST_F(CopyTest, ACopyOntoAStickThroughFuseKeepsTheNewerFilesStamp) {
  const std::string stick = home_.MapDrive('A');
  const std::string image = home_.Root() + "/stick.img";
  const std::string new_bytes = Pattern(70000, 19);
  constexpr std::int64_t kImageBytes = std::int64_t{16} << 20;
  // Neither makes unnamed files: a copy beside takes a temporary name and is renamed. fusefat
  // cannot write a file again once it is cut (EPERM), so a copy in place there fails and is
  // stamped as the oldest; that is held elsewhere.
  const StickCase kSticks[] = {
      {StickFormat::kFat, {Way::kBeside}},
      {StickFormat::kExfat, {Way::kBeside, Way::kInPlace}},
  };
  for (const StickCase& row : kSticks) {
    SCOPED_TRACE(NameOf(row.format));
    testing_support::RunAsRootWithOwnMounts(
        std::string("mounting ") + NameOf(row.format) + " as A:", [&] {
          std::string refusal;
          std::optional<testing_support::FatThroughFuse> fat;
          std::optional<testing_support::ExfatThroughFuse> exfat;
          if (row.format == StickFormat::kFat) {
            refusal = fat.emplace(image, stick, kImageBytes).Refusal();
          } else {
            refusal = exfat.emplace(image, stick, kImageBytes).Refusal();
          }
          if (!refusal.empty()) GTEST_SKIP() << refusal;
          for (Way way : row.ways) {
            for (bool target_there : {true, false}) {
              if (way == Way::kInPlace && !target_there) continue;  // a new file goes beside
              SCOPED_TRACE(std::string(NameOf(way)) +
                           (target_there ? ", over a file" : ", a new file"));
              MakePair(stick, new_bytes, "old contents");
              if (!target_there) std::remove(to_.c_str());
              Steer(way, kDriveA, static_cast<std::int64_t>(new_bytes.size()));
              CopyFileOver(Dos(from_), Dos(to_));
              EXPECT_THAT(TakeShown(), IsEmpty());
              ExpectCopied(new_bytes);
              // A temporary file that a stick pulled during an earlier copy kept.
              MakeFile(stick + "/.REPORT.DOC.mrb-abcd1234", "left over", kJune2020);
              SetLink(Dos(from_), Dos(to_));
              BalancePair(1);
              EXPECT_EQ(TempHome::Mtime(from_), kJune2020 + 86400)
                  << "the stick's file was copied back over its source";
              EXPECT_THAT(TempFilesIn(stick), IsEmpty());
            }
          }
        });
  }
}

}  // namespace
