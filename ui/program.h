#pragma once

// Program-wide values of the application shell, which start-up sets and the dialogs share.
// The storage's own (ProgramDir, HomeDir, CurrentSet, SetsChanged) are in
// storage/program_state.h, DesktopWnd in engine/desktop_window.h.

#include "engine/shutdown.h"  // kProgramClassName
#include "platform/win/win.h"
#include "storage/home_files.h"

// The main window's reload command, posted or sent by the main window to itself.
constexpr win::UINT CMD_RELOAD = 750;

// The items the main window adds to its system menu.
constexpr win::UINT IDM_HELP = 501;
constexpr win::UINT IDM_ABOUT = 502;
constexpr win::UINT IDM_SELECTSET = 503;

// The help file's topic about balancing sets (the file's name is in storage/home_files.h).
constexpr win::DWORD HELP_CONTEXT_SETS = 9;

// True while the start-up selector runs.
extern bool BootMode;
// The show state handed to the program at start; SW_SHOWNORMAL once the start-up selector
// has closed.
extern int ShowState;

// The work buffer in which counted strings become zero-terminated text for the window system.
constexpr int kTextBufferSize = 500;
extern char TextBuffer[kTextBufferSize];
