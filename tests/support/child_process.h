#pragma once

// Runs a piece of a test in a forked child, for what cannot be undone in the test's own process
// (the program's end) or must start from nothing kept (the file services' kept answers).

#include <functional>
#include <string>

namespace testing_support {

// How a forked child ended, and what it wrote to the pipe it was handed.
struct ForkedRun {
  int exit_code = -1;   // -1: the child did not exit by itself
  int signal = 0;       // the signal that ended it, if one did
  std::string written;  // everything written to the pipe until the child ended
  std::string failure;  // why no child ran (no pipe, no fork); empty when one did
};

// Runs `body` in a forked child, handing it the writing end of a pipe, and waits for the child
// to end. The child ends with what the body returns, without running destructors or exit hooks.
ForkedRun RunForked(const std::function<int(int pipe_end)>& body);

struct ChildEnding {
  int exit_code = -1;  // -1: the child did not exit by itself
  std::string error_output;
};

// Runs `body` in a forked child whose standard error goes into a pipe, and gives how the child
// ended and what it wrote there. The child ends with what the body returns, without running
// destructors or exit hooks.
ChildEnding RunInChild(const std::function<int()>& body);

}  // namespace testing_support
