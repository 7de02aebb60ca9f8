// Two machines and one stick under faults, steps drawn at random from a printed seed: after
// every step no version the user wrote is lost without a message naming where it was kept.
//
//   mirrabel_campaign [--seconds N] [--seed S] [--only I,J,...] [--leave-out K,L,...]
//                     [--shrink-seconds N] [--stick tmpfs|exfat]
//
// --only replays the seed's steps of those indices alone (as a failure prints them);
// --leave-out draws the steps without some kinds of step or fault (see DrawSteps), to look
// into one fault while another is not mended yet; --stick exfat makes the stick an exFAT image
// served through exfat-fuse (as root, with loop devices) in place of a tmpfs. Exit code
// 0: every step held; 1: a promise broke (the shrunk steps are printed); 77: this machine cannot
// give the campaign mounts of its own.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/campaign/steps.h"
#include "tests/support/user_namespace.h"

namespace {

using namespace campaign;
using Clock = std::chrono::steady_clock;

constexpr int kSkipped = 77;
// Every index printed or given to --only is a position in this drawn list, so a valid index lies
// below this count.
constexpr std::size_t kStepsDrawn = 200000;

// An empty `only` means the whole drawn list. The seed's 0 never reaches a run, since ParseOptions
// puts a random one there before it reads the arguments.
struct Options {
  double seconds = 30;
  double shrink_seconds = 120;
  std::uint64_t seed = 0;
  std::vector<std::size_t> only;
  std::set<std::string> left_out;
  Stick stick = Stick::kTmpfs;
};

// Reads the arguments as pairs of a name and its value. An unknown name, or a --stick value other
// than the two listed, answers false, and main then prints the usage.
bool ParseOptions(int argc, char** argv, Options& options) {
  std::random_device device;
  // Two draws fill 64 bits, and the remainder keeps the seed to twelve decimal digits at most. A
  // --seed among the arguments replaces it in the loop below.
  options.seed = (static_cast<std::uint64_t>(device()) << 32 | device()) % 1000000000000ull;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string name = argv[i], value = argv[i + 1];
    if (name == "--seconds") {
      options.seconds = std::strtod(value.c_str(), nullptr);
    } else if (name == "--shrink-seconds") {
      options.shrink_seconds = std::strtod(value.c_str(), nullptr);
    } else if (name == "--stick" && (value == "tmpfs" || value == "exfat")) {
      options.stick = value == "exfat" ? Stick::kExfat : Stick::kTmpfs;
    } else if (name == "--seed") {
      options.seed = std::strtoull(value.c_str(), nullptr, 10);
    } else if (name == "--leave-out") {
      std::stringstream list(value);
      for (std::string kind; std::getline(list, kind, ',');) options.left_out.insert(kind);
    } else if (name == "--only") {
      std::stringstream list(value);
      for (std::string index; std::getline(list, index, ',');) {
        options.only.push_back(std::strtoul(index.c_str(), nullptr, 10));
      }
    } else {
      return false;
    }
  }
  // argc counts the program's name too, so whole pairs make it odd. A lone "--seed" gives argc 2:
  // the loop never runs, and this test refuses the line.
  return argc % 2 == 1;
}

// Copies the steps in the order of `indices`, each of which must be below all.size(). A step's
// place in the result is therefore its place in `indices`, not in `all`.
std::vector<Step> Pick(const std::vector<Step>& all, const std::vector<std::size_t>& indices) {
  std::vector<Step> steps;
  for (std::size_t index : indices) steps.push_back(all[index]);
  return steps;
}

// The form that --only reads back: indices 3 and 17 give "3,17".
std::string JoinIndices(const std::vector<std::size_t>& indices) {
  std::string text;
  for (std::size_t index : indices) text += (text.empty() ? "" : ",") + std::to_string(index);
  return text;
}

// The failure of the steps `indices` of `all`, cut to the step that failed.
std::optional<Failure> Replay(const std::vector<Step>& all, std::vector<std::size_t>& indices) {
  Tally tally;
  std::string error;
  std::optional<Failure> failure = RunTrial(Pick(all, indices), tally, error);
  // A failure's step counts within the picked list. With five indices and a failure at step 2, the
  // first three stay. A failure in the set-up has a step past the end and leaves the list as it
  // was.
  if (failure && failure->step < indices.size()) indices.resize(failure->step + 1);
  return failure;
}

