#pragma once

// One copy of the program per user. The first copy holds a lock in the program's home and
// listens on a local socket beside it (mode 0600, peers of the same user only); a later copy
// finds the lock held and reaches the first copy's windows through the socket, so that its
// FindWindow, SetActiveWindow and ShowWindow bring the running copy to the front.
//
// A copy that crashed leaves its socket file behind but not its lock: the next copy takes the
// free lock and replaces the stale socket.

#include "platform/dos/dos.h"

namespace win {

// The lock and the socket, named in the file services beside the home's other own names.
using dos::kLockFileName;
using dos::kSocketFileName;

// Asked once at start-up. When no other copy runs for this user, this copy becomes the first:
// it holds the lock until it ends, serves later copies at every turn of its message loops and
// answers false. When a first copy runs, this copy connects to it, installs the remote
// windows (remote_windows.h) and answers true. In a home where no lock can be taken (a
// read-only disk, a file system that cannot lock) no second copy could be kept from starting:
// it says so on standard error, once the terminal is given back, and ends the program with 1.
bool HasPreviousInstance();

// Lets go of the lock, the socket and the remote windows; the end of the program does this.
// A process forked from the first copy leaves the first copy's lock and socket alone.
void ReleaseSingleInstance();

}  // namespace win
