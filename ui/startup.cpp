#include "ui/startup.h"

#include <string>

#include "engine/copy.h"
#include "engine/copy_record.h"
#include "engine/shutdown.h"
#include "platform/dos/dos.h"
#include "platform/win/ctl3d.h"
#include "platform/win/dialog_template.h"
#include "platform/win/display/display.h"
#include "platform/win/runtime_error_box.h"
#include "platform/win/single_instance.h"
#include "platform/win/win.h"
#include "resources/resources.h"
#include "storage/home_files.h"
#include "storage/links.h"
#include "storage/program_state.h"
#include "ui/command_line.h"
#include "ui/dialog_utilities.h"
#include "ui/main_window.h"
#include "ui/program.h"
#include "ui/set_selector.h"

namespace {

// A command-line run holds the lock and has no window to bring up, and a copy busy with a long
// copy does not answer; a user who saw nothing happen would start it again and again.
void RefuseBesideBalancingRun() {
  if (!win::HasPreviousInstance()) return;
  win::MessageBox(win::kNoWindow,
                  "Another copy of Mirrabel is balancing a set.  Please start Mirrabel again "
                  "when it has finished.",
                  "Mirrabel", win::MB_ICONSTOP | win::MB_OK);
  dos::EndProgram(kAnotherCopyRunning);
}

// Windows 3.0 reports exactly 3 and is refused; 3.1 reports 0x0A03.
void RefuseOldVersions() {
  if (win::LOWORD(win::GetVersion()) <= 3) {
    win::MessageBox(win::kNoWindow, "This program requires Windows 3.1 or later", "Mirrabel",
                    win::MB_ICONSTOP | win::MB_OK);
    dos::EndProgram(0);
  }
}

// The class of the start-up selector and the main window: ordinary dialogs that show the
// program's icon when minimised and that a second copy finds by the class's name.
void RegisterProgramClass() {
  win::WNDCLASS program_class;
  program_class.style = 0;
  program_class.lpfnWndProc = win::DefDlgProc;
  program_class.cbClsExtra = 0;
  program_class.cbWndExtra = win::DLGWINDOWEXTRA;
  program_class.hInstance = win::kProgramInstance;
  program_class.hIcon = win::LoadIcon(win::kProgramInstance, "ICON_1");
  program_class.hCursor = win::LoadCursor(0, win::IDC_ARROW);
  program_class.hbrBackground = win::GetStockObject(win::LTGRAY_BRUSH);
  program_class.lpszMenuName = nullptr;
  program_class.lpszClassName = kProgramClassName;
  if (win::RegisterClass(&program_class) == 0) {
    win::MessageBox(win::kNoWindow, "Error registering window class", "Error", win::MB_OK);
    dos::EndProgram(0);
  }
}

// An entry of a hand-edited index that names no balancing file has no set to open: the user is
// told which file to mend instead of seeing the program vanish. The text is not cut to a
// counted string's length, which a deep home would take the index's name from.
[[noreturn]] void RefuseSetWithoutFile() {
  std::string text = "The chosen set has no balancing file name in " +
                     std::string(ProgramDir.view()) + kIndexFileName +
                     ", so it cannot be opened.  Add the name to that entry, or delete the set.";
  win::MessageBox(win::kNoWindow, text.c_str(), "Mirrabel", win::MB_OK | win::MB_ICONSTOP);
  Shutdown(1);
}

}  // namespace

void HandOverToRunningCopy() {
  if (!win::HasPreviousInstance()) return;
  win::HWND running = win::FindWindow(kProgramClassName, nullptr);
  if (running == win::kNoWindow) return;
  win::SetActiveWindow(running);
  win::ShowWindow(running, win::SW_RESTORE);
  // The running copy may be in another terminal: without a word this one would seem to have
  // failed.
  dos::EndProgramSaying(0, "mirrabel: Mirrabel is already running; its window was brought back.");
}

CountedString ProgramDirOf(CountedString path) {
  while (!path.empty() && path[path.size() - 1] != '\\') path.Truncate(path.size() - 1);
  return path;
}

CountedString HomeDirOf(const CountedString& program_dir) {
  if (program_dir.size() == 3) return program_dir;
  CountedString home = program_dir;
  home.Truncate(program_dir.size() - 1);
  return home;
}

void EnterProgramHome() {
  ProgramDir = ProgramDirOf(dos::ExecutablePath());
  AllocateLinkTable();
  HomeDir = HomeDirOf(ProgramDir);
  dos::ChangeDir(HomeDir);
  dos::IoCheck();
}

void PrepareProgram() {
  // What the platform needs before anything can be shown or go wrong: the dialogs' templates,
  // the box that shows a fatal file error, and the end-of-program signals.
  win::InstallTemplates(ProgramTemplates());
  win::InstallRuntimeErrorBox();
  dos::InstallSignalHandlers();
  ShowState = win::CurrentDisplay().StartShowState();

  CurrentSet.balancing_file_name = "";
  HandOverToRunningCopy();
  RefuseBesideBalancingRun();
  RefuseOldVersions();
  RegisterProgramClass();
  win::Ctl3dRegister(win::kProgramInstance);
  win::Ctl3dAutoSubclass(win::kProgramInstance);
  EnterProgramHome();
  CurrentSet = SetEntry{};
  BootMode = true;
  DesktopWnd = win::GetDesktopWindow();
  // A copy that a crash cut short must not pass for the newer side in the first set shown.
  RepairInterruptedCopies();
}

void StartProgram() {
  PrepareProgram();
  if (RunDialog("SELECTOR_BOOT", win::kNoWindow, SelectorDlgProc) != 0) Shutdown();
  ShowState = win::SW_SHOWNORMAL;
  if (CurrentSet.balancing_file_name.empty()) RefuseSetWithoutFile();
  BootMode = false;
  RunDialog("THISZENTO", win::kNoWindow, MainDlgProc);
  Shutdown();
}
