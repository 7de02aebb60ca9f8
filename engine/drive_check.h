#pragma once

// Before a set's links are shown or balanced, every drive they name must answer. A missing A:
// or B: is asked for until the disk is back or the user cancels; any other missing drive is a
// network or linked drive that is gone, and the program ends.

#include <string_view>

#include "platform/win/win.h"

// The drive a non-empty DOS path names: its first character, a to z folded to upper case,
// counted from A: = 1. A path that begins with a backslash (a network path without a drive
// letter) gives 28, which names no drive.
int DriveNumberOf(std::string_view path);

// The exit code of the program's end when the drive check gives up on a drive: 0 in the
// windowed program, where the user chose to end it. A balancing run from the command line sets
// the code by which a script learns that nothing was balanced.
extern int DriveGoneExitCode;

// Returns only when every drive that a path of the link table names can be read; otherwise
// the program ends through Shutdown. An empty path names no drive and is skipped. `owner`
// owns the messages.
void CheckDrives(win::HWND owner);

// Shows the message for the missing drive `letter`: returns when the user chose OK at the
// floppy prompt, and ends the program through Shutdown otherwise.
void ReportMissingDrive(win::HWND owner, char letter);
