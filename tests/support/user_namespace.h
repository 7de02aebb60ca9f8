#pragma once

// Cases that need root to mount a small volume (a tmpfs that really fills) run in a forked child
// that has mounts of its own: as root, a mount namespace; as any other user, also a user
// namespace in which that user is root. So the cases hold for an ordinary user as well where the
// kernel allows it, and a volume a case mounts goes away with the child even when the case
// crashes. No test framework here: the benchmark uses it too (user_namespace_gtest.h wraps it
// for test cases).

#include <functional>
#include <string>

namespace testing_support {

struct IsolatedRun {
  // False when the kernel refused the namespaces; `note` then says why.
  bool ran = false;
  int exit_code = -1;  // what the body returned; -1 when a signal ended the child
  int signal = 0;      // the signal that ended it
  std::string note;    // what the body left in its note, or why nothing ran
};

// Runs `body` in a forked child that is root with mounts of its own (see above) and ends with
// what the body returns. The body may leave a line in `note` for the caller. The child never
// returns to the caller's code: it ends with _exit, without running destructors or exit hooks.
IsolatedRun RunAsRootWithOwnMounts(const std::function<int(std::string& note)>& body);

// Makes the calling process root with mounts of its own, as above; or says why it cannot. Only
// before any thread starts, as the kernel asks.
std::string EnterOwnMounts();

// Makes the calling process an ordinary user that owns everything under `tree`, so that
// permission bits hold for it (root reads a file of mode 0200 all the same): as root, the
// user nobody (65534), after giving it the tree; as any other user, the process stays as it
// is. Returns an empty string, or why it cannot. Only in a child of the test: it is for good.
std::string BecomeOrdinaryUser(const std::string& tree);

}  // namespace testing_support
