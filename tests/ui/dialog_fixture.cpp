/*
 * Runs dialogs without the program's start-up by setting up by hand what they rely on: a reset
 * window system, the scripted display, the templates, the program's globals and its window class.
 * The constructor points these process-wide values at the test's own home, and the destructor
 * takes the table, windows and display down again. While a dialog is open, its requests for input
 * reach NextInput, which runs the checks that are due before it hands out the next input.
 */
#include "tests/ui/dialog_fixture.h"

#include "engine/copy.h"
#include "platform/dos/dos.h"
#include "platform/win/ctl3d.h"
#include "platform/win/dialog_template.h"
#include "resources/resources.h"
#include "storage/links.h"
#include "storage/program_state.h"
#include "ui/program.h"

namespace ui_test {

using namespace win;

std::optional<InputEvent> ProbingDisplay::NextInput() {
  // Each check leaves the queue before it runs, so one that asks for input itself is not run
  // twice. Queued at the start behind three inputs, a check has after = 3 and runs at the fourth
  // request.
  while (!checks_.empty() && checks_.front().after <= taken_) {
    PendingCheck pending = std::move(checks_.front());
    checks_.pop_front();
    pending.check();
  }
  std::optional<InputEvent> event = ScriptedDisplay::NextInput();
  if (event) ++taken_;
  return event;
}

DialogTest::DialogTest() {
  win::testing::ResetWindowSystem();
  SetDisplay(&display);
  InstallTemplates(ProgramTemplates());
  ProgramDir = CountedString(home.HomeDos() + "\\");
  HomeDir = CountedString(home.HomeDos());
  CurrentSet = SetEntry{};
  SetsChanged = false;
  BootMode = false;
  ShowState = SW_SHOWNORMAL;
  DesktopWnd = GetDesktopWindow();
  AllocateLinkTable();
  // The start-up selector and the main window live in the program's class, as start-up
  // registers it.
  WNDCLASS program_class;
  program_class.lpfnWndProc = DefDlgProc;
  program_class.cbWndExtra = DLGWINDOWEXTRA;
  program_class.hInstance = kProgramInstance;
  program_class.lpszClassName = kProgramClassName;
  EXPECT_NE(RegisterClass(&program_class), 0);
}

DialogTest::~DialogTest() {
  ReleaseLinkTable();
  win::testing::ResetWindowSystem();
  // The display is a member and is destroyed after this body, so the pointer to it has to be
  // dropped here.
  SetDisplay(nullptr);
}

// The marker text tells a missing index from an empty one.
std::string DialogTest::IndexBytes() const {
  std::string path = HomeFile("MIRRABEL.INX");
  return testing_support::TempHome::Exists(path) ? testing_support::TempHome::ReadFile(path)
                                                 : "(no index)";
}

void DialogTest::WriteIndex(const std::vector<std::string>& lines) const {
  testing_support::TempHome::WriteFile(HomeFile("MIRRABEL.INX"), Lines(lines));
}

HWND DialogTest::InputDialog() {
  return GetActiveWindow();
}

std::vector<std::string> DialogTest::ListRows(HWND dialog, int id) {
  return ui_testing::ListBoxRows(GetDlgItem(dialog, id));
}

bool DialogTest::Enabled(HWND dialog, int id) {
  return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE;
}

void ExpectCentred(HWND dialog) {
  RECT screen, window;
  GetWindowRect(GetDesktopWindow(), &screen);
  GetWindowRect(dialog, &window);
  // A window 45 wide on 80 columns leaves 35: 17 on the left, 18 on the right, a difference of 1.
  int left = window.left - screen.left, right = screen.right - window.right;
  EXPECT_LE(right - left, 1);
  EXPECT_GE(right - left, 0);
  // A box taller than the screen (the author's box on 25 rows) ends with its bottom on the
  // screen's edge instead.
  int above = window.top - screen.top, below = screen.bottom - window.bottom;
  if (above < 0) {
    EXPECT_EQ(below, 0);
  } else {
    EXPECT_LE(below - above, 1);
    EXPECT_GE(below - above, 0);
  }
}

}  // namespace ui_test
