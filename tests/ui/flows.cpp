/*
 * Builds the files a flow test starts from, runs the program on them through RunProgram and picks
 * facts out of the ProgramEnd it returns. The FlowTest constructor writes the index first, so
 * ChooseTheSet finds its row before a test's own script runs. SecondCopy joins two runs by a pipe:
 * the first copy's title handler writes a byte, and Run waits for it.
 */
#include "tests/ui/flows.h"

#include <poll.h>
#include <unistd.h>

#include "platform/dos/dos.h"
#include "platform/win/win.h"
#include "resources/resource_ids.h"

namespace ui_testing {

std::string Lines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

std::string LinkLines(const std::vector<std::pair<std::string, std::string>>& links) {
  std::vector<std::string> lines;
  for (const auto& [source, destination] : links) {
    lines.push_back(source);
    lines.push_back(destination);
  }
  return Lines(lines);
}

void ChooseTheSet(FlowDisplay& display) {
  display.SelectRow(IDC_SET_LIST, 0);
  display.Press(win::IDOK);
}

int ChildrenInAnotherFont(win::HWND window) {
  int count = 0;
  // The callback captures nothing, so the count's address travels through the LPARAM; returning
  // TRUE keeps the enumeration going.
  win::EnumChildWindows(
      window,
      [](win::HWND child, win::LPARAM counter) -> win::BOOL {
        *reinterpret_cast<int*>(counter) +=
            win::SendMessage(child, win::WM_GETFONT, 0, 0) !=
            static_cast<win::LRESULT>(win::GetStockObject(win::ANSI_VAR_FONT));
        return win::TRUE;
      },
      reinterpret_cast<win::LPARAM>(&count));
  return count;
}

SecondCopy::SecondCopy() {
  if (pipe(ends_) != 0) ADD_FAILURE() << "no pipe for the first copy's signal";
}

SecondCopy::~SecondCopy() {
  for (int end : ends_) {
    if (end >= 0) close(end);
  }
}

void SecondCopy::WatchForTheIcon(FlowDisplay& display) const {
  // Copied so that the handler holds the descriptor itself and not a pointer to this object.
  int signal = ends_[1];
  display.on_title = [signal](const std::string& title) {
    if (title == "Mirrabel") (void)!write(signal, "m", 1);
  };
}

bool SecondCopy::Run(const std::function<void()>& meanwhile) {
  // With the test's own write end closed, a first copy that ends without writing gives end of
  // file: read returns 0 and Run fails at once instead of after 10 seconds.
  close(ends_[1]);
  ends_[1] = -1;
  pollfd ready{ends_[0], POLLIN, 0};
  char byte = 0;
  if (poll(&ready, 1, 10000) != 1 || read(ends_[0], &byte, 1) != 1) return false;
  // Must come before the second copy starts, since that copy makes the first one restore and
  // reload.
  if (meanwhile) meanwhile();
  ProgramEnd second = RunProgram([](FlowDisplay&) {});
  EXPECT_EQ(second.exit_code, 0) << second.failure;
  EXPECT_TRUE(second.boxes.empty());
  EXPECT_TRUE(second.titles.empty()) << "the second copy shows nothing";
  EXPECT_EQ(second.error_output,
            "mirrabel: Mirrabel is already running; its window was brought back.\n");
  return true;
}

FlowTest::FlowTest() {
  testing_support::TempHome::WriteFile(HomeFile("MIRRABEL.INX"),
                                       Lines({kSetDescription, kBalancingFileName}));
}

ProgramEnd FlowTest::RunOnTheSet(const Script& script) const {
  return RunProgram([&](FlowDisplay& display) {
    ChooseTheSet(display);
    script(display);
  });
}

std::string FlowTest::DosOf(const std::string& host_path) const {
  return dos::DosPathOf(host_path);
}

void FlowTest::WriteLinks(const std::vector<std::pair<std::string, std::string>>& links) const {
  testing_support::TempHome::WriteFile(BalancingFile(), LinkLines(links));
}

std::string FlowTest::MakeFile(const std::string& host_path, std::time_t stamp,
                               const std::string& bytes) const {
  testing_support::TempHome::WriteFile(host_path, bytes);
  // Set after the write, which would itself move the time to now.
  testing_support::TempHome::SetMtime(host_path, stamp);
  return DosOf(host_path);
}

win::HWND FlowTest::MainWindowOf(const ProgramEnd& end) {
  for (const win::TitleRecord& title : end.titles) {
    // The whole title must match, so the bare "Mirrabel" of a minimised window is passed over.
    if (title.title == std::string("Mirrabel - ") + kSetDescription) return title.window;
  }
  return win::kNoWindow;
}

}  // namespace ui_testing
