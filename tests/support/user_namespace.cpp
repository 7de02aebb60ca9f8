#include "tests/support/user_namespace.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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

}  // namespace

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

namespace {

// Everything a pipe holds until its writer closes it.
std::string ReadAll(int fd) {
  std::string text;
  char piece[512];
  while (true) {
    ssize_t got = read(fd, piece, sizeof piece);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(piece, static_cast<std::size_t>(got));
  }
  return text;
}

}  // namespace

IsolatedRun RunAsRootWithOwnMounts(const std::function<int(std::string& note)>& body) {
  IsolatedRun run;
  // The child's first byte says whether the body ran ('R') or not ('N'); the note, or why it
  // did not run, follows.
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    run.note = std::string("cannot make a pipe: ") + std::strerror(errno);
    return run;
  }
  std::fflush(nullptr);  // what is buffered is printed once, not by the child too
  pid_t child = fork();
  if (child < 0) {
    run.note = std::string("cannot fork: ") + std::strerror(errno);
    close(ends[0]);
    close(ends[1]);
    return run;
  }
  if (child == 0) {
    close(ends[0]);
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // a case stopped for taking too long takes its child along
    std::string refusal = EnterOwnMounts();
    if (!refusal.empty()) {
      std::string report = "N" + refusal;
      (void)!write(ends[1], report.data(), report.size());
      _exit(0);
    }
    (void)!write(ends[1], "R", 1);  // sent first, so a body that crashes still counts as run
    std::string note;
    int code = body(note);
    std::fflush(nullptr);
    (void)!write(ends[1], note.data(), note.size());
    _exit(code);
  }
  close(ends[1]);
  std::string report = ReadAll(ends[0]);
  close(ends[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  run.ran = !report.empty() && report[0] == 'R';
  if (!report.empty()) run.note = report.substr(1);
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  return run;
}

}  // namespace testing_support
