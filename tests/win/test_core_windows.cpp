// Windows and classes: handles, finding windows (here and in a first copy), geometry in
// cells, show states and WM_SIZE.

#include <string>

#include "platform/win/remote_windows.h"
#include "tests/win/core_fixture.h"

namespace core_test {
namespace {

using Windows = CoreTest;

// Logs a message before the default handling, so messages that DefWindowProc sends in turn come
// later in the log.
LRESULT RecordingWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  Record(window, message, wparam, lparam);
  return DefWindowProc(window, message, wparam, lparam);
}

// Returns 0 when the class cannot be registered, for instance because the name is taken. Fields
// not set here are zero, so the class has no icon and no extra bytes.
ATOM RegisterPlainClass(const char* name, HINSTANCE instance = kProgramInstance) {
  WNDCLASS plain{};
  plain.lpfnWndProc = RecordingWndProc;
  plain.hInstance = instance;
  plain.lpszClassName = name;
  return RegisterClass(&plain);
}

// The window has no owner and, without WS_VISIBLE, starts hidden, so a test decides when the first
// show happens. Its 20 x 10 cells include the frame, which leaves a client area of 18 x 8. The
// result is kNoWindow if the class is not registered.
HWND MakeWindow(const char* class_name, const char* title = "Plain") {
  return CreateWindow(class_name, title, WS_POPUP | WS_CAPTION, 0, 0, 20, 10, kNoWindow, 0,
                      kProgramInstance, nullptr);
}

TEST_F(Windows, MessageToAWindowThatIsGoneIsIgnored) {
  ASSERT_NE(RegisterPlainClass("Plain"), 0);
  HWND gone = MakeWindow("Plain");
  // Nothing has run a message loop yet, so this message is still queued when its window is
  // destroyed on the next line.
  ASSERT_EQ(PostMessage(gone, WM_USER, 1, 0), TRUE);
  ASSERT_EQ(DestroyWindow(gone), TRUE);
  Log().clear();
  EXPECT_EQ(IsWindow(gone), FALSE);
  // The calls below must fail quietly on the dead handle: a send yields 0, the others FALSE.
  EXPECT_EQ(SendMessage(gone, WM_USER, 2, 0), 0);
  EXPECT_EQ(PostMessage(gone, WM_USER, 3, 0), FALSE);
  EXPECT_EQ(DestroyWindow(gone), FALSE);
  EXPECT_EQ(ShowWindow(gone, SW_SHOW), FALSE);
  HWND next = MakeWindow("Plain");
  EXPECT_NE(next, gone);  // the old handle does not reach the new window

  // The message posted before the window went is dropped too: a loop turns past it.
  display.Enter();
  // The dialog is there for its message loop, which has to get past the stale message and still
  // reach the scripted Enter that ends it with IDOK.
  EXPECT_EQ(DialogBox(kProgramInstance, "BASIC", kNoWindow, RecordingProc), IDOK);
  for (const Received& received : Log()) {
    EXPECT_NE(received.window, gone);
    // Had the handle been used again, the old WM_USER would turn up at the new window.
    EXPECT_FALSE(received.window == next && received.message == WM_USER);
  }
}

TEST_F(Windows, ClassNamesIgnoreCaseAndStayWhileTheirWindowsLive) {
  ASSERT_NE(RegisterPlainClass("QuentarMirrabelClass"), 0);
  EXPECT_EQ(RegisterPlainClass("QUENTARMIRRABELCLASS"), 0);  // the same name
  HWND window = MakeWindow("quentarmirrabelclass", "Mirrabel - Work");
  ASSERT_NE(window, kNoWindow);
  EXPECT_EQ(FindWindow("QUENTARMIRRABELCLASS", nullptr), window);
  EXPECT_EQ(FindWindow("QUENTARMIRRABELCLASS", "Mirrabel - Work"), window);
  // A title has to match in full; the beginning of one is not enough.
  EXPECT_EQ(FindWindow("QUENTARMIRRABELCLASS", "Mirrabel"), kNoWindow);
  EXPECT_EQ(FindWindow("OtherClass", nullptr), kNoWindow);

  EXPECT_EQ(UnregisterClass("QUENTARMIRRABELCLASS", kProgramInstance), FALSE);  // in use
  DestroyWindow(window);
  // The window is gone by now, so the instance, 7 instead of kProgramInstance, is what makes this
  // call fail.
  EXPECT_EQ(UnregisterClass("QUENTARMIRRABELCLASS", 7), FALSE);  // another instance's
  EXPECT_EQ(UnregisterClass("QUENTARMIRRABELCLASS", kProgramInstance), TRUE);
  EXPECT_EQ(MakeWindow("QuentarMirrabelClass"), kNoWindow);
  EXPECT_EQ(UnregisterClass("EDIT", 0), FALSE);  // the system's own classes stay
}

// Plays the copy of the program that was started first. It records what it is asked, and
// has_window sets whether it claims to have a window of the class.
class FirstCopy : public RemoteWindows {
 public:
  bool Find(std::string_view class_name) override {
    // Stored as a string of its own, because a string_view does not keep its characters alive.
    asked.emplace_back(class_name);
    return has_window;
  }
  void Activate() override { ++activated; }
  void Show(int show_command) override { shown.push_back(show_command); }

