#include "platform/win/display/terminal/terminal_display.h"

#include <curses.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdlib>

#include "platform/dos/dos.h"
#include "platform/win/display/terminal/terminal_canvas.h"

namespace win {
namespace {

// ---- Taking and giving back the terminal ----

SCREEN* terminal = nullptr;

// Gives the terminal back as the shell had it: its modes, its cursor, the normal screen.
void RestoreTerminal() {
  if (terminal == nullptr) return;
  endwin();
  delscreen(terminal);
  terminal = nullptr;
}

// A crash in the code, or Ctrl+\ (quit with a core file): the shell must not be left in raw
// mode on the other screen, so the terminal is given back first and the crash then goes on as
// it would have (core file, exit status). endwin only writes to the terminal and sets its
// modes.
void RestoreAndCrash(int number) {
  if (terminal != nullptr) endwin();
  std::signal(number, SIG_DFL);
  std::raise(number);
}

void InstallCrashHandlers() {
  struct sigaction action = {};
  action.sa_handler = RestoreAndCrash;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT}) {
    sigaction(number, &action, nullptr);
  }
}

// The platform's own icons, which message boxes show.
const std::vector<TextIcon> kStockIcons = {
    {"IDI_HAND", {"(X)"}},     {"IDI_QUESTION", {"(?)"}},    {"IDI_EXCLAMATION", {"/!\\"}},
    {"IDI_ASTERISK", {"(i)"}}, {"IDI_APPLICATION", {"[=]"}},
};

const TextIcon* FindIn(const std::vector<TextIcon>& icons, std::string_view name) {
  auto found = std::ranges::find_if(
      icons, [&](const TextIcon& icon) { return dos::SameName(icon.name, name); });
  return found == icons.end() ? nullptr : &*found;
}

}  // namespace

// The display draws on the terminal the program was started from and reads its keys there, so
// it needs a terminal on both standard input and output. Only this display needs one, and the
// program's entry chooses the display, so the test is here and nowhere else.
bool TerminalDisplay::HasTerminal(std::string* why) {
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) return true;
  *why = "standard input and output must be a terminal";
  return false;
}

std::unique_ptr<TerminalDisplay> TerminalDisplay::Open(std::string* why) {
  if (!HasTerminal(why)) return nullptr;
  std::setlocale(LC_ALL, "");
  set_escdelay(kEscapeSequenceMs);
  const char* name = std::getenv("TERM");
  if (name == nullptr || *name == '\0') {
    *why = "TERM is not set, so the type of the terminal is not known";
    return nullptr;
  }
  std::string type = std::string("the terminal type \"") + name + "\"";
  terminal = newterm(nullptr, stdout, stdin);
  if (terminal == nullptr) {
    *why = type + " is not known to this system";
    return nullptr;
  }
  set_term(terminal);
  // A terminal that can only write on and on (an editor's shell) would show the dialogs as one
  // garbled line.
  const char* move_cursor = tigetstr("cup");
  if (move_cursor == nullptr || move_cursor == reinterpret_cast<const char*>(-1)) {
    RestoreTerminal();
    *why = type + " cannot move its cursor";
    return nullptr;
  }
  dos::AtProgramEnd(RestoreTerminal);
  InstallCrashHandlers();
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  std::unique_ptr<TerminalDisplay> display(new TerminalDisplay());
  display->canvas_->StartColours();
  display->keys_.Start();
  return display;
}

TerminalDisplay::TerminalDisplay() : canvas_(std::make_unique<TerminalCanvas>()) {}

TerminalDisplay::~TerminalDisplay() {
  RestoreTerminal();
}

void TerminalDisplay::AddIcon(std::string_view name, std::span<const std::string_view> rows) {
  icons_.push_back({std::string(name), std::vector<std::string>(rows.begin(), rows.end())});
}

const std::vector<std::string>* TerminalDisplay::FindIcon(std::string_view name) const {
  const TextIcon* icon = FindIn(icons_, name);
  if (icon == nullptr) icon = FindIn(kStockIcons, name);
  return icon != nullptr ? &icon->rows : nullptr;
}

void TerminalDisplay::Beep(UINT) {
  beep();
}

ScreenSize TerminalDisplay::Screen() const {
  return {COLS, LINES};
}

void TerminalDisplay::DropTypeAhead() {
  keys_.DropTypeAhead();
}

std::optional<InputEvent> TerminalDisplay::NextInput() {
  TerminalRead read = keys_.Read();
  // ncurses has taken the new size in; the window system draws everything afresh for it, and
  // the canvas fits itself to it as it begins.
  if (read.resized) InvalidateScreen();
  return read.input;
}

}  // namespace win
