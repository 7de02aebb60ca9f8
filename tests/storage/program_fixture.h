#pragma once

// A program of a test's own: a fresh home (made current, as start-up does), ProgramDir and
// HomeDir pointing at it, a current set, the link table and a scripted display.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/win/display/scripted/scripted_display.h"
#include "tests/support/temp_home.h"

class ProgramFixture : public ::testing::Test {
 protected:
  ProgramFixture();
  ~ProgramFixture() override;

  // Host path of a file in the program's home.
  std::string HomeFile(const std::string& name) const { return home_.Home() + "/" + name; }
  // Host path of the current set's balancing file.
  std::string BalancingFile() const;

  testing_support::TempHome home_;
  win::ScriptedDisplay display_;
};

// How a child process ended, and the message boxes it showed, each as
// "<owner> <flags> <caption>: <text>".
struct ChildEnd {
  int exit_code = -1;  // -1 when a signal ended it
  int signal = 0;
  std::vector<std::string> boxes;
};
// Exit code of a child whose body returned instead of ending the program.
constexpr int kBodyReturned = 77;

// Runs `body` in a forked child that shows its message boxes on `display`. Code that ends the
// program (a fatal error, EndProgram) ends only the child.
ChildEnd RunInChild(win::ScriptedDisplay& display, const std::function<void()>& body);

// The bytes of a text file written with CR LF line ends.
std::string Lines(const std::vector<std::string>& lines);
