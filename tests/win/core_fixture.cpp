/*
 * Supplies the shared parts of the window-system core tests: a log of received messages, a dialog
 * procedure that fills it, and the dialog templates the tests open by name. A test queues its
 * input on the scripted display and then opens a dialog; the procedure logs each message while the
 * dialog runs, and the test reads the log after the dialog has ended. The log is one per process,
 * so the fixture clears it before each test.
 */
#include "tests/win/core_fixture.h"

namespace core_test {

// A function-local static is built at its first use, so the log is ready whichever test or
// procedure touches it first. Callers get the log itself, not a copy, and may append to it or
// clear it.
std::vector<Received>& Log() {
  static std::vector<Received> log;
  return log;
}

// Paint requests stay out because their number depends on how often the display paints. FALSE
// tells a dialog procedure's caller that the message was not handled.
BOOL Record(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != WM_CTLCOLOR) Log().push_back({window, message, wparam, lparam});
  return FALSE;
}

std::vector<WPARAM> Commands() {
  std::vector<WPARAM> out;
  for (const Received& received : Log()) {
    if (received.message == WM_COMMAND) out.push_back(received.wparam);
  }
  return out;
}

std::vector<WPARAM> Sizes() {
  std::vector<WPARAM> out;
  for (const Received& received : Log()) {
    if (received.message == WM_SIZE) out.push_back(received.wparam);
  }
  return out;
}

// Records before it acts, so the command that closes the dialog is in the log too. The id given to
// EndDialog becomes the result of DialogBox.
BOOL RecordingProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  Record(dialog, message, wparam, lparam);
  if (message == WM_INITDIALOG) return TRUE;
  if (message == WM_COMMAND && (wparam == IDOK || wparam == IDCANCEL)) {
    EndDialog(dialog, static_cast<int>(wparam));
    return TRUE;
  }
  return FALSE;
}

std::string TextOf(HWND window) {
  // Holds 511 characters and the closing zero; a longer text comes back cut.
  char buffer[512];
  GetWindowText(window, buffer, sizeof buffer);
  return buffer;
}

namespace {

constexpr DWORD kControl = WS_CHILD | WS_VISIBLE;
constexpr DWORD kEditStyle = kControl | WS_BORDER | WS_TABSTOP;

// The order of the rows is the tab order: name, code, read-only field, then the buttons. Tests
// count their Tab presses by it, so a control put in between changes what they type into.
constexpr ControlTemplate kBasicControls[] = {
    {-1, kStaticClass, kControl | SS_LEFT, 4, 4, 30, 8, "&Name:"},
    {kNameEdit, kEditClass, kEditStyle, 40, 4, 86, 12, ""},
    {kCodeEdit, kEditClass, kEditStyle | ES_UPPERCASE, 40, 20, 86, 12, ""},
    {kReadOnlyEdit, kEditClass, kEditStyle | ES_READONLY, 40, 36, 86, 12, "fixed"},
    {IDOK, kButtonClass, kControl | BS_DEFPUSHBUTTON | WS_TABSTOP, 4, 80, 40, 14, "OK"},
    {IDCANCEL, kButtonClass, kControl | BS_PUSHBUTTON | WS_TABSTOP, 50, 80, 40, 14, "Cancel"},
    {kRemoveButton, kButtonClass, kControl | BS_PUSHBUTTON | WS_TABSTOP, 96, 80, 40, 14, "&Remove"},
};

constexpr DWORD kListStyle = kControl | WS_BORDER | WS_VSCROLL | WS_TABSTOP;

// The sorted list comes first and takes the focus at the start; one Tab leads to the plain list.
constexpr ControlTemplate kListControls[] = {
    {kSortedList, kListBoxClass, kListStyle | LBS_NOTIFY | LBS_SORT, 4, 4, 100, 40, ""},
    {kPlainList, kListBoxClass, kListStyle | WS_HSCROLL | LBS_NOTIFY | LBS_USETABSTOPS, 4, 48, 100,
     40, ""},
    {kQuietList, kListBoxClass, kListStyle, 108, 4, 40, 40, ""},
    {kWrappedText, kStaticClass, kControl | SS_CENTER, 108, 48, 40, 16, "one two three four five"},
    {IDOK, kButtonClass, kControl | BS_DEFPUSHBUTTON | WS_TABSTOP, 108, 80, 40, 14, "OK"},
};

constexpr ControlTemplate kMainLikeControls[] = {
    {-1, kStaticClass, kControl | SS_WHITEFRAME, 0, 0, 264, 124, ""},
    {IDOK, kButtonClass, kControl | BS_DEFPUSHBUTTON | WS_TABSTOP, 121, 102, 50, 15,
     "&Balance Files"},
    {IDCANCEL, kButtonClass, kControl | BS_PUSHBUTTON | WS_TABSTOP, 207, 102, 50, 15, "E&xit"},
};

constexpr ControlTemplate kSysModalControls[] = {
    {200, kStaticClass, kControl | SS_CENTER, 10, 17, 146, 8, "File1"},
};

constexpr DWORD kDialogStyle =
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;

// CLASSED shares the controls of BASIC and differs in its window class.
constexpr DialogTemplate kTemplates[] = {
    {"BASIC", kDialogStyle, 10, 10, 160, 100, "", "Basic", "MS Sans Serif", 8, kBasicControls},
    {"LISTS", kDialogStyle, 10, 10, 160, 100, "", "Lists", "MS Sans Serif", 8, kListControls},
    {"MAINLIKE", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_SETFONT, 5, 61, 264, 124,
     "", "Main", "MS Sans Serif", 8, kMainLikeControls},
    {"SYSMODAL", WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME | DS_SETFONT | DS_SYSMODAL, 25,
     33, 167, 101, "", "Balancing Files...", "MS Sans Serif", 8, kSysModalControls},
    {"CLASSED", kDialogStyle, 10, 10, 160, 100, "TestClass", "Classed", "MS Sans Serif", 8,
     kBasicControls},
};

}  // namespace

void InstallTestTemplates() {
  static bool installed = false;
  // The fixture calls this for each test, but the templates are handed over once per process, so
  // they have to outlast ResetWindowSystem.
  if (!installed) InstallTemplates(kTemplates);
  installed = true;
}

}  // namespace core_test
