/*
 * Holds one unowned pointer to the display in use: an installed display must outlive its use, and
 * null brings back the scripted fallback, built on first need.
 */
#include "platform/win/display/display.h"

#include "platform/win/display/scripted/scripted_display.h"
#include "platform/win/window_system.h"

namespace win {
namespace {
Display* current = nullptr;
}  // namespace

namespace internal {
ScriptedDisplay& FallbackDisplay() {
  static ScriptedDisplay fallback;
  return fallback;
}
}  // namespace internal

Display& CurrentDisplay() {
  return current ? *current : internal::FallbackDisplay();
}

void SetDisplay(Display* display) {
  current = display;
}

}  // namespace win
