#include "tests/terminal/tmux_session.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace terminal_test {
namespace {

// Reads until the command closes its output, so the call blocks that long; the command's exit
// status is dropped, and only a pipe that cannot be opened throws.
std::string Run(const std::string& command) {
  std::string output;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run: " + command);
  char buffer[4096];
  std::size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, count);
  pclose(pipe);
  return output;
}

// Polls `ready` every few milliseconds until it holds or `limit` has passed.
template <class Ready>
bool Poll(std::chrono::milliseconds limit, Ready ready) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (true) {
    // Tested before the deadline, so a limit of zero still gives one try, and the last sleep is
    // followed by one more.
    if (ready()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(10ms);
  }
}

std::string Hex(const std::string& bytes) {
  std::string hex;
  char digits[4];
  // Unsigned, so that a byte such as 0xff prints as "ff " and is not sign-extended past the four
  // characters of `digits`.
  for (unsigned char byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02x ", byte);
    hex += digits;
  }
  return hex;
}

// An X10 mouse report: "\e[M", the button, the column and the row, each plus 32 (1-based).
std::string MouseReport(int button, int x, int y) {
  // Cells count from 0 here and from 1 in the report, hence 33: a press on cell (4, 2) sends 32,
  // 37, 35. The last column or row that fits a byte is 222.
  return std::string("\x1b[M") + static_cast<char>(32 + button) + static_cast<char>(33 + x) +
         static_cast<char>(33 + y);
}

}  // namespace

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

std::string DosPath(const std::string& host) {
  std::string dos = "C:" + host;
  std::ranges::replace(dos, '/', '\\');
  return dos;
}

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char letter : text) {
    if (letter == '\'') {
      // Single quotes allow no escape inside, so the string is closed, an escaped quote added and
      // the string reopened: it's becomes 'it'\''s'. Wrapped relies on this to nest quoted paths
      // within a quoted script.
      quoted += "'\\''";
    } else {
      quoted += letter;
    }
  }
  return quoted + "'";
}

TmuxSession::TmuxSession(const std::string& command, const std::string& work, PaneSize size)
    : socket_("mirrabel-test-" + std::to_string(getpid()) + "-" +
              std::to_string(std::chrono::steady_clock::now().time_since_epoch().count())),
      work_(work) {
  // Without tmux every screen reads empty, which says nothing of why.
  static const bool have_tmux = std::system("tmux -V > /dev/null 2>&1") == 0;
  if (!have_tmux) ADD_FAILURE() << "the terminal tests need tmux (scripts/test.sh installs it)";
  // The null config keeps the user's own tmux settings out, and -d lets the session start without
  // a terminal attached.
  Tmux("-f /dev/null new-session -d -s test -n main -x " + std::to_string(size.width) + " -y " +
       std::to_string(size.height) + " " + Quoted(Wrapped(command, "main")));
  Tmux("set-option -g remain-on-exit on");
}

TmuxSession::~TmuxSession() {
  Tmux("kill-server");
}

// The server and the commands that read its screens run in a UTF-8 locale whatever the test's
// own, so the screens read back in UTF-8, the frames' line characters included; the server
// hands the locale on to the pane's command, which a test may give another.
std::string TmuxSession::Tmux(const std::string& arguments) const {
  return Run("env LC_ALL=C.UTF-8 tmux -L " + socket_ + " " + arguments + " 2>/dev/null");
}

// The command in a shell that notes its pid, the terminal's modes before and after, and the
// exit code; then the pane stays, so that the screen after the end can be read. What an earlier
// session in the same folder noted is removed first: read as this one's, it would pass a test
// whose command never ran.
std::string TmuxSession::Wrapped(const std::string& command, const std::string& tag) const {
  std::string base = work_ + "/" + tag;
  for (const char* note : {".before", ".after", ".code", ".pid"})
    std::filesystem::remove(base + note);
  // The inner shell execs the command, so the pid it noted stays the command's own. The exit code
  // is written last: once it can be read, the modes after the command are already on file.
  return "cd " + Quoted(work_) + " && stty -g > " + Quoted(base + ".before") + "; sh -c " +
         Quoted("echo $$ > " + Quoted(base + ".pid") + "; exec " + command) +
         "; code=$?; stty -g > " + Quoted(base + ".after") + "; echo $code > " +
         Quoted(base + ".code") + "; exec sleep 600";
}

void TmuxSession::Keys(const std::vector<std::string>& keys) {
  std::string arguments;
  for (const std::string& key : keys) arguments += " " + Quoted(key);
  Tmux("send-keys -t test:main" + arguments);
}

void TmuxSession::Type(const std::string& text) {
  // With -l tmux looks up no key names: "Tab" is typed as three letters, where Keys would press
  // the key.
  Tmux("send-keys -t test:main -l " + Quoted(text));
}

void TmuxSession::Bytes(const std::string& bytes) {
  Tmux("send-keys -t test:main -H " + Hex(bytes));
}

void TmuxSession::Click(int x, int y) {
  // Button 3 is the release in this encoding; press and release go in one send-keys call.
  Bytes(MouseReport(0, x, y) + MouseReport(3, x, y));
}

// Two clicks a moment apart, as a hand makes them: the terminal sends each as it happens.
void TmuxSession::DoubleClick(int x, int y) {
  Click(x, y);
  std::this_thread::sleep_for(60ms);
  Click(x, y);
}

std::string TmuxSession::Screen(bool attributes) const {
  return Tmux(std::string("capture-pane -p ") + (attributes ? "-e " : "") + "-t test:main");
}

