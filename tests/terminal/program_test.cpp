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
#include <thread>

#include "tests/terminal/tmux_session.h"

namespace terminal_test {
namespace {

using ::testing::ContainsRegex;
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

// ---- Small terminals and resizes ----

constexpr const char* kSmallNote = "Make the terminal at least 80 x 24";

// Started in a terminal too small for it, the selector still shows its title bar, and the
// bottom row says how large the terminal should be; grown, the whole selector is on the screen.
TEST_F(ProgramTest, StartedSmallTheSelectorComesOnTheScreenWhenTheTerminalGrows) {
  MakeSet({});
  TmuxSession tmux(Program(), work_, {40, 12});
  ASSERT_TRUE(tmux.WaitFor(kSmallNote)) << tmux.Screen();
  EXPECT_EQ(Find(tmux.Screen(), kSmallNote).y, 11) << tmux.Screen();
  EXPECT_EQ(Find(tmux.Screen(), "Mirrabel - Select").y, 0) << tmux.Screen();
  for (PaneSize size : {PaneSize{80, 24}, PaneSize{80, 25}}) {
    tmux.Resize(size);
    ASSERT_TRUE(tmux.WaitForGone("Make the terminal")) << size.height << "\n" << tmux.Screen();
    std::string screen = tmux.Screen();
    EXPECT_GE(Find(screen, "Mirrabel - Select").y, 0) << size.height << "\n" << screen;
    EXPECT_THAT(screen, ContainsRegex("[<[] +OK +[]>]")) << size.height << "\n" << screen;
    EXPECT_THAT(screen, ContainsRegex("\\[ +Help +\\]")) << size.height << "\n" << screen;
  }
  tmux.Keys({"Escape"});
  ASSERT_EQ(tmux.ExitCode(), 0) << tmux.Screen();
}

// Shrunk with the main window and a message box open, both keep their title bars on the screen
// and the box its button; grown again, each goes back to where it was.
TEST_F(ProgramTest, ShrunkWindowsStayOnTheScreenAndGoBackWhenItGrows) {
  MakeSet({});
  TmuxSession tmux(Program(), work_);
  OpenFirstSet(tmux);
  tmux.Keys({"M-r"});
  ASSERT_TRUE(tmux.WaitFor("Please select a link to remove first!")) << tmux.Screen();
  std::string before = tmux.Screen();
  Cell main_title = Find(before, "Mirrabel - Work");
  Cell box_title = Find(before, " Remove ");
  ASSERT_GE(box_title.x, 0) << before;

  tmux.Resize({40, 12});
  ASSERT_TRUE(tmux.WaitFor(kSmallNote)) << tmux.Screen();
  std::string small = tmux.Screen();
  std::vector<std::string> rows = Rows(small);
  EXPECT_EQ(CellAt(rows, 0, 0), "=") << "the main window's top-left corner\n" << small;
  int box_row = 1;  // under the main window's title
  while (box_row < 11 &&
         rows[static_cast<std::size_t>(box_row)].find("Remove") == std::string::npos) {
    ++box_row;
  }
  ASSERT_LT(box_row, 11) << small;
  EXPECT_EQ(CellAt(rows, 0, box_row), "=") << small;
  Cell ok = Find(small, "OK");
  EXPECT_GT(ok.y, box_row) << small;
  EXPECT_LT(ok.y, 11) << "above the note\n" << small;
  EXPECT_THAT(small, ContainsRegex("< +OK +>")) << small;

  tmux.Resize({80, 25});
  ASSERT_TRUE(tmux.WaitForGone("Make the terminal")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("Please select a link to remove first!")) << tmux.Screen();
  std::string after = tmux.Screen();
  EXPECT_EQ(Find(after, "Mirrabel - Work").x, main_title.x) << after;
  EXPECT_EQ(Find(after, "Mirrabel - Work").y, main_title.y) << after;
  EXPECT_EQ(Find(after, " Remove ").x, box_title.x) << after;
  EXPECT_EQ(Find(after, " Remove ").y, box_title.y) << after;
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitForGone("Please select a link")) << tmux.Screen();
  tmux.Keys({"Escape"});
  ASSERT_EQ(tmux.ExitCode(), 0) << tmux.Screen();
}

// The box about the people who make the program on the smallest screen it is made for: its
// title bar and its button both show, and the button takes Enter.
TEST_F(ProgramTest, AboutTheAuthorFitsTwentyFourRows) {
  MakeSet({});
  TmuxSession tmux(Program(), work_, {80, 24});
  OpenFirstSet(tmux);
  tmux.Keys({"M-Space"});
  ASSERT_TRUE(tmux.WaitFor("About")) << tmux.Screen();
  tmux.Type("a");
  ASSERT_TRUE(tmux.WaitFor("About the author")) << tmux.Screen();
  tmux.Keys({"Tab", "Enter"});
  ASSERT_TRUE(tmux.WaitFor("The Mirrabel team")) << tmux.Screen();
  std::string screen = tmux.Screen();
  Cell title = Find(screen, "About the Mirrabel Team");
  Cell ok = Find(screen, "Ok");
  EXPECT_GE(title.y, 0) << screen;
  EXPECT_GT(ok.y, title.y) << screen;
  EXPECT_LT(ok.y, 24) << screen;
  EXPECT_THAT(screen, ContainsRegex("< +Ok +>")) << screen;
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitForGone("The Mirrabel team")) << tmux.Screen();
  tmux.Keys({"Escape"});
  ASSERT_TRUE(tmux.WaitForGone("About the author")) << tmux.Screen();
  tmux.Keys({"Escape"});
  ASSERT_EQ(tmux.ExitCode(), 0) << tmux.Screen();
}

