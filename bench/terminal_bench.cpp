// The program's speed in a real terminal, as its user feels it:
//
//   a  from start to the first drawn set selector
//   b  from a key press in a list of 1000 links to the end of its redraw
//   c  a balancing run of 1000 new 64 KiB copies in the terminal, beside the same run through
//      the scripted display, rounds interleaved
//   d  a resize of the terminal with three windows open (the main window, the about box and
//      the box about the people who make the program), from the new size to the redraw's end,
//      the terminal going from 80 x 25 to 60 x 20 and back in turn
//
//   terminal_bench PROGRAM [--runs N] [--figures abcd] [--dir DIR]
//
// PROGRAM is the built mirrabel. It runs on a pseudo terminal of 80 x 25 (TERM=xterm) with a
// program home of its own in a temporary folder; the bench reads what it draws as the
// terminal would and times it from the moment it typed the key.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/display/scripted/scripted_display.h"
#include "ui/startup.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kLinks = 1000;
constexpr std::size_t kCopyBytes = 64 * 1024;
constexpr auto kLimit = 30s;  // no single step of a figure may take longer

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "terminal_bench: %s\n", why.c_str());
  std::exit(1);
}

// ---- The program's home with one set of 1000 links ----

struct Setup {
  std::string root;
  std::string xdg;
  std::string sources;
  std::string destinations;
};

std::string DosPath(const std::string& host) {
  std::string dos = "C:" + host;
  std::replace(dos.begin(), dos.end(), '/', '\\');
  return dos;
}

Setup MakeSetup(const std::string& parent) {
  Setup setup;
  // Short names, so that every row of the list differs within the width it shows.
  std::string pattern = parent + "/mtb-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) Fail("cannot make a folder in " + parent);
  setup.root = name.data();
  setup.xdg = setup.root + "/xdg";
  setup.sources = setup.root + "/s";
  setup.destinations = setup.root + "/d";
  for (const std::string& folder : {setup.xdg + "/mirrabel", setup.sources, setup.destinations}) {
    std::filesystem::create_directories(folder);
  }
  std::string bytes(kCopyBytes, 'm');
  std::ofstream links(setup.xdg + "/mirrabel/MRB1.MRB", std::ios::binary);
  for (int link = 0; link < kLinks; ++link) {
    char file[16];
    std::snprintf(file, sizeof file, "/f%04d", link);
    std::ofstream(setup.sources + file, std::ios::binary) << bytes;
    links << DosPath(setup.sources + file) << "\r\n"
          << DosPath(setup.destinations + file) << "\r\n";
  }
  std::ofstream(setup.xdg + "/mirrabel/MIRRABEL.INX", std::ios::binary) << "Bench\r\nMRB1.MRB\r\n";
  return setup;
}

void EmptyDestinations(const Setup& setup) {
  for (const auto& entry : std::filesystem::directory_iterator(setup.destinations)) {
    std::filesystem::remove(entry.path());
  }
}

// ---- The program on a pseudo terminal ----

// xterm's keys in the keypad mode that the program switches on.
constexpr const char* kDown = "\x1bOB";
constexpr const char* kEnter = "\r";
constexpr const char* kEscape = "\x1b";

class PtyProgram {
 public:
  PtyProgram(const std::string& program, const Setup& setup) {
    struct winsize size = {};
    size.ws_col = 80;
    size.ws_row = 25;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) Fail("cannot open a pseudo terminal");
    if (pid_ == 0) {
      setenv("XDG_DATA_HOME", setup.xdg.c_str(), 1);
      setenv("TERM", "xterm", 1);
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~PtyProgram() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
  }

