#pragma once

// The terminal's picture of the screen as the display draws it: the colours of the things it
// draws, with a monochrome fallback, and the drawing primitives, all clipped to the screen.
// Lines drawn in one window join where they meet. The display owns one canvas; the canvas
// fits itself to the screen's size at the start of every picture, so a resize changes nothing
// else. It brings in ncurses: only the terminal display's own sources include it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The window system's TRUE and FALSE first: ncurses defines them as macros only where they
// are not yet defined.
#include "platform/win/win.h"
// clang-format off
#include <curses.h>
// clang-format on

namespace win {

// What a cell shows, for its colours.
enum class Role : short {
  kDesktop = 1,
  kWindow,
  kTitle,
  kTitleInactive,
  kButton,
  kButtonFocus,
  kList,
  kSelection,
  kEdit,
  kShadow,
  kDisabled,
  kDark,
  kButtonDefault,
};

inline int Width(const RECT& rect) {
  return rect.right - rect.left;
}
inline int Height(const RECT& rect) {
  return rect.bottom - rect.top;
}

// Where the terminal's cursor goes once a picture is drawn: the caret of the edit field that
// has the focus; none elsewhere.
struct Cursor {
  bool shown = false;
  int x = 0;
  int y = 0;
};

// What a dialog answered to WM_CTLCOLOR: a light stock brush is the dialog's own colour, a
// dark one light text on black; any other brush leaves the display's colour.
Role BrushRole(HBRUSH brush, Role otherwise);

class TerminalCanvas {
 public:
  // Uses colours where the terminal has enough of them and NO_COLOR does not ask for none;
  // called once the terminal is taken.
  void StartColours();
  attr_t Attr(Role role) const;

  // Starts a picture: all of the screen in the desktop's colour, with no lines on it.
  void Begin();
  // Sends the terminal the cells that differ from what it shows, and puts its cursor.
  void Finish(const Cursor& cursor);

  // The lines of the window being drawn are kept by the directions they leave each cell in, so
  // that lines that meet join (a rule that ends on the window's frame makes a tee, two group
  // boxes that share a row make one line) instead of one cutting through the other. Anything
  // else drawn on a cell takes it from the lines; each window starts with none, so a window
  // never joins the lines of the windows under it.
  void ForgetLines();

  void Put(int x, int y, chtype mark, attr_t attr);
  // Text from (x, y), at most `room` cells of it, cut at the screen's edges.
  void Text(int x, int y, std::string_view text, int room, attr_t attr);
  // A text with its mnemonic letter underlined (-1: none).
  void Label(int x, int y, std::string_view text, int room, int mnemonic, attr_t attr);
  void Fill(const RECT& rect, attr_t attr);
  // A box of lines round the edge of `rect`; a box one row high or one column wide is a single
  // line. Without a bottom (`open_bottom`) its sides run down to its last row.
  void Box(const RECT& rect, attr_t attr, bool open_bottom = false);
  // What the cells of `rect` show, underlined, in `attr`.
  void Underline(const RECT& rect, attr_t attr);
  // A raised thing casts its shadow one cell to the right and one row down.
  void Shadow(const RECT& rect);
  // A scroll bar of `length` cells from (x, y), down a column or along a row: an arrow at each
  // end and, on the track between them, the thumb at `first` of `count` with `shown` in view.
  void ScrollBar(int x, int y, int length, bool vertical, int first, int count, int shown,
                 attr_t attr);
  // An icon drawn as text, one string a row, in a place of `width` x `height` cells.
  void Icon(const std::vector<std::string>& rows, int x, int y, int width, int height, attr_t attr);

 private:
  std::uint8_t* LineCell(int x, int y);
  // A piece of line on a cell, joined to the lines already there.
  void PutLine(int x, int y, std::uint8_t directions, attr_t attr);

  bool colours_ = false;
  // The directions of the lines on each cell, a row of `lines_width_` cells after another.
  std::vector<std::uint8_t> line_cells_;
  int lines_width_ = 0;
};

}  // namespace win
