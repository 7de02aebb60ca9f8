#include "ui/command_line.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/conflict.h"
#include "engine/drive_check.h"
#include "engine/shutdown.h"
#include "engine/status.h"
#include "platform/dos/dos.h"
#include "platform/win/display/batch/batch_display.h"
#include "platform/win/runtime_error_box.h"
#include "platform/win/single_instance.h"
#include "platform/win/win.h"
#include "storage/balance_record.h"
#include "storage/links.h"
#include "storage/program_state.h"
#include "storage/set_index.h"
#include "ui/balance_run.h"
#include "ui/startup.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: mirrabel\n"
    "       mirrabel --list\n"
    "       mirrabel --status SET\n"
    "       mirrabel --balance SET [--wait SECONDS] [--verbose]\n"
    "       mirrabel --help | --version\n"
    "\n"
    "Without options Mirrabel opens its windows in the terminal.\n"
    "  --list            the balancing sets: description, a tab, the balancing file's name\n"
    "  --status SET      what balancing SET would do now, one line per link:\n"
    "                    = identical, > source over destination, < destination over source,\n"
    "                    ! an edit to keep or a date in the future, ? a drive missing;\n"
    "                    a tab, then the two paths\n"
    "  --balance SET     balances SET without a screen; its messages go to standard error\n"
    "  --wait SECONDS    with --balance: waits up to SECONDS for a missing floppy drive\n"
    "  --verbose         with --balance: one line on standard output per file copied\n"
    "  -h, --help        this text\n"
    "  --version         the program's name and version\n"
    "SET is a set's description or its balancing file's name, in any case.\n"
    "\n"
    "Exit codes: 0 done; 1 a pair not balanced, or the index or the set's balancing file\n"
    "cannot be read; 2 a wrong option or set; 3 a drive missing;\n"
    "4 another copy of Mirrabel at work; 128+N ended by signal N.\n";

// The longest wait for a floppy disk that --wait takes: a day.
constexpr int kLongestWait = 24 * 60 * 60;

enum class Action { kNone, kHelp, kVersion, kList, kStatus, kBalance };

struct Request {
  Action action = Action::kNone;
  std::string set;
  std::optional<int> wait_seconds;
  bool verbose = false;
};

void Print(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

// One line of output, its pieces one after another and a line feed.
void PrintLine(std::FILE* stream, std::initializer_list<std::string_view> pieces) {
  for (std::string_view piece : pieces) Print(stream, piece);
  Print(stream, "\n");
}

[[noreturn]] void RefuseUsage(const std::string& why) {
  Print(stderr, "mirrabel: " + why + "\n" + std::string(kUsage));
  dos::EndProgram(kUsageError);
}

std::optional<int> Seconds(std::string_view text) {
  int seconds = -1;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (error != std::errc() || end != text.data() + text.size() || seconds < 0 ||
      seconds > kLongestWait) {
    return std::nullopt;
  }
  return seconds;
}

// The options, each once, in any order; a value follows its option as the next argument or
// after "=".
Request ParseOptions(int argc, char** argv) {
  Request request;
  auto take_action = [&request](Action action, const std::string& option) {
    if (request.action != Action::kNone) RefuseUsage(option + " goes with no other action");
    request.action = action;
  };
  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    std::optional<std::string> value;
    if (std::size_t equals = option.find('='); option.starts_with("--") && equals != option.npos) {
      value = option.substr(equals + 1);
      option.resize(equals);
    }
    bool takes_value = option == "--status" || option == "--balance" || option == "--wait";
    if (takes_value && !value) {
      if (i + 1 >= argc) RefuseUsage(option + " needs a value");
      value = argv[++i];
    }
    if (!takes_value && value) RefuseUsage(option + " takes no value");
    if (option == "-h" || option == "--help") {
      take_action(Action::kHelp, option);
    } else if (option == "--version") {
      take_action(Action::kVersion, option);
    } else if (option == "--list") {
      take_action(Action::kList, option);
    } else if (option == "--status" || option == "--balance") {
      take_action(option == "--status" ? Action::kStatus : Action::kBalance, option);
      request.set = *value;
    } else if (option == "--wait") {
      if (request.wait_seconds) RefuseUsage("--wait is given twice");
      request.wait_seconds = Seconds(*value);
      if (!request.wait_seconds) {
        RefuseUsage("--wait needs a number of seconds from 0 to " + std::to_string(kLongestWait));
      }
    } else if (option == "--verbose") {
      request.verbose = true;
    } else {
      RefuseUsage((option.starts_with("-") ? "unknown option " : "unexpected argument ") + option);
    }
  }
  if (request.action == Action::kNone) RefuseUsage("no action given");
  if (request.action != Action::kBalance && (request.wait_seconds || request.verbose)) {
    RefuseUsage("--wait and --verbose go with --balance only");
  }
  return request;
}

