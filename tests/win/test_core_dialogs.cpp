// Modal dialogs, the one queue and the dialog manager's keys.

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/win/remote_windows.h"
#include "tests/win/core_fixture.h"

namespace core_test {
namespace {

using ModalDialog = CoreTest;

// The order check in the first test puts these values and a message number into one list, so the
// three must differ: 500, 600, and WM_USER + 1, which is 1025.
constexpr WPARAM kPosted = 500;
constexpr WPARAM kSent = 600;
constexpr UINT kInitReturned = WM_USER + 1;  // logged by a procedure as it leaves WM_INITDIALOG

// PostMessage puts its message in the queue and returns, while SendMessage calls the dialog
// procedure before it returns. The command sent second therefore runs first, nested inside
// WM_INITDIALOG, and the posted one waits until that handler has returned.
TEST_F(ModalDialog, PostedCommandRunsAfterTheCurrentMessageAndSentOneAtOnce) {
  DLGPROC proc = [](HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) -> BOOL {
    Record(dialog, message, wparam, lparam);
    if (message == WM_INITDIALOG) {
      // Posted ahead of the send on purpose: if posting delivered at once, the list would begin
      // with 500 and not with 600.
      PostMessage(dialog, WM_COMMAND, kPosted, 0);
      SendMessage(dialog, WM_COMMAND, kSent, 0);
      Record(dialog, kInitReturned, 0, 0);
      return TRUE;
    }
    // Only the posted command ends the dialog, so DialogBox cannot return 7 before the queue has
    // delivered it.
    if (message == WM_COMMAND && wparam == kPosted) EndDialog(dialog, 7);
    return FALSE;
  };
  // The template name is in lower case here and in capitals in other tests; the lookup has to
  // ignore case.
  EXPECT_EQ(DialogBox(kProgramInstance, "basic", kNoWindow, proc), 7);

  std::vector<UINT> order;
  // A command goes in by its wParam and the marker by its message number. Other logged messages
  // are skipped, so they cannot disturb the comparison.
  for (const Received& received : Log()) {
    if (received.message == WM_COMMAND || received.message == kInitReturned) {
      order.push_back(received.message == WM_COMMAND ? static_cast<UINT>(received.wparam)
                                                     : kInitReturned);
    }
  }
  EXPECT_EQ(order, (std::vector<UINT>{kSent, kInitReturned, kPosted}));
  // A posted command carries 0 in lParam, as its sender gave it.
  for (const Received& received : Log()) {
    if (received.message == WM_COMMAND) {
      EXPECT_EQ(received.lparam, 0);
    }
  }
}

// The outer dialog opens the inner one from a command; the inner one asks about its owner.
HWND outer_dialog = kNoWindow;
// Starts at the opposite of the expected value, so the check fails if the inner WM_INITDIALOG
// never runs.
BOOL owner_enabled_inside = TRUE;
int inner_result = 0;

BOOL InnerProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  // Sampled at the inner dialog's first chance, so the owner has to be disabled before
  // WM_INITDIALOG is sent. It relies on OuterProc having stored its handle at its own
  // WM_INITDIALOG, which comes before the command that opens the inner dialog.
  if (message == WM_INITDIALOG) owner_enabled_inside = IsWindowEnabled(outer_dialog);
  return RecordingProc(dialog, message, wparam, lparam);
}

BOOL OuterProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) outer_dialog = dialog;
  if (message == WM_COMMAND && wparam == kRemoveButton) {
    // This call runs a second message loop inside the outer dialog's command handler. The outer
    // loop stands still until the inner dialog ends and its result is stored.
    inner_result = DialogBox(kProgramInstance, "LISTS", dialog, InnerProc);
    return TRUE;
  }
  return RecordingProc(dialog, message, wparam, lparam);
}

