#pragma once

// The display that tests drive: input comes from a script the test queues, and everything
// the program shows is recorded for the test to read back. Waiting on an empty script throws
// ScriptExhausted at once, so a test fails instead of hanging.

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/win/display/display.h"

namespace win {

class ScriptExhausted : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ScriptedDisplay : public Display {
 public:
  // Answers for the message boxes and file dialogs to come, in order.
  void AnswerMessageBox(int answer) { message_box_answers_.push_back(answer); }
  void AnswerFileDialog(FileDialogAnswer answer) { file_answers_.push_back(std::move(answer)); }

  const std::vector<MessageBoxRecord>& MessageBoxes() const { return message_boxes_; }
  const std::vector<FileDialogRecord>& FileDialogs() const { return file_dialogs_; }
  const std::vector<HelpRecord>& HelpCalls() const { return help_calls_; }
  int Beeps() const { return beeps_; }

  std::optional<int> AnswerMessageBox(const MessageBoxRecord& box) override;
  std::optional<FileDialogAnswer> AnswerFileDialog(const FileDialogRecord& dialog) override;
  void RecordHelp(const HelpRecord& request) override { help_calls_.push_back(request); }
  void Beep(UINT) override { ++beeps_; }

 private:
  std::deque<int> message_box_answers_;
  std::deque<FileDialogAnswer> file_answers_;
  std::vector<MessageBoxRecord> message_boxes_;
  std::vector<FileDialogRecord> file_dialogs_;
  std::vector<HelpRecord> help_calls_;
  int beeps_ = 0;
};

}  // namespace win
