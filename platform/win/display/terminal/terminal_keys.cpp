#include "platform/win/display/terminal/terminal_keys.h"

#include <curses.h>

#include <algorithm>
#include <vector>

namespace win {
namespace {

// How long one wait for input lasts before the message loop turns again and serves its
// pollers (a second copy knocking, the help window); a key ends the wait at once.
constexpr int kInputWaitMs = 50;
// After Esc, how long a letter may follow and still count as Alt with that letter; a lone
// Esc is taken as Esc once this has passed.
constexpr int kAltFollowMs = 150;
// Two clicks of the mouse on one cell within this time are a double click.
constexpr auto kDoubleClickTime = std::chrono::milliseconds(400);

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
    {KEY_F(1), Key::kF1},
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
    {'P', 1, Key::kF1},       {'~', 11, Key::kF1},
};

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

void TerminalKeys::Start() {
  keypad(stdscr, TRUE);
  // A click is taken when the button comes up, at once; ncurses' own click detection would
  // hold every click back while it waits for a second one.
  mousemask(BUTTON1_PRESSED | BUTTON1_RELEASED, nullptr);
  mouseinterval(0);
  const struct {
    const char* name;
    Key key;
  } kAltKeys[] = {
      {"kLFT3", Key::kLeft}, {"kRIT3", Key::kRight}, {"kUP3", Key::kUp}, {"kDN3", Key::kDown}};
  for (const auto& listed : kAltKeys) {
    const char* sequence = tigetstr(listed.name);
    if (sequence == nullptr || sequence == reinterpret_cast<const char*>(-1)) continue;
    int code = key_defined(sequence);
    if (code > 0) alt_keys_.push_back({code, listed.key});
  }
}

MouseClick TerminalKeys::Click(int x, int y) {
  auto now = std::chrono::steady_clock::now();
  bool double_click =
      now - last_press_ < kDoubleClickTime && x == last_press_x_ && y == last_press_y_;
  // A third click starts afresh rather than making a second double click.
  last_press_ = double_click ? std::chrono::steady_clock::time_point() : now;
  last_press_x_ = x;
  last_press_y_ = y;
  return MouseClick{x, y, double_click};
}

void TerminalKeys::DropTypeAhead() {
  flushinp();
}

TerminalRead TerminalKeys::Read() {
  timeout(kInputWaitMs);
  int key = getch();
  if (key == ERR) return {};  // no key, or a signal ended the wait
  Modifier modifier = Modifier::kNone;
  if (key == 27) {
    timeout(kAltFollowMs);
    int next = getch();
    if (next == ERR) return {KeyPress{Key::kEscape}};
    // Another Esc, a resize of the terminal or a click just after is not Alt with it: the Esc
    // stands alone, and what came is read next.
    if (next == 27 || next == KEY_RESIZE || next == KEY_MOUSE) {
      ungetch(next);
      return {KeyPress{Key::kEscape}};
    }
    if (next == '[' || next == 'O') return {RestOfSequence(next)};
    key = next;
    modifier = Modifier::kAlt;
  }
  switch (key) {
    case KEY_RESIZE:
      return {std::nullopt, true};
    case KEY_MOUSE: {
      MEVENT event;
      if (getmouse(&event) != OK || (event.bstate & BUTTON1_RELEASED) == 0) return {};
      return {Click(event.x, event.y)};
    }
    default:
      break;
  }
  for (const ListedKey& listed : alt_keys_) {
    if (listed.code == key) return {KeyPress{listed.key, 0, Modifier::kAlt}};
  }
  for (const KeyCode& code : kKeyCodes) {
    // Esc before a key is Alt with it.
    if (code.code == key) {
      return {KeyPress{code.key, 0, modifier == Modifier::kAlt ? modifier : code.modifier}};
    }
  }
  if (key >= ' ' && key <= 0xFF && key != 127) {
    return {KeyPress{Key::kNone, static_cast<char>(key), modifier}};
  }
  return {};
}

}  // namespace win