// ---- Names on the screen ----

// The main list with a name of wide characters, longer than the list, and one with a DEL in it
// (a balancing file written by hand): in a UTF-8 terminal "日本" takes two columns a character,
// in the POSIX locale each of its bytes is a question mark; DEL shows as ^? in both. The rows
// run to the list's right edge, and the frame stays whole wherever they are scrolled to.
TEST_F(ProgramTest, MainListShowsNamesInColumnsAndControlCharactersEscaped) {
  const std::string japan = "\xE6\x97\xA5\xE6\x9C\xAC";
  // "Identical:      C:\tmp\mirrabel-program-XXXXXX\files\" takes 53 columns, then x.
  std::string long_wide = DosPath(File("x" + japan + japan + japan + japan + japan + ".txt"));
  MakeSet({{long_wide, DosPath(File(japan + ".txt"))},
           {DosPath(File("a\x7F"
                         "b.txt")),
            DosPath(File("plain.txt"))}});
  struct Case {
    const char* locale;
    std::string last;  // on the last column of the list's first row
  };
  const Case kTestCase[] = {{"C.UTF-8", ""}, {"C", "?"}};
  for (const Case& row : kTestCase) {
    TmuxSession tmux("env LC_ALL=" + std::string(row.locale) + " " + Program(), work_);
    OpenFirstSet(tmux);
    ASSERT_TRUE(tmux.WaitFor("a^?b.txt")) << row.locale << "\n" << tmux.Screen();
    for (int scrolled = 0; scrolled < 4; ++scrolled) {
      std::string screen = tmux.Screen();
      std::vector<std::string> rows = Rows(screen);
      int top = Find(screen, "Mirrabel - Work").y;
      EXPECT_TRUE(RightSideStraight(rows, top, top + 17)) << row.locale << scrolled << "\n"
                                                          << screen;
      if (scrolled == 0) {
        // UTF-8: x on column 53, wide characters from 54, the fourth on 60 and 61 of the 62.
        Cell first = Find(screen, "Identical:");
        EXPECT_EQ(CellAt(rows, first.x + 60, first.y), row.last.empty() ? "\xE6\x9C\xAC" : row.last)
            << row.locale << "\n"
            << screen;
        EXPECT_EQ(CellAt(rows, first.x + 61, first.y), row.last) << row.locale << "\n" << screen;
      }
      std::string before = screen;
      tmux.Keys({"Right"});  // one column sideways
      for (int tries = 0; tries < 100 && tmux.Screen() == before; ++tries) {
        std::this_thread::sleep_for(10ms);
      }
    }
    tmux.Keys({"Escape"});
    ASSERT_EQ(tmux.ExitCode(), 0) << row.locale << "\n" << tmux.Screen();
  }
}

// ---- Help ----

// F1 opens what the Help of each window opens: the topic about sets from the set selector and
// the set description dialog (their Help buttons), the index from the main window (its system
// menu's Help).
TEST_F(ProgramTest, F1OpensTheHelpOfTheWindowItIsPressedIn) {
  MakeSet({});
  TmuxSession tmux(Program(), work_);
  ASSERT_TRUE(tmux.WaitFor("Select balancing set")) << tmux.Screen();
  tmux.Keys({"F1"});
  ASSERT_TRUE(tmux.WaitFor("A balancing set is")) << tmux.Screen();
  tmux.Keys({"Escape"});
  ASSERT_TRUE(tmux.WaitForGone("A balancing set is")) << tmux.Screen();
  tmux.Keys({"M-n"});
  ASSERT_TRUE(tmux.WaitFor("New Balancing Set")) << tmux.Screen();
  tmux.Keys({"F1"});
  ASSERT_TRUE(tmux.WaitFor("A balancing set is")) << tmux.Screen();
  tmux.Keys({"Escape"});
  ASSERT_TRUE(tmux.WaitForGone("A balancing set is")) << tmux.Screen();
  tmux.Keys({"Escape"});
  ASSERT_TRUE(tmux.WaitForGone("New Balancing Set")) << tmux.Screen();
  tmux.Keys({"Down", "Enter"});
  ASSERT_TRUE(tmux.WaitFor("Mirrabel - Work")) << tmux.Screen();
  tmux.Keys({"F1"});
  ASSERT_TRUE(tmux.WaitFor("Mirrabel Help")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("Topics:")) << tmux.Screen();
  tmux.Keys({"Escape"});
  ASSERT_TRUE(tmux.WaitForGone("Topics:")) << tmux.Screen();
  tmux.Keys({"Escape"});
  ASSERT_EQ(tmux.ExitCode(), 0) << tmux.Screen();
}

}  // namespace
}  // namespace terminal_test
