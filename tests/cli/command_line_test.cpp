// Mirrabel from the command line, as a script runs it: the built program started as a process
// with a home of its own (XDG_DATA_HOME in a temporary folder), on real files, its exit code and
// its output read back byte for byte.

#include <dirent.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/user_namespace_gtest.h"
#include "tests/terminal/tmux_session.h"

namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr std::time_t kOld = 1600000000;  // 2020-09-13
constexpr std::time_t kNew = 1700000000;  // 2023-11-14

struct Ended {
  int code = -1;  // the exit code; 128 + n for a signal n that the program did not handle
  std::string out;
  std::string err;
};

std::string ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

void Stamp(const std::string& path, std::time_t when) {
  std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::from_sys(
                                             std::chrono::system_clock::from_time_t(when)));
}

std::time_t StampOf(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return 0;
  return status.st_mtime;
}

// The DOS path of a host path on C:.
std::string Dos(const std::string& host_path) {
  std::string path = "C:" + host_path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// The program as a process of the test's: its standard output and error go to files, its
// input is empty, and its home is the test's. With kTerminalWithOutput both go to one terminal,
// as in a shell, and the terminal's bytes come back as the error.
enum class ErrorTo { kFile, kTerminal, kTerminalWithOutput };

class Program {
 public:
  Program(const std::string& work, const std::vector<std::string>& arguments,
          ErrorTo error_to = ErrorTo::kFile)
      : work_(work) {
    static int started = 0;
    out_ = work + "/out-" + std::to_string(++started);
    err_ = out_ + ".err";
    std::vector<std::string> words = {MIRRABEL_PROGRAM};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::string xdg = "XDG_DATA_HOME=" + work + "/xdg";
    if (error_to != ErrorTo::kFile) OpenTerminal();
    pid_ = fork();
    if (pid_ == 0) {
      int in = open("/dev/null", O_RDONLY);
      int out = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(in, STDIN_FILENO);
      dup2(error_to == ErrorTo::kTerminalWithOutput ? terminal_ : out, STDOUT_FILENO);
      dup2(terminal_ >= 0 ? terminal_ : err, STDERR_FILENO);
      std::vector<char*> argv;
      for (std::string& word : words) argv.push_back(word.data());
      argv.push_back(nullptr);
      putenv(xdg.data());
      unsetenv("LANG");
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  ~Program() {
    if (!waited_) {
      kill(pid_, SIGKILL);
      Wait();
    }
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  pid_t Pid() const { return pid_; }
  void Signal(int number) const { kill(pid_, number); }

  Ended Wait() {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    waited_ = true;
    Ended ended;
    ended.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    ended.out = ReadAll(out_);
    ended.err = terminal_ >= 0 ? TerminalOutput() : ReadAll(err_);
    return ended;
  }
  // True once the process has ended, without reaping it.
  bool HasEnded() const {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid_;
  }
  std::string ErrorSoFar() const { return ReadAll(err_); }

 private:
  // A pseudo terminal for the program's standard error; this side keeps its end open too, so
  // that what the program wrote can still be read after it has ended.
  void OpenTerminal() {
    controller_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (controller_ < 0 || grantpt(controller_) != 0 || unlockpt(controller_) != 0) return;
    terminal_ = open(ptsname(controller_), O_RDWR | O_NOCTTY);
    termios modes{};
    tcgetattr(terminal_, &modes);
    cfmakeraw(&modes);  // the bytes as the program wrote them
    tcsetattr(terminal_, TCSANOW, &modes);
    winsize size{};
    size.ws_col = 40;
    size.ws_row = 24;
    ioctl(terminal_, TIOCSWINSZ, &size);
    fcntl(controller_, F_SETFL, O_NONBLOCK);
  }
  std::string TerminalOutput() const {
    std::string bytes;
    char piece[4096];
    for (ssize_t got; (got = read(controller_, piece, sizeof piece)) > 0;) bytes.append(piece, got);
    close(terminal_);
    close(controller_);
    return bytes;
  }

  int controller_ = -1;
  int terminal_ = -1;
  std::string work_;
  std::string out_;
  std::string err_;
  pid_t pid_ = -1;
  bool waited_ = false;
};

// Polls `ready` until it holds or `limit` has passed.
template <class Ready>
bool WaitUntil(std::chrono::milliseconds limit, Ready ready) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

class CommandLineTest : public ::testing::Test {
 public:
  CommandLineTest() {
    char pattern[] = "/tmp/mirrabel-cli-XXXXXX";
    work_ = mkdtemp(pattern);
    home_ = work_ + "/xdg/mirrabel";
    std::filesystem::create_directories(home_ + "/dosdevices");
    std::filesystem::create_directories(File(""));
  }
  ~CommandLineTest() override {
    std::filesystem::permissions(work_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
    std::error_code ignored;
    std::filesystem::remove_all(work_, ignored);
  }

  std::string File(const std::string& name) const { return work_ + "/files/" + name; }

  // The index and balancing files as the program writes them: CR LF lines.
  void WriteIndex(const std::vector<std::pair<std::string, std::string>>& sets) const {
    std::string index;
    for (const auto& [description, file] : sets) index += description + "\r\n" + file + "\r\n";
    Write(home_ + "/MIRRABEL.INX", index);
  }
  void WriteLinks(const std::string& file,
                  const std::vector<std::pair<std::string, std::string>>& links) const {
    std::string bytes;
    for (const auto& [source, destination] : links) bytes += source + "\r\n" + destination + "\r\n";
    Write(home_ + "/" + file, bytes);
  }
  // One set "Work files" in MRB1.MRB.
  void WriteSet(const std::vector<std::pair<std::string, std::string>>& links) const {
    WriteIndex({{"Work files", "MRB1.MRB"}});
    WriteLinks("MRB1.MRB", links);
  }
  // A file with its contents and its stamp.
  std::string MakeFile(const std::string& name, const std::string& bytes, std::time_t when) const {
    Write(File(name), bytes);
    Stamp(File(name), when);
    return File(name);
  }
  // Links drive `letter` to a folder that does not exist: a stick not plugged in, a share gone.
  std::string LinkMissingDrive(char letter) const {
    std::string target = work_ + "/drive-" + std::string(1, letter);
    std::filesystem::create_symlink(target, home_ + "/dosdevices/" + std::string(1, letter) + ":");
    return target;
  }

  // A run that holds the one-copy lock while it waits for a missing stick; it is serving later
  // copies once its socket is there.
  std::unique_ptr<Program> StartRunWaitingForTheStick() const {
    std::string report = MakeFile("report.txt", "report", kNew);
    LinkMissingDrive('A');
    WriteSet({{Dos(report), "A:\\REPORT.TXT"}});
    auto waiting = std::make_unique<Program>(
        work_, std::vector<std::string>{"--balance", "Work files", "--wait", "60"});
    EXPECT_TRUE(WaitUntil(5s, [&] { return std::filesystem::exists(home_ + "/MIRRABEL.SCK"); }));
    return waiting;
  }

  Ended Run(const std::vector<std::string>& arguments) const {
    Program program(work_, arguments);
    return program.Wait();
  }

  std::string work_;
  std::string home_;
};

// ---- Options ----

const std::string kUsageStart = "Usage: mirrabel\n";

struct OptionCase {
  std::vector<std::string> arguments;
  int code;
  std::string out_start;  // what standard output begins with
  std::string err_start;  // what standard error begins with
};

TEST_F(CommandLineTest, EveryOptionGivesItsOutputAndExitCode) {
  WriteSet({});
  const OptionCase kCases[] = {
      // Help and version on standard output.
      {{"--help"}, 0, kUsageStart, ""},
      {{"-h"}, 0, kUsageStart, ""},
      {{"--version"}, 0, "mirrabel 1.0\n", ""},
      // A wrong option or a missing argument: the usage on standard error.
      {{"--bogus"}, 2, "", "mirrabel: unknown option --bogus\n" + kUsageStart},
      {{"-x"}, 2, "", "mirrabel: unknown option -x\n" + kUsageStart},
      {{"Work files"}, 2, "", "mirrabel: unexpected argument Work files\n" + kUsageStart},
      {{"--status"}, 2, "", "mirrabel: --status needs a value\n" + kUsageStart},
      {{"--balance"}, 2, "", "mirrabel: --balance needs a value\n" + kUsageStart},
      {{"--balance", "Work files", "--wait"}, 2, "", "mirrabel: --wait needs a value\n"},
      {{"--balance", "Work files", "--wait", "soon"}, 2, "", "mirrabel: --wait needs a number"},
      {{"--balance", "Work files", "--wait", "-1"}, 2, "", "mirrabel: --wait needs a number"},
      {{"--list", "--status", "Work files"}, 2, "", "mirrabel: --status goes with no other"},
      {{"--list=all"}, 2, "", "mirrabel: --list takes no value\n"},
      {{"--list", "--verbose"}, 2, "", "mirrabel: --wait and --verbose go with --balance only\n"},
      {{"--wait", "5"}, 2, "", "mirrabel: no action given\n" + kUsageStart},
      {{"--verbose"}, 2, "", "mirrabel: no action given\n"},
      // A set that is not there, by either way of naming it.
      {{"--status", "Play"}, 2, "", "mirrabel: no balancing set is called \"Play\"\n"},
      {{"--balance=MRB9.MRB"}, 2, "", "mirrabel: no balancing set is called \"MRB9.MRB\"\n"},
      // An empty set: nothing to show, nothing to balance.
      {{"--status", "work FILES"}, 0, "", ""},
      {{"--balance", "mrb1.mrb"}, 0, "", "mirrabel: Mirrabel: No files to balance!\n"},
  };
  for (const OptionCase& row : kCases) {
    std::string shown;
    for (const std::string& word : row.arguments) shown += " [" + word + "]";
    SCOPED_TRACE("mirrabel" + shown);
    Ended ended = Run(row.arguments);
    EXPECT_EQ(ended.code, row.code);
    EXPECT_THAT(ended.out, StartsWith(row.out_start));
    EXPECT_THAT(ended.err, StartsWith(row.err_start));
    if (row.out_start.empty()) {
      EXPECT_EQ(ended.out, "");
    }
    if (row.err_start.empty()) {
      EXPECT_EQ(ended.err, "");
    }
  }
}

TEST_F(CommandLineTest, HelpNamesEveryOptionAndExitCode) {
  Ended ended = Run({"--help"});
  for (const char* part :
       {"--list", "--status SET", "--balance SET", "--wait SECONDS", "--verbose", "--version",
        "0 done", "1 a pair not balanced", "2 a wrong option or set", "3 a drive missing",
        "4 another copy of Mirrabel at work", "128+N"}) {
    EXPECT_THAT(ended.out, HasSubstr(part));
  }
}

TEST_F(CommandLineTest, ListShowsEverySetWithATabBeforeItsBalancingFile) {
  WriteIndex({{"Work files", "MRB1.MRB"}, {"Fotos für Oma", "MRB2.MRB"}, {"Notes", "NOTES.MRB"}});
  Ended ended = Run({"--list"});
  EXPECT_EQ(ended.code, 0);
  EXPECT_EQ(ended.out, "Work files\tMRB1.MRB\nFotos für Oma\tMRB2.MRB\nNotes\tNOTES.MRB\n");
  EXPECT_EQ(ended.err, "");
}

TEST_F(CommandLineTest, ListWithoutAnIndexShowsNothing) {
  Ended ended = Run({"--list"});
  EXPECT_EQ(ended.code, 0);
  EXPECT_EQ(ended.out, "");
  EXPECT_EQ(ended.err, "");
}

TEST_F(CommandLineTest, ASetIsNamedByDescriptionOrFileInAnyCaseAndAnAmbiguousNameIsRefused) {
  WriteIndex({{"Work", "MRB1.MRB"}, {"work", "MRB2.MRB"}, {"Notes", "NOTES.MRB"}});
  std::string note = MakeFile("note.txt", "n", kNew);
  WriteLinks("NOTES.MRB", {{Dos(note), Dos(note)}});
  for (const char* name : {"notes", "NOTES", "notes.mrb", "Notes.MRB"}) {
    SCOPED_TRACE(name);
    Ended ended = Run({"--status", name});
    EXPECT_EQ(ended.code, 0);
    EXPECT_EQ(ended.out, "=\t" + Dos(note) + "  and  " + Dos(note) + "\n");
  }
  Ended ambiguous = Run({"--status", "WORK"});
  EXPECT_EQ(ambiguous.code, 2);
  EXPECT_EQ(ambiguous.out, "");
  EXPECT_EQ(ambiguous.err,
            "mirrabel: \"WORK\" names more than one balancing set; give its balancing file's "
            "name\n");
  // Its file's name tells them apart.
  EXPECT_EQ(Run({"--status", "mrb2.mrb"}).code, 0);
}

TEST_F(CommandLineTest, AHomeThatCannotBeMadeIsRefusedBeforeAnythingIsDone) {
  std::filesystem::remove_all(work_ + "/xdg");
  Write(work_ + "/xdg", "a file where the home's folder would be");
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--list"},
                                                    {"--status", "Work files"},
                                                    {"--balance", "Work files"}}) {
    SCOPED_TRACE(arguments.front());
    Ended ended = Run(arguments);
    EXPECT_EQ(ended.code, 1);
    EXPECT_EQ(ended.out, "");
    EXPECT_THAT(ended.err, StartsWith("Mirrabel cannot make its folder " + home_ + ": "));
  }
  EXPECT_EQ(ReadAll(work_ + "/xdg"), "a file where the home's folder would be");
}

// ---- Status ----

TEST_F(CommandLineTest, StatusShowsEveryKindOfLineAndChangesNothing) {
  std::string same = MakeFile("same.txt", "same", kNew);
  std::string same_copy = MakeFile("same-copy.txt", "same", kNew);
  std::string newer = MakeFile("newer.txt", "new", kNew);
  std::string older = MakeFile("older.txt", "old", kOld);
  std::string missing = File("not-there.txt");
  LinkMissingDrive('A');
  WriteSet({{Dos(same), Dos(same_copy)},
            {Dos(newer), Dos(older)},
            {Dos(older), Dos(newer)},
            {Dos(newer), Dos(missing)},
            {"A:\\REPORT.TXT", Dos(newer)},
            {Dos(older), "A:\\REPORT.TXT"}});
  std::string links_before = ReadAll(home_ + "/MRB1.MRB");
  Ended ended = Run({"--status", "Work files"});
  EXPECT_EQ(ended.code, 0);
  EXPECT_EQ(ended.out, "=\t" + Dos(same) + "  and  " + Dos(same_copy) + "\n" +   //
                           ">\t" + Dos(newer) + "  and  " + Dos(older) + "\n" +  //
                           "<\t" + Dos(older) + "  and  " + Dos(newer) + "\n" +  //
                           ">\t" + Dos(newer) + "  and  " + Dos(missing) + "\n" +
                           "?\tA:\\REPORT.TXT  and  " + Dos(newer) + "\n" +  //
                           "?\t" + Dos(older) + "  and  A:\\REPORT.TXT\n");
  EXPECT_EQ(ended.err, "");  // a missing floppy is not asked for
  EXPECT_EQ(ReadAll(older), "old");
  EXPECT_EQ(StampOf(older), kOld);
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_EQ(ReadAll(home_ + "/MRB1.MRB"), links_before);
  // Only reading: no lock is taken, nothing of a copy record is made.
  EXPECT_FALSE(std::filesystem::exists(home_ + "/MIRRABEL.LCK"));
  EXPECT_FALSE(std::filesystem::exists(home_ + "/MIRRABEL.CPY"));
}

// ---- Balancing ----

TEST_F(CommandLineTest, BalanceCopiesEachNewerFileAndVerboseNamesEachCopy) {
  std::string report = MakeFile("report.txt", "report, edited", kNew);
  std::string report_copy = MakeFile("report-copy.txt", "report", kOld);
  std::string plan_copy = MakeFile("plan-copy.txt", "plan, edited", kNew);
  std::string plan = MakeFile("plan.txt", "plan", kOld);
  std::string same = MakeFile("same.txt", "same", kNew);
  std::string same_copy = MakeFile("same-copy.txt", "same", kNew);
  WriteSet(
      {{Dos(report), Dos(report_copy)}, {Dos(plan), Dos(plan_copy)}, {Dos(same), Dos(same_copy)}});
  Ended ended = Run({"--balance", "Work files", "--verbose"});
  EXPECT_EQ(ended.code, 0);
  // The file copied, then the file it replaced; identical pairs say nothing.
  EXPECT_EQ(ended.out, Dos(report) + " -> " + Dos(report_copy) + "\n" +  //
                           Dos(plan_copy) + " -> " + Dos(plan) + "\n");
  EXPECT_EQ(ended.err, "");
  EXPECT_EQ(ReadAll(report_copy), "report, edited");
  EXPECT_EQ(StampOf(report_copy), kNew);
  EXPECT_EQ(ReadAll(plan), "plan, edited");
  EXPECT_EQ(StampOf(plan), kNew);
  EXPECT_EQ(Run({"--status", "Work files"}).out,
            "=\t" + Dos(report) + "  and  " + Dos(report_copy) + "\n=\t" + Dos(plan) + "  and  " +
                Dos(plan_copy) + "\n=\t" + Dos(same) + "  and  " + Dos(same_copy) + "\n");
  // Without --verbose, a run that finds everything balanced is silent.
  Ended again = Run({"--balance", "Work files"});
  EXPECT_EQ(again.code, 0);
  EXPECT_EQ(again.out, "");
  EXPECT_EQ(again.err, "");
}

// Both files of the notes changed since they were last balanced here; the photo on the other
// side is dated in 2099. Status marks both; the run keeps the older notes beside them, skips
// the photo, says so for each, and records the notes as balanced.
TEST_F(CommandLineTest, ConflictsAndFutureDatesAreMarkedAndSaidByTheRun) {
  setenv("TZ", "UTC0", 1);
  std::string notes = MakeFile("notes.txt", "edited at home", kNew);
  std::string notes_copy = MakeFile("notes-copy.txt", "edited elsewhere", kNew + 60);
  std::string photo = MakeFile("photo.jpg", "photo", kOld);
  std::string photo_copy = MakeFile("photo-copy.jpg", "from a camera", 4070908800);  // 2099
  WriteSet({{Dos(notes), Dos(notes_copy)}, {Dos(photo), Dos(photo_copy)}});
  // Last balanced at kOld (packed 512D6354), four bytes on each side.
  Write(home_ + "/MIRRABEL.BAL",
        "BALANCED 512D6354 4 512D6354 4\r\n" + Dos(notes) + "\r\n" + Dos(notes_copy) + "\r\n");
  EXPECT_EQ(Run({"--status", "Work files"}).out, "!\t" + Dos(notes) + "  and  " + Dos(notes_copy) +
                                                     "\n!\t" + Dos(photo) + "  and  " +
                                                     Dos(photo_copy) + "\n");

  Ended ended = Run({"--balance", "Work files"});
  EXPECT_EQ(ended.code, 1);  // the photo is left over
  EXPECT_EQ(ended.err,
            "mirrabel: Both files changed: Both files changed since they were last balanced.  "
            "The older, " +
                Dos(notes) +
                ", is kept beside it as notes (older 2023-11-14 2213).txt; the newer, " +
                Dos(notes_copy) +
                ", is copied over it.\n"
                "mirrabel: Skipping file pair: The date of " +
                Dos(photo_copy) +
                ", 2099-01-01 00:00, is more than a day ahead of this machine's clock, so its "
                "pair was not balanced.\n");
  EXPECT_EQ(ReadAll(File("notes (older 2023-11-14 2213).txt")), "edited at home");
  EXPECT_EQ(ReadAll(notes), "edited elsewhere");
  EXPECT_EQ(ReadAll(photo), "photo");
  // kNew + 60 is packed 576EB1CA; "edited elsewhere" is 16 bytes.
  EXPECT_EQ(ReadAll(home_ + "/MIRRABEL.BAL"), "BALANCED 576EB1CA 16 576EB1CA 16\r\n" + Dos(notes) +
                                                  "\r\n" + Dos(notes_copy) + "\r\n");
  unsetenv("TZ");
}

// Three pairs to copy, the first and the third each in its own direction; the newer file of the
// second has the read-only attribute, so it cannot be opened for the copy.
struct ThreePairs {
  std::string first, first_copy, second, second_copy, third, third_copy;
};

ThreePairs WriteThreePairsTheMiddleOneLocked(const CommandLineTest& test);

TEST_F(CommandLineTest, ACopyFailingAmongThreeIsOneMessageLineAndTheOthersAreCopied) {
  ThreePairs pairs = WriteThreePairsTheMiddleOneLocked(*this);
  Ended ended = Run({"--balance", "Work files", "--verbose"});
  EXPECT_EQ(ended.code, 1);
  EXPECT_EQ(ended.err, "mirrabel: Aborting copy: Error opening: " + Dos(pairs.second) + "\n");
  EXPECT_EQ(ended.out, Dos(pairs.first) + " -> " + Dos(pairs.first_copy) + "\n" +  //
                           Dos(pairs.third_copy) + " -> " + Dos(pairs.third) + "\n");
  EXPECT_EQ(ReadAll(pairs.first_copy), "first, edited");
  EXPECT_EQ(ReadAll(pairs.second_copy), "second");
  EXPECT_EQ(ReadAll(pairs.third), "third, edited");
}

TEST_F(CommandLineTest, AProgressLineShowsEachPairOnlyWhenStandardErrorIsATerminal) {
  ThreePairs pairs = WriteThreePairsTheMiddleOneLocked(*this);
  Program program(work_, {"--balance", "Work files"}, ErrorTo::kTerminal);
  Ended ended = program.Wait();
  EXPECT_EQ(ended.code, 1);
  // Each pair's line is written over the last, cut one cell short of the terminal's 40; a
  // message clears it first and stands on a line of its own, and the end of the run leaves the
  // line empty.
  const std::string kClear = "\r\033[K";
  EXPECT_EQ(ended.err, kClear + "pair 1 of 3: first.txt" + kClear + "pair 2 of 3: second.txt" +
                           kClear + "mirrabel: Aborting copy: Error opening: " + Dos(pairs.second) +
                           "\n" + kClear + "pair 3 of 3: the-minutes-of-the-meeting" + kClear);
  EXPECT_EQ(ReadAll(pairs.first_copy), "first, edited");
}

// On a shell's terminal, where standard output and error meet, each file copied stands on a
// line of its own: the progress line is cleared before it, or the two would run together.
TEST_F(CommandLineTest, AFileCopiedIsALineOfItsOwnOnTheTerminalThatShowsProgress) {
  ThreePairs pairs = WriteThreePairsTheMiddleOneLocked(*this);
  Program program(work_, {"--balance", "Work files", "--verbose"}, ErrorTo::kTerminalWithOutput);
  Ended ended = program.Wait();
  EXPECT_EQ(ended.code, 1);
  const std::string kClear = "\r\033[K";
  EXPECT_EQ(ended.err, kClear + "pair 1 of 3: first.txt" + kClear + Dos(pairs.first) + " -> " +
                           Dos(pairs.first_copy) + "\n" + kClear + "pair 2 of 3: second.txt" +
                           kClear + "mirrabel: Aborting copy: Error opening: " + Dos(pairs.second) +
                           "\n" + kClear + "pair 3 of 3: the-minutes-of-the-meeting" + kClear +
                           Dos(pairs.third_copy) + " -> " + Dos(pairs.third) + "\n");
}

ThreePairs WriteThreePairsTheMiddleOneLocked(const CommandLineTest& test) {
  ThreePairs pairs{test.MakeFile("first.txt", "first, edited", kNew),
                   test.MakeFile("first-copy.txt", "first", kOld),
                   test.MakeFile("second.txt", "second, edited", kNew),
                   test.MakeFile("second-copy.txt", "second", kOld),
                   test.MakeFile("the-minutes-of-the-meeting-in-march.txt", "third", kOld),
                   test.MakeFile("third-copy.txt", "third, edited", kNew)};
  chmod(pairs.second.c_str(), 0444);
  test.WriteSet({{Dos(pairs.first), Dos(pairs.first_copy)},
                 {Dos(pairs.second), Dos(pairs.second_copy)},
                 {Dos(pairs.third), Dos(pairs.third_copy)}});
  return pairs;
}

TEST_F(CommandLineTest, AMissingStickIsNotAskedForAndNothingIsCopied) {
  std::string report = MakeFile("report.txt", "report, edited", kNew);
  std::string older = MakeFile("older.txt", "old", kOld);
  std::string newer = MakeFile("newer.txt", "new", kNew);
  LinkMissingDrive('A');
  WriteSet({{Dos(older), Dos(newer)}, {Dos(report), "A:\\REPORT.TXT"}});
  auto started = std::chrono::steady_clock::now();
  Ended ended = Run({"--balance", "Work files", "--verbose"});
  EXPECT_LT(std::chrono::steady_clock::now() - started, 900ms);
  EXPECT_EQ(ended.code, 3);
  EXPECT_EQ(ended.out, "");
  EXPECT_EQ(ended.err,
            "mirrabel: Mirrabel: Drive A: is missing a floppy disk.  Please insert your balancing "
            "disk and press OK to continue.\n");
  EXPECT_EQ(ReadAll(older), "old");  // the pair before the stick's was not balanced either
}

TEST_F(CommandLineTest, AStickThatStaysAwayThroughTheWaitIsReportedOnceAfterIt) {
  std::string report = MakeFile("report.txt", "report", kNew);
  LinkMissingDrive('B');
  WriteSet({{Dos(report), "B:\\REPORT.TXT"}});
  auto started = std::chrono::steady_clock::now();
  Ended ended = Run({"--balance", "Work files", "--wait", "2"});
  auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_GE(waited, 2s);
  EXPECT_LT(waited, 3500ms);
  EXPECT_EQ(ended.code, 3);
  EXPECT_EQ(ended.err,
            "mirrabel: Mirrabel: Drive B: is missing a floppy disk.  Please insert your balancing "
            "disk and press OK to continue.\n");
}

TEST_F(CommandLineTest, AStickPluggedInDuringTheWaitIsBalanced) {
  std::string report = MakeFile("report.txt", "report, edited", kNew);
  std::string stick = LinkMissingDrive('A');
  WriteSet({{Dos(report), "A:\\REPORT.TXT"}});
  testing_support::RunAsRootWithOwnMounts("plugging a stick in (a tmpfs mounted)", [&] {
    Program program(work_, {"--balance", "Work files", "--wait", "20", "--verbose"});
    std::this_thread::sleep_for(1500ms);  // the stick comes after the run has begun to wait
    ASSERT_FALSE(program.HasEnded()) << program.ErrorSoFar();
    std::filesystem::create_directories(stick);
    if (mount("mirrabel-stick", stick.c_str(), "tmpfs", 0, "size=1m") != 0) {
      GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    }
    auto plugged = std::chrono::steady_clock::now();
    Ended ended = program.Wait();
    // The drive is looked for each second.
    EXPECT_LT(std::chrono::steady_clock::now() - plugged, 1500ms);
    EXPECT_EQ(ended.code, 0);
    EXPECT_EQ(ended.err, "");
    EXPECT_EQ(ended.out, Dos(report) + " -> A:\\REPORT.TXT\n");
    EXPECT_EQ(ReadAll(stick + "/REPORT.TXT"), "report, edited");
    EXPECT_EQ(StampOf(stick + "/REPORT.TXT"), kNew);
  });
}

TEST_F(CommandLineTest, ANetworkDriveThatIsGoneEndsTheRunBeforeAnyPair) {
  std::string older = MakeFile("older.txt", "old", kOld);
  std::string newer = MakeFile("newer.txt", "new", kNew);
  LinkMissingDrive('N');
  WriteSet({{Dos(older), Dos(newer)}, {"N:\\SHARED\\PLAN.TXT", Dos(newer)}});
  Ended ended = Run({"--balance", "Work files", "--wait", "5"});
  EXPECT_EQ(ended.code, 3);
  // Its two line breaks are two blanks after the sentence's own two.
  EXPECT_EQ(ended.err,
            "mirrabel: Mirrabel: Drive N: is currently unavailable.  This is a networked or "
            "linked drive.    Please restart your link or connect to your network, then restart "
            "Mirrabel.\n");
  EXPECT_EQ(ReadAll(older), "old");
}

// ---- One copy at a time, and signals ----

TEST_F(CommandLineTest, ASecondRunIsRefusedWhileOneWaitsAndASignalEndsTheWaitingOne) {
  std::unique_ptr<Program> waiting = StartRunWaitingForTheStick();
  Ended second = Run({"--balance", "Work files"});
  EXPECT_EQ(second.code, 4);
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(second.err,
            "mirrabel: another copy of Mirrabel is at work for this user; nothing was balanced\n");
  // Only reading goes on beside it.
  EXPECT_EQ(Run({"--status", "Work files"}).code, 0);
  EXPECT_EQ(Run({"--list"}).code, 0);
  ASSERT_FALSE(waiting->HasEnded());
  auto signalled = std::chrono::steady_clock::now();
  waiting->Signal(SIGTERM);
  Ended ended = waiting->Wait();
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, 1s);
  EXPECT_EQ(ended.code, 128 + SIGTERM);
  EXPECT_EQ(ended.err, "");
  // The lock went with it.
  EXPECT_EQ(Run({"--balance", "Work files"}).code, 3);
}

// The names of the files the process has open, as /proc shows them.
std::vector<std::string> OpenFiles(pid_t pid) {
  std::vector<std::string> names;
  std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  DIR* entries = opendir(folder.c_str());
  if (entries == nullptr) return names;
  while (const dirent* entry = readdir(entries)) {
    char target[4096];
    ssize_t size = readlinkat(dirfd(entries), entry->d_name, target, sizeof target);
    if (size > 0) names.emplace_back(target, static_cast<std::size_t>(size));
  }
  closedir(entries);
  return names;
}

TEST_F(CommandLineTest, CtrlCEndsTheRunAfterThePairUnderWayWithThatPairWhole) {
  // A first pair large enough to be caught while its copy is written.
  std::filesystem::create_directories(File("big"));
  std::string big = File("big/video.bin");
  {
    std::ofstream file(big, std::ios::binary);
    std::string block(1 << 20, 'v');
    for (int i = 0; i < 192; ++i) file << block;
  }
  Stamp(big, kNew);
  std::filesystem::create_directories(File("copies"));
  std::string big_copy = File("copies/video.bin");
  std::string second = MakeFile("second.txt", "second, edited", kNew);
  std::string second_copy = MakeFile("second-copy.txt", "second", kOld);
  WriteSet({{Dos(big), Dos(big_copy)}, {Dos(second), Dos(second_copy)}});
  Program run(work_, {"--balance", "Work files", "--verbose"});
  // The copy is under way once the run has a file open in the copies' folder.
  bool caught = WaitUntil(20s, [&] {
    for (const std::string& name : OpenFiles(run.Pid())) {
      if (name.starts_with(File("copies/"))) return true;
    }
    return run.HasEnded();
  });
  ASSERT_TRUE(caught);
  ASSERT_FALSE(run.HasEnded()) << "the copy ended before it could be caught";
  run.Signal(SIGINT);
  Ended ended = run.Wait();
  EXPECT_EQ(ended.code, 128 + SIGINT);
  EXPECT_EQ(ended.out, Dos(big) + " -> " + Dos(big_copy) + "\n");
  EXPECT_EQ(ended.err, "");
  EXPECT_EQ(std::filesystem::file_size(big_copy), 192u << 20);
  EXPECT_EQ(StampOf(big_copy), kNew);
  EXPECT_EQ(ReadAll(second_copy), "second");  // the next pair was not begun
  // The copy record holds nothing for the next start to repair.
  std::string record = ReadAll(home_ + "/MIRRABEL.CPY");
  EXPECT_EQ(record, "");
  std::vector<std::string> leftovers;
  for (const auto& entry : std::filesystem::directory_iterator(File("copies"))) {
    leftovers.push_back(entry.path().filename());
  }
  EXPECT_EQ(leftovers, std::vector<std::string>{"video.bin"});
}

}  // namespace

// ---- Beside the windowed program ----

namespace {

std::string WindowedProgram(const std::string& work) {
  return "env XDG_DATA_HOME=" + terminal_test::Quoted(work + "/xdg") + " " +
         terminal_test::Quoted(MIRRABEL_PROGRAM);
}

TEST_F(CommandLineTest, BalanceIsRefusedWhileTheWindowedProgramRuns) {
  std::string report = MakeFile("report.txt", "report, edited", kNew);
  std::string copy = MakeFile("report-copy.txt", "report", kOld);
  WriteSet({{Dos(report), Dos(copy)}});
  terminal_test::TmuxSession tmux(WindowedProgram(work_), work_);
  ASSERT_TRUE(tmux.WaitFor("Select balancing set")) << tmux.Screen();
  Ended refused = Run({"--balance", "Work files"});
  EXPECT_EQ(refused.code, 4);
  EXPECT_EQ(refused.err,
            "mirrabel: another copy of Mirrabel is at work for this user; nothing was balanced\n");
  EXPECT_EQ(ReadAll(copy), "report");
  // The windowed program was not brought up or disturbed; it still ends as it would.
  tmux.Keys({"Escape"});  // Quit Now
  EXPECT_EQ(tmux.ExitCode(), 0);
  EXPECT_EQ(Run({"--balance", "Work files"}).code, 0);
  EXPECT_EQ(ReadAll(copy), "report, edited");
}

TEST_F(CommandLineTest, TheWindowedProgramStartedDuringARunSaysSoAndEndsWithFour) {
  std::unique_ptr<Program> waiting = StartRunWaitingForTheStick();
  terminal_test::TmuxSession tmux(WindowedProgram(work_), work_);
  ASSERT_TRUE(tmux.WaitFor("Another copy of Mirrabel is balancing a set.")) << tmux.Screen();
  EXPECT_THAT(tmux.Screen(), HasSubstr("Mirrabel again when it has finished."));
  tmux.Keys({"Enter"});
  EXPECT_EQ(tmux.ExitCode(), 4);
  EXPECT_TRUE(tmux.TerminalRestored());
  EXPECT_FALSE(waiting->HasEnded());  // the run goes on undisturbed
  waiting->Signal(SIGHUP);
  EXPECT_EQ(waiting->Wait().code, 128 + SIGHUP);
}

}  // namespace

// ---- Files of the program's that cannot be read ----

// A folder in a file's place cannot be read by anyone, root included, as a file's missing read
// permission cannot for an ordinary user: the option says so and does nothing, where an index
// or a set taken for empty would have answered "no such set" or balanced nothing with exit 0.
TEST_F(CommandLineTest, AnIndexOrBalancingFileThatCannotBeReadStopsEveryOptionThatNeedsIt) {
  const std::string set_unreadable =
      "mirrabel: Mirrabel: The balancing file of the set \"Work files\", ";
  const std::string index_unreadable = "mirrabel: Mirrabel: The list of sets, ";
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    bool index_is_a_folder;
    std::string err_start;
  } cases[] = {
      {"list, index", {"--list"}, true, index_unreadable},
      {"status, index", {"--status", "Work files"}, true, index_unreadable},
      {"balance, index", {"--balance", "Work files"}, true, index_unreadable},
      {"status, set", {"--status", "Work files"}, false, set_unreadable},
      {"balance, set", {"--balance", "Work files"}, false, set_unreadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(home_ + "/MIRRABEL.INX");
    std::filesystem::remove_all(home_ + "/MRB1.MRB");
    if (c.index_is_a_folder) {
      std::filesystem::create_directory(home_ + "/MIRRABEL.INX");
    } else {
      WriteIndex({{"Work files", "MRB1.MRB"}});
      std::filesystem::create_directory(home_ + "/MRB1.MRB");
    }
    Ended ended = Run(c.arguments);
    EXPECT_EQ(ended.code, 1);
    EXPECT_EQ(ended.out, "");
    EXPECT_THAT(ended.err, testing::StartsWith(c.err_start));
    EXPECT_THAT(ended.err, HasSubstr("cannot be read"));
    EXPECT_TRUE(std::filesystem::is_directory(
        home_ + (c.index_is_a_folder ? "/MIRRABEL.INX" : "/MRB1.MRB")));
  }
}
