#pragma once

// The display that tests drive: input comes from a script the test queues, and everything
// the program shows is recorded for the test to read back. Waiting on an empty script throws
// ScriptExhausted at once, so a test fails instead of hanging.

#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/display/display.h"

namespace win {

class ScriptExhausted : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TitleRecord {
  HWND window = kNoWindow;
  std::string title;
};

class ScriptedDisplay : public Display {
 public:
  // ---- The script: input in the order the user gives it ----
  void Queue(InputEvent event) { input_.push_back({event, typing_ahead_}); }
  // The input `queue_input` queues is given while the program works (during a balancing run,
  // say): it waits for the program like the rest, unless the program drops what was typed
  // ahead (DropTypeAhead) before it takes it.
  void TypeAhead(const std::function<void()>& queue_input);
  void Press(int id) { Queue(PressControl{id}); }
  // Each character typed as a key of its own.
  void Type(std::string_view text);
  void PressKey(Key key, Modifier modifier = Modifier::kNone) { Queue(KeyPress{key, 0, modifier}); }
  void Enter() { PressKey(Key::kEnter); }
  void Escape() { PressKey(Key::kEscape); }
  void Tab() { PressKey(Key::kTab); }
  void BackTab() { PressKey(Key::kTab, Modifier::kShift); }
  void Alt(char letter) { Queue(KeyPress{Key::kNone, letter, Modifier::kAlt}); }
  void SelectRow(int list_id, int row) { Queue(ChooseListRow{list_id, row, false}); }
  void DoubleClickRow(int list_id, int row) { Queue(ChooseListRow{list_id, row, true}); }
  void Click(int x, int y) { Queue(MouseClick{x, y, false}); }
  void DoubleClick(int x, int y) { Queue(MouseClick{x, y, true}); }
  void ChooseSystemMenuItem(UINT id) { Queue(ChooseSystemCommand{id}); }
  void Close() { ChooseSystemMenuItem(SC_CLOSE); }
  void Minimize() { ChooseSystemMenuItem(SC_MINIMIZE); }
  void Restore() { ChooseSystemMenuItem(SC_RESTORE); }
  void Idle(int milliseconds) { Queue(IdleTurn{milliseconds}); }
  // Input not yet taken by the program.
  std::size_t PendingInput() const { return input_.size(); }

  // ---- Answers for the message boxes and file dialogs to come, in order ----
  void AnswerMessageBox(int answer) { message_box_answers_.push_back(answer); }
  // The next message box comes up on the screen and takes its answer from the script.
  void ShowNextMessageBox() { message_box_answers_.push_back(std::nullopt); }
  void AnswerFileDialog(FileDialogAnswer answer) { file_answers_.push_back(std::move(answer)); }

  // ---- What the program showed ----
  const std::vector<MessageBoxRecord>& MessageBoxes() const { return message_boxes_; }
  const std::vector<FileDialogRecord>& FileDialogs() const { return file_dialogs_; }
  const std::vector<HelpRecord>& HelpCalls() const { return help_calls_; }
  const std::vector<TitleRecord>& Titles() const { return titles_; }
  int Beeps() const { return beeps_; }
  // The screen as the window system last drew it.
  const ScreenView& LastScreen() const { return last_screen_; }

  // ---- What the program is handed ----
  void SetScreenSize(int width, int height) { screen_ = {width, height}; }
  void SetStartShowState(int show_state) { start_show_state_ = show_state; }
  void SetVersion(DWORD version) { version_ = version; }

  // ---- Display ----
  std::optional<int> AnswerMessageBox(const MessageBoxRecord& box) override;
  std::optional<FileDialogAnswer> AnswerFileDialog(const FileDialogRecord& dialog) override;
  void RecordHelp(const HelpRecord& request) override { help_calls_.push_back(request); }
  void Beep(UINT) override { ++beeps_; }
  ScreenSize Screen() const override { return screen_; }
  int StartShowState() const override { return start_show_state_; }
  DWORD Version() const override { return version_; }
  void Paint(const ScreenView& screen) override { last_screen_ = screen; }
  std::optional<InputEvent> NextInput() override;
  void DropTypeAhead() override;
  void TitleChanged(HWND window, const std::string& title) override {
    titles_.push_back({window, title});
  }

 private:
  struct Queued {
    InputEvent event;
    bool typed_ahead = false;
  };
  std::deque<Queued> input_;
  bool typing_ahead_ = false;
  std::deque<std::optional<int>> message_box_answers_;
  std::deque<FileDialogAnswer> file_answers_;
  std::vector<MessageBoxRecord> message_boxes_;
  std::vector<FileDialogRecord> file_dialogs_;
  std::vector<HelpRecord> help_calls_;
  std::vector<TitleRecord> titles_;
  int beeps_ = 0;
  ScreenView last_screen_;
  ScreenSize screen_;
  int start_show_state_ = SW_SHOWNORMAL;
  DWORD version_ = 0x0A03;
};

}  // namespace win
