/*
 * Checks the helpers for presence, deletion and size against a home folder that the fixture fills
 * anew for each test with a plain file, a read-only one, a folder, a pipe and a dangling link. The
 * helpers get bare DOS names that resolve in that folder, while HostPath gives the tests the
 * host's view of the same entries. Besides the answers, the tests read dos::IoResult and the file
 * mode, so an error or mode left behind by a helper shows up.
 */
#include "platform/dos/file_helpers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "gtest/gtest.h"
#include "platform/dos/dos.h"
#include "tests/support/temp_home.h"

namespace {

using testing_support::TempHome;

class FileHelpersTest : public ::testing::Test {
 protected:
  FileHelpersTest() {
    TempHome::WriteFile(HostPath("PLAIN.TXT"), "plain");
    TempHome::WriteFile(HostPath("RO.TXT"), "read-only");
    chmod(HostPath("RO.TXT").c_str(), 0444);
    mkdir(HostPath("FOLDER").c_str(), 0755);
    // Opening a pipe for reading blocks until a writer comes, so a presence check that simply
    // opened this entry could hang.
    mkfifo(HostPath("PIPE").c_str(), 0666);
    symlink("GONE.TXT", HostPath("DANGLING").c_str());
  }

  std::string HostPath(const std::string& name) const { return home_.Home() + "/" + name; }

  TempHome home_;
};

struct PresenceCase {
  const char* name;
  bool present;
};

const PresenceCase kPresenceCases[] = {
    {"PLAIN.TXT", true}, {"plain.txt", true},  // DOS names ignore case
    {"RO.TXT", true},                          // read-only files count as present
    {"", false},         {"MISSING.TXT", false}, {"NODIR\\PLAIN.TXT", false}, {"FOLDER", false},
    {"PIPE", false},     {"DANGLING", false},    {"Q:\\PLAIN.TXT", false},  // a drive without a
                                                                            // link
};

TEST_F(FileHelpersTest, FileExistsOnlyForFilesThatOpenAndLeavesNothingBehind) {
  for (const PresenceCase& row : kPresenceCases) {
    SCOPED_TRACE(std::string("name \"") + row.name + "\"");
    EXPECT_EQ(FileExists(row.name), row.present);
    EXPECT_EQ(dos::IoResult(), dos::kOk);
    EXPECT_EQ(dos::FileMode(), dos::AccessMode::kReadWrite);
  }
}

TEST_F(FileHelpersTest, FileExistsIsNotMisledByAnEarlierPendingError) {
  dos::Erase("MISSING.TXT");  // leaves 2 pending
  // A pending 2 taken for this call's own result would turn the answer to false.
  EXPECT_TRUE(FileExists("PLAIN.TXT"));
  EXPECT_EQ(dos::IoResult(), dos::kOk);
}

TEST_F(FileHelpersTest, DeleteIfExistsErasesAFileAndIgnoresAMissingOne) {
  DeleteIfExists("PLAIN.TXT");
  EXPECT_FALSE(TempHome::Exists(HostPath("PLAIN.TXT")));
  DeleteIfExists("MISSING.TXT");
  DeleteIfExists("FOLDER");
  EXPECT_TRUE(TempHome::Exists(HostPath("FOLDER")));
  EXPECT_EQ(dos::IoResult(), dos::kOk);
}

TEST_F(FileHelpersTest, DeleteIfExistsOnAReadOnlyFileIsFatal) {
  // The call runs in a child process, so its exit spares this test, and the check below still sees
  // what the child did on disk.
  EXPECT_EXIT(DeleteIfExists("RO.TXT"), ::testing::ExitedWithCode(dos::kAccessDenied),
              "Runtime error 005 at [0-9A-F]{4}:[0-9A-F]{4}\\.");
  EXPECT_TRUE(TempHome::Exists(HostPath("RO.TXT")));
}

TEST_F(FileHelpersTest, FileSizeOfGivesBytesOrZeroAndRestoresTheMode) {
  EXPECT_EQ(FileSizeOf("PLAIN.TXT"), 5);
  EXPECT_EQ(FileSizeOf("RO.TXT"), 9);
  EXPECT_EQ(FileSizeOf("MISSING.TXT"), 0);
  EXPECT_EQ(FileSizeOf("FOLDER"), 0);
  EXPECT_EQ(dos::FileMode(), dos::AccessMode::kReadWrite);
  EXPECT_EQ(dos::IoResult(), dos::kOk);
}

}  // namespace
