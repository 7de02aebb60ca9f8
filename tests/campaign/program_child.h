#pragma once

// The program run from its entry on one machine of the world, in a forked child on the scripted
// display: the user chooses the set, balances it and leaves (or only starts the program and
// quits). A fault can strike at a chosen moment of the run: a moment is a write or a flush of
// the file services, so the same plan strikes at the same place again.

#include <string>
#include <vector>

#include "tests/campaign/world.h"

namespace campaign {

enum class Fault {
  kNone,
  kKill,      // SIGKILL
  kPowerCut,  // what no flush put on a disk is lost, then SIGKILL
  kPull,      // the stick is pulled (lazily unmounted); the run goes on
};
std::string NameOf(Fault fault);

struct RunPlan {
  int side = 0;
  bool balance = true;  // false: start and quit at the selector
  Fault fault = Fault::kNone;
  long at_moment = 0;           // the fault strikes at this moment (1 = the first)
  bool plug_at_prompt = false;  // a prompt for the stick is answered by plugging it back
  int time_limit_seconds = 20;
};

struct ShownMessage {
  std::string caption;
  std::string text;
};

struct RunEnd {
  int exit_code = -1;  // -1: a signal ended it
  int signal = 0;
  bool hung = false;          // it outlived its time limit and was killed
  bool fault_struck = false;  // the run reached the planned moment
  long moments = 0;           // writes and flushes the run made
  std::string waited_for;     // input the script did not have
  std::vector<ShownMessage> messages;
};

RunEnd RunProgram(World& world, const RunPlan& plan);

// Whether a program run can be kept from reading a file that has no read permission (as root
// it reads anything unless it gives up that right); if not, why.
std::string UnreadableFilesHold(const World& world);

}  // namespace campaign
