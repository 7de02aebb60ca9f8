// The 3-D look the display draws, and the custom-control library's modal call.

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/win/ctl3d.h"
#include "platform/win/custom_dialog.h"
#include "tests/win/test_services_fixture.h"

namespace {

using namespace win;

// Opens the about box under different 3-D settings and reads its look from the last screen the
// display drew, then checks the brushes and the modal call's results. This procedure ends a dialog
// on its first command with the command's id plus 40, so Escape (IDCANCEL, 2) gives 42 and a
// result can be traced to the button behind it. Registration, automatic subclassing and
// unregistering share state between calls, so the order of the steps in each test matters.
BOOL EndOnCommand(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message == WM_COMMAND) EndDialog(dialog, static_cast<int>(wparam) + 40);
  return FALSE;
}

class Look3D : public ServicesTest {
 protected:
  // Runs before the base class resets the window system, and also when a failed assertion leaves a
  // test early, so no registration reaches the next test.
  ~Look3D() override { Ctl3dUnregister(kProgramInstance); }

  // The look of the about box as the display was last asked to draw it, and of its first
  // button.
  std::pair<Look, Look> AboutBoxLook(DLGPROC procedure = EndOnCommand) {
    // Queued before the modal call, which needs a command to end.
    display.Escape();
    CustomDialogBox(kProgramInstance, "ABOUT", kNoWindow, procedure);
    const WindowView& about = display.LastScreen().windows.back();
    auto button = std::ranges::find(about.controls, IDOK, &ControlView::id);
    // A missing button counts as flat, so a test that expects the 3-D look fails without reading
    // past the end of the list.
    return {about.look, button == about.controls.end() ? Look::kFlat : button->look};
  }
};

TEST_F(Look3D, AutomaticSubclassingGivesEveryNewDialogRaisedControls) {
  EXPECT_EQ(AboutBoxLook(), std::make_pair(Look::kFlat, Look::kFlat));
  EXPECT_EQ(Ctl3dAutoSubclass(kProgramInstance), FALSE);  // not registered yet
  EXPECT_EQ(Ctl3dRegister(kProgramInstance), TRUE);
  EXPECT_EQ(AboutBoxLook(), std::make_pair(Look::kFlat, Look::kFlat));
  EXPECT_EQ(Ctl3dAutoSubclass(kProgramInstance), TRUE);
  EXPECT_EQ(AboutBoxLook(), std::make_pair(Look::kThreeD, Look::kThreeD));
  EXPECT_EQ(Ctl3dUnregister(kProgramInstance), TRUE);
  EXPECT_EQ(AboutBoxLook(), std::make_pair(Look::kFlat, Look::kFlat));
}

// Automatic subclassing stays off here, so the look comes from the dialog's own call alone. After
// unregistering, that same call changes nothing.
TEST_F(Look3D, ADialogSubclassesItsOwnControls) {
  auto subclassing = [](HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) -> BOOL {
    if (message == WM_INITDIALOG) Ctl3dSubclassDlg(dialog, CTL3D_ALL);
    return EndOnCommand(dialog, message, wparam, lparam);
  };
  Ctl3dRegister(kProgramInstance);
  EXPECT_EQ(AboutBoxLook(subclassing), std::make_pair(Look::kThreeD, Look::kThreeD));
  Ctl3dUnregister(kProgramInstance);
  EXPECT_EQ(AboutBoxLook(subclassing), std::make_pair(Look::kFlat, Look::kFlat));
}

// The kind of control travels in the high word of lparam. The handler gives 0 before registration
// and for messages other than WM_CTLCOLOR.
TEST_F(Look3D, TheColourHandlerGivesABrushForEachKindOfControl) {
  struct {
    WORD kind;
    int brush;
  } const kBrushes[] = {
      {CTLCOLOR_DLG, LTGRAY_BRUSH},    {CTLCOLOR_BTN, LTGRAY_BRUSH},
      {CTLCOLOR_STATIC, LTGRAY_BRUSH}, {CTLCOLOR_MSGBOX, LTGRAY_BRUSH},
      {CTLCOLOR_EDIT, WHITE_BRUSH},    {CTLCOLOR_LISTBOX, WHITE_BRUSH},
  };
  EXPECT_EQ(Ctl3dCtlColorEx(WM_CTLCOLOR, 0, MAKELPARAM(5, CTLCOLOR_BTN)), 0);
  Ctl3dRegister(kProgramInstance);
  for (const auto& row : kBrushes) {
    SCOPED_TRACE(row.kind);
    EXPECT_EQ(Ctl3dCtlColorEx(WM_CTLCOLOR, 0, MAKELPARAM(5, row.kind)), GetStockObject(row.brush));
  }
  EXPECT_EQ(Ctl3dCtlColorEx(WM_COMMAND, 0, MAKELPARAM(5, CTLCOLOR_BTN)), 0);
}

class CustomDialog : public ServicesTest {};

TEST_F(CustomDialog, ReturnsTheDialogsResultOrMinusOneWithoutATemplate) {
  display.Press(111);  // "About the author"
  // 111 + 40 = 151. The small letters also show that a template's name is found whatever its case.
  EXPECT_EQ(CustomDialogBox(kProgramInstance, "about", kNoWindow, EndOnCommand), 151);
  EXPECT_EQ(CustomDialogBox(kProgramInstance, "NOSUCH", kNoWindow, EndOnCommand), -1);
  EXPECT_EQ(CustomDialogBox(kProgramInstance, nullptr, kNoWindow, EndOnCommand), -1);
  // The calls that fail open no dialog, and the one press was used up by the first call.
  EXPECT_EQ(display.PendingInput(), 0u);
}

}  // namespace