// DialogBox does not return until its dialog ends, so the whole script is queued beforehand. Both
// loops read from the same script, and each Escape goes to the dialog that is active when it is
// read: LISTS first, then BASIC.
TEST_F(ModalDialog, NestedDialogDisablesItsOwnerAndEnablesItAgain) {
  display.Press(kRemoveButton);
  display.Escape();  // ends the inner dialog
  display.Escape();  // then the outer one
  EXPECT_EQ(DialogBox(kProgramInstance, "BASIC", kNoWindow, OuterProc), IDCANCEL);
  EXPECT_EQ(owner_enabled_inside, FALSE);
  EXPECT_EQ(inner_result, IDCANCEL);
  // Nothing left over shows that both Escapes were needed, one for each loop.
  EXPECT_EQ(display.PendingInput(), 0u);
}

// The inner dialog sends the outer one a message whose handler ends the outer dialog; the
// inner loop goes on until its own end, and the outer loop then ends at once.
BOOL EndingOuterProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  // This runs within SendMessage while the inner loop is the one turning. EndDialog must mark this
  // dialog as ended with 9 and leave the inner loop alone; the mark takes effect when control
  // comes back to the outer loop.
  if (message == WM_USER) {
    EndDialog(dialog, 9);
    return TRUE;
  }
  return OuterProc(dialog, message, wparam, lparam);
}

BOOL SendingInnerProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  // IDOK is used up here and does not reach InnerProc, so Enter leaves the inner dialog open and a
  // later Escape has to end it.
  if (message == WM_COMMAND && wparam == IDOK) {
    SendMessage(outer_dialog, WM_USER, 0, 0);
    return TRUE;
  }
  return InnerProc(dialog, message, wparam, lparam);
}

TEST_F(ModalDialog, EndDialogInsideASentMessageEndsTheRightLoop) {
  // The command is caught before EndingOuterProc sees it, because OuterProc further down would
  // answer the same command by opening the dialog with InnerProc, which sends nothing to the
  // owner.
  DLGPROC outer = [](HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) -> BOOL {
    if (message == WM_COMMAND && wparam == kRemoveButton) {
      inner_result = DialogBox(kProgramInstance, "LISTS", dialog, SendingInnerProc);
      return TRUE;
    }
    return EndingOuterProc(dialog, message, wparam, lparam);
  };
  display.Press(kRemoveButton);
  display.Enter();   // inner: sends WM_USER to the outer dialog, which ends it
  display.Escape();  // inner: still running, ends with IDCANCEL
  display.Escape();  // left over: the outer loop has ended without waiting
  EXPECT_EQ(DialogBox(kProgramInstance, "BASIC", kNoWindow, outer), 9);
  EXPECT_EQ(inner_result, IDCANCEL);
  // The third Escape must stay unread. A count of 0 would mean that the outer loop fetched more
  // input after it had been ended.
  EXPECT_EQ(display.PendingInput(), 1u);
}

// Closing a modal dialog puts back the state its owner had before, which is not the same as
// enabling it. An owner disabled by the program must not come back to life because a dialog over
// it was closed.
TEST_F(ModalDialog, AnOwnerThatWasDisabledBeforeStaysDisabled) {
  // CreateDialog returns at once without a loop of its own, so the window is there to serve as
  // owner while no input has been read.
  HWND owner = CreateDialog(kProgramInstance, "LISTS", kNoWindow, RecordingProc);
  EnableWindow(owner, FALSE);
  display.Escape();
  EXPECT_EQ(DialogBox(kProgramInstance, "BASIC", owner, RecordingProc), IDCANCEL);
  EXPECT_EQ(IsWindowEnabled(owner), FALSE);
}

// If Escape still sent IDCANCEL, the result would be IDCANCEL and the Enter would be left in the
// script. IDOK with an empty script shows that Escape was read and dropped.
TEST_F(ModalDialog, EscWithADisabledCancelButtonDoesNothing) {
  DLGPROC proc = [](HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) -> BOOL {
    // The controls exist by WM_INITDIALOG and no scripted input has been read yet, so the button
    // is disabled in time for the first key.
    if (message == WM_INITDIALOG) EnableWindow(GetDlgItem(dialog, IDCANCEL), FALSE);
    return RecordingProc(dialog, message, wparam, lparam);
  };
  display.Escape();
  display.Enter();  // the dialog is still open and takes the default button
  EXPECT_EQ(DialogBox(kProgramInstance, "BASIC", kNoWindow, proc), IDOK);
  EXPECT_EQ(Commands(), std::vector<WPARAM>{IDOK});
  EXPECT_EQ(display.PendingInput(), 0u);
}

