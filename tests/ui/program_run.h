#pragma once

// Runs the program from its entry in a forked child, on a scripted display, and hands the test
// what the child showed and how it ended.
//
//   testing_support::TempHome home;            // the program's home for both processes
//   ProgramEnd end = RunProgram([&](FlowDisplay& display) {
//     display.Press(IDCANCEL);                 // the script, queued in the child
//   });
//   EXPECT_EQ(end.exit_code, 0);
//
// The script function runs in the child before the entry, so it may also set up what only
// the child should see (fault injection, a class registered ahead of start-up). Every end of
// the program (Shutdown, a fatal error, a script that ran out) ends only the child.

#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/display/scripted/scripted_display.h"

namespace ui_testing {

// The child's exit code when the program waited for input, a message box or a file dialog
// that the script did not provide; ProgramEnd::failure says what it waited for.
constexpr int kScriptRanOut = 86;
// The child's exit code when the entry returned or threw something else.
constexpr int kEntryReturned = 87;

// A window's text (a dialog's caption, a control's text), and the rows of a list box in list
// order, whole.
std::string TextOf(win::HWND window);
std::vector<std::string> ListBoxRows(win::HWND list);

// A scripted display that can act at two moments a test cares about.
class FlowDisplay : public win::ScriptedDisplay {
 public:
  // Called for every message box before it is answered (to put a disk back, say).
  std::function<void(const win::MessageBoxRecord&)> on_message_box;
  // Called whenever a top-level window's title is set.
  std::function<void(const std::string&)> on_title;
  // Called when the program asks for its next input, with the number of inputs it has taken.
  std::function<void(int)> before_input;
  // Called for every screen painted.
  std::function<void(const win::ScreenView&)> on_paint;

  using ScriptedDisplay::AnswerMessageBox;  // the script's answers, as before
  std::optional<int> AnswerMessageBox(const win::MessageBoxRecord& box) override;
  void TitleChanged(win::HWND window, const std::string& title) override;
  void Paint(const win::ScreenView& screen) override;
  std::optional<win::InputEvent> NextInput() override;

  // What the fixture sends the parent; filled as the program runs.
  struct Shown {
    std::string active_caption;             // the window active when the box came up
    std::vector<std::string> active_texts;  // the texts of its controls then
  };
  std::vector<Shown> box_contexts;
  // Every row of each list box on the last screen painted, whole (not as the screen cut it).
  std::vector<std::pair<int, std::vector<std::string>>> lists;
  std::string last_active_caption;
  int inputs_taken = 0;
};

struct ShownBox {
  win::MessageBoxRecord box;
  std::string active_caption;  // the window active when it came up ("" for none)
  std::vector<std::string> active_texts;
};

struct ProgramEnd {
  int exit_code = -1;   // -1 when a signal ended the child
  std::string failure;  // what the script lacked, or what the entry threw
  std::vector<ShownBox> boxes;
  std::vector<win::TitleRecord> titles;  // every title set, in order
  win::HWND desktop = win::kNoWindow;    // the child's desktop window
  std::vector<win::HelpRecord> help_calls;
  std::vector<win::FileDialogRecord> file_dialogs;
  // The last screen painted: its active window's caption and its list boxes' rows by id.
  std::string last_caption;
  std::vector<std::pair<int, std::vector<std::string>>> lists;
  // What the child wrote on standard error, to its end (also passed on to the test's own).
  std::string error_output;

  // The rows of the list box `id` on the last screen; empty when it showed none.
  std::vector<std::string> ListRows(int id) const;
  // Each box as "<caption>: <text>", for a readable comparison.
  std::vector<std::string> BoxTexts() const;
  std::vector<std::string> TitleTexts() const;
};

using Script = std::function<void(FlowDisplay&)>;
using Entry = std::function<void()>;

// The program running in a child: started by the constructor, ended and read by Wait().
class ProgramRun {
 public:
  // `entry` defaults to StartProgram.
  explicit ProgramRun(const Script& script, const Entry& entry = {});
  ~ProgramRun();
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;
  ProgramEnd Wait();

 private:
  pid_t pid_ = -1;
  int report_ = -1;
  std::FILE* errors_ = nullptr;  // the child's standard error
};

// Runs the program in a child to its end.
ProgramEnd RunProgram(const Script& script, const Entry& entry = {});

}  // namespace ui_testing
