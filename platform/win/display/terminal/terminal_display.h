#pragma once

// The display that draws on a real terminal, through ncurses, and reads its keys and mouse.
// Only this folder includes ncurses; the window system sees the Display interface alone.
//
// Every way the program ends gives the terminal back as it was: the end of the program
// (dos::EndProgram, which the runtime error box and the end-of-program signals also reach),
// the end of this object, and a crash in the code or Ctrl+\, whose signal handler restores the
// terminal before the crash or the quit goes on as it would have.
//
// Its files, one concern each: taking and giving back the terminal here and in
// terminal_display.cpp; the keys and the mouse in terminal_keys; the colours and the drawing
// primitives in terminal_canvas; the windows and controls drawn in terminal_paint.cpp.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/display/display.h"
#include "platform/win/display/terminal/terminal_keys.h"

namespace win {

class TerminalCanvas;
struct Cursor;

// An icon drawn as text: its name and its rows, one string a terminal row.
struct TextIcon {
  std::string name;
  std::vector<std::string> rows;
};

class TerminalDisplay : public Display {
 public:
  // Takes the terminal on standard input and output: nullptr, with the reason in `why`, when
  // the terminal cannot be used (standard input or output is not a terminal, or TERM names
  // a terminal the system does not know or one that cannot move its cursor).
  static std::unique_ptr<TerminalDisplay> Open(std::string* why);
  // Whether there is a terminal to open: false, with the reason in `why`, when standard input
  // or output is not one. Open asks it first; the program's entry asks it before anything else.
  static bool HasTerminal(std::string* why);
  ~TerminalDisplay() override;
  TerminalDisplay(const TerminalDisplay&) = delete;
  TerminalDisplay& operator=(const TerminalDisplay&) = delete;

  // An icon drawn as text, one string a row, for a minimised window of a class that names it
  // and for a static icon control (the program's resources hand them over at start-up).
  void AddIcon(std::string_view name, std::span<const std::string_view> rows);

  // ---- Display ----
  void Beep(UINT type) override;
  ScreenSize Screen() const override;
  void Paint(const ScreenView& screen) override;
  std::optional<InputEvent> NextInput() override;
  void DropTypeAhead() override;

 private:
  TerminalDisplay();
  // An icon by name: the program's own, then the platform's stock icons.
  const std::vector<std::string>* FindIcon(std::string_view name) const;
  // Painting (terminal_paint.cpp): a window that is not minimised, with its controls.
  void DrawWindow(TerminalCanvas& canvas, const WindowView& window, bool tracked,
                  Cursor& cursor) const;

  std::vector<TextIcon> icons_;  // found by name without regard to case
  std::unique_ptr<TerminalCanvas> canvas_;
  TerminalKeys keys_;
};

}  // namespace win