// A dialog destroyed without EndDialog has no result to give, so the modal call returns -1, the
// same value as for a dialog that could not be made. The loop must notice that its window is gone,
// and the owner must be enabled and active again.
TEST_F(ModalDialog, DestroyWindowEndsItsLoopAndFreesTheOwner) {
  DLGPROC destroying = [](HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) -> BOOL {
    if (message == WM_COMMAND && wparam == IDOK) {
      // RecordingProc must not see this command, since it would end the dialog with IDOK and the
      // destruction would go untested.
      DestroyWindow(dialog);
      return TRUE;
    }
    return RecordingProc(dialog, message, wparam, lparam);
  };
  HWND owner = CreateDialog(kProgramInstance, "LISTS", kNoWindow, RecordingProc);
  display.Enter();
  EXPECT_EQ(DialogBox(kProgramInstance, "BASIC", owner, destroying), -1);
  EXPECT_EQ(IsWindowEnabled(owner), TRUE);
  EXPECT_EQ(GetActiveWindow(), owner);
}

// A balancing run is a chain of posted commands with no wait for input between them; the
// screen must still be drawn while it goes on, or the progress dialog would stand still.
TEST_F(ModalDialog, ScreenIsDrawnWhilePostedCommandsFollowOneAnother) {
  // Notes the caption of the last window in the view, which is the topmost one, at each paint. The
  // base class still gets the call, so its own handling of a paint goes on as usual.
  struct CaptionsDisplay : ScriptedDisplay {
    void Paint(const ScreenView& screen) override {
      ScriptedDisplay::Paint(screen);
      if (!screen.windows.empty()) captions.push_back(screen.windows.back().caption);
    }
    std::vector<std::string> captions;
  };
  CaptionsDisplay shown;
  SetDisplay(&shown);
  // A lambda without captures is needed for conversion to DLGPROC, so the counter is static. It is
  // set to 0 separately because a static is initialised once, and a repeated run would otherwise
  // start from 12.
  static int step;
  step = 0;
  DLGPROC working = [](HWND dialog, UINT message, WPARAM wparam, LPARAM) -> BOOL {
    if (message == WM_INITDIALOG) PostMessage(dialog, WM_COMMAND, kPosted, 0);
    if (message != WM_COMMAND || wparam != kPosted) return FALSE;
    SetWindowText(dialog, ("Step " + std::to_string(++step)).c_str());
    // Twelve steps of 10 ms keep the chain going for at least 120 ms, which leaves time for
    // several paints while it runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The next command is posted before this one returns, so the queue is not empty between steps.
    // A loop that painted only when the queue ran dry would show nothing of steps 1 to 11.
    if (step < 12) {
      PostMessage(dialog, WM_COMMAND, kPosted, 0);
    } else {
      EndDialog(dialog, IDOK);
    }
    return TRUE;
  };
  EXPECT_EQ(DialogBox(kProgramInstance, "BASIC", kNoWindow, working), IDOK);
  std::set<std::string> during;
  for (const std::string& caption : shown.captions) {
    // "Step 12" is left out because it may be painted after the chain has finished, which proves
    // nothing about drawing during it. The set counts different captions, so repeated paints of
    // one step count once.
    if (caption.starts_with("Step ") && caption != "Step 12") during.insert(caption);
  }
  // How many steps get painted depends on timing, so the test asks for two different ones and no
  // exact number.
  EXPECT_GE(during.size(), 2u) << "painted " << shown.captions.size() << " times";
  // The replacement display is a local of this test, so the fixture's own display must be put back
  // before the local is destroyed.
  SetDisplay(&display);
}

