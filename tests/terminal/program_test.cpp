// Mirrabel itself in a real terminal (tmux), used as a user would: keys typed, the screen read,
// and the program's files and the linked files checked on disk. Each case has a program home
// of its own (XDG_DATA_HOME in a temporary folder).

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/terminal/tmux_session.h"

namespace terminal_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class ProgramTest : public WorkFolderTest {
 protected:
  ProgramTest() : WorkFolderTest("program") {
    home_ = work_ + "/xdg/mirrabel";
    std::filesystem::create_directories(work_ + "/files");
  }

  std::string Program() const {
    return "env XDG_DATA_HOME=" + Quoted(work_ + "/xdg") + " " + Quoted(MIRRABEL_PROGRAM);
  }
  // A file of the test's own.
  std::string File(const std::string& name) const { return work_ + "/files/" + name; }
  static void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static void Stamp(const std::string& path, std::time_t when) {
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::from_sys(
                                               std::chrono::system_clock::from_time_t(when)));
  }
  static std::time_t StampOf(const std::string& path) {
    struct stat status {};
    stat(path.c_str(), &status);
    return status.st_mtime;
  }
  // A set "Work" in MRB1.MRB with these links, as the program itself would have written it.
  void MakeSet(const std::vector<std::pair<std::string, std::string>>& links) const {
    std::filesystem::create_directories(home_ + "/dosdevices");
    Write(home_ + "/MIRRABEL.INX", "Work\r\nMRB1.MRB\r\n");
    std::string file;
    for (const auto& [source, destination] : links) file += source + "\r\n" + destination + "\r\n";
    Write(home_ + "/MRB1.MRB", file);
  }
  // From the selector to the set's main window.
  static void OpenFirstSet(TmuxSession& tmux) {
    ASSERT_TRUE(tmux.WaitFor("Select balancing set")) << tmux.Screen();
    tmux.Keys({"Down", "Enter"});
    ASSERT_TRUE(tmux.WaitFor("Mirrabel - Work")) << tmux.Screen();
  }

  std::string home_;
};

TEST_F(ProgramTest, FirstStartNewSetLinkTypedInTheFileDialogBalanceRemoveAndEsc) {
  std::filesystem::create_directories(File("stick"));
  Write(File("report.txt"), "the newer report");
  Write(File("stick/report.txt"), "an old copy");
  Stamp(File("report.txt"), 1700000000);
  Stamp(File("stick/report.txt"), 1600000000);
  TmuxSession tmux(Program(), work_);
  ASSERT_TRUE(tmux.WaitFor("Select balancing set")) << tmux.Screen();
  struct stat home {};
  ASSERT_EQ(stat(home_.c_str(), &home), 0);
  EXPECT_EQ(home.st_mode & 0777, 0700u);
  // Ready for the README's line that links a stick's drive letter.
  EXPECT_TRUE(std::filesystem::is_directory(home_ + "/dosdevices"));

  tmux.Keys({"M-n"});
  ASSERT_TRUE(tmux.WaitFor("New Balancing Set")) << tmux.Screen();
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("Untitled   [MRB1.MRB]")) << tmux.Screen();
  EXPECT_EQ(ReadFile(home_ + "/MIRRABEL.INX"), "Untitled\r\nMRB1.MRB\r\n");
  tmux.Keys({"Down", "Enter"});
  ASSERT_TRUE(tmux.WaitFor("Mirrabel - Untitled")) << tmux.Screen();
  EXPECT_THAT(tmux.Screen(), HasSubstr("Files to balance..."));

  // The source by its full path; the destination relative to the folder the dialog opens in,
  // the program's home.
  tmux.Keys({"M-n"});
  ASSERT_TRUE(tmux.WaitFor("Choose source file")) << tmux.Screen();
  tmux.Type(DosPath(File("report.txt")));
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("Choose destination file")) << tmux.Screen();
  tmux.Type("..\\..\\files\\stick\\report.txt");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("UnBalanced:")) << tmux.Screen();
  EXPECT_EQ(ReadFile(home_ + "/MRB1.MRB"),
            DosPath(File("report.txt")) + "\r\n" + DosPath(File("stick/report.txt")) + "\r\n");

  tmux.Keys({"M-b"});
  ASSERT_TRUE(tmux.WaitFor("Balancing complete!")) << tmux.Screen();
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("Identical:")) << tmux.Screen();
  EXPECT_EQ(ReadFile(File("stick/report.txt")), "the newer report");
  EXPECT_EQ(StampOf(File("stick/report.txt")), 1700000000);

  tmux.Keys({"Down", "M-r"});
  ASSERT_TRUE(tmux.WaitForGone("Identical:")) << tmux.Screen();
  EXPECT_FALSE(std::filesystem::exists(home_ + "/MRB1.MRB"));   // a set without links
  EXPECT_EQ(ReadFile(File("report.txt")), "the newer report");  // the files stay

  tmux.Keys({"Escape"});
  ASSERT_EQ(tmux.ExitCode(), 0) << tmux.Screen();
  EXPECT_TRUE(tmux.TerminalRestored());
  EXPECT_THAT(tmux.Screen(), Not(HasSubstr("Files to balance...")));
}

