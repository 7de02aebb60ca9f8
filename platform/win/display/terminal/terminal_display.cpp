#include "platform/win/display/terminal/terminal_display.h"

#include <curses.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/dos/dos.h"
#include "platform/win/dialog_template.h"

namespace win {
namespace {

// ---- Taking and giving back the terminal ----

SCREEN* terminal = nullptr;

// Gives the terminal back as the shell had it: its modes, its cursor, the normal screen.
void RestoreTerminal() {
  if (terminal == nullptr) return;
  endwin();
  delscreen(terminal);
  terminal = nullptr;
}

// A crash in the code, or Ctrl+\ (quit with a core file): the shell must not be left in raw
// mode on the other screen, so the terminal is given back first and the crash then goes on as
// it would have (core file, exit status). endwin only writes to the terminal and sets its
// modes.
void RestoreAndCrash(int number) {
  if (terminal != nullptr) endwin();
  std::signal(number, SIG_DFL);
  std::raise(number);
}

void InstallCrashHandlers() {
  struct sigaction action = {};
  action.sa_handler = RestoreAndCrash;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT}) {
    sigaction(number, &action, nullptr);
  }
}

// How long one wait for input lasts before the message loop turns again and serves its
// pollers (a second copy knocking, the help window); a key ends the wait at once.
constexpr int kInputWaitMs = 50;
// After Esc, how long a letter may follow and still count as Alt with that letter; a lone
// Esc is taken as Esc once this has passed.
constexpr int kAltFollowMs = 150;
// Two clicks of the mouse on one cell within this time are a double click.
constexpr auto kDoubleClickTime = std::chrono::milliseconds(400);
// Escape sequences of the function keys arrive at once; this is how long ncurses waits for
// the rest of one.
constexpr int kEscapeSequenceMs = 25;

// The keys that arrive as one code, and the key each is. Enter and Backspace have several:
// terminals differ in what they send.
struct KeyCode {
  int code;
  Key key;
  Modifier modifier = Modifier::kNone;
};
constexpr KeyCode kKeyCodes[] = {
    {'\t', Key::kTab},
    {KEY_BTAB, Key::kTab, Modifier::kShift},
    {'\r', Key::kEnter},
    {'\n', Key::kEnter},
    {KEY_ENTER, Key::kEnter},
    {KEY_BACKSPACE, Key::kBackspace},
    {127, Key::kBackspace},
    {8, Key::kBackspace},
    {KEY_DC, Key::kDelete},
    {KEY_HOME, Key::kHome},
    {KEY_END, Key::kEnd},
    {KEY_PPAGE, Key::kPageUp},
    {KEY_NPAGE, Key::kPageDown},
    {KEY_LEFT, Key::kLeft},
    {KEY_RIGHT, Key::kRight},
    {KEY_UP, Key::kUp},
    {KEY_DOWN, Key::kDown},
    {KEY_F(4), Key::kF4},
    {KEY_F(52), Key::kF4, Modifier::kAlt},  // Alt+F4, as xterm and tmux send it
};

// A key that came as the xterm form of its escape sequence, which ncurses passes on byte by
// byte where the terminal type does not list it (Alt+F4 is ESC [ 1 ; 3 S everywhere, Shift+Tab
// ESC [ Z): the sequence's last byte, and its number where the last byte is '~'.
struct SequenceKey {
  char final;
  int number;
  Key key;
};
constexpr SequenceKey kSequenceKeys[] = {
    {'A', 1, Key::kUp},       {'B', 1, Key::kDown},   {'C', 1, Key::kRight}, {'D', 1, Key::kLeft},
    {'H', 1, Key::kHome},     {'F', 1, Key::kEnd},    {'S', 1, Key::kF4},    {'Z', 1, Key::kTab},
    {'~', 1, Key::kHome},     {'~', 3, Key::kDelete}, {'~', 4, Key::kEnd},   {'~', 5, Key::kPageUp},
    {'~', 6, Key::kPageDown}, {'~', 7, Key::kHome},   {'~', 8, Key::kEnd},   {'~', 14, Key::kF4},
};

