#include "platform/win/display/scripted/scripted_display.h"

namespace win {

std::optional<int> ScriptedDisplay::AnswerMessageBox(const MessageBoxRecord& box) {
  message_boxes_.push_back(box);
  if (message_box_answers_.empty()) {
    throw ScriptExhausted("message box \"" + box.caption + "\": \"" + box.text +
                          "\" shown with no answer in the script");
  }
  int answer = message_box_answers_.front();
  message_box_answers_.pop_front();
  return answer;
}

std::optional<FileDialogAnswer> ScriptedDisplay::AnswerFileDialog(
    const FileDialogRecord& dialog) {
  file_dialogs_.push_back(dialog);
  if (file_answers_.empty()) {
    throw ScriptExhausted("file dialog \"" + dialog.title + "\" shown with no answer");
  }
  FileDialogAnswer answer = file_answers_.front();
  file_answers_.pop_front();
  return answer;
}

}  // namespace win
