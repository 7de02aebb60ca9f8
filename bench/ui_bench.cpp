// The main window's work timed beside the foundation's status pass over the same 1000 links,
// through the scripted display, in a program home set up as the tests set it up:
//
//   (r) the main window's reload of a 1000-link set: title, list, drive check, 1000 labels and
//       lines; at most 1.3x the status pass;
//   (b) a whole balancing run over the 1000 identical links: the drive check, the progress
//       dialog with its posted commands, the reload after it and the closing message; at
//       most 2x the status pass.
//   (l) the open-file dialog on a typed folder of 80,000 files, from Enter to its lists
//       filled, beside one plain reading of the folder's names; under 300 ms. Then the next
//       dialog, which opens in that folder as the destination dialog opens where the source
//       dialog was left.
//
// Every round times the three side by side, in turns, and each figure is the median of the
// paired ratios of its rounds, printed with their range.
//
//   ui_bench [--dir DIR] [--rounds N]
//
// Exit code 0 when both figures meet their targets, 1 when one misses, 2 when the benchmark
// could not run.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/copy.h"
#include "engine/shutdown.h"
#include "engine/status.h"
#include "platform/dos/dos.h"
#include "platform/win/custom_dialog.h"
#include "platform/win/dialog_template.h"
#include "platform/win/display/scripted/scripted_display.h"
#include "platform/win/file_dialog.h"
#include "platform/win/single_instance.h"
#include "platform/win/win.h"
#include "resources/resource_ids.h"
#include "resources/resources.h"
#include "storage/links.h"
#include "storage/program_state.h"
#include "tests/support/temp_home.h"
#include "ui/balance_run.h"
#include "ui/main_window.h"
#include "ui/program.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempHome;

constexpr int kLinks = 1000;
constexpr std::time_t kStamp = 1700000000;

void Require(bool condition, const std::string& what) {
  if (!condition) throw std::runtime_error(what);
}

// The 1000 identical pairs in a folder of their own, and the set's balancing file naming them.
void MakeSet(const std::string& dir, const std::string& home) {
  fs::create_directories(dir);
  std::string folder = dos::DosPathOf(dir);
  std::string links;
  for (int i = 0; i < kLinks; ++i) {
    char name[32];
    for (char side : {'s', 'd'}) {
      std::snprintf(name, sizeof name, "/%c%04d.txt", side, i);
      TempHome::WriteFile(dir + name, "the same words on both sides\n");
      TempHome::SetMtime(dir + name, kStamp);
      links += folder + "\\" + (name + 1) + "\r\n";
    }
  }
  TempHome::WriteFile(home + "/MRB1.MRB", links);
}

// Dispatches what is posted now (the main window's reloads from its opening): a modal
// dialog whose own posted command comes after them in the one queue, and ends it.
void RunPosted() {
  win::DialogBox(win::kProgramInstance, "WAIT", win::kNoWindow,
                 [](win::HWND dialog, win::UINT message, win::WPARAM, win::LPARAM) -> win::BOOL {
                   if (message == win::WM_INITDIALOG) {
                     win::PostMessage(dialog, win::WM_USER, 0, 0);
                     return win::TRUE;
                   }
                   if (message == win::WM_USER) win::EndDialog(dialog, 0);
                   return win::FALSE;
                 });
}