// ---- Colours and marks ----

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

struct RoleLook {
  Role role;
  short foreground;
  short background;
  attr_t colour;      // added to the colour pair
  attr_t monochrome;  // on a terminal without colours
};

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

bool colours = false;

attr_t Attr(Role role) {
  const RoleLook& look = kRoles[static_cast<short>(role) - 1];
  return colours ? COLOR_PAIR(static_cast<short>(role)) | look.colour : look.monochrome;
}

void StartColours() {
  colours =
      has_colors() && start_color() == OK && COLOR_PAIRS > static_cast<int>(std::size(kRoles));
  if (!colours) return;
  for (const RoleLook& look : kRoles) {
    init_pair(static_cast<short>(look.role), look.foreground, look.background);
  }
}

// What a dialog answered to WM_CTLCOLOR: a light stock brush is the dialog's own colour, a
// dark one light text on black; any other brush leaves the display's colour.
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

// The platform's own icons, which message boxes show.
const std::vector<TextIcon> kStockIcons = {
    {"IDI_HAND", {"(X)"}},     {"IDI_QUESTION", {"(?)"}},    {"IDI_EXCLAMATION", {"/!\\"}},
    {"IDI_ASTERISK", {"(i)"}}, {"IDI_APPLICATION", {"[=]"}},
};

const TextIcon* FindIn(const std::vector<TextIcon>& icons, std::string_view name) {
  auto found =
      std::ranges::find_if(icons, [&](const TextIcon& icon) { return SameName(icon.name, name); });
  return found == icons.end() ? nullptr : &*found;
}

// ---- Drawing, clipped to the screen ----

int Width(const RECT& rect) {
  return rect.right - rect.left;
}
int Height(const RECT& rect) {
  return rect.bottom - rect.top;
}

// The lines of the window being drawn, by the directions they leave each cell in, so that
// lines that meet join (a rule that ends on the window's frame makes a tee, two group boxes
// that share a row make one line) instead of one cutting through the other. Anything else
// drawn on a cell takes it from the lines; each window starts with none, so a window never
// joins the lines of the windows under it.
enum Direction : std::uint8_t { kUp = 1, kDown = 2, kLeft = 4, kRight = 8 };
std::vector<std::uint8_t> line_cells;

void ForgetLines() {
  line_cells.assign(static_cast<std::size_t>(std::max(0, COLS * LINES)), 0);
}

std::uint8_t* LineCell(int x, int y) {
  if (x < 0 || y < 0 || x >= COLS || y >= LINES) return nullptr;
  std::size_t at =
      static_cast<std::size_t>(y) * static_cast<std::size_t>(COLS) + static_cast<std::size_t>(x);
  return at < line_cells.size() ? &line_cells[at] : nullptr;
}

void Put(int x, int y, chtype mark, attr_t attr) {
  if (x < 0 || y < 0 || x >= COLS || y >= LINES) return;
  if (std::uint8_t* cell = LineCell(x, y)) *cell = 0;
  mvaddch(y, x, mark | attr);
}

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

// A piece of line on a cell, joined to the lines already there.
void PutLine(int x, int y, std::uint8_t directions, attr_t attr) {
  std::uint8_t* cell = LineCell(x, y);
  if (cell == nullptr) return;
  std::uint8_t joined = *cell | directions;
  mvaddch(y, x, LineMark(joined) | attr);
  *cell = joined;
}

// Text from (x, y), at most `room` cells of it, cut at the screen's edges.
void Text(int x, int y, std::string_view text, int room, attr_t attr) {
  if (y < 0 || y >= LINES) return;
  int skip = std::max(0, -x);
  int count = std::min({static_cast<int>(text.size()), room, COLS - x});
  if (count <= skip) return;
  for (int column = x + skip; column < x + count; ++column) {
    if (std::uint8_t* cell = LineCell(column, y)) *cell = 0;
  }
  attrset(attr);
  mvaddnstr(y, x + skip, text.data() + skip, count - skip);
  attrset(A_NORMAL);
}

