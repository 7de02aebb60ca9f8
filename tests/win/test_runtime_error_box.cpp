/*
 * Checks, in a child process, that a runtime error shows one message box and then ends the program
 * with the error's number as exit code.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/dos/dos.h"
#include "platform/win/runtime_error_box.h"
#include "tests/win/core_fixture.h"

namespace core_test {
namespace {

// Global because the program-end hook takes no arguments.
ScriptedDisplay* shown_on = nullptr;

// The box is shown in the child that ends; this hook tells the parent what it was.
void ReportTheBox() {
  for (const MessageBoxRecord& box : shown_on->MessageBoxes()) {
    // Written to stderr, the stream EXPECT_EXIT matches against its pattern.
    std::fprintf(stderr, "box owner=%u caption=%s flags=0x%X text=%s\n", box.owner,
                 box.caption.c_str(), box.flags, box.text.c_str());
  }
}

using RuntimeErrorBoxDeathTest = CoreTest;

TEST_F(RuntimeErrorBoxDeathTest, ShowsTheErrorSystemModalWithTheErrorIconAndEndsWithItsNumber) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // In the flags, 0x1000 is MB_SYSTEMMODAL and 0x10 is MB_ICONHAND.
  EXPECT_EXIT(
      {
        shown_on = &display;
        display.AnswerMessageBox(IDOK);
        InstallRuntimeErrorBox();
        dos::AtProgramEnd(ReportTheBox);
        dos::RuntimeError(101);
      },
      ::testing::ExitedWithCode(101),
      "box owner=0 caption=Error flags=0x1010 text=Runtime error 101 at "
      "[0-9A-F]{4}:[0-9A-F]{4}\\.");
}

}  // namespace
}  // namespace core_test