bool TmuxSession::WaitFor(const std::string& text, std::chrono::milliseconds limit) const {
  return Poll(limit, [&] { return Screen().find(text) != std::string::npos; });
}

bool TmuxSession::WaitForGone(const std::string& text, std::chrono::milliseconds limit) const {
  return Poll(limit, [&] { return Screen().find(text) == std::string::npos; });
}

std::optional<int> TmuxSession::ExitCode(std::chrono::milliseconds limit,
                                         const std::string& window) const {
  std::optional<int> code;
  Poll(limit, [&] {
    std::string text = ReadFile(work_ + "/" + window + ".code");
    // The shell creates the file before it writes the number, so an empty file means not yet.
    if (!text.empty()) code = std::stoi(text);
    return code.has_value();
  });
  return code;
}

bool TmuxSession::TerminalRestored() const {
  std::string before = ReadFile(work_ + "/main.before");
  // Two missing notes would compare equal, hence the first test. Call this after ExitCode has
  // given a value.
  return !before.empty() && before == ReadFile(work_ + "/main.after");
}

int TmuxSession::CommandPid(std::chrono::milliseconds limit) const {
  int pid = 0;
  Poll(limit, [&] {
    std::string text = ReadFile(work_ + "/main.pid");
    if (!text.empty()) pid = std::stoi(text);
    return pid != 0;
  });
  return pid;
}

void TmuxSession::Resize(PaneSize size) {
  Tmux("resize-window -t test:main -x " + std::to_string(size.width) + " -y " +
       std::to_string(size.height));
}

void TmuxSession::NewWindow(const std::string& command, const std::string& name) {
  // The name also prefixes this window's notes, which is how ExitCode finds them; it goes unquoted
  // into the shell, so it must be a plain word.
  Tmux("new-window -d -t test -n " + name + " " + Quoted(Wrapped(command, name)));
}

std::string TmuxSession::WindowScreen(const std::string& name) const {
  return Tmux("capture-pane -p -t test:" + name);
}

namespace {

// The characters of a captured row from its byte `byte` on, each with its length in bytes and
// its code point.
struct Character {
  std::size_t length = 1;
  char32_t code = 0;
};
Character CharacterAt(const std::string& row, std::size_t byte) {
  auto lead = static_cast<unsigned char>(row[byte]);
  Character character{1, lead};
  int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  character.code = more == 0 ? lead : lead & (0x3F >> more);
  for (int i = 0; i < more && byte + character.length < row.size(); ++i) {
    character.code = (character.code << 6) | (row[byte + character.length] & 0x3F);
    ++character.length;
  }
  return character;
}

}  // namespace

std::vector<std::string> Rows(const std::string& screen) {
  std::vector<std::string> rows;
  std::istringstream lines(screen);
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  return rows;
}

int CellsOf(char32_t character) {
  bool wide = (character >= 0x1100 && character <= 0x115F) ||
              (character >= 0x2E80 && character <= 0xA4CF) ||
              (character >= 0xAC00 && character <= 0xD7A3) ||
              (character >= 0xF900 && character <= 0xFAFF) ||
              (character >= 0xFF00 && character <= 0xFF60) ||
              (character >= 0xFFE0 && character <= 0xFFE6);
  return wide ? 2 : 1;
}

Cell Find(const std::string& screen, const std::string& text) {
  std::vector<std::string> rows = Rows(screen);
  for (int y = 0; y < static_cast<int>(rows.size()); ++y) {
    const std::string& row = rows[static_cast<std::size_t>(y)];
    std::size_t at = row.find(text);
    if (at == std::string::npos) continue;
    int column = 0;
    for (std::size_t byte = 0; byte < at;) {
      Character character = CharacterAt(row, byte);
      column += CellsOf(character.code);
      byte += character.length;
    }
    return {column, y};
  }
  return {};
}

int RowCells(const std::string& row) {
  int cells = 0;
  for (std::size_t byte = 0; byte < row.size();) {
    Character character = CharacterAt(row, byte);
    cells += CellsOf(character.code);
    byte += character.length;
  }
  return cells;
}

bool RightSideStraight(const std::vector<std::string>& rows, int top, int bottom) {
  if (top < 0 || bottom >= static_cast<int>(rows.size()) || top > bottom) return false;
  int cells = RowCells(rows[static_cast<std::size_t>(top)]);
  for (int y = top + 1; y <= bottom; ++y) {
    if (RowCells(rows[static_cast<std::size_t>(y)]) != cells) return false;
  }
  return true;
}

std::string CellAt(const std::vector<std::string>& rows, int x, int y) {
  if (y < 0 || y >= static_cast<int>(rows.size())) return "";
  const std::string& row = rows[static_cast<std::size_t>(y)];
  int column = 0;
  for (std::size_t byte = 0; byte < row.size();) {
    Character character = CharacterAt(row, byte);
    if (column == x) return row.substr(byte, character.length);
    column += CellsOf(character.code);
    if (column > x) return "";
    byte += character.length;
  }
  return "";
}

WorkFolderTest::WorkFolderTest(const std::string& purpose) {
  std::string pattern = "/tmp/mirrabel-" + purpose + "-XXXXXX";
  // mkdtemp writes the name it made over the X's, so the pattern is copied to `work_` only
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot make " << pattern;
  work_ = pattern;
}

WorkFolderTest::~WorkFolderTest() {
  // A base destructor runs after a derived fixture's members are gone, so a session held as a
  // member is stopped before its folder is removed.
  std::filesystem::remove_all(work_);
}

}  // namespace terminal_test
