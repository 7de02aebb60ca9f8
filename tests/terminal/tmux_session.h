#pragma once

// A real terminal for a test: a tmux server of the test's own with one pane that runs a
// command, keys typed into it with send-keys and its screen read with capture-pane. The
// command runs in a shell that writes down, once it ends, its exit code and whether the
// terminal's modes came back as they were before it started. It runs in the locale C.UTF-8
// unless it sets another (LC_ALL=C for the POSIX locale).

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace terminal_test {

using namespace std::chrono_literals;

struct PaneSize {
  int width = 80;
  int height = 25;
};

class TmuxSession {
 public:
  // Starts `command` (a shell command line) in a pane of `size`, in the folder `work`, which
  // also takes the files the session writes.
  TmuxSession(const std::string& command, const std::string& work, PaneSize size = {});
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Keys as tmux names them ("Tab", "M-b", "Escape", "Down") or text typed literally.
  void Keys(const std::vector<std::string>& keys);
  void Type(const std::string& text);
  // Bytes written to the pane as the terminal would send them (mouse reports).
  void Bytes(const std::string& bytes);
  // A click of the first mouse button on a cell, and a double click.
  void Click(int x, int y);
  void DoubleClick(int x, int y);

  // The pane's text now; with `attributes`, with its colour and video escapes.
  std::string Screen(bool attributes = false) const;
  // Waits until the screen holds `text`, at most `limit`; false when it never did.
  bool WaitFor(const std::string& text, std::chrono::milliseconds limit = 5s) const;
  // Waits until the screen no longer holds `text`.
  bool WaitForGone(const std::string& text, std::chrono::milliseconds limit = 5s) const;
  // The command's exit code once it has ended, waiting at most `limit`; of the command of
  // the window `window` (NewWindow).
  std::optional<int> ExitCode(std::chrono::milliseconds limit = 5s,
                              const std::string& window = "main") const;
  // True when the terminal's modes after the command were those before it.
  bool TerminalRestored() const;
  // The process id of the command, once it runs.
  int CommandPid(std::chrono::milliseconds limit = 5s) const;
  void Resize(PaneSize size);
  // Another window of the same tmux server, running `command`, in the same way.
  void NewWindow(const std::string& command, const std::string& name);
  std::string WindowScreen(const std::string& name) const;

  const std::string& Work() const { return work_; }

 private:
  std::string Tmux(const std::string& arguments) const;
  std::string Wrapped(const std::string& command, const std::string& tag) const;

  std::string socket_;
  std::string work_;
};

// A test with a folder of its own under /tmp (named after `purpose`), removed with all it holds
// when the test ends.
class WorkFolderTest : public ::testing::Test {
 protected:
  explicit WorkFolderTest(const std::string& purpose);
  ~WorkFolderTest() override;

  std::string work_;
};

// `text` in single quotes for the shell.
std::string Quoted(const std::string& text);

// The whole of a file's bytes; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// A host path as the program names it, on drive C: ("/tmp/a" is "C:\tmp\a").
std::string DosPath(const std::string& host);

// ---- Reading a captured screen ----

// A cell of the screen; x is -1 for a text that is not on it.
struct Cell {
  int x = -1;
  int y = -1;
};
// The rows of a screen as capture-pane gives them.
std::vector<std::string> Rows(const std::string& screen);
// The cells a character of a captured row takes: two for the wide characters of East Asian
// scripts, one for every other.
int CellsOf(char32_t character);
// The cell of the first place `text` shows on the screen.
Cell Find(const std::string& screen, const std::string& text);
// The cells a captured row takes, up to its last character that is not a blank.
int RowCells(const std::string& row);
// Whether every row from `top` to `bottom` ends on the same cell: the right side of a frame
// that no text on those rows has pushed or pulled.
bool RightSideStraight(const std::vector<std::string>& rows, int top, int bottom);
// The character on the cell (x, y) of the rows; empty past a row's end and on the second cell
// of a wide character.
std::string CellAt(const std::vector<std::string>& rows, int x, int y);

}  // namespace terminal_test
