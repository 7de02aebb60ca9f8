#pragma once

// The steps of a campaign, drawn from a seed, and one trial: a fresh world that takes a list of
// steps one by one and holds the oracle's promises after each.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/campaign/program_child.h"

namespace campaign {

struct Step {
  enum Kind { kEdit, kBalance, kPull, kPlug, kFill, kEmpty, kLock, kTidy };
  Kind kind = kEdit;
  int side = 0;
  int link = 0;
  bool new_size = false;
  int stamp = 0;  // kEdit: 0 now, 1-3 seconds ahead of the stick's copy, 4 far in the future
  std::uint64_t seed = 0;
  Fault fault = Fault::kNone;  // kBalance, kLock: what strikes during the run
  long at_moment = 1;          // at which of the run's writes and flushes (1 = the first)
  bool in_place_only = false;  // counting only those of copies in place (RunPlan)
  bool plug_at_prompt = false;
  int mode = 0;  // kLock: the working file's permission bits for the run
  Place disk = Place::kStick;  // kFill, kEmpty: the stick, or the disk of the step's machine
};

std::string Describe(const Step& step);
// The names by which a kind of step or a fault can be left out of a draw: "edit", "balance",
// "pull", "plug", "fill", "empty", "lock", "tidy"; "kill", "powercut", "pullduring".
const char* KindName(Step::Kind kind);
const char* FaultName(Fault fault);
// The first `count` steps that `seed` draws. A kind of step, fault or stamp (also "ahead" and
// "future") named in `left_out` is drawn as the plainest one instead: an edit, no fault, a
// stamp of now.
std::vector<Step> DrawSteps(std::uint64_t seed, std::size_t count,
                            const std::set<std::string>& left_out = {});

struct Failure {
  std::size_t step = 0;  // its index in the list the trial took; the set-up is the list's size
  std::string kind;      // which promise broke
  std::string what;
  std::string files;  // both sides' files and the stick's, and what the program showed
};

struct Tally {
  std::size_t steps = 0;
  std::size_t runs = 0;
  std::size_t faults_struck[4] = {};
  std::size_t faults_missed[4] = {};  // the run ended before the chosen moment
  std::size_t by_kind[8] = {};
  std::size_t kept_copies = 0;
  std::size_t in_place_fragments[3] = {};  // by Place
};

// Runs `steps` on a fresh world until one fails or `keep_going` says stop; the failure, if any.
// `error` is set when no world could be made.
std::optional<Failure> RunTrial(const std::vector<Step>& steps, Tally& tally, std::string& error,
                                const std::function<bool()>& keep_going = {});

}  // namespace campaign
