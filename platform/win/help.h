#pragma once

// The help engine. WinHelp opens the help file (help_file.h) in a help window of its own,
// at its index or at the topic with a context number. The window is modeless: the dialog that
// asked stays usable, and the window goes with the program. A missing help file, or a topic
// the file lacks, gives a message; a damaged file gives a message and shows what could be
// read of it.
//
// A file named without a directory is looked for in the program's home first, then in the
// program's own resources where it is installed, then where it was built.

#include "platform/win/win.h"

namespace win {

constexpr UINT HELP_CONTEXT = 1;  // data: the topic's context number
constexpr UINT HELP_QUIT = 2;     // closes the help window
constexpr UINT HELP_INDEX = 3;

// Every request is recorded through the display (Display::RecordHelp) before it is carried
// out. TRUE when the help window shows the file; FALSE for a file that cannot be found or
// read, and for a command it does not know.
BOOL WinHelp(HWND window, const char* file, UINT command, DWORD data);

// The help window's class, by which FindWindow finds it, and its list of text lines.
constexpr const char* kHelpWindowClass = "MirrabelHelp";
constexpr int kHelpTextList = 101;

}  // namespace win
