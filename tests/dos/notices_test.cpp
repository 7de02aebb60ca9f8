// The change notices that live until the program's end must not hold the end up: the kernel
// frees a set of notices only after a grace period, which a timer or a script waiting for a
// run from the command line would wait for too.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/dos/dos.h"
#include "platform/dos/internal.h"
#include "tests/support/temp_home.h"

namespace {

using Clock = std::chrono::steady_clock;

enum class Ending { kNoticesClosedFirst, kAtOnce };

// The time from a child's last act (a byte on a pipe) to its end, where the child has looked
// up names in `folder` and on the way to it, as the program does for every pair, and then ends
// the program: with its notices closed first, or at once.
Clock::duration EndOfChildThatLookedUp(const std::string& folder, Ending ending) {
  int ends[2];
  if (pipe(ends) != 0) return Clock::duration::max();
  pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    for (const char* name : {"REPORT.TXT", "plan.txt", "Missing"}) {
      int error = 0;
      dos::HostPathOf(dos::DosPathOf(folder) + "\\" + name, &error);
    }
    if (ending == Ending::kNoticesClosedFirst) {
      (void)!write(ends[1], "x", 1);
      dos::internal::ResetListings();
    } else {
      (void)!write(ends[1], "x", 1);
    }
    dos::EndProgram(0);
  }
  close(ends[1]);
  char byte;
  (void)!read(ends[0], &byte, 1);
  Clock::time_point working_done = Clock::now();
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  Clock::duration end = Clock::now() - working_done;
  close(ends[0]);
  return end;
}

Clock::duration Median(std::vector<Clock::duration> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

long long Microseconds(Clock::duration time) {
  return std::chrono::duration_cast<std::chrono::microseconds>(time).count();
}

TEST(ProgramEnd, ChangeNoticesStillOpenDoNotHoldTheEndUp) {
  testing_support::TempHome home;
  testing_support::TempHome::WriteFile(home.Root() + "/report.txt", "report");
  std::vector<Clock::duration> closed_first, at_once;
  for (int round = 0; round < 9; ++round) {
    closed_first.push_back(EndOfChildThatLookedUp(home.Root(), Ending::kNoticesClosedFirst));
    at_once.push_back(EndOfChildThatLookedUp(home.Root(), Ending::kAtOnce));
  }
  if (Median(closed_first) < std::chrono::microseconds(300)) {
    GTEST_SKIP() << "this kernel lets change notices go at once; nothing to hand over";
  }
  EXPECT_LT(Median(at_once), Median(closed_first))
      << "the end took " << Microseconds(Median(at_once)) << " us, and "
      << Microseconds(Median(closed_first)) << " us with the notices closed before it";
}

}  // namespace
