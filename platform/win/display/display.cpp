/*
 * Holds the display in use without owning it; null falls back to an inert one.
 */
#include "platform/win/display/display.h"

namespace win {
namespace {
Display* current = nullptr;
}  // namespace

Display& CurrentDisplay() {
  static Display nothing_shown;
  return current ? *current : nothing_shown;
}

void SetDisplay(Display* display) {
  current = display;
}

}  // namespace win
