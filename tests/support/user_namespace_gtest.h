#pragma once

// Test cases run as root with mounts of their own (user_namespace.h): a case's body, with its
// expectations and assertions, runs in the forked child.

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "tests/support/user_namespace.h"

namespace testing_support {

// Runs `body` as root with mounts of its own. Its failures are the case's (the child prints
// them as they happen); a skip in the body skips the case with the body's message; when the
// kernel refuses the namespaces, the case skips and names `what` it could not run.
inline void RunAsRootWithOwnMounts(std::string_view what, const std::function<void()>& body) {
  constexpr int kFailed = 1, kSkipped = 2;
  IsolatedRun run = RunAsRootWithOwnMounts([&](std::string& note) {
    body();
    if (::testing::Test::HasFailure()) return kFailed;
    if (!::testing::Test::IsSkipped()) return 0;
    const ::testing::TestResult* result =
        ::testing::UnitTest::GetInstance()->current_test_info()->result();
    for (int part = 0; part < result->total_part_count(); ++part) {
      if (result->GetTestPartResult(part).skipped())
        note = result->GetTestPartResult(part).message();
    }
    return kSkipped;
  });
  if (!run.ran) GTEST_SKIP() << what << " not run: " << run.note;
  if (run.exit_code == kSkipped) GTEST_SKIP() << run.note;
  if (run.signal != 0) {
    ADD_FAILURE() << "the case's child was ended by signal " << run.signal;
  } else {
    EXPECT_EQ(run.exit_code, 0) << "the case failed in its namespace (see its failures above)";
  }
}

// Runs `body` as root with mounts of its own, with a tmpfs mounted on `folder` (`options` such as
// "size=1m"): a volume of the case's own that really fills, or is made read-only. Skips, naming
// `what`, where the namespaces or the mount cannot be had.
inline void OnOwnTmpfs(std::string_view what, const std::string& folder, const char* options,
                       const std::function<void()>& body) {
  RunAsRootWithOwnMounts(what, [&] {
    if (mount("mirrabel-test", folder.c_str(), "tmpfs", 0, options) != 0) {
      GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    }
    body();
  });
}

}  // namespace testing_support
