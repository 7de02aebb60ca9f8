#pragma once

// The dialogs of the set selector, the set description dialog, the add-link flow and the about
// boxes, run on their templates through the scripted display in a program home of the test's
// own, without start-up.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/display/scripted/scripted_display.h"
#include "platform/win/win.h"
#include "tests/support/temp_home.h"
#include "tests/ui/flows.h"

namespace ui_test {

using ui_testing::ChildrenInAnotherFont;
using ui_testing::Lines;
using ui_testing::TextOf;

// A scripted display that also runs checks of the test's own at chosen points of the script,
// while the dialogs are open: a check queued after n inputs runs when the program asks for
// input n + 1.
class ProbingDisplay : public win::ScriptedDisplay {
 public:
  void Check(std::function<void()> check) {
    checks_.push_back({taken_ + PendingInput(), std::move(check)});
  }
  std::optional<win::InputEvent> NextInput() override;

 private:
  struct PendingCheck {
    std::size_t after;
    std::function<void()> check;
  };
  std::deque<PendingCheck> checks_;
  std::size_t taken_ = 0;
};

class DialogTest : public ::testing::Test {
 protected:
  DialogTest();
  ~DialogTest() override;

  std::string HomeFile(const std::string& name) const { return home.Home() + "/" + name; }
  std::string IndexBytes() const;
  void WriteIndex(const std::vector<std::string>& lines) const;

  // The newest modal window, the one that takes input.
  static win::HWND InputDialog();
  // The rows of the dialog's list box `id`, in list order.
  static std::vector<std::string> ListRows(win::HWND dialog, int id);
  static bool Enabled(win::HWND dialog, int id);

  testing_support::TempHome home;
  ProbingDisplay display;
};

// Centred over the desktop: the space left and right differs by at most one cell, the odd one
// to the right, and so does the space above and below, the odd one below, unless the dialog is
// taller than the screen.
void ExpectCentred(win::HWND dialog);

}  // namespace ui_test