  bool has_window = true;
  std::vector<std::string> asked;
  int activated = 0;
  std::vector<int> shown;
};

TEST_F(Windows, FindWindowAsksTheFirstCopyOnlyWhenNoWindowHereHasTheClass) {
  FirstCopy first;
  SetRemoteWindows(&first);
  ASSERT_NE(RegisterPlainClass("Local"), 0);
  HWND local = MakeWindow("Local");
  EXPECT_EQ(FindWindow("LOCAL", nullptr), local);
  // A match among the windows here ends the search before the other copy is asked.
  EXPECT_TRUE(first.asked.empty());

  HWND remote = FindWindow("QUENTARMIRRABELCLASS", nullptr);
  // The other copy's window is known by one fixed handle. SetActiveWindow and ShowWindow recognise
  // it and pass the call on to Activate and Show.
  EXPECT_EQ(remote, kRemoteWindow);
  // Asked exactly once, with the name in the case the caller wrote.
  EXPECT_EQ(first.asked, std::vector<std::string>{"QUENTARMIRRABELCLASS"});
  SetActiveWindow(remote);
  ShowWindow(remote, SW_RESTORE);
  EXPECT_EQ(first.activated, 1);
  EXPECT_EQ(first.shown, std::vector<int>{SW_RESTORE});

  first.has_window = false;
  EXPECT_EQ(FindWindow("QUENTARMIRRABELCLASS", nullptr), kNoWindow);
}

TEST_F(Windows, GeometryIsInCellsWithAOneCellFrame) {
  display.SetScreenSize(100, 40);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 100);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 40);
  RECT desktop;
  ASSERT_EQ(GetWindowRect(GetDesktopWindow(), &desktop), TRUE);
  EXPECT_EQ(desktop.right - desktop.left, 100);
  EXPECT_EQ(desktop.bottom - desktop.top, 40);

  // Static, because a DLGPROC is a plain function pointer: the lambda can capture nothing, but it
  // can use static variables.
  static RECT window, button, client;
  static RECT moved;
  DLGPROC proc = [](HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) -> BOOL {
    if (message == WM_INITDIALOG) {
      GetWindowRect(dialog, &window);
      GetClientRect(dialog, &client);
      GetWindowRect(GetDlgItem(dialog, IDOK), &button);
      // SWP_NOSIZE and SWP_NOZORDER make the call ignore the zero size and the second argument, so
      // this is purely a move.
      SetWindowPos(dialog, dialog, 16, 11, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      GetWindowRect(dialog, &moved);
    }
    return RecordingProc(dialog, message, wparam, lparam);
  };
  display.Enter();
  DialogBox(kProgramInstance, "MAINLIKE", kNoWindow, proc);
  // 264 x 124 units at 5,61: the client area is 66 x 16 cells at cell 1,7.
  EXPECT_EQ(client.right, 66);
  // One cell is 4 units wide and 8 high: 264 / 4 = 66, and 124 / 8 = 15.5 rounds up to 16.
  EXPECT_EQ(client.bottom, 16);
  // The template places the client area, at 5 / 4 = 1 and 61 / 8 = 7 rounded down. The frame lies
  // one cell outside it, so the window starts at 0,6 and is two cells larger in both directions.
  EXPECT_EQ(window.left, 0);
  EXPECT_EQ(window.top, 6);
  EXPECT_EQ(window.right - window.left, 68);
  EXPECT_EQ(window.bottom - window.top, 18);
  // The button at 121,102, 50 x 15 units: positions round down, sizes round up.
  EXPECT_EQ(button.left, 1 + 30);
  // In screen cells: the client area's top row, 7, plus 102 / 8 = 12.75 rounded down.
  EXPECT_EQ(button.top, 7 + 12);
  // 50 / 4 = 12.5 rounds up to 13, and below 15 / 8 = 1.875 rounds up to 2, so a control is not
  // made too small for its text.
  EXPECT_EQ(button.right - button.left, 13);
  EXPECT_EQ(button.bottom - button.top, 2);
  EXPECT_EQ(moved.left, 16);
  EXPECT_EQ(moved.top, 11);
  EXPECT_EQ(moved.right - moved.left, 68);
  EXPECT_EQ(Sizes(), std::vector<WPARAM>{SIZE_RESTORED});  // a move is not a size change
}