// The ways of closing meet in one command, so a dialog procedure has to handle IDCANCEL and
// nothing else.
TEST_F(ModalDialog, CloseEscAndAltF4AllArriveAsIdCancel) {
  struct Row {
    const char* name;
    const char* dialog;
    void (*act)(ScriptedDisplay&);
  };
  const Row rows[] = {
      {"system menu Close", "BASIC", [](ScriptedDisplay& script) { script.Close(); }},
      {"Esc in an edit field", "BASIC", [](ScriptedDisplay& script) { script.Escape(); }},
      {"Esc in a list", "LISTS", [](ScriptedDisplay& script) { script.Escape(); }},
      {"Alt+F4", "BASIC",
       [](ScriptedDisplay& script) { script.PressKey(Key::kF4, Modifier::kAlt); }},
  };
  for (const Row& row : rows) {
    // The log is shared by the rows; without this, the second row would find two IDCANCEL entries
    // and fail.
    Log().clear();
    row.act(display);
    EXPECT_EQ(DialogBox(kProgramInstance, row.dialog, kNoWindow, RecordingProc), IDCANCEL)
        << row.name;
    EXPECT_EQ(Commands(), std::vector<WPARAM>{IDCANCEL}) << row.name;
    for (const Received& received : Log()) {
      // The dialog manager has to turn the keys into a command itself, without handing the raw key
      // messages to the dialog procedure as well.
      EXPECT_NE(received.message, WM_KEYDOWN) << row.name;
      EXPECT_NE(received.message, WM_CHAR) << row.name;
    }
  }
}

// A push button with the focus answers Enter itself; from other controls Enter goes to the default
// button.
TEST_F(ModalDialog, EnterSendsTheDefaultButtonUnlessAPushButtonHasTheFocus) {
  // BASIC's tab stops: the three fields, OK (the default), Cancel, Remove; the focus starts
  // on the first field, and Shift+Tab goes round to the last.
  struct Row {
    int back_tabs;
    WPARAM command;
  };
  // Counted back from the first field: 1 lands on Remove, 2 on Cancel, 3 on OK and 4 on the third
  // field, where Enter falls back to the default OK.
  const Row rows[] = {{0, IDOK}, {1, kRemoveButton}, {2, IDCANCEL}, {3, IDOK}, {4, IDOK}};
  for (const Row& row : rows) {
    Log().clear();
    for (int i = 0; i < row.back_tabs; ++i) display.BackTab();
    display.Enter();
    // Remove does not close the dialog, so the script needs one more key; without it the loop
    // would wait on an empty script and throw.
    if (row.command == kRemoveButton) display.Escape();
    DialogBox(kProgramInstance, "BASIC", kNoWindow, RecordingProc);
    // The Remove row logs two commands, kRemoveButton and then IDCANCEL, so the first is the one
    // that Enter caused.
    EXPECT_EQ(Commands().front(), row.command) << row.back_tabs << " Shift+Tab";
  }
}

TEST_F(ModalDialog, EnterCarriesTheButtonHandleInTheLowWordOfLParam) {
  DLGPROC proc = [](HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) -> BOOL {
    if (message == WM_COMMAND && wparam == IDOK) {
      // Comparing with the low word works because a window handle fits in 16 bits; the high word
      // carries the notification code. These checks are skipped if no command comes, and the IDOK
      // result at the end shows that one did.
      EXPECT_EQ(LOWORD(lparam), GetDlgItem(dialog, IDOK));
      EXPECT_EQ(HIWORD(lparam), BN_CLICKED);
    }
    return RecordingProc(dialog, message, wparam, lparam);
  };
  display.Enter();
  EXPECT_EQ(DialogBox(kProgramInstance, "BASIC", kNoWindow, proc), IDOK);
}