// Takes steps away, in ever smaller runs of them, while the same promise still breaks.
std::vector<std::size_t> Shrink(const std::vector<Step>& all, std::vector<std::size_t> indices,
                                const std::string& kind, double seconds) {
  // The deadline is tested before each trial, not within one, so the last trial may run past it.
  Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
  // Replay cuts `candidate` in place, so a success can take away more than the caller left out.
  // The kind must match, or shrinking could drift to a different broken promise; the step test
  // turns down a failure in the set-up, which no step caused.
  auto still_fails = [&](std::vector<std::size_t>& candidate) {
    std::optional<Failure> failure = Replay(all, candidate);
    bool fails = failure && failure->kind == kind && failure->step < candidate.size();
    if (fails) std::printf("  shrinking: %zu steps still fail\n", candidate.size());
    return fails;
  };
  // A failure most often needs only the last few steps: the shortest such tail first.
  for (std::size_t tail = 1; tail < indices.size() && Clock::now() < deadline; tail *= 2) {
    // The tail doubles while it is shorter than the list: ten indices are tried with the last 1,
    // 2, 4 and 8. The first that still fails becomes the list that the passes below work on.
    std::vector<std::size_t> candidate(indices.end() - static_cast<std::ptrdiff_t>(tail),
                                       indices.end());
    if (still_fails(candidate)) {
      indices = candidate;
      break;
    }
  }
  std::size_t parts = 2;
  while (indices.size() > 1 && Clock::now() < deadline) {
    // Rounded up, so the last chunk may be short: ten indices in 4 parts give chunks of 3, 3, 3
    // and 1. The std::min below keeps that last one from reaching past the end.
    std::size_t chunk = (indices.size() + parts - 1) / parts;
    bool smaller = false;
    for (std::size_t start = 0; start < indices.size() && Clock::now() < deadline; start += chunk) {
      std::vector<std::size_t> candidate(indices.begin(), indices.begin() + start);
      candidate.insert(candidate.end(), indices.begin() + std::min(indices.size(), start + chunk),
                       indices.end());
      if (candidate.empty()) continue;
      if (still_fails(candidate)) {
        indices = candidate;
        // One part fewer keeps the chunk about as large for the shorter list: twelve indices in 4
        // parts lose 3, and the nine left in 3 parts are again cut by 3. The pass then starts over
        // from the front.
        parts = std::max<std::size_t>(parts - 1, 2);
        smaller = true;
        break;
      }
    }
    if (!smaller) {
      // With as many parts as indices each chunk was a single step, so there is no finer cut to
      // try. Otherwise the parts double, up to one for each index.
      if (parts >= indices.size()) break;
      parts = std::min(indices.size(), parts * 2);
    }
  }
  return indices;
}

// The steps, or the last 60 of a longer list.
void PrintSteps(const std::vector<Step>& all, const std::vector<std::size_t>& indices) {
  std::size_t shown = std::min<std::size_t>(indices.size(), 60);
  if (shown < indices.size()) std::printf("  (the first %zu left out)\n", indices.size() - shown);
  for (std::size_t index : std::vector<std::size_t>(indices.end() - shown, indices.end())) {
    std::printf("  step %zu: %s\n", index, Describe(all[index]).c_str());
  }
}