double Seconds(const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Ratios {
  std::vector<double> values;
  double Median() const {
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    std::size_t middle = sorted.size() / 2;
    return sorted.size() % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
  }
  double Min() const { return *std::min_element(values.begin(), values.end()); }
  double Max() const { return *std::max_element(values.begin(), values.end()); }
};

int Run(int rounds, const std::string& dir) {
  TempHome home;
  MakeSet(dir, home.Home());

  win::ScriptedDisplay display;
  win::SetDisplay(&display);
  win::InstallTemplates(ProgramTemplates());
  win::WNDCLASS program_class;
  program_class.lpfnWndProc = win::DefDlgProc;
  program_class.cbWndExtra = win::DLGWINDOWEXTRA;
  program_class.hInstance = win::kProgramInstance;
  program_class.lpszClassName = kProgramClassName;
  Require(win::RegisterClass(&program_class) != 0, "cannot register the program's class");
  ProgramDir = CountedString(home.HomeDos() + "\\");
  HomeDir = CountedString(home.HomeDos());
  CurrentSet = SetEntry{"Bench set", "MRB1.MRB"};
  DesktopWnd = win::GetDesktopWindow();
  AllocateLinkTable();
  // As the program runs: the first copy, which serves later copies at every turn of its loops.
  Require(!win::HasPreviousInstance(), "another copy of the program holds the home");

  win::HWND main_window =
      win::CreateDialog(win::kProgramInstance, "THISZENTO", win::kNoWindow, MainDlgProc);
  Require(main_window != win::kNoWindow, "cannot open the main window");
  RunPosted();
  Require(win::SendDlgItemMessage(main_window, IDC_LINK_LIST, win::LB_GETCOUNT, 0, 0) == kLinks,
          "the main window does not list the 1000 links");

  int identical = 0;
  auto status_pass = [&] {
    identical = 0;
    for (int i = 1; i <= LinkCount; ++i) {
      identical += StatusLabel(LinkAt(i).source, LinkAt(i).destination) == "Identical: ";
    }
  };
  auto reload = [&] { win::SendMessage(main_window, win::WM_COMMAND, CMD_RELOAD, 0); };
  auto balancing_run = [&] {
    display.AnswerMessageBox(win::IDOK);  // "Balancing complete!"
    BalanceAll(main_window);
  };

  Ratios reload_ratios;
  Ratios run_ratios;
  std::vector<double> status_seconds;
  for (int round = 0; round <= rounds; ++round) {
    // The order turns each round, so a slow moment of the machine falls on each in turn.
    double status = 0, reloaded = 0, balanced = 0;
    std::vector<std::function<void()>> turns = {
        [&] { status = Seconds(status_pass); },
        [&] { reloaded = Seconds(reload); },
        [&] { balanced = Seconds(balancing_run); },
    };
    std::rotate(turns.begin(), turns.begin() + round % 3, turns.end());
    for (const auto& turn : turns) turn();
    Require(identical == kLinks, "the status pass gave wrong labels");
    Require(display.MessageBoxes().back().text == "Balancing complete!",
            "the run did not end with its message");
    if (round == 0) continue;  // warms the caches
    status_seconds.push_back(status);
    reload_ratios.values.push_back(reloaded / status);
    run_ratios.values.push_back(balanced / status);
  }
  Require(display.MessageBoxes().size() == static_cast<std::size_t>(rounds + 1),
          "a run showed a message of its own: " + display.MessageBoxes().front().text);

  std::sort(status_seconds.begin(), status_seconds.end());
  std::printf("status pass of %d links (anchor): median %.1f ms over %d rounds\n", kLinks,
              status_seconds[status_seconds.size() / 2] * 1000, rounds);
  bool met = true;
  auto report = [&](const char* name, const Ratios& ratios, double limit) {
    bool ok = ratios.Median() <= limit;
    met = met && ok;
    std::printf("%-44s median %.2fx, range %.2fx-%.2fx, target <= %.1fx: %s\n", name,
                ratios.Median(), ratios.Min(), ratios.Max(), limit, ok ? "met" : "MISSED");
  };
  report("(r) main window reload / status pass", reload_ratios, 1.3);
  report("(b) balancing run of identical links / pass", run_ratios, 2.0);
  ReleaseLinkTable();
  win::ReleaseSingleInstance();
  return met ? 0 : 1;
}

// Answers no file dialog from the script, so the dialog itself runs on the scripted input.
class ScreenDisplay : public win::ScriptedDisplay {
 public:
  std::optional<win::FileDialogAnswer> AnswerFileDialog(const win::FileDialogRecord&) override {
    return std::nullopt;
  }
};

constexpr int kListedFiles = 80000;
constexpr double kListingLimitSeconds = 0.3;

// The open-file dialog as the program fills it in to choose a link's file, cancelled.
void RunFileDialog() {
  char file[256] = {};
  win::OPENFILENAME dialog;
  dialog.lpstrFilter = "All Files\0*.*\0";
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file;
  dialog.nMaxFile = sizeof file;
  dialog.lpstrTitle = "Choose source file";
  dialog.Flags = win::OFN_FILEMUSTEXIST | win::OFN_HIDEREADONLY;
  dialog.lpstrDefExt = "*";
  Require(win::GetOpenFileName(&dialog) == win::FALSE, "the file dialog chose a file");
}

// Reads the folder's names once, as plainly as it can be done: the anchor of (l).
std::size_t ReadNames(const std::string& folder) {
  std::size_t names = 0;
  DIR* entries = opendir(folder.c_str());
  Require(entries != nullptr, "cannot read " + folder);
  while (const dirent* entry = readdir(entries)) names += entry->d_type == DT_REG;
  closedir(entries);
  return names;
}

int RunListing(int rounds, const std::string& dir) {
  TempHome home;
  const std::string folder = dir + "/files";
  fs::create_directories(folder);
  fs::create_directories(dir + "/start");
  for (int i = 0; i < kListedFiles; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/Report %05d.txt", (i * 7919) % kListedFiles);
    close(open((folder + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  }
  Require(ReadNames(folder) == kListedFiles, "the folder does not hold its files");

  ScreenDisplay display;
  win::SetDisplay(&display);
  const std::string start = dos::DosPathOf(dir + "/start");
  const std::string typed = dos::DosPathOf(folder);

  std::vector<double> listed, listed_again, plain;
  Ratios ratios;
  for (int round = 0; round <= rounds; ++round) {
    // A change the folder's own time shows, a while ago: the dialog must read the folder again,
    // and may keep what it read for the next dialog.
    timespec changed[2] = {{std::time(nullptr) - 60 - round, 0},
                           {std::time(nullptr) - 60 - round, 0}};
    Require(utimensat(AT_FDCWD, folder.c_str(), changed, 0) == 0, "cannot set the folder's time");
    double first = 0, again = 0, anchor = 0;
    auto dialogs = [&] {
      dos::ChangeDir(start);
      Require(dos::IoResult() == dos::kOk, "cannot enter " + start);
      display.Type(typed);
      display.Enter();
      display.Escape();
      first = Seconds(RunFileDialog);
      display.Escape();  // the next dialog opens in the folder the first one was left in
      again = Seconds(RunFileDialog);
    };
    auto reading = [&] { anchor = Seconds([&] { ReadNames(folder); }); };
    if (round % 2 == 0) {
      dialogs();
      reading();
    } else {
      reading();
      dialogs();
    }
    if (round == 0) continue;  // warms the caches
    listed.push_back(first);
    listed_again.push_back(again);
    plain.push_back(anchor);
    ratios.values.push_back(first / anchor);
  }
  Require(display.PendingInput() == 0, "the file dialog left input unread");
  auto milliseconds = [](std::vector<double> values) {
    Ratios times{std::move(values)};
    char text[96];
    std::snprintf(text, sizeof text, "median %.0f ms, range %.0f-%.0f ms", times.Median() * 1000,
                  times.Min() * 1000, times.Max() * 1000);
    return std::string(text);
  };
  bool met = Ratios{listed}.Median() < kListingLimitSeconds;
  std::printf("plain reading of %d names (anchor): %s\n", kListedFiles,
              milliseconds(plain).c_str());
  std::printf("(l) file dialog on a folder of %d files: %s, target < %.0f ms: %s\n", kListedFiles,
              milliseconds(listed).c_str(), kListingLimitSeconds * 1000, met ? "met" : "MISSED");
  std::printf("    / plain reading: median %.1fx, range %.1fx-%.1fx\n", ratios.Median(),
              ratios.Min(), ratios.Max());
  std::printf("    the next dialog in the same folder: %s\n", milliseconds(listed_again).c_str());
  win::SetDisplay(nullptr);
  return met ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 15;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc) {
      dir = argv[++i];
    } else {
      std::fprintf(stderr, "usage: ui_bench [--dir DIR] [--rounds N]\n");
      return 2;
    }
  }
  bool own_dir = dir.empty();
  if (own_dir) {
    char pattern[] = "/tmp/mirrabel-ui-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 2;
    dir = pattern;
  }
  int code = 2;
  try {
    code = Run(rounds, dir + "/pairs");
    int listing = RunListing(rounds, dir + "/listing");
    code = std::max(code, listing);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "ui_bench: %s\n", error.what());
  }
  std::error_code ignored;
  if (own_dir) {
    fs::remove_all(dir, ignored);
  } else {
    fs::remove_all(dir + "/pairs", ignored);
    fs::remove_all(dir + "/listing", ignored);
  }
  return code;
}
