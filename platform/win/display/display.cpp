#include "platform/win/display/display.h"

#include "platform/win/display/scripted/scripted_display.h"

namespace win {
namespace {
Display* current = nullptr;
}  // namespace

Display& CurrentDisplay() {
  static ScriptedDisplay fallback;
  return current ? *current : fallback;
}

void SetDisplay(Display* display) { current = display; }

}  // namespace win