// A carriage return in a name would break the terminal's row; a backslash would make the link
// lead to b.txt in the folder a.
TEST_F(ProgramTest, TheFileDialogShowsNamesNoDosPathCanHoldEscapedAndRefusesThem) {
  std::filesystem::create_directories(File("odd/a"));
  Write(File("odd/cr\rname.txt"), "data");
  Write(File("odd/a\\b.txt"), "data");
  Write(File("odd/a/b.txt"), "data");
  MakeSet({});
  std::filesystem::remove(home_ + "/MRB1.MRB");
  TmuxSession tmux(Program(), work_);
  OpenFirstSet(tmux);
  tmux.Keys({"M-n"});
  ASSERT_TRUE(tmux.WaitFor("Choose source file")) << tmux.Screen();
  tmux.Type(DosPath(File("odd")));
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("cr\\rname.txt")) << tmux.Screen();
  EXPECT_THAT(tmux.Screen(), HasSubstr("a\\\\b.txt"));
  tmux.Type("a\\\\b.txt");  // as the list shows it
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("backslash (listed as \\\\)")) << tmux.Screen();
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitForGone("backslash (listed as \\\\)")) << tmux.Screen();
  tmux.Keys({"Escape"});
  ASSERT_TRUE(tmux.WaitForGone("Choose source file")) << tmux.Screen();
  EXPECT_FALSE(std::filesystem::exists(home_ + "/MRB1.MRB"));
  tmux.Keys({"Escape"});
  ASSERT_EQ(tmux.ExitCode(), 0) << tmux.Screen();
}

TEST_F(ProgramTest, FailingLinkShowsItsMessageOverTheProgressAndTheRunGoesOn) {
  Write(File("a.txt"), "new a");
  Write(File("a-copy.txt"), "old a");
  Write(File("b.txt"), "new b");
  Stamp(File("a.txt"), 1700000000);
  Stamp(File("a-copy.txt"), 1600000000);
  chmod(File("a-copy.txt").c_str(), 0444);  // read-only: the copy over it fails
  MakeSet({{DosPath(File("a.txt")), DosPath(File("a-copy.txt"))},
           {DosPath(File("b.txt")), DosPath(File("b-copy.txt"))}});
  TmuxSession tmux(Program(), work_);
  OpenFirstSet(tmux);
  tmux.Keys({"M-b"});
  ASSERT_TRUE(tmux.WaitFor("Error writing: ")) << tmux.Screen();
  std::string over = tmux.Screen();
  EXPECT_THAT(over, HasSubstr("Balancing Files..."));  // the progress dialog under the box
  EXPECT_THAT(over, HasSubstr("a-copy.txt"));
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("Balancing complete!")) << tmux.Screen();
  EXPECT_EQ(ReadFile(File("b-copy.txt")), "new b");
  EXPECT_EQ(ReadFile(File("a-copy.txt")), "old a");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("Identical:")) << tmux.Screen();
  EXPECT_THAT(tmux.Screen(), HasSubstr("UnBalanced:"));

  // Select Set from the system menu opens the selector over the main window; Esc goes back.
  tmux.Keys({"M-Space"});
  ASSERT_TRUE(tmux.WaitFor("Select Set")) << tmux.Screen();
  tmux.Type("s");  // Size shares the letter, but a dialog cannot be sized
  ASSERT_TRUE(tmux.WaitFor("Mirrabel - Select")) << tmux.Screen();
  tmux.Keys({"Escape"});
  ASSERT_TRUE(tmux.WaitForGone("Mirrabel - Select")) << tmux.Screen();
  tmux.Keys({"M-F4"});
  ASSERT_EQ(tmux.ExitCode(), 0) << tmux.Screen();
  EXPECT_TRUE(tmux.TerminalRestored());
}

