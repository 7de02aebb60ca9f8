// Centring a dialog over another window and keeping it on the screen, and the font every
// dialog gives its controls.

#include "ui/dialog_utilities.h"

#include <gtest/gtest.h>

#include "platform/win/dialog_template.h"
#include "platform/win/display/scripted/scripted_display.h"
#include "platform/win/win.h"
#include "resources/resources.h"

namespace {

class DialogUtilities : public ::testing::Test {
 protected:
  DialogUtilities() {
    win::testing::ResetWindowSystem();
    win::SetDisplay(&display_);
    display_.SetScreenSize(640, 480);
  }
  ~DialogUtilities() override {
    win::testing::ResetWindowSystem();
    win::SetDisplay(nullptr);
  }
  static win::HWND Window(int x, int y, int width, int height) {
    return win::CreateWindow("STATIC", "", win::WS_POPUP, x, y, width, height, win::kNoWindow, 0,
                             win::kProgramInstance, nullptr);
  }

  win::ScriptedDisplay display_;
};

struct CentreCase {
  const char* name;
  win::RECT over;  // kNoWindow's place: the desktop
  bool over_desktop;
  int width, height;
  int x, y;  // where the window ends
};

TEST_F(DialogUtilities, CentreWindowCentresThenKeepsTheWindowOnTheScreen) {
  const CentreCase kTestCase[] = {
      // The odd pixel goes to the right of the window.
      {"301 wide on 640", {}, true, 301, 101, 169, 189},
      {"as large as the screen", {}, true, 640, 480, 0, 0},
      // Left and top first, then right and bottom: the left part is off the screen.
      {"wider and taller than the screen", {}, true, 700, 500, -60, -20},
      {"over a window far to the left", {-200, 10, -100, 110}, false, 50, 50, 0, 35},
      {"over a window at the bottom right", {600, 440, 700, 540}, false, 80, 60, 560, 420},
      // Signed 16-bit: 32795 wraps to a negative place and is clamped to 0.
      {"over a window beyond 16 bits", {32700, 0, 32900, 100}, false, 10, 10, 0, 45},
  };
  for (const CentreCase& row : kTestCase) {
    SCOPED_TRACE(row.name);
    win::HWND over = row.over_desktop
                         ? win::GetDesktopWindow()
                         : Window(row.over.left, row.over.top, row.over.right - row.over.left,
                                  row.over.bottom - row.over.top);
    win::HWND window = Window(3, 4, row.width, row.height);
    CentreWindow(over, window);
    win::RECT placed;
    win::GetWindowRect(window, &placed);
    EXPECT_EQ(placed.left, row.x);
    EXPECT_EQ(placed.top, row.y);
    EXPECT_EQ(placed.right - placed.left, row.width) << "the size stays";
    EXPECT_EQ(placed.bottom - placed.top, row.height);
  }
}

TEST_F(DialogUtilities, SetChildFontGivesEveryControlTheVariableFont) {
  win::InstallTemplates(ProgramTemplates());
  win::HWND dialog = win::CreateDialog(
      win::kProgramInstance, "WAIT", win::kNoWindow,
      [](win::HWND, win::UINT, win::WPARAM, win::LPARAM) -> win::BOOL { return win::FALSE; });
  ASSERT_NE(dialog, win::kNoWindow);
  win::EnumChildWindows(dialog, SetChildFont, 0);
  int controls = 0;
  win::EnumChildWindows(
      dialog,
      [](win::HWND child, win::LPARAM count) -> win::BOOL {
        ++*reinterpret_cast<int*>(count);
        EXPECT_EQ(win::SendMessage(child, win::WM_GETFONT, 0, 0),
                  win::GetStockObject(win::ANSI_VAR_FONT))
            << "control " << win::GetDlgCtrlID(child);
        return win::TRUE;
      },
      reinterpret_cast<win::LPARAM>(&controls));
  EXPECT_EQ(controls, 6) << "group box and static texts included";
}

}  // namespace
