/*
 * Answers the window system from queues that a test fills, oldest entry first. Requests for boxes
 * and file dialogs are recorded before an answer is looked for, so the one that exhausts the
 * script can still be read back.
 */
#include "platform/win/display/scripted/scripted_display.h"

namespace win {

void ScriptedDisplay::Type(std::string_view text) {
  for (char character : text) Queue(KeyPress{Key::kNone, character, Modifier::kNone});
}

void ScriptedDisplay::TypeAhead(const std::function<void()>& queue_input) {
  typing_ahead_ = true;
  queue_input();
  typing_ahead_ = false;
}

// Stops at the first event queued outside TypeAhead, so typed-ahead input behind such an event
// stays.
void ScriptedDisplay::DropTypeAhead() {
  while (!input_.empty() && input_.front().typed_ahead) input_.pop_front();
}

std::optional<int> ScriptedDisplay::AnswerMessageBox(const MessageBoxRecord& box) {
  message_boxes_.push_back(box);
  if (message_box_answers_.empty()) {
    throw ScriptExhausted("message box \"" + box.caption + "\": \"" + box.text +
                          "\" shown with no answer in the script");
  }
  // An entry of std::nullopt, from ShowNextMessageBox, is handed on as it is; the real box then
  // takes its input from the script.
  std::optional<int> answer = message_box_answers_.front();
  message_box_answers_.pop_front();
  return answer;
}

std::optional<FileDialogAnswer> ScriptedDisplay::AnswerFileDialog(const FileDialogRecord& dialog) {
  file_dialogs_.push_back(dialog);
  if (file_answers_.empty()) {
    throw ScriptExhausted("file dialog \"" + dialog.title + "\" shown with no answer");
  }
  FileDialogAnswer answer = file_answers_.front();
  file_answers_.pop_front();
  return answer;
}

std::optional<InputEvent> ScriptedDisplay::NextInput() {
  if (input_.empty()) {
    // Windows are listed bottom to top, so the last is the topmost.
    std::string waiting = last_screen_.windows.empty()
                              ? std::string("an empty screen")
                              : "\"" + last_screen_.windows.back().caption + "\"";
    throw ScriptExhausted("the program waits for input in " + waiting + " and the script is empty");
  }
  InputEvent event = input_.front().event;
  input_.pop_front();
  return event;
}

}  // namespace win
