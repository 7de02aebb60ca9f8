#include "tests/support/user_namespace.h"

#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tests/support/child_process.h"

namespace testing_support {
namespace {

// Writes `text` to a file of /proc, whole; false with errno left when it cannot.
bool WriteProcFile(const char* path, const std::string& text) {
  int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  int saved = errno;
  close(fd);
  errno = saved;
  return written;
}

constexpr uid_t kNobody = 65534;

int GiveToNobody(const char* path, const struct stat*, int, FTW*) {
  return lchown(path, kNobody, kNobody) == 0 ? 0 : -1;
}

}  // namespace

std::string BecomeOrdinaryUser(const std::string& tree) {
  if (geteuid() != 0) return {};
  if (nftw(tree.c_str(), GiveToNobody, 16, FTW_PHYS) != 0) {
    return "cannot give " + tree + " to nobody: " + std::strerror(errno);
  }
  if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) {
    return std::string("cannot become nobody: ") + std::strerror(errno);
  }
  return {};
}

std::string EnterOwnMounts() {
  uid_t uid = geteuid();
  gid_t gid = getegid();
  if (uid != 0) {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      return std::string("the kernel refuses a user namespace: ") + std::strerror(errno);
    }
    // Without giving up setgroups, an unprivileged process may not map its group.
    if (!WriteProcFile("/proc/self/setgroups", "deny") ||
        !WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      return std::string("cannot map the user into its namespace: ") + std::strerror(errno);
    }
  } else if (unshare(CLONE_NEWNS) != 0) {
    return std::string("the kernel refuses a mount namespace: ") + std::strerror(errno);
  }
  // Nothing mounted here is seen outside, whatever the host's propagation.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return std::string("cannot make the namespace's mounts private: ") + std::strerror(errno);
  }
  return {};
}

IsolatedRun RunAsRootWithOwnMounts(const std::function<int(std::string& note)>& body) {
  // The child's first byte says whether the body ran ('R') or not ('N'); the note, or why it
  // did not run, follows.
  ForkedRun forked = RunForked([&body](int pipe_end) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // a case stopped for taking too long takes its child along
    std::string refusal = EnterOwnMounts();
    if (!refusal.empty()) {
      std::string report = "N" + refusal;
      (void)!write(pipe_end, report.data(), report.size());
      return 0;
    }
    (void)!write(pipe_end, "R", 1);  // sent first, so a body that crashes still counts as run
    std::string note;
    int code = body(note);
    std::fflush(nullptr);
    (void)!write(pipe_end, note.data(), note.size());
    return code;
  });
  IsolatedRun run;
  const std::string& report = forked.written;
  run.ran = !report.empty() && report[0] == 'R';
  run.note = forked.failure.empty() ? report.substr(report.empty() ? 0 : 1) : forked.failure;
  run.exit_code = forked.exit_code;
  run.signal = forked.signal;
  return run;
}

}  // namespace testing_support
