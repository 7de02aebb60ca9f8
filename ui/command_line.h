#pragma once

// Mirrabel from the command line, for scripts, timers and a stick's plug-in: the sets listed,
// a set's status, and a set balanced without a screen by the program's own steps (the drive
// check, the progress dialog's procedure and BalancePair) through the batch display, which
// turns every message box into a line on standard error.

// Exit codes a script can tell apart.
enum CommandLineCode : int {
  kCommandDone = 0,    // every pair ended identical (or the option only showed something)
  kPairsLeftOver = 1,  // a pair did not end identical; its message said why
  kUsageError = 2,     // an unknown option, a missing argument, an unknown or ambiguous set
  kDriveMissing = 3,   // a drive of the set did not answer, and nothing was balanced
  // Another copy of this user's is at work: a balancing run refused beside it, and a windowed
  // copy that has no window of it to bring to the front.
  kAnotherCopyRunning = 4,
};

// Runs the options of `argv` (argc > 1) and ends the program with its code; a signal to end
// ends it with 128 plus the signal's number after the pair under way.
[[noreturn]] void RunCommandLine(int argc, char** argv);
