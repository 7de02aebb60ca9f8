// Copies onto a FAT stick served through FUSE. Debian's fusefat stamps a file with the moment it
// is renamed, and answers success to a change of stamp that leaves the access time out while it
// keeps the time of writing; exfat-fuse does the latter too, and keeps the stamp across a rename.
// A copy there must still carry the newer file's stamp, or its pair shows "UnBalanced:" and the
// next run copies the stick's file back over its source.

#include "tests/support/fuse_stick.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/copy.h"
#include "engine/status.h"
#include "storage/links.h"
#include "tests/engine/copy_fixture.h"
#include "tests/support/user_namespace_gtest.h"

namespace {

using testing::IsEmpty;
using testing_support::TempHome;

struct StickCase {
  testing_support::StickFormat format;
  std::vector<Way> ways;
};

TEST_F(CopyTest, ACopyOntoAStickThroughFuseKeepsTheNewerFilesStamp) {
  const std::string stick = home_.MapDrive('A');
  const std::string image = home_.Root() + "/stick.img";
  const std::string new_bytes = Pattern(70000, 19);
  // Neither makes unnamed files: a copy beside takes a temporary name and is renamed. fusefat
  // cannot write a file again once it is cut (EPERM), so a copy in place there fails and is
  // stamped as the oldest; that is held elsewhere.
  const StickCase kSticks[] = {
      {testing_support::StickFormat::kFat, {Way::kBeside}},
      {testing_support::StickFormat::kExfat, {Way::kBeside, Way::kInPlace}},
  };
  for (const StickCase& row : kSticks) {
    SCOPED_TRACE(testing_support::NameOf(row.format));
    testing_support::RunAsRootWithOwnMounts(
        std::string("mounting ") + testing_support::NameOf(row.format) + " as A:", [&] {
          testing_support::FuseStick mounted(row.format, image, stick);
          if (!mounted.Failure().empty()) GTEST_SKIP() << mounted.Failure();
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