// When the dialog manager moves the focus to an edit field, by first focus, Tab or a label's
// mnemonic, it selects the whole text, so typing replaces it. A mouse click places the caret and
// selects nothing.
TEST_F(ModalDialog, FocusFromTheDialogManagerSelectsAFieldsText) {
  static std::string name, code;
  DLGPROC proc = [](HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) -> BOOL {
    // The texts are set before the dialog gives out the first focus, so the first row has
    // something to select.
    if (message == WM_INITDIALOG) {
      SetDlgItemText(dialog, kNameEdit, "Untitled");
      SetDlgItemText(dialog, kCodeEdit, "MRB1.MRB");
    }
    // The fields are read before RecordingProc ends the dialog, while the controls still exist.
    if (message == WM_COMMAND && wparam == IDOK) {
      name = TextOf(GetDlgItem(dialog, kNameEdit));
      code = TextOf(GetDlgItem(dialog, kCodeEdit));
    }
    return RecordingProc(dialog, message, wparam, lparam);
  };
  struct Row {
    const char* name;
    void (*act)(ScriptedDisplay&);
    std::string name_after, code_after;
  };
  // In the tab row "set.mrb" replaces all of "MRB1.MRB" and is stored in capitals. In the click
  // row nothing is selected and the caret stands at the start, so "2" goes in front and gives
  // "2MRB1.MRB".
  const Row rows[] = {
      {"first focus", [](ScriptedDisplay& s) { s.Type("Work"); }, "Work", "MRB1.MRB"},
      {"tab", [](ScriptedDisplay& s) { s.Tab(), s.Type("set.mrb"); }, "Untitled", "SET.MRB"},
      {"mnemonic of the label", [](ScriptedDisplay& s) { s.Tab(), s.Alt('n'), s.Type("X"); }, "X",
       "MRB1.MRB"},
      {"a click keeps the text", [](ScriptedDisplay& s) { s.Press(kCodeEdit), s.Type("2"); },
       "Untitled", "2MRB1.MRB"},
  };
  for (const Row& row : rows) {
    row.act(display);
    display.Enter();
    DialogBox(kProgramInstance, "BASIC", kNoWindow, proc);
    EXPECT_EQ(name, row.name_after) << row.name;
    EXPECT_EQ(code, row.code_after) << row.name;
  }
}

// With Alt a mnemonic works wherever the focus is. A plain letter works as one only while a button
// has the focus, because an edit field needs the letter as text.
TEST_F(ModalDialog, MnemonicPressesItsButtonFromAnywhereAndALetterFromAButton) {
  struct Row {
    const char* name;
    void (*act)(ScriptedDisplay&);
    std::vector<WPARAM> commands;
  };
  // Each expected list ends with IDCANCEL from the Escape that closes the dialog. A row that lists
  // nothing else shows that the letter pressed no button.
  const Row rows[] = {
      {"Alt+R in a field", [](ScriptedDisplay& s) { s.Alt('R'); }, {kRemoveButton, IDCANCEL}},
      {"r on a button",
       [](ScriptedDisplay& s) { s.BackTab(), s.Type("r"); },
       {kRemoveButton, IDCANCEL}},
      {"r in a field is typed", [](ScriptedDisplay& s) { s.Type("r"); }, {IDCANCEL}},
      {"a letter nobody has", [](ScriptedDisplay& s) { s.Alt('q'); }, {IDCANCEL}},
  };
  for (const Row& row : rows) {
    Log().clear();
    row.act(display);
    display.Escape();
    DialogBox(kProgramInstance, "BASIC", kNoWindow, RecordingProc);
    EXPECT_EQ(Commands(), row.commands) << row.name;
  }
}

