#pragma once

// The one way the program ends after start-up has reserved the link table: from start-up's own
// end, and from the drive check when the user gives up on a missing drive, open dialogs
// included.

// The class in which the start-up selector and the main window are created, by which a second
// copy finds the first.
constexpr const char* kProgramClassName = "QUENTARMIRRABELCLASS";

// Releases the link table, unregisters the program's class and its 3-D look, and ends the
// program with `exit_code` (0 for every orderly end). Saves nothing: every change was written
// when it was made.
[[noreturn]] void Shutdown(int exit_code = 0);
