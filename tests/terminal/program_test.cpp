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
    return "env HOME=" + Quoted(work_) + " XDG_DATA_HOME=" + Quoted(work_ + "/xdg") + " " +
           Quoted(MIRRABEL_PROGRAM);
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
  // the user's home, where the source dialog was left.
  tmux.Keys({"M-n"});
  ASSERT_TRUE(tmux.WaitFor("Choose source file")) << tmux.Screen();
  tmux.Type(DosPath(File("report.txt")));
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("Choose destination file")) << tmux.Screen();
  tmux.Type("files\\stick\\report.txt");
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
  // The folder a stick is mounted on, gone with the stick (as the system removes it); an empty
  // folder of a stick's own is missing as well, where the system names it (tests/dos).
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
  // The second copy in a terminal of its own, through script(1), which keeps every byte the
  // copy writes to that terminal: a copy that took the terminal over, even for a moment,
  // leaves the escapes that switch its screen.
  std::string typescript = work_ + "/second.typescript";
  std::string errors = work_ + "/second.errors";
  tmux.NewWindow(
      "script -q -e -c " + Quoted(Program() + " 2>" + Quoted(errors)) + " " + Quoted(typescript),
      "second");
  ASSERT_EQ(tmux.ExitCode(5s, "second"), 0) << tmux.WindowScreen("second");
  EXPECT_EQ(ReadFile(errors),
            "mirrabel: Mirrabel is already running; its window was brought back.\n");
  EXPECT_THAT(ReadFile(typescript), Not(HasSubstr("\x1b"))) << "the second terminal was drawn on";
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

// A long path shows the drive and the file being balanced, not only its first folders, which
// the two sides of a link often share. (The copy's message, which holds the dialog on the
// screen, covers the destination's line; the flow tests read both.)
TEST_F(ProgramTest, TheProgressDialogShowsTheDriveAndTheFileNameOfALongPath) {
  std::filesystem::create_directories(File("a-rather-long-folder-name/work"));
  std::filesystem::create_directories(File("s"));
  Write(File("a-rather-long-folder-name/work/REPORT.DOC"), "new");
  Write(File("s/R.DOC"), "old");
  Stamp(File("a-rather-long-folder-name/work/REPORT.DOC"), 1700000000);
  Stamp(File("s/R.DOC"), 1600000000);
  // Read-only: the copy fails, and its message holds the progress dialog on the screen.
  chmod(File("s/R.DOC").c_str(), 0444);
  MakeSet({{DosPath(File("a-rather-long-folder-name/work/REPORT.DOC")), DosPath(File("s/R.DOC"))}});
  // Tall enough that the centred message leaves the source's line in sight.
  TmuxSession tmux(Program(), work_, PaneSize{80, 26});
  OpenFirstSet(tmux);
  tmux.Keys({"M-b"});
  ASSERT_TRUE(tmux.WaitFor("Error writing: ")) << tmux.Screen();
  EXPECT_THAT(tmux.Screen(), HasSubstr("C:\\...\\work\\REPORT.DOC")) << tmux.Screen();
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("Balancing complete!")) << tmux.Screen();
  tmux.Keys({"Enter", "Escape"});
  ASSERT_EQ(tmux.ExitCode(), 0) << tmux.Screen();
}

// A stick as a drive of its own: a file system mounted for the program alone, in a user
// namespace, so it is a present drive A: however drives are told apart.
class StickTest : public ProgramTest {
 protected:
  void SetUp() override {
    if (std::system("unshare -rm true > /dev/null 2>&1") != 0) {
      GTEST_SKIP() << "needs a user namespace with mounts of its own (unshare -rm) for a stick";
    }
    std::filesystem::create_directories(work_ + "/stick");
    std::filesystem::create_directories(home_ + "/dosdevices");
    std::filesystem::create_directory_symlink(work_ + "/stick", home_ + "/dosdevices/a:");
  }
  std::string ProgramWithStick() const {
    return "unshare -rm sh -c " +
           Quoted("mount -t tmpfs stick " + Quoted(work_ + "/stick") + " && exec " + Program());
  }
  // A file on the stick as the running program sees it, through its own mounts.
  std::string OnStick(int pid, const std::string& name) const {
    return "/proc/" + std::to_string(pid) + "/root" + work_ + "/stick/" + name;
  }
};

