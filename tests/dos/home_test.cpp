// A home that cannot be made is refused before anything is drawn, with a message that names
// the folder and why.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/dos/dos.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_home.h"
#include "tests/support/user_namespace_gtest.h"

namespace {

using testing_support::TempHome;

// Runs CheckHomeIsMade in a child with XDG_DATA_HOME set; its exit code and what it wrote to
// standard error.
testing_support::ChildEnding CheckHomeIsMadeInChild(const std::string& data_home) {
  // The variable and the reset change only the child, so the test process keeps its own home, and
  // a refusal that ends the process ends just the child.
  return testing_support::RunInChild([&data_home] {
    setenv("XDG_DATA_HOME", data_home.c_str(), 1);
    dos::testing::ResetForTesting();
    dos::CheckHomeIsMade();
    // Reached only when CheckHomeIsMade returns, so code 0 means the home was accepted; the
    // refusals below are expected to end with 1.
    return 0;
  });
}

// `home` is the full path ending in /mirrabel, not the value of XDG_DATA_HOME. The tests compare
// the whole text, down to the last newline.
std::string RefusalFor(const std::string& home, const std::string& why) {
  return "Mirrabel cannot make its folder " + home + ": " + why +
         ". Choose a folder it can make by setting XDG_DATA_HOME (Mirrabel keeps its files in "
         "$XDG_DATA_HOME/mirrabel), and start Mirrabel again.\n";
}

TEST(Home, IsMadeWhenMissingWithTheFoldersAboveIt) {
  TempHome scratch;
  // Neither "new" nor "data" exists yet, so three levels have to be made, with mirrabel the last.
  const std::string data_home = scratch.Root() + "/new/data";
  auto [code, message] = CheckHomeIsMadeInChild(data_home);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(message, "");
  struct stat status {};
  ASSERT_EQ(stat((data_home + "/mirrabel").c_str(), &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
  EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST(Home, ThatCannotBeMadeRefusesToStartNamingTheFolderAndWhy) {
  TempHome scratch;
  const std::string in_the_way = scratch.Root() + "/a-file";
  TempHome::WriteFile(in_the_way, "not a folder");
  {
    SCOPED_TRACE("a file where a folder on the way should be");
    // The message names the whole home folder, although the obstacle is a-file, two levels above
    // it.
    auto [code, message] = CheckHomeIsMadeInChild(in_the_way + "/data");
    EXPECT_EQ(code, 1);
    EXPECT_EQ(message,
              RefusalFor(in_the_way + "/data/mirrabel", "a part of its path is not a folder"));
  }
  {
    SCOPED_TRACE("a file where the home should be");
    const std::string data_home = scratch.Root() + "/data";
    // The parent is made properly here, so that only the last name, mirrabel, can be the cause.
    ASSERT_EQ(mkdir(data_home.c_str(), 0700), 0);
    TempHome::WriteFile(data_home + "/mirrabel", "not a folder");
    auto [code, message] = CheckHomeIsMadeInChild(data_home);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(message, RefusalFor(data_home + "/mirrabel", "a file of that name is in the way"));
  }
  const std::string volume = scratch.Root() + "/volume";
  ASSERT_EQ(mkdir(volume.c_str(), 0700), 0);
  testing_support::OnOwnTmpfs("mounting a read-only tmpfs", volume, "size=64k", [&] {
    SCOPED_TRACE("a read-only disk");
    // The volume has to be mounted writable first and is then turned read-only in place; a remount
    // ignores the source and the type, hence the nulls. A read-only disk refuses root as well, so
    // the result does not depend on who runs the test.
    ASSERT_EQ(mount(nullptr, volume.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    auto [code, message] = CheckHomeIsMadeInChild(volume);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(message, RefusalFor(volume + "/mirrabel", "the disk is read-only"));
  });
}

}  // namespace