  void Send(const std::string& keys) {
    if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
      Fail("cannot type into the terminal");
    }
  }

  // Reads until the output since the last mark holds `text`; the moment it arrived.
  Clock::time_point WaitFor(const std::string& text) {
    Clock::time_point until = Clock::now() + kLimit;
    while (output_.find(text, mark_) == std::string::npos) {
      if (!ReadSome(until)) Fail("the terminal never showed \"" + text + "\"");
    }
    mark_ = output_.find(text, mark_) + text.size();
    return Clock::now();
  }

  // Reads until the program has written nothing for `quiet`; the moment of its last byte.
  Clock::time_point LastByteBefore(Clock::duration quiet) {
    Clock::time_point last = Clock::now();
    while (ReadSome(Clock::now() + quiet)) last = Clock::now();
    mark_ = output_.size();
    return last;
  }

  void Mark() { mark_ = output_.size(); }

  // Gives the terminal a new size, as a terminal window does when it is resized: the program
  // learns it through SIGWINCH.
  void Resize(int columns, int rows) {
    struct winsize size = {};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    if (ioctl(master_, TIOCSWINSZ, &size) != 0) Fail("cannot resize the pseudo terminal");
  }

  // Waits for the program to end; its exit code.
  int Wait() {
    Clock::time_point until = Clock::now() + kLimit;
    while (Clock::now() < until) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      ReadSome(Clock::now() + 5ms);
    }
    Fail("the program did not end");
  }

 private:
  bool ReadSome(Clock::time_point until) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    struct pollfd ready = {master_, POLLIN, 0};
    if (left.count() < 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[65536];
    ssize_t count = read(master_, buffer, sizeof buffer);
    if (count <= 0) return false;
    output_.append(buffer, static_cast<std::size_t>(count));
    return true;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  std::string output_;
  std::size_t mark_ = 0;
};

// The selector's first set chosen, then the main window with its list of links.
void OpenTheSet(PtyProgram& program) {
  program.WaitFor("Select balancing set");
  program.Send(kDown);
  program.Send(kEnter);
  program.WaitFor("UnBalanced:");
  program.LastByteBefore(100ms);
}

double TerminalBalancing(const std::string& path, const Setup& setup) {
  PtyProgram program(path, setup);
  OpenTheSet(program);
  Clock::time_point pressed = Clock::now();
  program.Send(kEnter);  // Balance Files is the default button
  Clock::time_point complete = program.WaitFor("Balancing complete!");
  program.Send(kEnter);
  program.LastByteBefore(100ms);
  program.Send(kEscape);
  if (program.Wait() != 0) Fail("the balancing run in the terminal did not end with 0");
  return Milliseconds(complete - pressed);
}

// ---- The same run through the scripted display, in a child ----

class TimingDisplay : public win::ScriptedDisplay {
 public:
  explicit TimingDisplay(int report) : report_(report) {}
  std::optional<win::InputEvent> NextInput() override {
    std::optional<win::InputEvent> input = ScriptedDisplay::NextInput();
    if (++inputs_ == 3) pressed_ = Clock::now();  // Down and Enter in the selector, then Balance
    return input;
  }
  std::optional<int> AnswerMessageBox(const win::MessageBoxRecord& box) override {
    if (box.text == "Balancing complete!") {
      double elapsed = Milliseconds(Clock::now() - pressed_);
      if (write(report_, &elapsed, sizeof elapsed) != sizeof elapsed) _exit(3);
    }
    return win::IDOK;
  }

 private:
  int report_;
  int inputs_ = 0;
  Clock::time_point pressed_;
};

double ScriptedBalancing(const Setup& setup) {
  int report[2];
  if (pipe(report) != 0) Fail("cannot make a pipe");
  pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    setenv("XDG_DATA_HOME", setup.xdg.c_str(), 1);
    static TimingDisplay display(report[1]);
    display.PressKey(win::Key::kDown);
    display.Enter();
    display.Enter();
    display.Escape();
    win::SetDisplay(&display);
    StartProgram();
  }
  close(report[1]);
  double elapsed = -1;
  if (read(report[0], &elapsed, sizeof elapsed) != sizeof elapsed) elapsed = -1;
  close(report[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (elapsed < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    Fail("the balancing run through the scripted display did not complete");
  }
  return elapsed;
}

// ---- Figures ----

struct Summary {
  double median;
  double low;
  double high;
};

Summary Summarise(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  std::size_t middle = values.size() / 2;
  double median =
      values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
  return {median, values.front(), values.back()};
}

void Print(const char* what, const Summary& summary, const char* unit) {
  std::printf("%-52s median %8.2f %s  (range %.2f to %.2f)\n", what, summary.median, unit,
              summary.low, summary.high);
}

void StartFigure(const std::string& path, const Setup& setup, int runs) {
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    Clock::time_point started = Clock::now();
    PtyProgram program(path, setup);
    times.push_back(Milliseconds(program.WaitFor("Select balancing set") - started));
    program.LastByteBefore(50ms);
    program.Send(kEscape);
    if (program.Wait() != 0) Fail("the selector did not end with 0");
  }
  Print("a: start to the first drawn selector", Summarise(times), "ms");
}

