// A small program that shows the window system's dialogs on the terminal display, for the
// tests that drive a real terminal through tmux without the whole application:
//
//   terminal_driver dialog NAME [ROWS]  the program's template NAME; a list 101 gets ROWS rows,
//                                       and scrolls sideways as the main window's list does
//   terminal_driver message [TEXT]      a Yes/No message box with the question icon, asking
//                                       TEXT when it is given
//   terminal_driver help                the about box, which opens the help index over it
//   terminal_driver file                the open-file dialog
//   terminal_driver abort NAME          the template NAME; its OK button crashes the program
//   terminal_driver runtime             the fatal error box of a write error
//
// What the user chose is appended, a line each, to the file MIRRABEL_DRIVER_LOG names.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dos/dos.h"
#include "platform/win/display/terminal/terminal_display.h"
#include "platform/win/file_dialog.h"
#include "platform/win/help.h"
#include "platform/win/runtime_error_box.h"
#include "resources/resources.h"

namespace {

using namespace win;

constexpr int kListId = 101;
constexpr int kHelpButton = 998;
constexpr int kOpenHelpIndex = 997;  // posted by the help scene once the about box shows
int list_rows = 0;
bool crash_on_ok = false;
bool help_at_open = false;

void Log(const std::string& line) {
  const char* path = std::getenv("MIRRABEL_DRIVER_LOG");
  if (path == nullptr) return;
  if (std::FILE* file = std::fopen(path, "a")) {
    std::fprintf(file, "%s\n", line.c_str());
    std::fclose(file);
  }
}

BOOL DriverDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      for (int row = 0; row < list_rows; ++row) {
        char line[80];
        std::snprintf(line, sizeof line,
                      "Identical: C:\\data\\file%04d.txt   C:\\copy\\file%04d.txt", row, row);
        SendDlgItemMessage(dialog, kListId, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
      }
      if (list_rows > 0) SendDlgItemMessage(dialog, kListId, LB_SETHORIZONTALEXTENT, 800, 0);
      if (help_at_open) PostMessage(dialog, WM_COMMAND, kOpenHelpIndex, 0);
      Log("open");
      return TRUE;
    case WM_COMMAND:
      Log("command " + std::to_string(wparam) + " " + std::to_string(HIWORD(lparam)));
      // The program's Help buttons open the topic about sets.
      if (wparam == kHelpButton) WinHelp(dialog, "MIRRABEL.HLP", HELP_CONTEXT, 9);
      if (wparam == kOpenHelpIndex) WinHelp(dialog, "MIRRABEL.HLP", HELP_INDEX, 0);
      if (wparam == IDOK && crash_on_ok) std::abort();
      if (wparam == IDOK || wparam == IDCANCEL) EndDialog(dialog, static_cast<int>(wparam));
      return TRUE;
    case WM_SYSCOMMAND:
      Log("syscommand " + std::to_string(wparam));
      return FALSE;
    default:
      return FALSE;
  }
}

void RegisterProgramClass() {
  WNDCLASS window_class;
  window_class.lpfnWndProc = DefDlgProc;
  window_class.cbWndExtra = DLGWINDOWEXTRA;
  window_class.hInstance = kProgramInstance;
  window_class.hIcon = LoadIcon(kProgramInstance, "ICON_1");
  window_class.hCursor = LoadCursor(0, IDC_ARROW);
  window_class.hbrBackground = GetStockObject(LTGRAY_BRUSH);
  window_class.lpszClassName = "QUENTARMIRRABELCLASS";
  RegisterClass(&window_class);
}

int RunScene(int argc, char** argv) {
  std::string scene = argc > 1 ? argv[1] : "";
  if (scene == "dialog" || scene == "abort") {
    if (argc < 3) return 2;
    list_rows = argc > 3 ? std::atoi(argv[3]) : 0;
    crash_on_ok = scene == "abort";
    int result = DialogBox(kProgramInstance, argv[2], kNoWindow, DriverDlgProc);
    Log("result " + std::to_string(result));
    return 0;
  }
  if (scene == "message") {
    const char* text = argc > 2 ? argv[2] : "Copy the newer file?\r\rThe other one is older.";
    int answer = MessageBox(kNoWindow, text, "Mirrabel", MB_YESNO | MB_ICONQUESTION);
    Log("answer " + std::to_string(answer));
    return 0;
  }
  if (scene == "help") {
    help_at_open = true;
    int result = DialogBox(kProgramInstance, "ABOUT", kNoWindow, DriverDlgProc);
    Log("result " + std::to_string(result));
    return 0;
  }
  if (scene == "runtime") dos::RuntimeError(dos::kWriteError);
  if (scene == "file") {
    char file[256] = "";
    OPENFILENAME dialog;
    dialog.lpstrFile = file;
    dialog.nMaxFile = sizeof file;
    dialog.lpstrTitle = "Source File";
    dialog.Flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST;
    BOOL chosen = GetOpenFileName(&dialog);
    Log(chosen ? std::string("chosen ") + file : "cancelled");
    return 0;
  }
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string why;
  std::unique_ptr<TerminalDisplay> display = TerminalDisplay::Open(&why);
  if (display == nullptr) {
    std::fprintf(stderr, "terminal_driver: %s\n", why.c_str());
    return 1;
  }
  for (const ProgramIcon& icon : ProgramIcons()) display->AddIcon(icon.name, icon.rows);
  SetDisplay(display.get());
  dos::InstallSignalHandlers();
  InstallRuntimeErrorBox();
  InstallTemplates(ProgramTemplates());
  RegisterProgramClass();
  int code = RunScene(argc, argv);
  SetDisplay(nullptr);
  return code;
}