// The index's sets. An index that cannot be read is not one without sets: listing none, or
// saying that no set has the name asked for, would be a wrong answer, and a script must see
// that nothing was done.
std::vector<SetEntry> IndexEntries() {
  if (IndexUnreadable()) {
    ShowIndexUnreadable(win::kNoWindow);
    dos::EndProgram(kPairsLeftOver);
  }
  return ReadSetEntries();
}

// The set that `name` names by its description or its balancing file's name, without regard
// to case. Two entries of the index that are one set written twice are one set.
SetEntry FindSet(const std::string& name) {
  std::vector<SetEntry> found;
  for (const SetEntry& entry : IndexEntries()) {
    if (!dos::SameName(entry.description.view(), name) &&
        !dos::SameName(entry.balancing_file_name.view(), name)) {
      continue;
    }
    bool known = false;
    for (const SetEntry& other : found) {
      known = known || (other.description == entry.description &&
                        other.balancing_file_name == entry.balancing_file_name);
    }
    if (!known) found.push_back(entry);
  }
  if (found.empty()) {
    Print(stderr, "mirrabel: no balancing set is called \"" + name + "\"\n");
    dos::EndProgram(kUsageError);
  }
  if (found.size() > 1) {
    Print(stderr, "mirrabel: \"" + name +
                      "\" names more than one balancing set; give its balancing file's name\n");
    dos::EndProgram(kUsageError);
  }
  return found.front();
}

// The links of `set` in the link table, and what the record knows of their last balance, as a
// reload reads them; a file cut to the table's size is said once.
void LoadSet(const SetEntry& set) {
  CurrentSet = set;
  LoadOutcome outcome = LoadLinks();
  if (outcome == LoadOutcome::kUnreadable) {
    // Not a set without links: nothing of it was balanced or looked at.
    ShowSetFileUnreadable(win::kNoWindow);
    dos::EndProgram(kPairsLeftOver);
  }
  if (outcome == LoadOutcome::kCut) {
    Print(stderr, "mirrabel: the set has more than " + std::to_string(MAX_LINKS) +
                      " links; only the first " + std::to_string(MAX_LINKS) + " are used\n");
  }
  LoadBalanceRecord();
}

// A home too long for the names of the program's files, or one that cannot be made, is refused
// as the windowed program refuses it, before anything is made in it.
void RefuseUnusableHome() {
  dos::CheckHomeFitsNames();
  dos::CheckHomeIsMade();
}

// Every message box of a run from the command line, a fatal error's included, is a line on
// standard error.
win::BatchDisplay& UseBatchDisplay(std::chrono::seconds disk_wait) {
  static win::BatchDisplay display(disk_wait);
  win::SetDisplay(&display);
  return display;
}

// The program's home, for the options that only read: no lock is taken, nothing is repaired.
void EnterHomeToRead() {
  RefuseUnusableHome();
  UseBatchDisplay(std::chrono::seconds(0));
  win::InstallRuntimeErrorBox();
  EnterProgramHome();
}

void ListSets() {
  EnterHomeToRead();
  for (const SetEntry& entry : IndexEntries()) {
    PrintLine(stdout, {entry.description.view(), "\t", entry.balancing_file_name.view()});
  }
}

// The drives a status asks about, each once, without the drive check's prompts.
class DrivePresence {
 public:
  bool Missing(const CountedString& path) {
    if (path.empty()) return false;  // an empty path names no drive
    int drive = DriveNumberOf(path.view());
    auto known = missing_.find(drive);
    if (known == missing_.end()) known = missing_.emplace(drive, dos::DiskSize(drive) == -1).first;
    return known->second;
  }

 private:
  std::map<int, bool> missing_;
};

char StatusMark(const Link& link, DrivePresence& drives) {
  if (drives.Missing(link.source) || drives.Missing(link.destination)) return '?';
  dos::PairAnswers answers;
  PairState state = ComparePair(link.source, link.destination);
  if (NeedsAttention(link.source, link.destination, state)) return '!';
  switch (state) {
    case PAIR_FIRST_NEWER:
      return '>';
    case PAIR_SECOND_NEWER:
      return '<';
    case PAIR_IDENTICAL:
      break;
  }
  return '=';
}