TEST_F(Windows, FirstShowThenEveryChangeBetweenMinimisedAndRestoredSendsWmSize) {
  ASSERT_NE(RegisterPlainClass("Plain"), 0);
  struct Step {
    int command;
    std::vector<WPARAM> sizes;  // sent by this step
    bool visible;
    bool minimised;
  };
  // The steps run on one window and build on each other, so their order matters. SW_SHOWNA shows a
  // minimised window without restoring it. SW_HIDE leaves the minimised state in place, which is
  // why the last SW_SHOWNORMAL is a change and sends SIZE_RESTORED, while the earlier one, on a
  // window already restored, sends nothing.
  const Step steps[] = {
      {SW_HIDE, {}, false, false},  // hidden, never shown: nothing
      {SW_SHOWMINNOACTIVE, {SIZE_MINIMIZED}, true, true},
      {SW_SHOWNA, {}, true, true},
      {SW_RESTORE, {SIZE_RESTORED}, true, false},
      {SW_SHOWNORMAL, {}, true, false},
      {SW_MINIMIZE, {SIZE_MINIMIZED}, true, true},
      {SW_HIDE, {}, false, true},
      {SW_SHOWNORMAL, {SIZE_RESTORED}, true, false},
  };
  HWND window = MakeWindow("Plain");
  for (const Step& step : steps) {
    // Drops what earlier steps and the creation of the window logged, so Sizes() reports this step
    // alone.
    Log().clear();
    ShowWindow(window, step.command);
    EXPECT_EQ(Sizes(), step.sizes) << "show command " << step.command;
    EXPECT_EQ(IsWindowVisible(window), step.visible ? TRUE : FALSE) << step.command;
    EXPECT_EQ(IsIconic(window), step.minimised ? TRUE : FALSE) << step.command;
  }
  // A restored size carries the client area in cells.
  HWND other = MakeWindow("Plain");
  Log().clear();
  ShowWindow(other, SW_SHOWNORMAL);
  // Guards the index below, and shows that the first show brings the window procedure a single
  // message.
  ASSERT_EQ(Log().size(), 1u);
  // The window of 20 x 10 cells less a frame of one cell on every side.
  EXPECT_EQ(Log()[0].lparam, MAKELPARAM(18, 8));
}