void PrintTally(const Tally& tally, double seconds) {
  std::printf("campaign: %zu steps, %zu program runs in %.0f s\n", tally.steps, tally.runs,
              seconds);
  // The names stand in the order of the counts in tally.by_kind; a kind added there needs its name
  // here and a higher bound in the loop.
  static const char* kKinds[] = {"edits",
                                 "balancing runs",
                                 "pulls",
                                 "plugs",
                                 "fills",
                                 "emptyings",
                                 "runs on a locked file",
                                 "removals of kept copies"};
  for (int kind = 0; kind < 8; ++kind) std::printf("  %zu %s\n", tally.by_kind[kind], kKinds[kind]);
  for (int fault = 1; fault < 4; ++fault) {
    std::printf("  %s: struck %zu times, %zu runs ended before its moment\n",
                NameOf(static_cast<Fault>(fault)).c_str(), tally.faults_struck[fault],
                tally.faults_missed[fault]);
  }
  std::printf(
      "  %zu kept copies named by a message; copies cut short in place: %zu on the stick, %zu on "
      "the machines' disks\n",
      tally.kept_copies, tally.in_place_fragments[1],
      tally.in_place_fragments[0] + tally.in_place_fragments[2]);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: %s [--seconds N] [--seed S] [--only I,J,...] [--leave-out K,L,...] "
                 "[--shrink-seconds N] [--stick tmpfs|exfat]\n",
                 argv[0]);
    return 2;
  }
  // Line by line even into a pipe or a file, so that progress shows while a long run goes on.
  // setvbuf has to come before anything is written to stdout.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::string refusal = testing_support::EnterOwnMounts();
  if (!refusal.empty()) {
    std::printf("campaign skipped: it needs mounts of its own for the stick, and %s\n",
                refusal.c_str());
    return kSkipped;
  }
  // Neither World nor RunTrial is handed the kind of stick, so it is set once, ahead of both.
  UseStick(options.stick);
  // Holds what the steps and their setting depend on, the seed, the stick and the kinds left out,
  // but not the time limits. The --only list is added once shrinking has found it.
  std::string replay = std::string(argv[0]) + " --seed " + std::to_string(options.seed);
  if (options.stick == Stick::kExfat) replay += " --stick exfat";
  if (!options.left_out.empty()) {
    std::string kinds;
    for (const std::string& kind : options.left_out) kinds += (kinds.empty() ? "" : ",") + kind;
    replay += " --leave-out " + kinds;
  }
  std::printf("campaign: seed %llu, %.0f seconds (replay: %s)\n",
              static_cast<unsigned long long>(options.seed), options.seconds, replay.c_str());
  {
    // This world serves only to find out whether one can be made here and whether unreadable files
    // hold; it is gone at the end of the block, before the trial starts.
    std::string error;
    World probe_world(error);
    if (!error.empty()) {
      std::printf("campaign skipped: %s\n", error.c_str());
      return kSkipped;
    }
    std::string unreadable = UnreadableFilesHold(probe_world);
    if (!unreadable.empty()) {
      std::printf("  steps that cannot bite here: unreadable files (%s)\n", unreadable.c_str());
    }
  }
  // Drawn in full even for --only, whose indices point into this list.
  std::vector<Step> all = DrawSteps(options.seed, kStepsDrawn, options.left_out);
  std::vector<std::size_t> indices = options.only;
  if (indices.empty()) {
    for (std::size_t i = 0; i < all.size(); ++i) indices.push_back(i);
  }
  Clock::time_point start = Clock::now();
  Clock::time_point deadline =
      start + std::chrono::milliseconds(static_cast<long long>(options.seconds * 1000));
  Tally tally;
  std::string error;
  // The callback ends the trial when the time is up, for an --only replay as well; ending that way
  // without a failure counts as every step held.
  std::optional<Failure> failure =
      RunTrial(Pick(all, indices), tally, error, [&] { return Clock::now() < deadline; });
  double took = std::chrono::duration<double>(Clock::now() - start).count();
  // Tested before the failure, so that a trial that could not be carried out is reported as
  // skipped, not as held.
  if (!error.empty()) {
    std::printf("campaign skipped: %s\n", error.c_str());
    return kSkipped;
  }
  PrintTally(tally, took);
  if (!failure) {
    std::printf("campaign: every step held\n");
    return 0;
  }
  // A step past the end of the list marks the set-up. It is tested first because
  // indices[failure->step] exists only for a real step, and with no step to blame there is nothing
  // to shrink.
  bool in_set_up = failure->step >= indices.size();
  std::printf(
      "\nCAMPAIGN FAILED: seed %llu, %s: %s\n  %s\n", static_cast<unsigned long long>(options.seed),
      in_set_up ? "in the set-up" : ("at step " + std::to_string(indices[failure->step])).c_str(),
      failure->kind.c_str(), failure->what.c_str());
  std::printf("the files then:\n%s", failure->files.c_str());
  if (in_set_up) return 1;
  indices.resize(failure->step + 1);
  std::printf("the steps so far: %zu (from the seed's first)\n", indices.size());
  PrintSteps(all, indices);
  std::printf("shrinking (for up to %.0f s)...\n", options.shrink_seconds);
  std::vector<std::size_t> shrunk = Shrink(all, indices, failure->kind, options.shrink_seconds);
  // Replay may cut the list it is given, so it gets a copy, and the list printed for --only stays
  // the one that Shrink returned.
  std::vector<std::size_t> check = shrunk;
  std::optional<Failure> again = Replay(all, check);
  std::printf("\nshrunk to %zu steps; replay alone with: %s --only %s\n", shrunk.size(),
              replay.c_str(), JoinIndices(shrunk).c_str());
  PrintSteps(all, shrunk);
  if (again) {
    std::printf("which fails with %s: %s\nthe files then:\n%s", again->kind.c_str(),
                again->what.c_str(), again->files.c_str());
  } else {
    std::printf("(replayed alone, the shrunk steps did not fail again: a matter of timing)\n");
  }
  // The first failure decides the exit code, even when the shrunk steps did not fail again.
  return 1;
}