// Keys pressed while the run works wait in the terminal, and the program drops them: an Enter
// typed after the first failure does not close the second one unread, and the Esc pressed
// twice after that neither closes "Balancing complete!" nor ends the program.
TEST_F(ProgramTest, KeysPressedWhileTheRunWorksAreDropped) {
  for (const char* name : {"first", "second"}) {
    Write(File(std::string(name) + ".txt"), "new");
    Write(File(std::string(name) + "-copy.txt"), "old");
    Stamp(File(std::string(name) + ".txt"), 1700000000);
    Stamp(File(std::string(name) + "-copy.txt"), 1600000000);
    chmod(File(std::string(name) + "-copy.txt").c_str(), 0444);  // the copy over it fails
  }
  Write(File("third.txt"), "new third");
  MakeSet({{DosPath(File("first.txt")), DosPath(File("first-copy.txt"))},
           {DosPath(File("second.txt")), DosPath(File("second-copy.txt"))},
           {DosPath(File("third.txt")), DosPath(File("third-copy.txt"))}});
  TmuxSession tmux(Program(), work_);
  OpenFirstSet(tmux);
  tmux.Keys({"M-b"});
  ASSERT_TRUE(tmux.WaitFor("Error writing: ")) << tmux.Screen();
  // One write to the terminal: the second Enter is there before the run goes on.
  tmux.Keys({"Enter", "Enter"});
  ASSERT_TRUE(tmux.WaitFor("second-copy.txt")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("Error writing: ")) << tmux.Screen();
  EXPECT_THAT(tmux.Screen(), Not(HasSubstr("Balancing complete!")));
  tmux.Keys({"Enter", "Escape", "Escape"});
  ASSERT_TRUE(tmux.WaitFor("Balancing complete!")) << tmux.Screen();
  EXPECT_EQ(ReadFile(File("third-copy.txt")), "new third");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitForGone("Balancing complete!")) << tmux.Screen();
  // The main window is still there and takes keys.
  tmux.Keys({"M-r"});
  ASSERT_TRUE(tmux.WaitFor("Please select a link to remove first!")) << tmux.Screen();
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitForGone("Please select a link")) << tmux.Screen();
  tmux.Keys({"Escape"});
  ASSERT_EQ(tmux.ExitCode(), 0) << tmux.Screen();
}

TEST_F(ProgramTest, MissingStickIsAskedForAndCancelEndsTheProgram) {
  Write(File("notes.txt"), "notes");
  MakeSet({{DosPath(File("notes.txt")), "A:\\NOTES.TXT"}});
  std::filesystem::create_directories(work_ + "/stick");  // its mount point, nothing mounted
  std::filesystem::create_directory_symlink(work_ + "/stick", home_ + "/dosdevices/a:");
  TmuxSession tmux(Program(), work_);
  ASSERT_TRUE(tmux.WaitFor("Select balancing set")) << tmux.Screen();
  tmux.Keys({"Down", "Enter"});
  ASSERT_TRUE(tmux.WaitFor("Drive A: is missing a floppy disk.")) << tmux.Screen();
  tmux.Keys({"Escape"});
  ASSERT_EQ(tmux.ExitCode(), 0) << tmux.Screen();
  EXPECT_TRUE(tmux.TerminalRestored());
  EXPECT_FALSE(std::filesystem::exists(work_ + "/stick/NOTES.TXT"));
}

TEST_F(ProgramTest, MinimisedMainWindowIsRestoredByASecondCopyInAnotherTerminal) {
  Write(File("a.txt"), "a");
  MakeSet({{DosPath(File("a.txt")), DosPath(File("a-copy.txt"))}});
  TmuxSession tmux(Program(), work_);
  OpenFirstSet(tmux);
  tmux.Keys({"M-Space"});
  ASSERT_TRUE(tmux.WaitFor("Minimize")) << tmux.Screen();
  tmux.Type("n");
  ASSERT_TRUE(tmux.WaitForGone("Files to balance...")) << tmux.Screen();
  EXPECT_THAT(tmux.Screen(), HasSubstr("__|__"));
  tmux.Keys({"Enter"});  // Enter on the icon restores it
  ASSERT_TRUE(tmux.WaitFor("Files to balance...")) << tmux.Screen();
  tmux.Keys({"M-Space"});
  ASSERT_TRUE(tmux.WaitFor("Minimize")) << tmux.Screen();
  tmux.Type("n");
  ASSERT_TRUE(tmux.WaitForGone("Files to balance...")) << tmux.Screen();

  // The file changes while the window is an icon; restored, it reloads and shows that.
  Write(File("a-copy.txt"), "a");
  Stamp(File("a.txt"), 1700000000);
  Stamp(File("a-copy.txt"), 1700000000);
  tmux.NewWindow(Program(), "second");
  ASSERT_EQ(tmux.ExitCode(5s, "second"), 0) << tmux.WindowScreen("second");
  ASSERT_TRUE(tmux.WaitFor("Files to balance...")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("Identical:")) << tmux.Screen();
  tmux.Keys({"Escape"});
  ASSERT_EQ(tmux.ExitCode(), 0) << tmux.Screen();
  EXPECT_TRUE(tmux.TerminalRestored());
}

TEST_F(ProgramTest, KilledCopyLeavesNothingThatStopsTheNextStart) {
  {
    TmuxSession tmux(Program(), work_);
    ASSERT_TRUE(tmux.WaitFor("Select balancing set")) << tmux.Screen();
    kill(tmux.CommandPid(), SIGKILL);
    ASSERT_EQ(tmux.ExitCode(), 128 + SIGKILL);
  }
  TmuxSession tmux(Program(), work_);
  ASSERT_TRUE(tmux.WaitFor("Select balancing set")) << tmux.Screen();
  tmux.Keys({"Escape"});  // Quit Now
  ASSERT_EQ(tmux.ExitCode(), 0) << tmux.Screen();
  EXPECT_TRUE(tmux.TerminalRestored());
}

}  // namespace
}  // namespace terminal_test