// One line per link: its mark, a tab, the two paths as the main window shows them.
void ShowStatus(const std::string& name) {
  EnterHomeToRead();
  LoadSet(FindSet(name));
  DrivePresence drives;
  for (int i = 1; i <= LinkCount; ++i) {
    const Link& link = LinkAt(i);
    char mark = StatusMark(link, drives);
    PrintLine(stdout, {{&mark, 1}, "\t", link.source.view(), "  and  ", link.destination.view()});
  }
}

// ---- The balancing run ----

win::BatchDisplay* run_display = nullptr;
bool run_verbose = false;
bool pairs_left_over = false;

std::string_view LastName(std::string_view path) {
  std::size_t backslash = path.rfind('\\');
  return backslash == path.npos ? path : path.substr(backslash + 1);
}

// The progress dialog's own procedure runs the pairs; around each pair the run notes what a
// script is told: the progress line, the file copied, and whether the pair ended identical.
win::BOOL CommandLineWaitDlgProc(win::HWND dialog, win::UINT message, win::WPARAM wparam,
                                 win::LPARAM lparam) {
  if (message != win::WM_COMMAND || wparam != CMD_RUN_LINK) {
    return WaitDlgProc(dialog, message, wparam, lparam);
  }
  const Link& link = LinkAt(BalanceCursor);
  if (win::BatchDisplay::ShowsProgress()) {
    run_display->ShowProgress("pair " + std::to_string(BalanceCursor) + " of " +
                              std::to_string(LinkCount) + ": " +
                              std::string(LastName(link.source.view())));
  }
  // The pair's files are opened once for the comparison before the pair and BalancePair's own;
  // but not for the first pair, before which BalancePair repairs, by writing them, the copies
  // that waited for a drive that was missing at start-up.
  std::optional<dos::PairAnswers> answers;
  if (BalanceCursor > 1) answers.emplace();
  PairState before = ComparePair(link.source, link.destination);
  win::BOOL handled = WaitDlgProc(dialog, message, wparam, lparam);
  if (before == PAIR_IDENTICAL) return handled;
  if (ComparePair(link.source, link.destination) != PAIR_IDENTICAL) {
    pairs_left_over = true;
  } else if (run_verbose) {
    bool forward = before == PAIR_FIRST_NEWER;
    const Link copied = forward ? link : Link{link.destination, link.source};
    run_display->ClearProgressLine();
    PrintLine(stdout, {copied.source.view(), " -> ", copied.destination.view()});
    std::fflush(stdout);
  }
  return handled;
}

// The run of the Balance Files command without its screen: the drive check, whose giving up
// ends the run with kDriveMissing, then the progress dialog, and the code that tells a script
// whether every pair ended identical (an empty set has nothing left over). One copy at a time,
// as the windowed program keeps it.
void BalanceSet(const Request& request) {
  RefuseUnusableHome();
  run_display = &UseBatchDisplay(std::chrono::seconds(request.wait_seconds.value_or(0)));
  run_verbose = request.verbose;
  if (win::HasPreviousInstance()) {
    Print(stderr,
          "mirrabel: another copy of Mirrabel is at work for this user; nothing was "
          "balanced\n");
    dos::EndProgram(kAnotherCopyRunning);
  }
  PrepareProgram();
  LoadSet(FindSet(request.set));
  DriveGoneExitCode = kDriveMissing;
  RunBalancing(win::kNoWindow, CommandLineWaitDlgProc);
  Shutdown(pairs_left_over ? kPairsLeftOver : kCommandDone);
}

}  // namespace

void RunCommandLine(int argc, char** argv) {
  Request request = ParseOptions(argc, argv);
  switch (request.action) {
    case Action::kHelp:
      Print(stdout, kUsage);
      break;
    case Action::kVersion:
      Print(stdout, "mirrabel " MIRRABEL_VERSION "\n");
      break;
    case Action::kList:
      ListSets();
      break;
    case Action::kStatus:
      ShowStatus(request.set);
      break;
    case Action::kBalance:
      BalanceSet(request);
      break;
    case Action::kNone:
      break;
  }
  dos::EndProgram(kCommandDone);
}
