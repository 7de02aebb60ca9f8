/*
 * Checks how the program ends: by a runtime error, a failed I/O check, a lack of memory or an
 * ordinary end, and that a signal asking for the end is merely noted. The endings run in child
 * processes, and the parent judges them by the exit code, the text on standard error and, for the
 * ordinary end, a file left behind. The box and the hooks do nothing but print, so the order of
 * the lines shows the order in which they ran.
 */
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <regex>
#include <string>

#include "gtest/gtest.h"
#include "platform/dos/dos.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_home.h"

namespace {

using testing_support::TempHome;

using Ending = testing_support::ChildEnding;

// Runs `body` in a child process, as the program's ends cannot be undone. A body that returns
// ends with 0.
Ending RunInChild(const std::function<void()>& body) {
  return testing_support::RunInChild([&body] {
    body();
    return 0;
  });
}

// The base at which the image was loaded is taken off, so the result does not depend on where the
// loader put it. Zero means that no loaded image holds the address.
std::uintptr_t OffsetInImage(const void* address) {
  Dl_info info;
  if (dladdr(address, &info) == 0) return 0;
  return reinterpret_cast<std::uintptr_t>(address) -
         reinterpret_cast<std::uintptr_t>(info.dli_fbase);
}

// Must stay a function of its own: inlined, the failing call would lie outside the range that the
// test measures from this function's address.
__attribute__((noinline)) void FailInAKnownPlace() {
  dos::RuntimeError(101);
}

void ShowInBox(const char* text) {
  std::fprintf(stderr, "box: %s\n", text);
}
void FirstHook() {
  std::fprintf(stderr, "first hook\n");
}
void SecondHook() {
  std::fprintf(stderr, "second hook\n");
}

TEST(RuntimeError, ShowsTheNumberAndTheCallersPlaceAndEndsWithTheNumber) {
  Ending ending = RunInChild(FailInAKnownPlace);
  EXPECT_EQ(ending.exit_code, 101);
  std::smatch place;
  const std::regex kText(
      "^Runtime error 101 at ([0-9A-F]{4}):([0-9A-F]{4})\\.\n"
      "mirrabel: it could not be written \\(runtime error 101\\)\n$");
  // The matches in `place` point into error_output, so that string has to stay alive and unchanged
  // while they are read.
  ASSERT_TRUE(std::regex_match(ending.error_output, place, kText)) << ending.error_output;
  // The two groups are the high and low 16 bits of one offset: 0001:2A3C is read back as
  // 0x00012A3C.
  std::uintptr_t shown =
      std::stoul(place[1], nullptr, 16) << 16 | std::stoul(place[2], nullptr, 16);
  // The text shows only 32 bits, so this offset is masked to the same width before the two are
  // compared.
  std::uintptr_t function = OffsetInImage(reinterpret_cast<const void*>(&FailInAKnownPlace));
  EXPECT_GE(shown, function & 0xFFFFFFFF) << "the place is the caller's, inside its function";
  EXPECT_LT(shown, (function & 0xFFFFFFFF) + 64);
}

TEST(RuntimeError, GoesThroughTheInstalledBoxThenRunsTheEndHooks) {
  Ending ending = RunInChild([] {
    dos::AtProgramEnd(FirstHook);
    dos::SetRuntimeErrorBox(ShowInBox);
    dos::RuntimeError(5);
  });
  EXPECT_EQ(ending.exit_code, 5);
  // The number is padded to three digits in both texts, while the exit code stays a plain 5.
  EXPECT_TRUE(std::regex_match(
      ending.error_output,
      std::regex("box: Runtime error 005 at [0-9A-F]{4}:[0-9A-F]{4}\\.\nfirst hook\n"
                 "mirrabel: access is denied \\(runtime error 005\\)\n")))
      << ending.error_output;
}

TEST(RuntimeError, WithoutABoxRestoresFirstThenWritesToStandardError) {
  Ending ending = RunInChild([] {
    dos::AtProgramEnd(FirstHook);
    dos::RuntimeError(203);
  });
  EXPECT_EQ(ending.exit_code, 203);
  // With no box set the hook's line must come before the error text, the reverse of the order with
  // a box.
  EXPECT_TRUE(std::regex_match(
      ending.error_output,
      std::regex("first hook\nRuntime error 203 at [0-9A-F]{4}:[0-9A-F]{4}\\.\n"
                 "mirrabel: there is not enough memory \\(runtime error 203\\)\n")))
      << ending.error_output;
}

TEST(IoCheck, EndsTheProgramOnlyWhenAnErrorIsPending) {
  TempHome home;
  Ending quiet = RunInChild([] {
    // With nothing pending this must return, so that 42 is reached, a code distinct from the 0 of
    // a body that simply returns.
    dos::IoCheck();
    _exit(42);
  });
  EXPECT_EQ(quiet.exit_code, 42);
  EXPECT_EQ(quiet.error_output, "");

  Ending failed = RunInChild([] {
    // Erase only leaves its error pending; the check after it turns that into the program's end.
    dos::Erase("MISSING.TXT");
    dos::IoCheck();
  });
  EXPECT_EQ(failed.exit_code, dos::kFileNotFound);
  EXPECT_TRUE(failed.error_output.starts_with("Runtime error 002 at ")) << failed.error_output;
}

// The line on standard error after the end: the file, made absolute, and the reason in words.
TEST(IoCheck, SaysInOneLineWhatFailedAndWhy) {
  TempHome home;
  const std::string folder = home.HomeDos();
  const struct {
    const char* what;
    std::function<void()> fail;
    std::string line;
  } kCases[] = {
      {"a file that is not there, named relative to the current folder",
       [] {
         dos::TextFile file;
         file.OpenForReading("MISSING.TXT");
         dos::IoCheck();
       },
       "mirrabel: " + folder + "\\MISSING.TXT: it does not exist (runtime error 002)"},
      {"a file the caller names in place of its new version",
       [&] {
         dos::TextFile file;
         file.OpenForReading("MISSING.TXT");
         dos::IoCheck(folder + "\\MRB1.MRB");
       },
       "mirrabel: " + folder + "\\MRB1.MRB: it does not exist (runtime error 002)"},
      {"a file that cannot be made in a folder that is not there",
       [] {
         dos::TextFile file;
         file.Create("\\nowhere-at-all\\NEW.TXT");
         dos::IoCheck();
       },
       "mirrabel: C:\\nowhere-at-all\\NEW.TXT: the folder does not exist (runtime error 003)"},
      {"a failure that names no file", [] { dos::RuntimeError(152); },
       "mirrabel: the drive is not ready (runtime error 152)"},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.what);
    Ending ending = RunInChild([&] {
      // Relative names are made absolute against the current folder, so it is set to the one the
      // expected lines are built from.
      dos::ChangeDir(folder);
      if (dos::IoResult() != dos::kOk) _exit(99);
      row.fail();
    });
    // The search starts before the closing newline: in "a\nb\n" it starts at index 2, finds the
    // newline at 1 and leaves "b\n". With a single line nothing is found, and npos + 1 wraps to 0,
    // which keeps the whole text.
    std::string last_line = ending.error_output.substr(
        ending.error_output.rfind('\n', ending.error_output.size() - 2) + 1);
    EXPECT_EQ(last_line, row.line + "\n") << ending.error_output;
  }
}