void Fill(const RECT& rect, attr_t attr) {
  for (int y = rect.top; y < rect.bottom; ++y) {
    for (int x = rect.left; x < rect.right; ++x) Put(x, y, ' ', attr);
  }
}

// A box of lines round the edge of `rect`; a box one row high or one column wide is a single
// line. Without a bottom (`open_bottom`) its sides run down to its last row.
void Box(const RECT& rect, attr_t attr, bool open_bottom = false) {
  int right = rect.right - 1;
  int bottom = rect.bottom - 1;
  if (Width(rect) <= 0 || Height(rect) <= 0) return;
  if (Height(rect) == 1) {
    for (int x = rect.left; x <= right; ++x) {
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

// A raised thing casts its shadow one cell to the right and one row down.
void Shadow(const RECT& rect) {
  for (int y = rect.top + 1; y <= rect.bottom; ++y) Put(rect.right, y, ' ', Attr(Role::kShadow));
  for (int x = rect.left + 1; x < rect.right; ++x) Put(x, rect.bottom, ' ', Attr(Role::kShadow));
}

// A text with its mnemonic letter underlined (none while disabled).
void Label(int x, int y, std::string_view text, int room, int mnemonic, attr_t attr) {
  Text(x, y, text, room, attr);
  if (mnemonic >= 0 && mnemonic < std::min(static_cast<int>(text.size()), room)) {
    Put(x + mnemonic, y, static_cast<unsigned char>(text[static_cast<std::size_t>(mnemonic)]),
        attr | A_UNDERLINE | A_BOLD);
  }
}

int Aligned(const RECT& rect, int length, DWORD style) {
  switch (style & SS_TYPEMASK) {
    case SS_CENTER:
      return rect.left + std::max(0, (Width(rect) - length) / 2);
    case SS_RIGHT:
      return rect.left + std::max(0, Width(rect) - length);
    default:
      return rect.left;
  }
}

void DrawIcon(const std::vector<std::string>& rows, int x, int y, int width, int height,
              attr_t attr) {
  for (int row = 0; row < height && row < static_cast<int>(rows.size()); ++row) {
    const std::string& line = rows[static_cast<std::size_t>(row)];
    Text(x, y + row, line, width, attr);
  }
}

// ---- Controls ----

// Where the terminal's cursor goes after drawing: the caret of the edit field that has the
// focus; none elsewhere.
struct Cursor {
  bool shown = false;
  int x = 0;
  int y = 0;
};

// `place` is where the lines go: the text's own rectangle, or its part inside the group box
// it lies in.
void DrawText(const ControlView& control, const RECT& place, attr_t attr) {
  // The mnemonic counts in the whole text; the wrapped lines are pieces of it in order.
  std::size_t searched = 0;
  for (std::size_t row = 0; row < control.lines.size(); ++row) {
    const std::string& line = control.lines[row];
    std::size_t start = control.text.find(line, searched);
    int mnemonic = -1;
    if (start != std::string::npos && control.enabled && control.mnemonic >= 0) {
      int from = static_cast<int>(start);
      if (control.mnemonic >= from && control.mnemonic < from + static_cast<int>(line.size())) {
        mnemonic = control.mnemonic - from;
      }
    }
    if (start != std::string::npos) searched = start + line.size();
    int length = std::min(static_cast<int>(line.size()), Width(place));
    Label(Aligned(place, length, control.style), place.top + static_cast<int>(row), line,
          Width(place), mnemonic, attr);
  }
}

// A frame round the whole inside of the window would only draw a second border just inside
// the window's own, so the window's frame stands for it. A frame one row high (or one column
// wide) is a rule; one that runs from edge to edge of the inside joins the window's frame with
// a tee at each end, as a rule across a form does.
void DrawFrame(const ControlView& control, const RECT& client) {
  RECT rect = control.rect;
  if (rect.left <= client.left && rect.top <= client.top && rect.right >= client.right &&
      rect.bottom >= client.bottom) {
    return;
  }
  if (Height(rect) == 1) {
    if (rect.left == client.left) --rect.left;
    if (rect.right == client.right) ++rect.right;
  } else if (Width(rect) == 1) {
    if (rect.top == client.top) --rect.top;
    if (rect.bottom == client.bottom) ++rect.bottom;
  }
  switch (control.style & SS_TYPEMASK) {
    case SS_GRAYFRAME:
      Box(rect, Attr(Role::kWindow) | A_DIM);
      break;
    case SS_WHITEFRAME:
      Box(rect, Attr(Role::kWindow) | A_BOLD);
      break;
    default:
      Box(rect, Attr(Role::kWindow));
      break;
  }
}

// [ Cancel ] for a button, < OK > for the one Enter presses, where the text leaves room for
// the marks. The button Enter presses also has a colour of its own (bold on a terminal without
// colours), so that it shows as such when its text takes the whole face; the focused one has
// the colour of the focus (reverse video). In the 3-D look the button casts a shadow on the
// row under it.
void DrawButton(const ControlView& control) {
  RECT face = control.rect;
  face.bottom = face.top + 1;
  if (control.look == Look::kThreeD && Height(control.rect) >= 2) Shadow(face);
  attr_t attr = !control.enabled     ? Attr(Role::kDisabled)
                : control.focused    ? Attr(Role::kButtonFocus)
                : control.is_default ? Attr(Role::kButtonDefault)
                                     : Attr(Role::kButton);
  Fill(face, attr);
  int width = Width(face);
  int length = static_cast<int>(control.text.size());
  bool marks = length + 2 <= width;
  int room = marks ? width - 2 : width;
  int x = face.left + (marks ? 1 : 0) + std::max(0, (room - length) / 2);
  Label(x, face.top, control.text, room, control.enabled ? control.mnemonic : -1, attr);
  if (marks) {
    Put(face.left, face.top, control.is_default ? '<' : '[', attr);
    Put(face.right - 1, face.top, control.is_default ? '>' : ']', attr);
  }
}

// The title sits on the top line with a blank either side; a title too long for that loses
// its blanks before any of its letters. A group box whose last row a text inside it needs
// gives that row to the text: its sides run down to it and it has no bottom line.
void DrawGroupBox(const ControlView& control, bool open_bottom, attr_t attr) {
  Box(control.rect, attr, open_bottom);
  int room = Width(control.rect) - 2;
  std::string_view title = control.text;
  int mnemonic = control.enabled ? control.mnemonic : -1;
  if (static_cast<int>(title.size()) > room) {
    std::size_t first = title.find_first_not_of(' ');
    if (first == std::string_view::npos) return;
    std::size_t last = title.find_last_not_of(' ');
    title = title.substr(first, last - first + 1);
    mnemonic = mnemonic >= 0 ? mnemonic - static_cast<int>(first) : -1;
  }
  if (title.empty()) return;
  Label(control.rect.left + 1, control.rect.top, title, room, mnemonic, attr);
}

// One row of the field, whatever its height; the room still free to type in is drawn as a
// line of underscores, which shows the field also on a terminal without colours and while it
// is empty. A read-only field shows its text alone.
void DrawEdit(const ControlView& control, Cursor& cursor) {
  RECT field = control.rect;
  field.bottom = field.top + 1;
  attr_t attr = control.enabled ? Attr(Role::kEdit) : Attr(Role::kDisabled);
  bool typed_into = control.enabled && (control.style & ES_READONLY) == 0;
  for (int x = field.left; x < field.right; ++x) Put(x, field.top, typed_into ? '_' : ' ', attr);
  Text(field.left, field.top, control.text, Width(field), attr);
  if (!control.focused) return;
  for (int column = control.selection_start; column < control.selection_end; ++column) {
    char shown = column < static_cast<int>(control.text.size())
                     ? control.text[static_cast<std::size_t>(column)]
                     : ' ';
    Put(field.left + column, field.top, static_cast<unsigned char>(shown), Attr(Role::kSelection));
  }
  cursor = {true, field.left + std::min(control.caret, Width(field) - 1), field.top};
}

// A scroll bar's thumb: where `first` of `count - shown` places lies along `track` cells.
int Thumb(int first, int count, int shown, int track) {
  if (track <= 1 || count <= shown) return 0;
  return std::clamp(first * (track - 1) / std::max(1, count - shown), 0, track - 1);
}

// A scroll bar of `length` cells from (x, y), down a column or along a row: an arrow at each
// end and, on the track between them, the thumb at `first` of `count` with `shown` in view.
void ScrollBar(int x, int y, int length, bool vertical, int first, int count, int shown,
               attr_t attr) {
  auto put = [&](int at, chtype mark) {
    Put(vertical ? x : x + at, vertical ? y + at : y, mark, attr);
  };
  put(0, vertical ? ACS_UARROW : ACS_LARROW);
  for (int at = 1; at < length - 1; ++at) put(at, ACS_CKBOARD);
  int track = length - 2;
  if (track > 0) put(1 + Thumb(first, count, shown, track), ACS_BLOCK);
  if (length > 1) put(length - 1, vertical ? ACS_DARROW : ACS_RARROW);
}

// A list's border that would stand just inside the window's frame, on the column next to it,
// is left to the frame: the list's top and bottom lines join the frame with tees, and the
// column is the list's own.
void DrawListBox(const ControlView& control, const RECT& client, attr_t attr) {
  const RECT& rect = control.rect;
  const RECT& inside = control.inside;
  bool border = (control.style & WS_BORDER) != 0;
  attr_t rows = control.enabled ? Attr(Role::kList) : Attr(Role::kDisabled);
  if (border) {
    RECT box = rect;
    if (rect.left == client.left) box.left = client.left - 1;
    if (rect.right == client.right) box.right = client.right + 1;
    Box(box, control.focused ? Attr(Role::kTitle) : attr);
    if (box.left < rect.left) Fill({rect.left, inside.top, inside.left, inside.bottom}, rows);
    if (box.right > rect.right) Fill({inside.right, inside.top, rect.right, inside.bottom}, rows);
  }
  Fill(inside, rows);
  for (int row = 0; row < static_cast<int>(control.lines.size()) && row < Height(inside); ++row) {
    attr_t line_attr = rows;
    if (row == control.selected_line) {
      line_attr = control.focused ? Attr(Role::kSelection) | A_BOLD : Attr(Role::kSelection);
      Fill({inside.left, inside.top + row, inside.right, inside.top + row + 1}, line_attr);
    }
    Text(inside.left, inside.top + row, control.lines[static_cast<std::size_t>(row)], Width(inside),
         line_attr);
  }
  // A focused list without a selection shows where Down would start.
  if (control.focused && control.selected_line < 0 && !border) {
    for (int x = inside.left; x < inside.right; ++x) {
      if (x >= 0 && x < COLS && inside.top >= 0 && inside.top < LINES) {
        Put(x, inside.top, mvinch(inside.top, x) & A_CHARTEXT, rows | A_UNDERLINE);
      }
    }
  }
  if (control.vertical_bar) {
    int top = border ? rect.top + 1 : rect.top;
    int bottom = border ? rect.bottom - 1 : inside.bottom;
    ScrollBar(rect.right - 1, top, bottom - top, true, control.first_row, control.row_count,
              Height(inside), attr);
  }
  if (control.horizontal_bar) {
    int left = border ? rect.left + 1 : rect.left;
    int right = border ? rect.right - 1 : inside.right;
    ScrollBar(left, rect.bottom - 1, right - left, false, control.horizontal_offset,
              control.horizontal_extent, Width(inside), attr);
  }
}

// ---- Texts in group boxes ----

bool Inside(const ControlView& text, const ControlView& group) {
  const RECT& place = text.rect;
  const RECT& box = group.rect;
  return place.left >= box.left && place.right <= box.right && place.top > box.top &&
         place.top < box.bottom;
}

// The group box a text lies in, if any.
const ControlView* GroupOf(const ControlView& text, const WindowView& window) {
  for (const ControlView& group : window.controls) {
    if (group.kind == ControlKind::kGroupBox && Inside(text, group)) return &group;
  }
  return nullptr;
}

// A text inside a group box keeps off the box's sides, where its lines fit between them: one
// cell of the box's edge would otherwise cover its first or last letter.
RECT TextPlace(const ControlView& text, const WindowView& window) {
  const ControlView* group = GroupOf(text, window);
  if (group == nullptr) return text.rect;
  RECT place = text.rect;
  place.left = std::max(place.left, group->rect.left + 1);
  place.right = std::min(place.right, group->rect.right - 1);
  for (const std::string& line : text.lines) {
    if (static_cast<int>(line.size()) > Width(place)) return text.rect;
  }
  return place;
}

// Whether a text inside the group box has a line on its bottom row.
bool TextOnBottomRow(const ControlView& group, const WindowView& window) {
  return std::ranges::any_of(window.controls, [&](const ControlView& text) {
    return text.kind == ControlKind::kText && GroupOf(text, window) == &group &&
           text.rect.top + static_cast<int>(text.lines.size()) >= group.rect.bottom;
  });
}

// ---- Windows and the menu ----

void DrawCaption(const WindowView& window, attr_t frame) {
  const RECT& rect = window.rect;
  attr_t title = window.active ? Attr(Role::kTitle) : Attr(Role::kTitleInactive);
  Fill({rect.left + 1, rect.top, rect.right - 1, rect.top + 1}, title);
  if (window.system_menu) Put(rect.left, rect.top, '=', title);
  if (window.minimize_box) Put(rect.right - 1, rect.top, ACS_DARROW, title);
  if (!window.system_menu) Put(rect.left, rect.top, ACS_ULCORNER, frame);
  if (!window.minimize_box) Put(rect.right - 1, rect.top, ACS_URCORNER, frame);
  if (window.caption.empty()) return;
  std::string caption = " " + window.caption + " ";
  int room = Width(rect) - 2;
  int length = std::min(static_cast<int>(caption.size()), room);
  Text(rect.left + 1 + std::max(0, (room - length) / 2), rect.top, caption, room, title);
}

// What follows ESC [ or ESC O that ncurses did not take as a key. Its bytes come in one go, so
// the wait is for the first of them only: with none, the user typed Alt with the letter. A
// sequence of a key the display has no use for is read whole and dropped, so that none of
// its bytes is taken as typed.
std::optional<InputEvent> RestOfSequence(int introducer) {
  timeout(kEscapeSequenceMs);
  int next = getch();
  if (next == ERR) return KeyPress{Key::kNone, static_cast<char>(introducer), Modifier::kAlt};
  timeout(0);
  std::vector<int> numbers = {0};
  int final = next;
  if (introducer == '[') {
    // Parameters are digits separated by ';', then one final byte from '@' to '~'.
    for (; final != ERR && final >= 0x20 && final < 0x40; final = getch()) {
      if (final == ';') {
        numbers.push_back(0);
      } else if (final >= '0' && final <= '9') {
        numbers.back() = std::min(numbers.back() * 10 + (final - '0'), 1000);
      }
    }
    if (final == ERR || final < 0x40 || final > 0x7E) return std::nullopt;
  }
  int number = numbers[0] == 0 ? 1 : numbers[0];
  // The second number is 1 and the modifiers: 1 Shift, 2 Alt, 4 Control.
  int modifiers = numbers.size() > 1 ? std::max(0, numbers[1] - 1) : 0;
  Modifier modifier = (modifiers & 2) != 0   ? Modifier::kAlt
                      : (modifiers & 1) != 0 ? Modifier::kShift
                                             : Modifier::kNone;
  if (final == 'Z') modifier = Modifier::kShift;
  for (const SequenceKey& key : kSequenceKeys) {
    if (key.final == final && key.number == number) return KeyPress{key.key, 0, modifier};
  }
  return std::nullopt;
}

}  // namespace

std::unique_ptr<TerminalDisplay> TerminalDisplay::Open(std::string* why) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    *why = "standard input and output must be a terminal";
    return nullptr;
  }
  std::setlocale(LC_ALL, "");
  set_escdelay(kEscapeSequenceMs);
  const char* name = std::getenv("TERM");
  std::string type = std::string("the terminal type \"") + (name != nullptr ? name : "") + "\"";
  terminal = newterm(nullptr, stdout, stdin);
  if (terminal == nullptr) {
    *why = type + " is not known to this system";
    return nullptr;
  }
  set_term(terminal);
  // A terminal that can only write on and on (an editor's shell) would show the dialogs as one
  // garbled line.
  const char* move_cursor = tigetstr("cup");
  if (move_cursor == nullptr || move_cursor == reinterpret_cast<const char*>(-1)) {
    RestoreTerminal();
    *why = type + " cannot move its cursor";
    return nullptr;
  }
  dos::AtProgramEnd(RestoreTerminal);
  InstallCrashHandlers();
  cbreak();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  StartColours();
  // A click is taken when the button comes up, at once; ncurses' own click detection would
  // hold every click back while it waits for a second one.
  mousemask(BUTTON1_PRESSED | BUTTON1_RELEASED, nullptr);
  mouseinterval(0);
  return std::unique_ptr<TerminalDisplay>(new TerminalDisplay());
}

