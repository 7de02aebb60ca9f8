// The change notices that live until the program's end, handed over as it ends.

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/internal.h"

namespace dos::internal {
namespace {

std::vector<int>& OpenOnes() {
  static std::vector<int> open_ones;
  return open_ones;
}

// The kernel lets a set of change notices go only after a grace period (some 20 ms), and a
// process has not ended until then: longer than a whole run from the command line that finds
// nothing to do, which a script or a timer waits for. A child that holds nothing but the
// notices takes them over, so this process ends at once and the child lets them go after it.
void HandOverAtEnd() {
  std::vector<int> kept = OpenOnes();
  int ends[2];
  if (kept.empty() || pipe2(ends, O_CLOEXEC) != 0) return;
  kept.push_back(ends[0]);
  std::sort(kept.begin(), kept.end());
  if (fork() == 0) {
    unsigned from = 0;
    for (int fd : kept) {
      if (static_cast<unsigned>(fd) > from) close_range(from, static_cast<unsigned>(fd) - 1, 0);
      from = static_cast<unsigned>(fd) + 1;
    }
    close_range(from, ~0U, 0);
    char byte;
    while (read(ends[0], &byte, 1) < 0 && errno == EINTR) {
    }  // the pipe ends with the program
    _exit(0);
  }
  close(ends[0]);  // the writing end stays open until the program has ended
}

}  // namespace

int OpenNotices() {
  int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return fd;
  static bool hook_installed = false;
  if (!hook_installed) AtProgramEnd(HandOverAtEnd);
  hook_installed = true;
  OpenOnes().push_back(fd);
  return fd;
}

void CloseNotices(int fd) {
  std::vector<int>& open_ones = OpenOnes();
  open_ones.erase(std::remove(open_ones.begin(), open_ones.end(), fd), open_ones.end());
  close(fd);
}

}  // namespace dos::internal
