#include "platform/win/display/display.h"

namespace win {

int MessageBox(HWND owner, const char* text, const char* caption, UINT flags) {
  return CurrentDisplay().RunMessageBox(
      MessageBoxRecord{owner, text ? text : "", caption ? caption : "", flags});
}

void MessageBeep(UINT type) { CurrentDisplay().Beep(type); }

}  // namespace win
