#pragma once

// The program's entry once the display is up, and its steps.

#include "platform/dos/counted_string.h"

// Start-up in its order: one copy per user, the platform's version, the program's class and
// 3-D look, its directories, the link table and the repair of interrupted copies, then the
// start-up selector and the main window. Every end goes through dos::EndProgram: before the
// link table exists directly, after it through Shutdown.
[[noreturn]] void StartProgram();

// When another copy runs for this user with a window: brings its start-up selector or main
// window to the front, restored, says so on standard error and ends the program with 0. This
// copy has reserved nothing, and needs no display for it, so the terminal is left as it is.
// Beside a copy without a window (a command-line run) it returns: start-up says so in a box.
void HandOverToRunningCopy();

// The steps of StartProgram up to the start-up selector (excluded): afterwards ProgramDir and
// HomeDir are set, HomeDir is current, the link table is reserved, CurrentSet is empty,
// BootMode is true and DesktopWnd is the desktop.
void PrepareProgram();

// The part of PrepareProgram that finds the program's files: ProgramDir and HomeDir set,
// HomeDir current, the link table reserved. The command line's runs that only read start here.
void EnterProgramHome();

// The directory of the executable `path` with exactly one trailing backslash, and that
// directory as it is made current: without the backslash, except a drive root (D:\).
CountedString ProgramDirOf(CountedString path);
CountedString HomeDirOf(const CountedString& program_dir);
