#pragma once

// Runs a piece of a test in a forked child, for what cannot be undone in the test's own process
// (the program's end) or must start from nothing kept (the file services' kept answers).

#include <functional>
#include <string>

namespace testing_support {

struct ChildEnding {
  int exit_code = -1;  // -1: the child did not exit by itself
  std::string error_output;
};

// Runs `body` in a forked child whose standard error goes into a pipe, and gives how the child
// ended and what it wrote there. The child ends with what the body returns, without running
// destructors or exit hooks.
ChildEnding RunInChild(const std::function<int()>& body);

}  // namespace testing_support
