#include "platform/win/display/scripted/scripted_display.h"

namespace win {

int ScriptedDisplay::RunMessageBox(const MessageBoxRecord& box) {
  message_boxes_.push_back(box);
  if (message_box_answers_.empty()) {
    throw ScriptExhausted("message box \"" + box.caption + "\": \"" + box.text +
                          "\" shown with no answer in the script");
  }
  int answer = message_box_answers_.front();
  message_box_answers_.pop_front();
  return answer;
}

void ScriptedDisplay::Beep(UINT) { ++beeps_; }

}  // namespace win
