#pragma once

// The display: what draws windows and delivers input. The window system never knows which
// implementation runs; the terminal draws with ncurses, the scripted display plays a test's
// script and records what the program showed.
//
// The three Answer* calls let the scripted display stand in for a whole modal exchange: it
// records the request and answers from the script. The terminal answers std::nullopt, and
// the window system then runs the real dialog on the screen.

#include <optional>
#include <string>

#include "platform/win/win.h"

namespace win {

struct MessageBoxRecord {
  HWND owner = kNoWindow;
  std::string text;
  std::string caption;
  UINT flags = 0;
};

// What the program asked of the open-file dialog.
struct FileDialogRecord {
  HWND owner = kNoWindow;
  std::string title;
  DWORD flags = 0;
  std::string start_directory;  // DOS path of the current directory when it opened
};

// How a test answers one open-file dialog: the directory the user navigated to (a DOS path;
// empty: stays where it opened) and the file name typed there, or a Cancel. The window system
// applies the dialog's flags and its change of directory to this as the terminal would.
struct FileDialogAnswer {
  bool cancel = false;
  std::string directory;
  std::string file;
};

struct HelpRecord {
  HWND window = kNoWindow;
  std::string file;
  UINT command = 0;
  DWORD data = 0;
};

class Display {
 public:
  virtual ~Display() = default;

  virtual std::optional<int> AnswerMessageBox(const MessageBoxRecord& box) = 0;
  virtual std::optional<FileDialogAnswer> AnswerFileDialog(const FileDialogRecord& dialog) = 0;
  virtual void RecordHelp(const HelpRecord& request) = 0;
  virtual void Beep(UINT type) = 0;
};

// The display in use; the scripted display until the program installs the terminal.
Display& CurrentDisplay();
void SetDisplay(Display* display);

}  // namespace win
