#pragma once

// The display: what draws windows and delivers input. The window system never knows which
// implementation runs; the terminal draws with ncurses, the scripted display plays a test's
// script and records what the program showed.

#include <string>

#include "platform/win/win.h"

namespace win {

struct MessageBoxRecord {
  HWND owner = kNoWindow;
  std::string text;
  std::string caption;
  UINT flags = 0;
};

class Display {
 public:
  virtual ~Display() = default;

  // Runs a message box to its answer (one of the ID* results its buttons allow).
  virtual int RunMessageBox(const MessageBoxRecord& box) = 0;
  virtual void Beep(UINT type) = 0;
};

// The display in use; the scripted display until the program installs the terminal.
Display& CurrentDisplay();
void SetDisplay(Display* display);

}  // namespace win
