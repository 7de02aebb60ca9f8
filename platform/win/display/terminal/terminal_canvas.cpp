/*
 * Draws fills, text, frames and scroll bars into ncurses' standard screen, cut to its edges. A
 * picture starts with Begin, which empties the screen and the line map, and reaches the terminal
 * in Finish. The line map, line_cells_, keeps for each cell the directions in which lines leave
 * it, so PutLine can join a new line to those already there. Put and Text clear the entries they
 * cover, so the order of drawing decides what joins. StartColours settles whether Attr gives
 * colour pairs or monochrome attributes.
 */
#include "platform/win/display/terminal/terminal_canvas.h"

#include <algorithm>
#include <cstdlib>

#include "platform/win/text_layout.h"

namespace win {
namespace {

// ---- Colours ----

struct RoleLook {
  // Doubles as the number of the ncurses colour pair, so it starts at 1: pair 0 is ncurses' own.
  Role role;
  short foreground;
  short background;
  attr_t colour;      // added to the colour pair
  attr_t monochrome;  // on a terminal without colours
};

// Rows must stay in the order of the Role values, without gaps, because Attr finds a role's row by
// position.
constexpr RoleLook kRoles[] = {
    {Role::kDesktop, COLOR_WHITE, COLOR_BLUE, A_NORMAL, A_NORMAL},
    {Role::kWindow, COLOR_BLACK, COLOR_WHITE, A_NORMAL, A_NORMAL},
    {Role::kTitle, COLOR_WHITE, COLOR_CYAN, A_BOLD, A_REVERSE},
    {Role::kTitleInactive, COLOR_BLACK, COLOR_WHITE, A_NORMAL, A_NORMAL},
    {Role::kButton, COLOR_BLACK, COLOR_GREEN, A_NORMAL, A_NORMAL},
    {Role::kButtonFocus, COLOR_WHITE, COLOR_BLUE, A_BOLD, A_REVERSE | A_BOLD},
    {Role::kList, COLOR_BLACK, COLOR_CYAN, A_NORMAL, A_NORMAL},
    {Role::kSelection, COLOR_WHITE, COLOR_BLUE, A_BOLD, A_REVERSE},
    {Role::kEdit, COLOR_BLACK, COLOR_CYAN, A_NORMAL, A_UNDERLINE},
    {Role::kShadow, COLOR_BLACK, COLOR_BLACK, A_NORMAL, A_DIM},
    {Role::kDisabled, COLOR_BLACK, COLOR_WHITE, A_DIM, A_DIM},
    {Role::kDark, COLOR_WHITE, COLOR_BLACK, A_NORMAL, A_REVERSE},
    {Role::kButtonDefault, COLOR_WHITE, COLOR_GREEN, A_BOLD, A_BOLD},
};

// ---- Lines ----

// The directions a line leaves a cell in.
enum Direction : std::uint8_t { kUp = 1, kDown = 2, kLeft = 4, kRight = 8 };

// Picks the mark for a set of directions: kDown | kRight is 2 | 8 = 10, the upper left corner. A
// line that leaves its cell in one direction only has no mark of its own and gets the full
// horizontal or vertical one.
chtype LineMark(std::uint8_t directions) {
  switch (directions) {
    case kDown | kRight:
      return ACS_ULCORNER;
    case kDown | kLeft:
      return ACS_URCORNER;
    case kUp | kRight:
      return ACS_LLCORNER;
    case kUp | kLeft:
      return ACS_LRCORNER;
    case kUp | kDown | kRight:
      return ACS_LTEE;
    case kUp | kDown | kLeft:
      return ACS_RTEE;
    case kLeft | kRight | kDown:
      return ACS_TTEE;
    case kLeft | kRight | kUp:
      return ACS_BTEE;
    case kUp | kDown | kLeft | kRight:
      return ACS_PLUS;
    default:
      return (directions & (kLeft | kRight)) != 0 ? ACS_HLINE : ACS_VLINE;
  }
}

// A scroll bar's thumb: where `first` of `count - shown` places lies along `track` cells.
int Thumb(int first, int count, int shown, int track) {
  if (track <= 1 || count <= shown) return 0;
  // With 20 rows, 10 shown and a track of 9, first row 5 gives 5 * 8 / 10 = 4, the middle cell,
  // and the last possible first row, 10, gives 8, the end of the track.
  return std::clamp(first * (track - 1) / std::max(1, count - shown), 0, track - 1);
}

}  // namespace

// Only stock brushes are recognised, by comparing handles; 0 or another brush leaves the choice to
// the caller's `otherwise`.
Role BrushRole(HBRUSH brush, Role otherwise) {
  if (brush == 0) return otherwise;
  for (int light : {WHITE_BRUSH, LTGRAY_BRUSH}) {
    if (brush == GetStockObject(light)) return Role::kWindow;
  }
  for (int dark : {GRAY_BRUSH, DKGRAY_BRUSH, BLACK_BRUSH}) {
    if (brush == GetStockObject(dark)) return Role::kDark;
  }
  return otherwise;
}

// A user who set NO_COLOR (to anything but nothing) sees the program as on a terminal without
// colours.
void TerminalCanvas::StartColours() {
  const char* no_colour = std::getenv("NO_COLOR");
  if (no_colour != nullptr && *no_colour != '\0') return;
  // The 13 roles use pairs 1 to 13, so with pair 0 at least 14 are needed; with fewer, the
  // monochrome looks serve.
  colours_ =
      has_colors() && start_color() == OK && COLOR_PAIRS > static_cast<int>(std::size(kRoles));
  if (!colours_) return;
  for (const RoleLook& look : kRoles) {
    init_pair(static_cast<short>(look.role), look.foreground, look.background);
  }
}

attr_t TerminalCanvas::Attr(Role role) const {
  const RoleLook& look = kRoles[static_cast<short>(role) - 1];
  return colours_ ? COLOR_PAIR(static_cast<short>(role)) | look.colour : look.monochrome;
}

// Everything is drawn afresh into ncurses' picture of the screen; ncurses then sends the
// terminal only the cells that differ from what it shows.
void TerminalCanvas::Begin() {
  // Must precede erase(), which fills the screen with the background set here.
  bkgdset(' ' | Attr(Role::kDesktop));
  erase();
  lines_width_ = std::max(0, COLS);
  line_cells_.assign(static_cast<std::size_t>(std::max(0, COLS * LINES)), 0);
}

void TerminalCanvas::Finish(const Cursor& cursor) {
  // The move comes before wnoutrefresh, which takes the cursor's place from the window.
  if (cursor.shown) move(std::clamp(cursor.y, 0, LINES - 1), std::clamp(cursor.x, 0, COLS - 1));
  curs_set(cursor.shown ? 1 : 0);
  wnoutrefresh(stdscr);
  doupdate();
}

// What is drawn stays on the screen, but lines drawn from now on no longer join it.
void TerminalCanvas::ForgetLines() {
  std::ranges::fill(line_cells_, 0);
}

std::uint8_t* TerminalCanvas::LineCell(int x, int y) {
  // Uses the width the map was made with, not COLS, so rows still match if the terminal's size has
  // changed since Begin. At width 80, cell (5, 2) is entry 165.
  if (x < 0 || y < 0 || x >= lines_width_) return nullptr;
  std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(lines_width_) +
                   static_cast<std::size_t>(x);
  return at < line_cells_.size() ? &line_cells_[at] : nullptr;
}

void TerminalCanvas::Put(int x, int y, chtype mark, attr_t attr) {
  if (x < 0 || y < 0 || x >= COLS || y >= LINES) return;
  if (std::uint8_t* cell = LineCell(x, y)) *cell = 0;
  mvaddch(y, x, mark | attr);
}

void TerminalCanvas::PutLine(int x, int y, std::uint8_t directions, attr_t attr) {
  std::uint8_t* cell = LineCell(x, y);
  if (cell == nullptr) return;
  // A vertical line (1 | 2 = 3) met by one leaving to the right (8) gives 11, a left tee. The
  // joined mark takes the newer line's attribute.
  std::uint8_t joined = *cell | directions;
  mvaddch(y, x, LineMark(joined) | attr);
  *cell = joined;
}

// The text is one the window system made ready for the screen (ScreenText): what ncurses is
// handed is printable, and every cell it takes is known.
void TerminalCanvas::Text(int x, int y, std::string_view text, int room, attr_t attr) {
  if (y < 0 || y >= LINES) return;
  // At x = -3 with room 10, first is 3 and end is 10, so seven columns are drawn from screen
  // column 0.
  int first = std::max(0, -x);  // columns of the text left of the screen
  int end = std::min(room, COLS - x);
  if (end <= first) return;
  std::string shown = ColumnSlice(text, first, end - first);
  if (shown.empty()) return;
  int start = x + first;
  for (int column = start; column < start + TextColumns(shown); ++column) {
    if (std::uint8_t* cell = LineCell(column, y)) *cell = 0;
  }
  attrset(attr);
  mvaddstr(y, start, shown.c_str());
  attrset(A_NORMAL);
}

// Draws the whole text, then its mnemonic again on top. `mnemonic` counts bytes while the screen
// counts columns, so the column is measured from the text before it.
void TerminalCanvas::Label(int x, int y, std::string_view text, int room, int mnemonic,
                           attr_t attr) {
  Text(x, y, text, room, attr);
  if (mnemonic < 0 || static_cast<std::size_t>(mnemonic) >= text.size()) return;
  auto at = static_cast<std::size_t>(mnemonic);
  int column = TextColumns(text.substr(0, at));
  if (column >= room) return;
  Text(x + column, y, text.substr(at, CharacterBytes(text, at)), room - column,
       attr | A_UNDERLINE | A_BOLD);
}

void TerminalCanvas::Fill(const RECT& rect, attr_t attr) {
  for (int y = rect.top; y < rect.bottom; ++y) {
    for (int x = rect.left; x < rect.right; ++x) Put(x, y, ' ', attr);
  }
}

// The right and bottom edges of `rect` lie outside the box. A box one cell high or wide becomes a
// plain line, whatever `open_bottom` says.
void TerminalCanvas::Box(const RECT& rect, attr_t attr, bool open_bottom) {
  int right = rect.right - 1;
  int bottom = rect.bottom - 1;
  if (Width(rect) <= 0 || Height(rect) <= 0) return;
  if (Height(rect) == 1) {
    for (int x = rect.left; x <= right; ++x) {
      // The end cells point only inward, so an end that lands on a vertical line makes a tee, not
      // a cross. A single cell has no inward direction and gets both.
      auto ends = static_cast<std::uint8_t>((x > rect.left ? kLeft : 0) | (x < right ? kRight : 0));
      PutLine(x, rect.top, ends != 0 ? ends : kLeft | kRight, attr);
    }
    return;
  }
  if (Width(rect) == 1) {
    for (int y = rect.top; y <= bottom; ++y) {
      auto ends = static_cast<std::uint8_t>((y > rect.top ? kUp : 0) | (y < bottom ? kDown : 0));
      PutLine(rect.left, y, ends != 0 ? ends : kUp | kDown, attr);
    }
    return;
  }
  for (int x = rect.left + 1; x < right; ++x) {
    PutLine(x, rect.top, kLeft | kRight, attr);
    if (!open_bottom) PutLine(x, bottom, kLeft | kRight, attr);
  }
  // With an open bottom the sides run through the last row, where the corners would be.
  for (int y = rect.top + 1; y < bottom + (open_bottom ? 1 : 0); ++y) {
    PutLine(rect.left, y, kUp | kDown, attr);
    PutLine(right, y, kUp | kDown, attr);
  }
  PutLine(rect.left, rect.top, kDown | kRight, attr);
  PutLine(right, rect.top, kDown | kLeft, attr);
  if (!open_bottom) {
    PutLine(rect.left, bottom, kUp | kRight, attr);
    PutLine(right, bottom, kUp | kLeft, attr);
  }
}

void TerminalCanvas::Underline(const RECT& rect, attr_t attr) {
  for (int y = std::max(0, rect.top); y < std::min(rect.bottom, LINES); ++y) {
    for (int x = std::max(0, rect.left); x < std::min(rect.right, COLS); ++x) {
      // Rewrites the characters already on the screen, so the text must be drawn first. The mask
      // drops their old attributes, which would otherwise mix with `attr`.
      Put(x, y, mvinch(y, x) & A_CHARTEXT, attr | A_UNDERLINE);
    }
  }
}

// Darkens the column right of `rect` and the row below it, both starting one cell in; the first
// loop also covers the corner where they meet.
void TerminalCanvas::Shadow(const RECT& rect) {
  for (int y = rect.top + 1; y <= rect.bottom; ++y) Put(rect.right, y, ' ', Attr(Role::kShadow));
  for (int x = rect.left + 1; x < rect.right; ++x) Put(x, rect.bottom, ' ', Attr(Role::kShadow));
}

void TerminalCanvas::ScrollBar(int x, int y, int length, bool vertical, int first, int count,
                               int shown, attr_t attr) {
  auto put = [&](int at, chtype mark) {
    Put(vertical ? x : x + at, vertical ? y + at : y, mark, attr);
  };
  put(0, vertical ? ACS_UARROW : ACS_LARROW);
  for (int at = 1; at < length - 1; ++at) put(at, ACS_CKBOARD);
  // The arrows take a cell at each end, so a bar of 11 cells has a track of 9. A bar of two cells
  // is arrows only.
  int track = length - 2;
  if (track > 0) put(1 + Thumb(first, count, shown, track), ACS_BLOCK);
  if (length > 1) put(length - 1, vertical ? ACS_DARROW : ACS_RARROW);
}

void TerminalCanvas::Icon(const std::vector<std::string>& rows, int x, int y, int width, int height,
                          attr_t attr) {
  for (int row = 0; row < height && row < static_cast<int>(rows.size()); ++row) {
    Text(x, y + row, rows[static_cast<std::size_t>(row)], width, attr);
  }
}

}  // namespace win
