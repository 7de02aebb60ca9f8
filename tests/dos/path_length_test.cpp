// A DOS path of 255 bytes is whole; one of 256 is refused, never cut to the 255 it could hold.

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>

#include "gtest/gtest.h"
#include "platform/dos/dos.h"
#include "platform/dos/file_helpers.h"
#include "tests/support/temp_home.h"

namespace {

using testing_support::TempHome;

// A service of the file services given a whole DOS path; returns the I/O result it left.
struct Service {
  const char* what;
  std::function<int(const std::string& dos_path)> call;
};

const Service kServices[] = {
    {"open an untyped file",
     [](const std::string& path) {
       dos::BlockFile file;
       file.Open(path, 1);
       return dos::IoResult();
     }},
    {"open a text file for reading",
     [](const std::string& path) {
       dos::TextFile file;
       file.OpenForReading(path);
       return dos::IoResult();
     }},
    {"open a text file for appending",
     [](const std::string& path) {
       dos::TextFile file;
       file.OpenForAppend(path);
       return dos::IoResult();
     }},
    {"erase",
     [](const std::string& path) {
       dos::Erase(path);
       return dos::IoResult();
     }},
};

class PathLength : public ::testing::Test {
 protected:
  // The DOS path, of exactly `length` bytes, of a file made in the test's root.
  std::string FileWithPathLength(std::size_t length) {
    std::string root = home_.Root();
    std::replace(root.begin(), root.end(), '/', '\\');
    std::string folder = "C:" + root + "\\";
    std::string name(length - folder.size(), 'p');
    TempHome::WriteFile(home_.Root() + "/" + name, "whole");
    return folder + name;
  }

  TempHome home_;
};

TEST_F(PathLength, A255BytePathOpensAndA256ByteOneIsRefusedNotCut) {
  for (const Service& service : kServices) {
    SCOPED_TRACE(service.what);
    // Both files are there, so a 256-byte path cut to 255 bytes would find the first one.
    std::string whole = FileWithPathLength(255);
    std::string too_long = FileWithPathLength(256);
    ASSERT_EQ(too_long.substr(0, 255), whole);
    EXPECT_TRUE(FileExists(whole));
    EXPECT_FALSE(FileExists(too_long));
    EXPECT_EQ(service.call(whole), dos::kOk);
    EXPECT_EQ(service.call(too_long), dos::kPathNotFound);
    EXPECT_TRUE(TempHome::Exists(home_.Root() + "/" + too_long.substr(too_long.rfind('\\') + 1)));
  }
}

}  // namespace
