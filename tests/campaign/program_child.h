#pragma once

// The program run on one machine of the world, in a forked child: the set balanced from the
// command line (mirrabel --balance), or the windowed program started and left at once from its
// start-up selector. A fault can strike at a chosen moment of the run: a moment is a write or a
// flush of the file services, so the same plan strikes at the same place again.

#include <string>
#include <vector>

#include "tests/campaign/world.h"

namespace campaign {

enum class Fault {
  kNone,
  kKill,      // SIGKILL
  kPowerCut,  // what no flush put on a disk is lost, then SIGKILL
  kPull,      // the stick is pulled (lazily unmounted, its open files failing); the run goes on
};
std::string NameOf(Fault fault);

struct RunPlan {
  int side = 0;
  bool balance = true;  // false: the windowed program started and left at its selector
  Fault fault = Fault::kNone;
  long at_moment = 0;  // the fault strikes at this moment (1 = the first)
  // Only the moments at which a linked file is open for writing under its own name count: a
  // copy in place.
  bool in_place_only = false;
  // The run waits 3 seconds for a missing stick, which the user plugs back meanwhile.
  bool plug_at_prompt = false;
  int time_limit_seconds = 20;
};

struct RunEnd {
  int exit_code = -1;  // -1: a signal ended it
  int signal = 0;
  bool hung = false;          // it outlived its time limit and was killed
  bool fault_struck = false;  // the run reached the planned moment
  long moments = 0;           // writes and flushes the run made
  std::string waited_for;     // input the script did not have
  // What the program told: each line on standard error ("mirrabel: CAPTION: TEXT"), or a
  // message box as "CAPTION: TEXT".
  std::vector<std::string> messages;
};

// Exit codes of a balancing run that mean it ran to its end: every pair identical, some left
// over (their messages say why), the stick missing and nothing balanced.
bool IsOrderlyEnd(int exit_code);

RunEnd RunProgram(World& world, const RunPlan& plan);

// Whether a program run can be kept from reading a file that has no read permission (as root
// it reads anything unless it gives up that right); if not, why.
std::string UnreadableFilesHold(const World& world);

}  // namespace campaign