TerminalDisplay::~TerminalDisplay() {
  RestoreTerminal();
}

void TerminalDisplay::AddIcon(std::string_view name, std::span<const std::string_view> rows) {
  icons_.push_back({std::string(name), std::vector<std::string>(rows.begin(), rows.end())});
}

const std::vector<std::string>* TerminalDisplay::FindIcon(std::string_view name) const {
  const TextIcon* icon = FindIn(icons_, name);
  if (icon == nullptr) icon = FindIn(kStockIcons, name);
  return icon != nullptr ? &icon->rows : nullptr;
}

void TerminalDisplay::Beep(UINT) {
  beep();
}

ScreenSize TerminalDisplay::Screen() const {
  return {COLS, LINES};
}

void TerminalDisplay::Paint(const ScreenView& screen) {
  // Everything is drawn afresh into ncurses' picture of the screen; ncurses then sends the
  // terminal only the cells that differ from what it shows.
  bkgdset(' ' | Attr(Role::kDesktop));
  erase();
  Cursor cursor;
  for (const WindowView& window : screen.windows) {
    const RECT& rect = window.rect;
    if (window.minimised) {
      const std::vector<std::string>* icon = FindIcon(window.icon);
      int width = icon != nullptr && !icon->empty() ? static_cast<int>(icon->front().size()) : 0;
      if (icon != nullptr) {
        DrawIcon(*icon, rect.left + (Width(rect) - width) / 2, rect.top, width, Height(rect) - 1,
                 Attr(Role::kDesktop));
      }
      int length = std::min(static_cast<int>(window.caption.size()), Width(rect));
      Text(rect.left + (Width(rect) - length) / 2, rect.bottom - 1, window.caption, Width(rect),
           window.active ? Attr(Role::kTitle) : Attr(Role::kDesktop));
      continue;
    }
    ForgetLines();
    Role body = BrushRole(window.brush, Role::kWindow);
    attr_t frame = screen.tracking == window.window ? Attr(Role::kTitle) : Attr(body);
    if (window.look == Look::kThreeD) Shadow(rect);
    Fill(rect, Attr(body));
    Box(rect, frame);
    DrawCaption(window, frame);
    // A frame is a line at the very edge of its place, which in cells takes a whole row or
    // column; drawn first, it lies under the texts and group boxes that share that row, as
    // it would under their letters on a finer screen.
    RECT client = {rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
    for (const ControlView& control : window.controls) {
      if (control.kind == ControlKind::kFrame) DrawFrame(control, client);
    }
    for (const ControlView& control : window.controls) {
      attr_t attr = control.enabled ? Attr(BrushRole(control.brush, body)) : Attr(Role::kDisabled);
      switch (control.kind) {
        case ControlKind::kText:
          DrawText(control, TextPlace(control, window), attr);
          break;
        case ControlKind::kFrame:
          break;
        case ControlKind::kIcon:
          if (const std::vector<std::string>* icon = FindIcon(control.text)) {
            DrawIcon(*icon, control.rect.left, control.rect.top, Width(control.rect),
                     Height(control.rect), attr);
          }
          break;
        case ControlKind::kPushButton:
          DrawButton(control);
          break;
        case ControlKind::kGroupBox:
          DrawGroupBox(control, TextOnBottomRow(control, window), attr);
          break;
        case ControlKind::kEdit:
          DrawEdit(control, cursor);
          break;
        case ControlKind::kListBox:
          DrawListBox(control, client, attr);
          break;
        case ControlKind::kOther:
          break;
      }
    }
  }
  if (screen.menu) {
    ForgetLines();
    const MenuView& menu = *screen.menu;
    const RECT& rect = menu.rect;
    Fill(rect, Attr(Role::kWindow));
    Box(rect, Attr(Role::kWindow));
    for (int row = 0; row < static_cast<int>(menu.lines.size()); ++row) {
      const MenuLineView& line = menu.lines[static_cast<std::size_t>(row)];
      int y = rect.top + 1 + row;
      if (line.separator) {
        Box({rect.left + 1, y, rect.right - 1, y + 1}, Attr(Role::kWindow));
        Put(rect.left, y, ACS_LTEE, Attr(Role::kWindow));
        Put(rect.right - 1, y, ACS_RTEE, Attr(Role::kWindow));
        continue;
      }
      attr_t attr = row == menu.highlighted ? Attr(Role::kSelection)
                    : line.grayed           ? Attr(Role::kDisabled)
                                            : Attr(Role::kWindow);
      Fill({rect.left + 1, y, rect.right - 1, y + 1}, attr);
      int room = Width(rect) - 4;
      Label(rect.left + 2, y, line.text, room, line.grayed ? -1 : line.mnemonic, attr);
      int accelerator = static_cast<int>(line.accelerator.size());
      Text(rect.right - 2 - accelerator, y, line.accelerator, accelerator, attr);
    }
    cursor.shown = false;
  }
  if (cursor.shown) move(std::clamp(cursor.y, 0, LINES - 1), std::clamp(cursor.x, 0, COLS - 1));
  curs_set(cursor.shown ? 1 : 0);
  wnoutrefresh(stdscr);
  doupdate();
}

// What the terminal holds and what ncurses has read ahead of the program alike.
void TerminalDisplay::DropTypeAhead() {
  flushinp();
}

std::optional<InputEvent> TerminalDisplay::NextInput() {
  timeout(kInputWaitMs);
  int key = getch();
  if (key == ERR) return std::nullopt;  // no key, or a signal ended the wait
  Modifier modifier = Modifier::kNone;
  if (key == 27) {
    timeout(kAltFollowMs);
    int next = getch();
    if (next == ERR) return KeyPress{Key::kEscape};
    if (next == 27) {
      ungetch(next);
      return KeyPress{Key::kEscape};
    }
    if (next == '[' || next == 'O') return RestOfSequence(next);
    key = next;
    modifier = Modifier::kAlt;
  }
  switch (key) {
    case KEY_RESIZE:
      InvalidateScreen();
      return std::nullopt;
    case KEY_MOUSE: {
      MEVENT event;
      if (getmouse(&event) != OK || (event.bstate & BUTTON1_RELEASED) == 0) return std::nullopt;
      auto now = std::chrono::steady_clock::now();
      bool double_click = now - last_press_ < kDoubleClickTime && event.x == last_press_x_ &&
                          event.y == last_press_y_;
      // A third click starts afresh rather than making a second double click.
      last_press_ = double_click ? std::chrono::steady_clock::time_point() : now;
      last_press_x_ = event.x;
      last_press_y_ = event.y;
      return MouseClick{event.x, event.y, double_click};
    }
    default:
      break;
  }
  for (const KeyCode& code : kKeyCodes) {
    // Esc before a key is Alt with it.
    if (code.code == key) {
      return KeyPress{code.key, 0, modifier == Modifier::kAlt ? modifier : code.modifier};
    }
  }
  if (key >= ' ' && key <= 0xFF && key != 127) {
    return KeyPress{Key::kNone, static_cast<char>(key), modifier};
  }
  return std::nullopt;
}

}  // namespace win