// The dialogs open among the user's files, then where the last source and destination were;
// the Drives list shows the drive of the folder shown. A destination may be a new file: the
// first balance makes it with the source's bytes and stamp.
TEST_F(StickTest, TheDialogsOpenWhereTheUserWasAndANewDestinationIsMadeByTheFirstBalance) {
  Write(File("report.txt"), "the report");
  Write(File("notes.txt"), "the notes");
  Stamp(File("report.txt"), 1700000000);
  MakeSet({});
  std::filesystem::remove(home_ + "/MRB1.MRB");
  TmuxSession tmux(ProgramWithStick(), work_);
  OpenFirstSet(tmux);
  tmux.Keys({"M-n"});
  ASSERT_TRUE(tmux.WaitFor("Choose source file")) << tmux.Screen();
  // The user's home (HOME is the test's folder), on C:.
  ASSERT_TRUE(tmux.WaitFor("[xdg]")) << tmux.Screen();
  EXPECT_THAT(tmux.Screen(), HasSubstr("[-c-]"));
  EXPECT_THAT(tmux.Screen(), Not(HasSubstr("[-a-]")));
  tmux.Type("files\\report.txt");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("Choose destination file")) << tmux.Screen();
  // Where the source dialog was left: the name was typed there.
  ASSERT_TRUE(tmux.WaitFor("[files]")) << tmux.Screen();
  tmux.Type("A:");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("[-a-]")) << tmux.Screen();
  EXPECT_THAT(tmux.Screen(), Not(HasSubstr("[-c-]")));
  tmux.Type("REPORT.TXT");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("differing names")) << tmux.Screen();  // report.txt and REPORT.TXT
  tmux.Keys({"y"});
  ASSERT_TRUE(tmux.WaitFor("different file types")) << tmux.Screen();
  tmux.Keys({"y"});
  ASSERT_TRUE(tmux.WaitFor("UnBalanced:")) << tmux.Screen();
  EXPECT_EQ(ReadFile(home_ + "/MRB1.MRB"), DosPath(File("report.txt")) + "\r\nA:\\REPORT.TXT\r\n");

  // The second link's dialogs open where the first one's files were.
  tmux.Keys({"M-n"});
  ASSERT_TRUE(tmux.WaitFor("Choose source file")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("notes.txt")) << tmux.Screen();
  tmux.Keys({"Escape"});
  ASSERT_TRUE(tmux.WaitForGone("Choose source file")) << tmux.Screen();

  tmux.Keys({"M-b"});
  ASSERT_TRUE(tmux.WaitFor("Balancing complete!")) << tmux.Screen();
  int pid = tmux.CommandPid();
  EXPECT_EQ(ReadFile(OnStick(pid, "REPORT.TXT")), "the report");
  EXPECT_EQ(StampOf(OnStick(pid, "REPORT.TXT")), 1700000000);
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("Identical:")) << tmux.Screen();
  tmux.Keys({"Escape"});
  ASSERT_EQ(tmux.ExitCode(), 0) << tmux.Screen();
}

// Ten files by a pattern into a folder, one of them linked already and one an INI file, into a
// set that has room for seven more links.
TEST_F(ProgramTest, APatternAddsALinkForEachFileUpToTheSetsLimitAndSaysWhy) {
  std::filesystem::create_directories(File("ten"));
  std::filesystem::create_directories(File("stick"));
  const std::vector<std::string> kNames = {"A.DOC", "b.doc", "C.DOC", "d.doc", "E.DOC",
                                           "f.doc", "G.DOC", "h.doc", "I.DOC", "WIN.INI"};
  for (const std::string& name : kNames) Write(File("ten/" + name), name);
  std::vector<std::pair<std::string, std::string>> links;
  for (int link = 1; link <= 992; ++link) {
    links.emplace_back("C:\\nowhere\\S" + std::to_string(link),
                       "C:\\nowhere\\D" + std::to_string(link));
  }
  links.emplace_back(DosPath(File("ten/C.DOC")), DosPath(File("stick/C.DOC")));
  MakeSet(links);
  const std::string before = ReadFile(home_ + "/MRB1.MRB");
  TmuxSession tmux(Program(), work_);
  OpenFirstSet(tmux);
  tmux.Keys({"M-n"});
  ASSERT_TRUE(tmux.WaitFor("Choose source file")) << tmux.Screen();
  tmux.Type(DosPath(File("ten")) + "\\*.*");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("Choose destination folder")) << tmux.Screen();
  tmux.Type(DosPath(File("stick")) + "\\");
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitFor("INI configuration files")) << tmux.Screen();
  tmux.Keys({"y"});
  ASSERT_TRUE(tmux.WaitFor("Added 7 links")) << tmux.Screen();
  std::string screen = tmux.Screen();
  EXPECT_THAT(screen, HasSubstr("1 left out: already in this set.")) << screen;
  EXPECT_THAT(screen, HasSubstr("2 left out: a set holds at most 1000 links.")) << screen;
  std::string added;
  for (const char* name : {"A.DOC", "b.doc", "d.doc", "E.DOC", "f.doc", "G.DOC", "h.doc"}) {
    added += DosPath(File(std::string("ten/") + name)) + "\r\n" +
             DosPath(File(std::string("stick/") + name)) + "\r\n";
  }
  EXPECT_EQ(ReadFile(home_ + "/MRB1.MRB"), before + added);
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitForGone("Added 7 links")) << tmux.Screen();
  tmux.Keys({"M-n"});
  ASSERT_TRUE(tmux.WaitFor("Sorry, you are attempting to balance too many files!"))
      << tmux.Screen();
  tmux.Keys({"Enter", "Escape"});
  ASSERT_EQ(tmux.ExitCode(), 0) << tmux.Screen();
}

}  // namespace
}  // namespace terminal_test