TEST_F(Windows, MinimisedWindowShowsAsItsClassIconAtTheBottom) {
  WNDCLASS program_class{};
  // A class of the program's own for dialogs needs DefDlgProc as its procedure and DLGWINDOWEXTRA
  // extra bytes, where the dialog's state is kept.
  program_class.lpfnWndProc = DefDlgProc;
  program_class.cbWndExtra = DLGWINDOWEXTRA;
  program_class.hIcon = LoadIcon(kProgramInstance, "ICON_1");
  program_class.lpszClassName = "TestClass";
  ASSERT_NE(RegisterClass(&program_class), 0);
  static RECT icon;
  DLGPROC proc = [](HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) -> BOOL {
    if (message == WM_INITDIALOG) ShowWindow(dialog, SW_SHOWMINNOACTIVE);
    // Read on the WM_SIZE that reports the minimising, when the rectangle is already that of the
    // icon.
    if (message == WM_SIZE && wparam == SIZE_MINIMIZED) GetWindowRect(dialog, &icon);
    return RecordingProc(dialog, message, wparam, lparam);
  };
  // No input is scripted, so the dialog's loop runs dry and throws. The last screen drawn is then
  // the one with the dialog still open.
  EXPECT_THROW(DialogBox(kProgramInstance, "CLASSED", kNoWindow, proc), ScriptExhausted);
  const WindowView& shown = display.LastScreen().windows.back();
  EXPECT_TRUE(shown.minimised);
  EXPECT_EQ(shown.icon, "ICON_1");
  EXPECT_EQ(shown.caption, "Classed");
  EXPECT_TRUE(shown.controls.empty());
  EXPECT_EQ(shown.rect.left, icon.left);
  EXPECT_EQ(shown.rect.left, 0);
  // The bottom edge is exclusive: 25 means that the last row covered is row 24, counted from 0.
  EXPECT_EQ(shown.rect.bottom, 25);  // on the bottom row of the 80 x 25 screen
  EXPECT_EQ(shown.rect.top, icon.top);
}

