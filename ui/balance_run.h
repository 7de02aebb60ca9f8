#pragma once

// The Balance Files command: every link of the set balanced in turn inside the system-modal
// progress dialog WAIT, then the list reloaded with the new statuses.

#include <cstdint>

#include "platform/win/win.h"

// The commands the progress dialog posts to itself, one pending at any time.
constexpr win::UINT CMD_NEXT_LINK = 500;  // advance BalanceCursor and show its link, or finish
constexpr win::UINT CMD_RUN_LINK = 501;   // balance the link at BalanceCursor
constexpr win::UINT CMD_RUN_DONE = 600;   // end the dialog

// The link the run is at: 0 when the dialog opens, 1 to LinkCount while links are shown and
// balanced, LinkCount + 1 when it ends.
extern std::int16_t BalanceCursor;

// Refuses an empty set; otherwise checks the drives, runs the progress dialog owned by
// `main_window`, has the main window reload and says "Balancing complete!", whether or not
// single links failed (each failure has shown its own message).
void BalanceAll(win::HWND main_window);

// The run itself, for BalanceAll and the command line's run: refuses an empty set with "No
// files to balance!" (false), otherwise checks the drives and runs the progress dialog owned by
// `owner` with `procedure`, WaitDlgProc or one that calls it (true).
bool RunBalancing(win::HWND owner, win::DLGPROC procedure);

win::BOOL WaitDlgProc(win::HWND dialog, win::UINT message, win::WPARAM wparam, win::LPARAM lparam);
