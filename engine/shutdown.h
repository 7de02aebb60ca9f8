#pragma once

// The one way the program ends after start-up has reserved the link table: from start-up's own
// end, and from the drive check when the user gives up on a missing drive, open dialogs
// included.

// The class in which the start-up selector and the main window are created, by which a second
// copy finds the first.
constexpr const char* kProgramClassName = "QUENTARMIRRABELCLASS";

// The exit code Shutdown ends the program with: 0 in the windowed program, where every such end
// is orderly. A balancing run from the command line sets the code by which a script learns
// that the drive check gave up and nothing was balanced.
extern int ShutdownCode;

// Releases the link table, unregisters the program's class and its 3-D look, and ends the
// program with ShutdownCode. Saves nothing: every change was written when it was made.
[[noreturn]] void Shutdown();
