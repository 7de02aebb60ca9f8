// The program's own files are replaced whole by each save, with their permission bits, also
// when a symbolic link in the home keeps one elsewhere (a balancing file in a synced folder or
// on a stick, the index on another disk): then the file the link names is replaced and the link
// stays.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "storage/links.h"
#include "storage/program_state.h"
#include "storage/set_index.h"
#include "tests/storage/program_fixture.h"
#include "tests/support/user_namespace_gtest.h"

namespace {

using testing_support::TempHome;

// One of the program's files and a save that rewrites it. When it is kept elsewhere, the name
// in the home links to `linked_name` there.
struct ReplacedFileCase {
  const char* what;
  const char* home_name;    // the name in the home, a symbolic link
  const char* linked_name;  // the file it names
  std::string before;       // the file's bytes before the save
  std::function<void()> save;
  std::string after;  // the file's bytes after the save
};

std::vector<ReplacedFileCase> Cases() {
  return {
      {"a balancing file, saved as a link is added", "MRB1.MRB", "work-links.txt",
       Lines({"C:\\a", "A:\\A"}),
       [] {
         LinkCount = 1;
         LinkAt(1) = Link{"C:\\a", "A:\\A"};
         AppendLink("C:\\b", "A:\\B");
       },
       Lines({"C:\\a", "A:\\A", "C:\\b", "A:\\B"})},
      {"the index, rewritten as a set is deleted", "MIRRABEL.INX", "sets.inx",
       Lines({"Work", "MRB1.MRB", "Home", "MRB2.MRB"}),
       [] { RemoveSet("Work", "MRB1.MRB", DeleteBalancingFile::kNo); },
       Lines({"Home", "MRB2.MRB"})},
      {"the index, rewritten as a set is added", "MIRRABEL.INX", "sets.inx",
       Lines({"Work", "MRB1.MRB"}), [] { AppendSet("Home", "MRB2.MRB"); },
       Lines({"Work", "MRB1.MRB", "Home", "MRB2.MRB"})},
  };
}

class ReplacedFiles : public ProgramFixture {
 protected:
  // Saves each case's file through a link into `folder`: a failing save first, which must leave
  // the file as it was, then one that must replace it whole.
  void SaveEachThroughALinkInto(const std::string& folder) {
    for (const ReplacedFileCase& row : Cases()) {
      SCOPED_TRACE(row.what);
      const std::string linked = folder + "/" + row.linked_name;
      const std::string link = HomeFile(row.home_name);
      TempHome::WriteFile(linked, row.before);
      ASSERT_EQ(chmod(linked.c_str(), 0600), 0);  // a private file stays private
      ASSERT_EQ(symlink(linked.c_str(), link.c_str()), 0);
      const ino_t old_inode = StatusOf(linked).st_ino;

      ChildEnd failed = RunInChild(display_, [&] {
        dos::testing::FailWritesFrom(2);
        row.save();
      });
      EXPECT_EQ(failed.exit_code, dos::kWriteError);
      EXPECT_EQ(TempHome::ReadFile(linked), row.before) << "a failed save leaves the file whole";
      EXPECT_EQ(TempHome::NamesIn(folder), std::set<std::string>{row.linked_name})
          << "a failed save takes its unfinished new version away";

      ChildEnd saved = RunInChild(display_, row.save);
      EXPECT_EQ(saved.exit_code, kBodyReturned) << "the save ended the program";
      EXPECT_EQ(saved.boxes, std::vector<std::string>{});
      EXPECT_EQ(TempHome::ReadFile(linked), row.after);
      struct stat link_status {};
      ASSERT_EQ(lstat(link.c_str(), &link_status), 0);
      EXPECT_TRUE(S_ISLNK(link_status.st_mode)) << "the link stays a link";
      EXPECT_NE(StatusOf(linked).st_ino, old_inode) << "replaced whole, not rewritten in place";
      EXPECT_EQ(StatusOf(linked).st_mode & 0777, 0600u);
      EXPECT_EQ(TempHome::NamesIn(folder), std::set<std::string>{row.linked_name});
      EXPECT_FALSE(TempHome::Exists(HomeFile("MIRRABEL.TMP")));
      unlink(link.c_str());
      unlink(linked.c_str());
    }
  }

  static struct stat StatusOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status;
  }
};

// The new version beside a linked file is made under a name nothing has: one that another
// program takes between its choice and the creation is left to that program, and another tried.
TEST_F(ReplacedFiles, LinkedTakeAnotherNameWhenOneIsTakenMeanwhile) {
  const std::string folder = home_.Root() + "/shared";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  for (const ReplacedFileCase& row : Cases()) {
    for (int taken : {1, 2, 3}) {
      SCOPED_TRACE(std::string(row.what) + ", names taken: " + std::to_string(taken));
      const std::string linked = folder + "/" + row.linked_name;
      const std::string link = HomeFile(row.home_name);
      TempHome::WriteFile(linked, row.before);
      ASSERT_EQ(symlink(linked.c_str(), link.c_str()), 0);

      ChildEnd end = RunInChild(display_, [&] {
        dos::testing::TakeTempNamesAsPicked(taken);
        row.save();
      });
      const bool saved = taken < 3;  // three tries, then the save gives up
      EXPECT_EQ(end.exit_code, saved ? kBodyReturned : dos::kAccessDenied);
      EXPECT_EQ(TempHome::ReadFile(linked), saved ? row.after : row.before);
      std::vector<std::string> others;
      for (const std::string& name : TempHome::NamesIn(folder)) {
        if (name == row.linked_name) continue;
        others.push_back(name);
        EXPECT_EQ(TempHome::ReadFile(folder + "/" + name), "") << name << " was written through";
        unlink((folder + "/" + name).c_str());
      }
      EXPECT_EQ(others.size(), static_cast<std::size_t>(taken)) << "only the taken names are left";
      unlink(link.c_str());
      unlink(linked.c_str());
    }
  }
}

TEST_F(ReplacedFiles, LinkedIntoAnotherFolderAreReplacedWholeThere) {
  const std::string folder = home_.Root() + "/synced";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  SaveEachThroughALinkInto(folder);
}

TEST_F(ReplacedFiles, LinkedOntoAnotherVolumeAreReplacedWholeThere) {
  const std::string folder = home_.Root() + "/volume";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  testing_support::OnOwnTmpfs("mounting a tmpfs as another volume", folder, "size=1m,mode=0700",
                              [&] { SaveEachThroughALinkInto(folder); });
}

TEST_F(ReplacedFiles, InTheHomeKeepTheirPermissionBits) {
  for (const ReplacedFileCase& row : Cases()) {
    SCOPED_TRACE(row.what);
    const std::string file = HomeFile(row.home_name);
    TempHome::WriteFile(file, row.before);
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    row.save();
    EXPECT_EQ(TempHome::ReadFile(file), row.after);
    EXPECT_EQ(StatusOf(file).st_mode & 0777, 0600u);
    EXPECT_FALSE(TempHome::Exists(HomeFile("MIRRABEL.TMP")));
  }
}

}  // namespace
