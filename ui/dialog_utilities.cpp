/*
 * Runs a dialog modally and supplies the two steps dialog procedures take on WM_INITDIALOG: a font
 * for the children and a centred position on the screen.
 */
#include "ui/dialog_utilities.h"

#include <cstdint>

#include "platform/win/custom_dialog.h"

int RunDialog(const char* template_name, win::HWND owner, win::DLGPROC procedure) {
  win::DLGPROC instance = win::MakeProcInstance(procedure, win::kProgramInstance);
  int result = win::CustomDialogBox(win::kProgramInstance, template_name, owner, instance);
  // Freed only here: the modal call returns once the dialog has ended, so the procedure is no
  // longer needed.
  win::FreeProcInstance(instance);
  return result;
}

win::BOOL SetChildFont(win::HWND child, win::LPARAM) {
  win::SendMessage(child, win::WM_SETFONT, win::GetStockObject(win::ANSI_VAR_FONT), 0);
  return win::TRUE;
}

void CentreWindow(win::HWND over, win::HWND window) {
  using Coordinate = std::int16_t;
  win::RECT over_rect;
  win::RECT window_rect;
  win::GetWindowRect(over, &over_rect);
  win::GetWindowRect(window, &window_rect);
  auto width = [](const win::RECT& rect) { return Coordinate(rect.right - rect.left); };
  auto height = [](const win::RECT& rect) { return Coordinate(rect.bottom - rect.top); };
  // A window 200 wide over one 640 wide at left 0 gets x = (640 - 200) / 2 + 0 = 220.
  Coordinate x =
      Coordinate((width(over_rect) - width(window_rect)) / 2 + Coordinate(over_rect.left));
  Coordinate y =
      Coordinate((height(over_rect) - height(window_rect)) / 2 + Coordinate(over_rect.top));
  Coordinate screen_width = Coordinate(win::GetSystemMetrics(win::SM_CXSCREEN));
  Coordinate screen_height = Coordinate(win::GetSystemMetrics(win::SM_CYSCREEN));
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  // For a width of 700 on a 640 screen, x goes from -30 to 0 above, then to 640 - 700 = -60 here.
  if (x + width(window_rect) > screen_width) x = Coordinate(screen_width - width(window_rect));
  if (y + height(window_rect) > screen_height) y = Coordinate(screen_height - height(window_rect));
  // SWP_NOSIZE makes the zero width and height ignored.
  win::SetWindowPos(window, window, x, y, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER);
}