// Failure is reported by the return value, and the order of the calls matters: CLASSED is tried
// before its class is registered and again afterwards, so the second failure comes from the
// class's size.
TEST_F(ModalDialog, TemplateThatCannotBeMadeReturnsMinusOne) {
  EXPECT_EQ(DialogBox(kProgramInstance, "NO_SUCH_DIALOG", kNoWindow, RecordingProc), -1);
  // CLASSED names a class that is not registered yet, then one without the dialog bytes.
  EXPECT_EQ(DialogBox(kProgramInstance, "CLASSED", kNoWindow, RecordingProc), -1);
  WNDCLASS too_small{};
  too_small.lpfnWndProc = DefDlgProc;
  // One byte short of what DefDlgProc needs in each window for its own dialog data, which makes
  // this the nearest size that must be refused.
  too_small.cbWndExtra = DLGWINDOWEXTRA - 1;
  too_small.lpszClassName = "TestClass";
  ASSERT_NE(RegisterClass(&too_small), 0);
  EXPECT_EQ(DialogBox(kProgramInstance, "CLASSED", kNoWindow, RecordingProc), -1);
  // The refusal comes before a message reaches the dialog procedure, so a failed dialog leaves no
  // half-finished start behind.
  EXPECT_TRUE(Log().empty());
}

TEST_F(ModalDialog, DialogOfARegisteredClassRunsThroughItsProcedure) {
  WNDCLASS program_class{};
  program_class.lpfnWndProc = DefDlgProc;
  // Exactly the least that is accepted; the test before this one is refused with one byte less.
  program_class.cbWndExtra = DLGWINDOWEXTRA;
  program_class.hInstance = kProgramInstance;
  program_class.lpszClassName = "TESTCLASS";
  ASSERT_NE(RegisterClass(&program_class), 0);
  static HWND found = kNoWindow;
  DLGPROC proc = [](HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) -> BOOL {
    // The class is registered in capitals and looked up in small letters, so class names are
    // matched without regard to case. The null title matches any caption, and the window can
    // already be found during WM_INITDIALOG.
    if (message == WM_INITDIALOG) found = FindWindow("testclass", nullptr) == dialog;
    return RecordingProc(dialog, message, wparam, lparam);
  };
  display.Enter();
  EXPECT_EQ(DialogBox(kProgramInstance, "Classed", kNoWindow, proc), IDOK);
  EXPECT_TRUE(found);
}

// DialogBox shows a dialog whose template is hidden, but only after WM_INITDIALOG and only if the
// procedure has not shown it. A dialog that started as an icon must therefore stay one.
TEST_F(ModalDialog, HiddenTemplateIsShownUnlessItShowedItself) {
  static int show_in_init = -1;
  constexpr WPARAM kLook = 700;  // posted at WM_INITDIALOG: runs once the modal call is done
  DLGPROC proc = [](HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) -> BOOL {
    if (message == WM_INITDIALOG) {
      if (show_in_init >= 0) ShowWindow(dialog, show_in_init);
      PostMessage(dialog, WM_COMMAND, kLook, 0);
    }
    if (message == WM_COMMAND && wparam == kLook) {
      // WM_USER serves as a private log entry, with visibility in wParam and the icon state in
      // lParam. The command then goes on to RecordingProc like the others.
      Record(dialog, WM_USER, IsWindowVisible(dialog), IsIconic(dialog));
    }
    return RecordingProc(dialog, message, wparam, lparam);
  };
  struct Row {
    int show_in_init;  // -1: the procedure does not show it
    bool minimised;
    std::vector<WPARAM> sizes;
  };
  // The icon row has two sizes: the procedure minimises the window and the first Enter restores
  // it. The last row has one, so the modal call does not show the window a second time.
  const Row rows[] = {{-1, false, {SIZE_RESTORED}},
                      {SW_SHOWMINNOACTIVE, true, {SIZE_MINIMIZED, SIZE_RESTORED}},
                      {SW_SHOWNORMAL, false, {SIZE_RESTORED}}};
  for (const Row& row : rows) {
    Log().clear();
    show_in_init = row.show_in_init;
    // This row needs two Enters, since the first is spent on restoring the icon and the second
    // reaches the default button.
    if (row.minimised) display.Enter();  // Enter on an icon restores it
    display.Enter();
    EXPECT_EQ(DialogBox(kProgramInstance, "MAINLIKE", kNoWindow, proc), IDOK);
    std::vector<Received> looks;
    for (const Received& received : Log()) {
      if (received.message == WM_USER) looks.push_back(received);
    }
    ASSERT_EQ(looks.size(), 1u) << row.show_in_init;
    EXPECT_EQ(looks[0].wparam, TRUE) << row.show_in_init;
    EXPECT_EQ(looks[0].lparam, row.minimised ? TRUE : FALSE) << row.show_in_init;
    EXPECT_EQ(Sizes(), row.sizes) << row.show_in_init;
  }
}

