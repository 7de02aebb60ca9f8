// The message box on the screen, used when the display does not answer it.

#include <string>

#include "tests/win/core_fixture.h"

namespace core_test {
namespace {

using MessageBoxOnScreen = CoreTest;

// The box is opened without an owner or a dialog around it, so it has to run a message loop of its
// own. Each row's keys are queued before the call because MessageBox returns only with an answer.
TEST_F(MessageBoxOnScreen, KeysChooseItsButtons) {
  struct Row {
    const char* name;
    UINT flags;
    void (*script)(ScriptedDisplay&);
    int answer;
  };
  // Esc gives Cancel where there is such a button, and OK when that is the only one. Yes/No has no
  // such answer, so Esc and closing are read and dropped until "N" gives IDNO. Tab moves from Yes
  // to No, and Enter then takes the focused button.
  const Row rows[] = {
      {"OK: Enter", MB_OK, [](ScriptedDisplay& s) { s.Enter(); }, IDOK},
      {"OK: Esc", MB_OK, [](ScriptedDisplay& s) { s.Escape(); }, IDOK},
      {"OK: closed", MB_OK, [](ScriptedDisplay& s) { s.Close(); }, IDOK},
      {"OK/Cancel: Enter", MB_OKCANCEL, [](ScriptedDisplay& s) { s.Enter(); }, IDOK},
      {"OK/Cancel: Esc", MB_OKCANCEL, [](ScriptedDisplay& s) { s.Escape(); }, IDCANCEL},
      {"Yes/No: Enter", MB_YESNO | MB_ICONQUESTION, [](ScriptedDisplay& s) { s.Enter(); }, IDYES},
      {"Yes/No: n", MB_YESNO, [](ScriptedDisplay& s) { s.Type("n"); }, IDNO},
      {"Yes/No: Y", MB_YESNO, [](ScriptedDisplay& s) { s.Type("Y"); }, IDYES},
      {"Yes/No: Esc and closing do nothing", MB_YESNO,
       [](ScriptedDisplay& s) { s.Escape(), s.Close(), s.Type("N"); }, IDNO},
      {"Yes/No: Tab then Enter", MB_YESNO, [](ScriptedDisplay& s) { s.Tab(), s.Enter(); }, IDNO},
      {"Yes/No/Cancel: Esc", MB_YESNOCANCEL, [](ScriptedDisplay& s) { s.Escape(); }, IDCANCEL},
      {"Abort/Retry/Ignore: i", MB_ABORTRETRYIGNORE, [](ScriptedDisplay& s) { s.Type("i"); },
       IDIGNORE},
  };
  for (const Row& row : rows) {
    display.ShowNextMessageBox();
    row.script(display);
    EXPECT_EQ(MessageBox(kNoWindow, "Balance these files?", "Confirm", row.flags), row.answer)
        << row.name;
    // Input left over would spill into the next row's box and answer it.
    EXPECT_EQ(display.PendingInput(), 0u) << row.name;
  }
}

TEST_F(MessageBoxOnScreen, ShowsParagraphsCaptionAndIconOverItsDisabledOwner) {
  static HWND owner = kNoWindow;
  DLGPROC proc = [](HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) -> BOOL {
    if (message == WM_COMMAND && wparam == kRemoveButton) {
      owner = dialog;
      // A carriage return breaks the line, so two in a row leave an empty line between the
      // paragraphs and the box shows three lines.
      MessageBox(dialog, "This will remove the set!\r\rAre you SURE?", "Work & Play",
                 MB_YESNO | MB_ICONSTOP);
      return TRUE;
    }
    return RecordingProc(dialog, message, wparam, lparam);
  };
  display.Press(kRemoveButton);
  display.ShowNextMessageBox();
  // The script ends while the box waits: the screen shows it.
  EXPECT_THROW(DialogBox(kProgramInstance, "BASIC", kNoWindow, proc), ScriptExhausted);
  const ScreenView& screen = display.LastScreen();
  // The windows are listed from the bottom up, dialog first and box on top. The count is asserted
  // before both are read by index.
  ASSERT_EQ(screen.windows.size(), 2u);
  const WindowView& under = screen.windows[0];
  const WindowView& box = screen.windows[1];
  EXPECT_EQ(under.window, owner);
  EXPECT_FALSE(under.enabled);
  EXPECT_TRUE(box.active);
  EXPECT_EQ(box.caption, "Work & Play");
  // Centred on the 80 x 25 screen.
  EXPECT_EQ((box.rect.left + box.rect.right) / 2, 40);
  std::vector<std::string> texts;
  std::string icon;
  std::vector<std::string> buttons;
  // Controls are picked out by kind, so their order in the list matters only for the buttons,
  // where Yes has to come before No.
  for (const ControlView& control : box.controls) {
    if (control.kind == ControlKind::kText) texts = control.lines;
    if (control.kind == ControlKind::kIcon) icon = control.text;
    if (control.kind == ControlKind::kPushButton) buttons.push_back(control.text);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"This will remove the set!", "", "Are you SURE?"}));
  // MB_ICONSTOP is drawn with the icon that Windows names IDI_HAND.
  EXPECT_EQ(icon, "IDI_HAND");
  EXPECT_EQ(buttons, (std::vector<std::string>{"Yes", "No"}));
  ASSERT_EQ(display.MessageBoxes().size(), 1u);
  EXPECT_EQ(display.MessageBoxes()[0].owner, owner);
  EXPECT_EQ(display.MessageBoxes()[0].flags, MB_YESNO | MB_ICONSTOP);
}

TEST_F(MessageBoxOnScreen, TextWithAnAmpersandIsShownAsWritten) {
  display.ShowNextMessageBox();
  // With no input at all the box stays open until the script throws, and its last painted screen
  // can then be examined. The null caption has to become "Error".
  EXPECT_THROW(MessageBox(kNoWindow, "Salt & Pepper.DOC", nullptr, MB_OK), ScriptExhausted);
  const WindowView& box = display.LastScreen().windows.back();
  EXPECT_EQ(box.caption, "Error");
  for (const ControlView& control : box.controls) {
    if (control.kind == ControlKind::kText) {
      EXPECT_EQ(control.lines, std::vector<std::string>{"Salt & Pepper.DOC"});
      // -1 means that no letter is marked. An ampersand in the message is plain text here,
      // although in a button or menu text it marks the mnemonic.
      EXPECT_EQ(control.mnemonic, -1);
    }
  }
}

}  // namespace
}  // namespace core_test