// The screen shows a window where the program put it when it fits there; else moved as little
// as makes it fit, its top-left corner first. The program is still told where it put it.
TEST_F(Windows, AWindowThatDoesNotFitIsShownMovedOntoTheScreen) {
  struct Case {
    const char* name;
    int width, height;  // of the screen
    int x, y;           // where the program puts the window
    // Whether the window is expected flush with that edge. Where false, its coordinate is the
    // program's own, or 0 if that is negative.
    bool to_right_edge, to_bottom_edge;
    const char* note;
  };
  // A screen is small as soon as one measure falls short: 79 x 24 has rows enough but lacks one
  // column, so it gets the note too.
  const Case kTestCase[] = {
      {"fits", 80, 25, 2, 3, false, false, ""},
      {"past the right and the bottom edge", 80, 25, 70, 20, true, true, ""},
      // Under 80 x 24 the bottom row says so, and no window lies on it.
      {"left of and above a small screen", 40, 12, -5, -3, false, false,
       "Make the terminal at least 80 x 24"},
      {"past the bottom of a small screen", 79, 24, 0, 20, false, true,
       "Make the terminal at least 80 x 24"},
  };
  for (const Case& row : kTestCase) {
    SCOPED_TRACE(row.name);
    display.SetScreenSize(row.width, row.height);
    static RECT placed;
    static int x;
    static int y;
    // Assigned for every row, since an initialiser on a static variable would run for the first
    // row alone.
    x = row.x;
    y = row.y;
    DLGPROC proc = [](HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) -> BOOL {
      if (message == WM_INITDIALOG) {
        SetWindowPos(dialog, kNoWindow, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        GetWindowRect(dialog, &placed);
      }
      return RecordingProc(dialog, message, wparam, lparam);
    };
    EXPECT_THROW(DialogBox(kProgramInstance, "BASIC", kNoWindow, proc), ScriptExhausted);
    // The program reads back its own coordinates, even -5 and -3. Moving the window onto the
    // screen concerns the drawing alone.
    EXPECT_EQ(placed.left, row.x);
    EXPECT_EQ(placed.top, row.y);
    const ScreenView& screen = display.LastScreen();
    ASSERT_FALSE(screen.windows.empty());
    const RECT& shown = screen.windows.back().rect;
    // The note takes the bottom row, so on the 79 x 24 screen windows have 23 rows, and the last
    // case has to end at row 23.
    int rows = row.height - (std::string(row.note).empty() ? 0 : 1);
    EXPECT_EQ(shown.left,
              row.to_right_edge ? row.width - (placed.right - placed.left) : std::max(row.x, 0));
    EXPECT_EQ(shown.top,
              row.to_bottom_edge ? rows - (placed.bottom - placed.top) : std::max(row.y, 0));
    EXPECT_EQ(shown.right - shown.left, placed.right - placed.left);
    EXPECT_EQ(screen.note, row.note);
    // The exception left the dialog without its normal end, so the next row starts from a fresh
    // window system, with the display and the templates set again after the reset.
    win::testing::ResetWindowSystem();
    SetDisplay(&display);
    InstallTestTemplates();
  }
}

TEST_F(Windows, EnabledStateTextAndChildrenAreTheWindowsOwn) {
  display.Enter();
  static std::vector<HWND> children;
  static std::string title;
  DLGPROC proc = [](HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) -> BOOL {
    if (message == WM_INITDIALOG) {
      EnumChildWindows(
          dialog,
          [](HWND child, LPARAM) -> BOOL {
            children.push_back(child);
            // Returning FALSE ends the enumeration, so the list must hold exactly three children
            // afterwards.
            return children.size() < 3;  // stops after the third
          },
          0);
      // EnableWindow returns whether the window was disabled before the call, not whether it
      // succeeded: FALSE the first time, TRUE the second.
      EXPECT_EQ(EnableWindow(GetDlgItem(dialog, kRemoveButton), FALSE), FALSE);
      EXPECT_EQ(EnableWindow(GetDlgItem(dialog, kRemoveButton), FALSE), TRUE);
      EXPECT_EQ(IsWindowEnabled(GetDlgItem(dialog, kRemoveButton)), FALSE);
      SetWindowText(dialog, "Mirrabel - Work");
      title = TextOf(dialog);
    }
    return RecordingProc(dialog, message, wparam, lparam);
  };
  DialogBox(kProgramInstance, "BASIC", kNoWindow, proc);
  ASSERT_EQ(children.size(), 3u);
  EXPECT_EQ(GetDlgCtrlID(children[1]), 0);  // gone with its dialog
  EXPECT_EQ(title, "Mirrabel - Work");
  // The text set during WM_INITDIALOG is the one title the display was given.
  ASSERT_EQ(display.Titles().size(), 1u);
  EXPECT_EQ(display.Titles()[0].title, "Mirrabel - Work");
}

TEST_F(Windows, VersionAndSystemObjects) {
  // The low byte is the major version and the next byte the minor one, so 0x0A03 reads as 3.10.
  EXPECT_EQ(GetVersion() & 0xFFFF, 0x0A03u);
  display.SetVersion(3);
  EXPECT_EQ(GetVersion(), 3u);
  EXPECT_NE(GetStockObject(ANSI_VAR_FONT), 0);
  EXPECT_NE(GetStockObject(ANSI_VAR_FONT), GetStockObject(LTGRAY_BRUSH));
  // Resource names ignore case, and loading the same icon again gives the same handle.
  EXPECT_EQ(LoadIcon(kProgramInstance, "ICON_1"), LoadIcon(kProgramInstance, "icon_1"));
  EXPECT_NE(LoadIcon(kProgramInstance, "ICON_1"), 0);
  EXPECT_NE(LoadCursor(0, IDC_ARROW), 0);
  // No thunk is made: the procedure's own address comes back.
  EXPECT_EQ(MakeProcInstance(RecordingProc, kProgramInstance), &RecordingProc);
  // SetErrorMode returns the mode it replaces, so the second call gets back the flag set by the
  // first and leaves the mode at 0 again.
  EXPECT_EQ(SetErrorMode(SEM_FAILCRITICALERRORS), 0u);
  EXPECT_EQ(SetErrorMode(0), SEM_FAILCRITICALERRORS);
}

}  // namespace
}  // namespace core_test
