// Installation: the program, its help file and its manual page under any prefix, and the
// installed program finding its help file from where it was put.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/terminal/tmux_session.h"

namespace terminal_test {
namespace {

using ::testing::HasSubstr;

class Installation : public WorkFolderTest {
 protected:
  Installation() : WorkFolderTest("install") {
    prefix_ = work_ + "/any/prefix";
    std::filesystem::create_directories(work_ + "/xdg");
  }

  std::string prefix_;
};

TEST_F(Installation, PutsProgramHelpAndManualUnderThePrefix) {
  std::string command = Quoted(MIRRABEL_CMAKE) + " --install " + Quoted(MIRRABEL_BUILD_DIR) +
                        " --prefix " + Quoted(prefix_) + " > " + Quoted(work_ + "/log") + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  struct stat program {};
  ASSERT_EQ(stat((prefix_ + "/bin/mirrabel").c_str(), &program), 0);
  EXPECT_TRUE((program.st_mode & S_IXUSR) != 0);
  EXPECT_TRUE(std::filesystem::is_regular_file(prefix_ + "/share/mirrabel/MIRRABEL.HLP"));
  std::ifstream manual(prefix_ + "/share/man/man1/mirrabel.1");
  std::string first_line;
  std::getline(manual, first_line);
  EXPECT_THAT(first_line, HasSubstr(".TH MIRRABEL 1"));
}

// The display's test driver stands in for the program, copied where the program is installed;
// the help file there is told apart from the source tree's by its index title.
TEST_F(Installation, InstalledProgramFindsTheHelpFileBesideIt) {
  std::filesystem::create_directories(prefix_ + "/bin");
  std::filesystem::create_directories(prefix_ + "/share/mirrabel");
  std::filesystem::copy_file(MIRRABEL_TERMINAL_DRIVER, prefix_ + "/bin/mirrabel");
  std::ofstream(prefix_ + "/share/mirrabel/MIRRABEL.HLP")
      << ".INDEX Installed beside the program\r\nThe help file of this installation.\r\n";
  TmuxSession tmux("env XDG_DATA_HOME=" + Quoted(work_ + "/xdg") + " " +
                       Quoted(prefix_ + "/bin/mirrabel") + " help",
                   work_);
  EXPECT_TRUE(tmux.WaitFor("Installed beside the program")) << tmux.Screen();
}

}  // namespace
}  // namespace terminal_test
