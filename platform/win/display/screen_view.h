#pragma once

// What a display draws: a snapshot of every visible window and control, taken by the window
// system before it waits for input. Everything is already laid out in cells of the screen, so
// a display only draws: rectangles, texts and marks.

#include <optional>
#include <string>
#include <vector>

#include "platform/win/win.h"

namespace win {

enum class ControlKind : std::uint8_t {
  kText,        // static text, lines laid out
  kFrame,       // static frame: SS_BLACKFRAME, SS_GRAYFRAME, SS_WHITEFRAME in `style`
  kIcon,        // static icon: `text` is the icon resource's name
  kPushButton,  // push and default push buttons
  kGroupBox,    // frame with its text on the top row
  kEdit,
  kListBox,
  kOther,  // a window of a class of the program's own
};

struct ControlView {
  HWND window = kNoWindow;
  int id = 0;
  ControlKind kind = ControlKind::kOther;
  DWORD style = 0;
  RECT rect;            // on the screen
  std::string text;     // without the & that marks a mnemonic
  int mnemonic = -1;    // position in `text` of the letter to underline, -1: none
  bool enabled = true;  // the control and its window
  bool focused = false;
  bool is_default = false;  // the push button that Enter would press now
  HBRUSH brush = 0;         // what the dialog answered to WM_CTLCOLOR; 0: the display's own
  HFONT font = 0;
  Look look = Look::kFlat;

  // Static text: the lines as they fit the control (wrapped at blanks, clipped to its
  // height), to be aligned as `style` says (SS_LEFT, SS_CENTER, SS_RIGHT).
  // List box: the rows shown, tabs expanded and scrolled sideways, cut to the width inside.
  std::vector<std::string> lines;

  // List box: where the rows go (inside the border), the selected row among `lines` (-1:
  // none shown), and the scroll bars: the vertical one on the right column of `rect`, the
  // horizontal one on its bottom row, each present when the style asks for it (the
  // horizontal one only while the extent is wider than the inside).
  RECT inside;
  int selected_line = -1;
  bool vertical_bar = false;
  bool horizontal_bar = false;
  int first_row = 0;
  int row_count = 0;
  int horizontal_offset = 0;
  int horizontal_extent = 0;
  // A list of links (LBS_LINKS): where its links lie among `lines`, in columns of the rows
  // shown, the current one marked; no row is selected.
  struct Link {
    int line = 0;
    int column = 0;
    int columns = 0;
    bool current = false;
  };
  std::vector<Link> links;

  // Edit field: `text` is the part shown from its first column; the caret and the selected
  // columns count from the left of `rect`.
  int caret = 0;
  int selection_start = 0;
  int selection_end = 0;
};

struct WindowView {
  HWND window = kNoWindow;
  DWORD style = 0;
  RECT rect;  // frame included; a minimised window: its icon with the title under it
  std::string caption;
  std::string icon;  // the name of its class's icon, drawn while it is minimised
  bool active = false;
  bool enabled = true;
  bool minimised = false;
  bool system_menu = false;   // the frame's top-left cell opens it
  bool minimize_box = false;  // the frame's top-right cell minimises
  bool system_modal = false;
  HBRUSH brush = 0;
  Look look = Look::kFlat;
  std::vector<ControlView> controls;  // in creation order; later ones drawn over earlier
};

struct MenuLineView {
  std::string text;         // without the & marks
  int mnemonic = -1;        // position in `text` of the underlined letter
  std::string accelerator;  // the key shown at the right ("Alt+F4"), or empty
  bool separator = false;
  bool grayed = false;
};

// An open system menu, drawn over every window.
struct MenuView {
  HWND window = kNoWindow;
  RECT rect;  // border included; one line a row inside it
  std::vector<MenuLineView> lines;
  int highlighted = -1;
};

struct ScreenView {
  int width = 0;
  int height = 0;
  std::vector<WindowView> windows;  // visible top-level windows, bottom to top
  std::optional<MenuView> menu;
  // A window being moved or sized from the keyboard (arrows, then Enter or Esc).
  HWND tracking = kNoWindow;
  // A line for the bottom row, under which no window lies: on a screen smaller than the
  // program is made for, how large it should be.
  std::string note;
};

}  // namespace win