// A system-modal dialog keeps the input from older windows, even when one of them is made
// active.
TEST_F(ModalDialog, SystemModalDialogKeepsInputFromOlderWindows) {
  static HWND older = kNoWindow;
  older = CreateDialog(kProgramInstance, "BASIC", kNoWindow, RecordingProc);
  // Creating the older dialog has already logged messages, which would upset the count of one at
  // the end.
  Log().clear();
  DLGPROC proc = [](HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) -> BOOL {
    // The request is made while the system-modal dialog is starting; if it were obeyed, the Enter
    // below would go to the older window.
    if (message == WM_INITDIALOG) SetActiveWindow(older);
    if (message == WM_COMMAND) {
      Record(dialog, message, wparam, lparam);
      if (wparam == IDOK) EndDialog(dialog, 0);
      return TRUE;
    }
    return FALSE;
  };
  display.Click(1, 1);  // on the older dialog's frame: refused
  display.Enter();
  EXPECT_EQ(DialogBox(kProgramInstance, "SYSMODAL", kNoWindow, proc), 0);
  // Only commands are recorded here, so the single entry is the IDOK from Enter. The size is
  // asserted first because the next check reads entry 0.
  ASSERT_EQ(Log().size(), 1u);
  EXPECT_NE(Log()[0].window, older);
  EXPECT_EQ(display.Beeps(), 1);
}

// Command 501 opens the box, whose own loop takes the Enter; only then is 600 posted, and that
// ends the dialog with 0. The box has to get input although it opens over a system-modal window.
TEST_F(ModalDialog, MessageBoxInsideASystemModalCommandTakesTheInput) {
  static int answer = 0;
  DLGPROC proc = [](HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) -> BOOL {
    Record(dialog, message, wparam, lparam);
    if (message == WM_INITDIALOG) PostMessage(dialog, WM_COMMAND, 501, 0);
    if (message == WM_COMMAND && wparam == 501) {
      answer = MessageBox(GetDesktopWindow(), "Error opening: A:\\X", "Aborting copy", MB_OK);
      PostMessage(dialog, WM_COMMAND, 600, 0);
    }
    if (message == WM_COMMAND && wparam == 600) EndDialog(dialog, 0);
    return message == WM_INITDIALOG || message == WM_COMMAND;
  };
  display.ShowNextMessageBox();
  display.Enter();  // taken by the box, not by the dialog under it
  EXPECT_EQ(DialogBox(kProgramInstance, "SYSMODAL", kNoWindow, proc), 0);
  EXPECT_EQ(answer, IDOK);
  // If the dialog had taken the Enter, an IDOK would stand among these commands.
  EXPECT_EQ(Commands(), (std::vector<WPARAM>{501, 600}));
  ASSERT_EQ(display.MessageBoxes().size(), 1u);
  EXPECT_EQ(display.MessageBoxes()[0].owner, GetDesktopWindow());
}

TEST_F(ModalDialog, DisabledButtonsTakeNoClicksKeysOrMnemonics) {
  DLGPROC proc = [](HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) -> BOOL {
    if (message == WM_INITDIALOG) {
      EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
      EnableWindow(GetDlgItem(dialog, kRemoveButton), FALSE);
    }
    return RecordingProc(dialog, message, wparam, lparam);
  };
  display.Press(IDOK);
  display.Enter();   // the default button is disabled: a beep
  display.Alt('r');  // so is the one with the mnemonic: a beep
  display.Escape();
  EXPECT_EQ(DialogBox(kProgramInstance, "BASIC", kNoWindow, proc), IDCANCEL);
  EXPECT_EQ(Commands(), std::vector<WPARAM>{IDCANCEL});
  // Enter and Alt+R beep once each, while the click on the disabled OK button is dropped in
  // silence, so three refusals make two beeps.
  EXPECT_EQ(display.Beeps(), 2);
}

