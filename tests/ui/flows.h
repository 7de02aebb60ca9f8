#pragma once

// What the flow tests share: the program's home with one set in its index, and the program run
// from its entry with that set chosen in the start-up selector.

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/win.h"
#include "tests/support/temp_home.h"
#include "tests/ui/program_run.h"

namespace ui_testing {

// The set the main window is opened on, and its balancing file in the home.
constexpr const char* kSetDescription = "Work files";
constexpr const char* kBalancingFileName = "MRB1.MRB";

// Two moments in 2023 on even seconds, for files' stamps.
constexpr std::time_t kOlder = 1700000000;
constexpr std::time_t kNewer = kOlder + 10;

// The bytes of a text file written with CR LF line ends, and those of a balancing file: each
// link's source and destination, a line each.
std::string Lines(const std::vector<std::string>& lines);
std::string LinkLines(const std::vector<std::pair<std::string, std::string>>& links);

// The start-up selector's only row chosen with OK: the main window opens on the set.
void ChooseTheSet(FlowDisplay& display);

// How many children of `window` have a font other than the stock ANSI_VAR_FONT that every
// dialog of the program gives its controls.
int ChildrenInAnotherFont(win::HWND window);

// A second copy of the program, started once the first copy shows a window minimised.
//
//   SecondCopy second;
//   ProgramRun first([&](FlowDisplay& display) {
//     second.WatchForTheIcon(display);   // in the first copy's script
//     display.Minimize();
//     display.Idle(10000);               // until the second copy's requests are served
//     ...
//   });
//   ASSERT_TRUE(second.Run()) << first.Wait().failure;
class SecondCopy {
 public:
  SecondCopy();
  ~SecondCopy();
  SecondCopy(const SecondCopy&) = delete;
  SecondCopy& operator=(const SecondCopy&) = delete;
  // The first copy tells the test through a pipe when a window of it is titled "Mirrabel",
  // the label under a minimised window's icon.
  void WatchForTheIcon(FlowDisplay& display) const;
  // Waits up to 10 seconds for that, runs `meanwhile`, then runs the second copy from the entry,
  // which must end with 0, show nothing and say in one line on standard error why. False when the first copy never minimised a window.
  bool Run(const std::function<void()>& meanwhile = {});

 private:
  int ends_[2] = {-1, -1};
};

class FlowTest : public ::testing::Test {
 protected:
  // Writes the index with the one set kSetDescription.
  FlowTest();
  // Runs the program from its entry: the set chosen in the selector, then `script`.
  ProgramEnd RunOnTheSet(const Script& script) const;
  std::string HomeFile(const std::string& name) const { return home_.Home() + "/" + name; }
  // A file under the test's own folder; its DOS path is on C:.
  std::string HostFile(const std::string& name) const { return home_.Root() + "/" + name; }
  std::string DosOf(const std::string& host_path) const;
  // Writes the set's balancing file: two lines per link, CR LF after each.
  void WriteLinks(const std::vector<std::pair<std::string, std::string>>& links) const;
  std::string BalancingFile() const { return HomeFile(kBalancingFileName); }
  // Writes a file with that stamp; returns its DOS path.
  std::string MakeFile(const std::string& host_path, std::time_t stamp,
                       const std::string& bytes) const;
  // A main-window list line: the status label, a tab, the source, "  and  ", the destination.
  static std::string Line(const std::string& label, const std::string& source,
                          const std::string& destination) {
    return label + "\t" + source + "  and  " + destination;
  }
  // The main window's handle, as its title was set.
  static win::HWND MainWindowOf(const ProgramEnd& end);

  testing_support::TempHome home_;
};

}  // namespace ui_testing