void KeyFigure(const std::string& path, const Setup& setup, int runs) {
  PtyProgram program(path, setup);
  OpenTheSet(program);
  std::vector<double> times;
  for (int press = 0; press < std::max(runs, 20); ++press) {
    program.Mark();
    Clock::time_point pressed = Clock::now();
    program.Send(kDown);
    times.push_back(Milliseconds(program.LastByteBefore(50ms) - pressed));
  }
  program.Send(kEscape);
  program.Wait();
  Print("b: Down in a list of 1000 links, to the redraw's end", Summarise(times), "ms");
}

void ResizeFigure(const std::string& path, const Setup& setup, int runs) {
  PtyProgram program(path, setup);
  OpenTheSet(program);
  program.Send("\x1b ");  // Alt+Space: the system menu
  program.WaitFor("bout");  // its A underlined apart
  program.Send("a");
  program.WaitFor("About the author");
  program.Send("\t");
  program.Send(kEnter);
  program.WaitFor("The Mirrabel team");
  program.LastByteBefore(100ms);
  std::vector<double> times;
  for (int resize = 0; resize < std::max(runs, 20); ++resize) {
    program.Mark();
    Clock::time_point resized = Clock::now();
    if (resize % 2 == 0) {
      program.Resize(60, 20);
    } else {
      program.Resize(80, 25);
    }
    times.push_back(Milliseconds(program.LastByteBefore(50ms) - resized));
  }
  program.Send(kEscape);
  program.Send(kEscape);
  program.Send(kEscape);
  program.Wait();
  Print("d: a resize with three windows, to the redraw's end", Summarise(times), "ms");
}

void BalancingFigure(const std::string& path, const Setup& setup, int runs) {
  std::vector<double> terminal;
  std::vector<double> scripted;
  std::vector<double> ratios;
  for (int round = 0; round < runs; ++round) {
    double in_terminal = 0;
    double through_script = 0;
    // The two take turns at going first, so neither always finds the caches as the other
    // left them.
    for (int turn = 0; turn < 2; ++turn) {
      EmptyDestinations(setup);
      if ((turn == 0) == (round % 2 == 0)) {
        in_terminal = TerminalBalancing(path, setup);
      } else {
        through_script = ScriptedBalancing(setup);
      }
    }
    terminal.push_back(in_terminal);
    scripted.push_back(through_script);
    ratios.push_back(in_terminal / through_script);
  }
  Print("c: 1000 new 64 KiB copies, in the terminal", Summarise(terminal), "ms");
  Print("   the same through the scripted display", Summarise(scripted), "ms");
  Print("   terminal / scripted, paired by round", Summarise(ratios), "x ");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: terminal_bench PROGRAM [--runs N] [--figures abcd] [--dir DIR]\n");
    return 2;
  }
  std::string program = argv[1];
  int runs = 7;
  std::string figures = "abcd";
  std::string dir = "/tmp";
  for (int i = 2; i + 1 < argc; i += 2) {
    std::string option = argv[i];
    if (option == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    if (option == "--figures") figures = argv[i + 1];
    if (option == "--dir") dir = argv[i + 1];
  }
  Setup setup = MakeSetup(dir);
  std::printf("Mirrabel in a terminal (80 x 25, TERM=xterm), %d runs, in %s\n\n", runs,
              setup.root.c_str());
  if (figures.find('a') != std::string::npos) StartFigure(program, setup, runs);
  if (figures.find('b') != std::string::npos) KeyFigure(program, setup, runs);
  if (figures.find('c') != std::string::npos) BalancingFigure(program, setup, runs);
  if (figures.find('d') != std::string::npos) ResizeFigure(program, setup, runs);
  std::filesystem::remove_all(setup.root);
  return 0;
}
