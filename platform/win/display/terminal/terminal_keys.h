#pragma once

// Reading the terminal: its keys, the escape sequences ncurses leaves undecoded, Esc before a
// letter as Alt with it, and the mouse's clicks made double clicks by their timing. The keys
// come as the window system's KeyPress and MouseClick.

#include <chrono>
#include <optional>
#include <vector>

#include "platform/win/display/display.h"

namespace win {

// Escape sequences of the function keys arrive at once; this is how long ncurses waits for
// the rest of one.
constexpr int kEscapeSequenceMs = 25;

// What one wait on the terminal brought.
struct TerminalRead {
  std::optional<InputEvent> input;
  bool resized = false;  // the terminal changed its size, which ncurses has taken in
};

class TerminalKeys {
 public:
  // Sets the terminal, once it is taken, to deliver function keys and clicks.
  void Start();
  // The next key or click, waiting a short while for it.
  TerminalRead Read();
  // Forgets what the terminal holds and what ncurses has read ahead of the program alike.
  void DropTypeAhead();

 private:
  MouseClick Click(int x, int y);

  // Keys with Alt that the terminal type lists under names of its own (Alt+Left as kLFT3),
  // which ncurses then delivers as codes it makes up at start.
  struct ListedKey {
    int code;
    Key key;
  };
  std::vector<ListedKey> alt_keys_;

  // The last click of the mouse, which a second click on its cell soon after makes a double
  // click.
  std::chrono::steady_clock::time_point last_press_;
  int last_press_x_ = -1;
  int last_press_y_ = -1;
};

}  // namespace win
