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
  // Answers for the message boxes to come, in order.
  void AnswerMessageBox(int answer) { message_box_answers_.push_back(answer); }

  const std::vector<MessageBoxRecord>& MessageBoxes() const { return message_boxes_; }
  int Beeps() const { return beeps_; }
  bool ScriptIsEmpty() const { return message_box_answers_.empty(); }

  int RunMessageBox(const MessageBoxRecord& box) override;
  void Beep(UINT type) override;

 private:
  std::deque<int> message_box_answers_;
  std::vector<MessageBoxRecord> message_boxes_;
  int beeps_ = 0;
};

}  // namespace win
