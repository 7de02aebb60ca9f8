#pragma once

// The display: what draws windows and delivers input. The window system never knows which
// implementation runs; the terminal draws with ncurses, the scripted display plays a test's
// script and records what the program showed.
//
// The two Answer* calls let the scripted display stand in for a whole modal exchange: it
// records the request and answers from the script. The terminal answers std::nullopt, and
// the window system then runs the real dialog on the screen.
//
// Input is what a user does: keys, mouse clicks in screen cells, and (from a script) the same
// acts named by what they reach: a control by id, a list row, a system-menu item. The window
// system routes every event to the window that takes input (the newest modal window) and
// treats it as the terminal's keys and clicks would be treated.

#include <optional>
#include <string>
#include <variant>

#include "platform/win/display/screen_view.h"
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

// ---- Input ----

enum class Key : UINT {
  kNone = 0,  // a typed character: KeyPress::character
  kBackspace = VK_BACK,
  kTab = VK_TAB,
  kEnter = VK_RETURN,
  kEscape = VK_ESCAPE,
  kPageUp = VK_PRIOR,
  kPageDown = VK_NEXT,
  kEnd = VK_END,
  kHome = VK_HOME,
  kLeft = VK_LEFT,
  kUp = VK_UP,
  kRight = VK_RIGHT,
  kDown = VK_DOWN,
  kDelete = VK_DELETE,
  kF1 = VK_F1,
  kF4 = VK_F4,
};

enum class Modifier : std::uint8_t { kNone, kShift, kAlt };

struct KeyPress {
  Key key = Key::kNone;
  char character = 0;  // with Key::kNone
  Modifier modifier = Modifier::kNone;
};

// A click of the mouse's first button on a screen cell.
struct MouseClick {
  int x = 0;
  int y = 0;
  bool double_click = false;
};

// A click on the control with this id in the window that takes input.
struct PressControl {
  int id = 0;
};

// A click (or double click) on a row of a list box, scrolled into view first.
struct ChooseListRow {
  int id = 0;
  int row = 0;
  bool double_click = false;
};

// An item of the system menu of the window that takes input, as if opened and chosen.
struct ChooseSystemCommand {
  UINT id = 0;
};

// Nothing happens for up to this long, while the message loop goes on serving its pollers;
// it ends early once a poller has sent or posted a message or activated a window.
struct IdleTurn {
  int milliseconds = 0;
};

using InputEvent =
    std::variant<KeyPress, MouseClick, PressControl, ChooseListRow, ChooseSystemCommand, IdleTurn>;

struct ScreenSize {
  int width = 80;
  int height = 25;
};

// Every call does nothing by default, so a display implements only what it shows or reads,
// and the window system can run on a display that does nothing until the program installs its
// own.
class Display {
 public:
  virtual ~Display() = default;

  // std::nullopt: the window system runs the real dialog on the screen.
  virtual std::optional<int> AnswerMessageBox(const MessageBoxRecord& /*box*/) {
    return std::nullopt;
  }
  virtual std::optional<FileDialogAnswer> AnswerFileDialog(const FileDialogRecord& /*dialog*/) {
    return std::nullopt;
  }
  virtual void RecordHelp(const HelpRecord& /*request*/) {}
  virtual void Beep(UINT /*type*/) {}

  // The screen in cells, asked afresh at every use (a terminal may be resized).
  virtual ScreenSize Screen() const { return {}; }
  // The show state handed to the program at start.
  virtual int StartShowState() const { return SW_SHOWNORMAL; }
  virtual DWORD Version() const { return 0x0A03; }

  // Called when something changed, before the window system waits for input.
  virtual void Paint(const ScreenView& /*screen*/) {}
  // The next input, waiting a short while for it; std::nullopt when none came, so the loop
  // turns again and serves its pollers.
  virtual std::optional<InputEvent> NextInput() { return std::nullopt; }
  // Input that has arrived and is not yet taken is forgotten.
  virtual void DropTypeAhead() {}
  // A top-level window's title was set.
  virtual void TitleChanged(HWND /*window*/, const std::string& /*title*/) {}
};

// The display in use; one that does nothing until the program installs its own.
Display& CurrentDisplay();
void SetDisplay(Display* display);

// The whole screen is painted afresh before the next wait for input (after a terminal was
// resized, for one).
void InvalidateScreen();

}  // namespace win