TEST(Memory, FailedRequestsGiveNothingOrEndTheProgramWith203) {
  dos::testing::ResetForTesting();
  // With 2 the first request succeeds and the second and later ones fail; 0 switches the failing
  // off again.
  dos::testing::FailAllocationsFrom(2);
  void* first = dos::TryGetMem(100);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(dos::TryGetMem(100), nullptr);
  EXPECT_EQ(dos::TryGetMem(100), nullptr) << "every later request fails too";
  dos::testing::FailAllocationsFrom(0);
  void* again = dos::TryGetMem(100);
  EXPECT_NE(again, nullptr);
  dos::FreeMem(first);
  dos::FreeMem(again);

  // Set inside the child, this failure setting ends with it and does not reach later tests.
  Ending ending = RunInChild([] {
    dos::testing::FailAllocationsFrom(1);
    dos::GetMem(32767);
  });
  EXPECT_EQ(ending.exit_code, dos::kOutOfMemory);
  EXPECT_TRUE(ending.error_output.starts_with("Runtime error 203 at ")) << ending.error_output;
}

TEST(EndProgram, RunsTheHooksLatestFirstFlushesAndExitsWithTheCode) {
  TempHome home;
  std::string kept = home.Root() + "/buffered.txt";
  Ending ending = RunInChild([&kept] {
    dos::AtProgramEnd(FirstHook);
    dos::AtProgramEnd(SecondHook);
    // Never closed here, so the text reaches the file only if EndProgram flushes the open streams.
    std::FILE* file = std::fopen(kept.c_str(), "w");
    std::fputs("still in the buffer", file);  // not flushed by hand
    dos::EndProgram(7);
  });
  EXPECT_EQ(ending.exit_code, 7);
  EXPECT_EQ(ending.error_output, "second hook\nfirst hook\n");
  EXPECT_EQ(TempHome::ReadFile(kept), "still in the buffer");
}

TEST(Signals, EndRequestsAreOnlyRecorded) {
  for (int number : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(number));
    Ending ending = RunInChild([number] {
      dos::InstallSignalHandlers();
      bool clear_before = dos::PendingSignal() == 0;
      // raise returns only after the handler has run, so the record can be read at once.
      raise(number);
      bool recorded = dos::PendingSignal() == number;
      dos::testing::ResetForTesting();
      _exit(clear_before && recorded && dos::PendingSignal() == 0 ? 0 : 1);
    });
    EXPECT_EQ(ending.exit_code, 0) << "-1: the signal ended the process";
  }
}

// The child reports over `ready` once its handlers are in place, since an earlier SIGTERM would
// simply end it. It then blocks on `input`, whose write end stays open in both processes, so the
// read cannot return at an end of file.
TEST(Signals, ARequestWakesAWaitForInput) {
  int ready[2], input[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(input), 0);
  pid_t child = fork();
  if (child == 0) {
    dos::InstallSignalHandlers();
    char byte = 'r';
    if (write(ready[1], &byte, 1) != 1) _exit(2);
    ssize_t got = read(input[0], &byte, 1);  // nobody ever writes: only the signal ends it
    _exit(got < 0 && errno == EINTR && dos::PendingSignal() == SIGTERM ? 0 : 1);
  }
  char byte;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  // The child may not be waiting yet when the first request comes; it is asked again until it
  // wakes, for at most 5 seconds.
  int status = 0;
  bool ended = false;
  for (int attempt = 0; attempt < 100 && !ended; ++attempt) {
    kill(child, SIGTERM);
    usleep(50000);
    // With WNOHANG waitpid gives 0 while the child runs and its pid once it has ended, which stops
    // the loop before a signal goes to a pid already reaped.
    ended = waitpid(child, &status, WNOHANG) == child;
  }
  if (!ended) {
    // SIGKILL cannot be caught, so the blocking wait after it returns and no child is left behind.
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the wait for input did not wake up";
  }
  ASSERT_TRUE(WIFEXITED(status)) << "the signal ended the process";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  for (int fd : {ready[0], ready[1], input[0], input[1]}) close(fd);
}

}  // namespace
