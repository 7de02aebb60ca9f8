// The flow fixture itself: what a child shows reaches the test whole, and a script that runs
// out ends the child with its own code and says what was missing.

#include <gtest/gtest.h>

#include "platform/dos/dos.h"
#include "platform/win/win.h"
#include "tests/support/temp_home.h"
#include "tests/ui/program_run.h"

namespace {

using namespace ui_testing;

TEST(ProgramRunFixture, AScriptThatRunsOutEndsTheChildWithItsOwnCode) {
  testing_support::TempHome home;
  ProgramEnd end = RunProgram(
      [](FlowDisplay&) {}, [] { win::MessageBox(win::kNoWindow, "Asked", "Nobody", win::MB_OK); });
  EXPECT_EQ(end.exit_code, kScriptRanOut);
  EXPECT_NE(end.failure.find("\"Nobody\": \"Asked\""), std::string::npos) << end.failure;
  ASSERT_EQ(end.boxes.size(), 1u);
}

TEST(ProgramRunFixture, HandsOverBoxesWithTheirBytesAndTheExitCode) {
  testing_support::TempHome home;
  ProgramEnd end = RunProgram([](FlowDisplay& display) { display.AnswerMessageBox(win::IDOK); },
                              [] {
                                win::MessageBox(7, "one\r\rtwo: 3:4", "Caption", 0x31);
                                dos::EndProgram(42);
                              });
  EXPECT_EQ(end.exit_code, 42);
  ASSERT_EQ(end.boxes.size(), 1u) << end.failure;
  EXPECT_EQ(end.boxes[0].box.owner, 7);
  EXPECT_EQ(end.boxes[0].box.text, "one\r\rtwo: 3:4");
  EXPECT_EQ(end.boxes[0].box.caption, "Caption");
  EXPECT_EQ(end.boxes[0].box.flags, 0x31u);
}

}  // namespace
