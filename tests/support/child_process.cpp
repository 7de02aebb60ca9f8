/*
 * Forks a child to run a test body, collects what it writes to a pipe, and then reaps it.
 * RunInChild builds on RunForked by making the pipe the child's standard error.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace testing_support {

ForkedRun RunForked(const std::function<int(int pipe_end)>& body) {
  ForkedRun run;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    run.failure = std::string("cannot make a pipe: ") + std::strerror(errno);
    return run;
  }
  std::fflush(nullptr);  // what is buffered is printed once, not by the child too
  pid_t child = fork();
  if (child < 0) {
    run.failure = std::string("cannot fork: ") + std::strerror(errno);
    close(ends[0]);
    close(ends[1]);
    return run;
  }
  if (child == 0) {
    close(ends[0]);
    int code = body(ends[1]);
    std::fflush(nullptr);
    _exit(code);
  }
  // The parent must drop its own writing end, or read would never see the end of the pipe. Reading
  // to the end before waitpid keeps a child that writes more than the pipe holds from blocking for
  // good.
  close(ends[1]);
  char piece[4096];
  for (;;) {
    ssize_t got = read(ends[0], piece, sizeof piece);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    run.written.append(piece, static_cast<std::size_t>(got));
  }
  close(ends[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  return run;
}

ChildEnding RunInChild(const std::function<int()>& body) {
  ForkedRun run = RunForked([&body](int pipe_end) {
    dup2(pipe_end, STDERR_FILENO);
    close(pipe_end);
    return body();
  });
  return ChildEnding{run.exit_code, std::move(run.written)};
}

}  // namespace testing_support