// Left on a disabled control, the focus would swallow all further typing. It moves to the next tab
// stop, and as Remove is the last one, that is the first field.
TEST_F(ModalDialog, FocusMovesOnFromAControlThatIsDisabled) {
  static std::string name;
  DLGPROC proc = [](HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) -> BOOL {
    if (message == WM_COMMAND && wparam == kRemoveButton) {
      EnableWindow(GetDlgItem(dialog, kRemoveButton), FALSE);  // it has the focus
      return TRUE;
    }
    if (message == WM_COMMAND && wparam == IDOK) name = TextOf(GetDlgItem(dialog, kNameEdit));
    return RecordingProc(dialog, message, wparam, lparam);
  };
  display.Press(kRemoveButton);
  display.Type("x");  // the focus went round to the first field
  display.Enter();
  EXPECT_EQ(DialogBox(kProgramInstance, "BASIC", kNoWindow, proc), IDOK);
  EXPECT_EQ(name, "x");
}

// Running out of input throws where a real program would wait for the user, so a faulty test fails
// and does not hang. Other tests use the exception to look at the screen of a dialog that is still
// waiting.
TEST_F(ModalDialog, WaitingOnAnEmptyScriptThrows) {
  EXPECT_THROW(DialogBox(kProgramInstance, "BASIC", kNoWindow, RecordingProc), ScriptExhausted);
}

TEST_F(ModalDialog, PendingSignalEndsTheProgramAtTheNextTurn) {
  // The threadsafe style starts the test program afresh for the death test, so the child does not
  // inherit the state of other running threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The signal is raised before the dialog opens, and the loop must act on it by leaving with 128
  // + SIGTERM, which is 143 where SIGTERM is 15. If the loop ignored it, Enter would close the
  // dialog and the child would leave with 0, which fails the test.
  EXPECT_EXIT(
      {
        dos::InstallSignalHandlers();
        std::raise(SIGTERM);
        display.Enter();
        DialogBox(kProgramInstance, "BASIC", kNoWindow, RecordingProc);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(128 + SIGTERM), "");
}

using MessageLoop = CoreTest;

// Two tests count with this variable, so both set it to 0 before they add their poller.
int poller_calls = 0;
HWND polled_dialog = kNoWindow;

// A service outside the window system that has work on its third turn.
void ServeOnTheThirdTurn() {
  // Comparing for equality posts the command once, however many turns follow. The two empty turns
  // before it show that the wait goes on while a poller has nothing to do.
  if (++poller_calls == 3) PostMessage(polled_dialog, WM_COMMAND, 42, 0);
}

BOOL PolledProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  // A poller takes no arguments, so the handle is left here for it before the loop makes its first
  // turn.
  if (message == WM_INITDIALOG) polled_dialog = dialog;
  return RecordingProc(dialog, message, wparam, lparam);
}

TEST_F(MessageLoop, IdleTurnServesThePollersUntilOneHasWork) {
  poller_calls = 0;
  AddPoller(ServeOnTheThirdTurn);
  display.Idle(20000);
  display.Enter();
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(DialogBox(kProgramInstance, "BASIC", kNoWindow, PolledProc), IDOK);
  // The scripted idle time is 20 seconds, so ending within 10 shows that the posted command cut
  // the wait short.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(Commands(), (std::vector<WPARAM>{42, IDOK}));
}

TEST_F(MessageLoop, IdleTurnWithNothingToServeLastsItsTime) {
  poller_calls = 0;
  AddPoller([] { ++poller_calls; });
  display.Idle(30);
  display.Enter();
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(DialogBox(kProgramInstance, "BASIC", kNoWindow, PolledProc), IDOK);
  // Only a lower bound is checked, since a busy machine may take longer than 30 ms. It would fail
  // if an idle poller ended the wait early.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
  EXPECT_GT(poller_calls, 2);  // served at every turn of the wait
}

}  // namespace
}  // namespace core_test
