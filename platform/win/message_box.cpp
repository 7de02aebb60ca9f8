#include "platform/win/display/display.h"

namespace win {

int MessageBox(HWND owner, const char* text, const char* caption, UINT flags) {
  MessageBoxRecord box{owner, text ? text : "", caption ? caption : "", flags};
  if (std::optional<int> answer = CurrentDisplay().AnswerMessageBox(box)) return *answer;
  return IDOK;  // the window system's own box on the screen comes with the terminal display
}

void MessageBeep(UINT type) { CurrentDisplay().Beep(type); }

}  // namespace win
