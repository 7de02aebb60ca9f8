#include "tests/ui/flows.h"

#include "engine/shutdown.h"
#include "platform/dos/dos.h"
#include "storage/program_state.h"
#include "ui/startup.h"

namespace ui_testing {

void OpenMainWindowOnTheSet() {
  PrepareProgram();
  CurrentSet = SetEntry{kSetDescription, kBalancingFileName};
  RunMainWindow();
  Shutdown();
}

std::string FlowTest::DosOf(const std::string& host_path) const {
  return dos::DosPathOf(host_path);
}

void FlowTest::WriteLinks(const std::vector<std::pair<std::string, std::string>>& links) const {
  std::string bytes;
  for (const auto& [source, destination] : links) bytes += source + "\r\n" + destination + "\r\n";
  testing_support::TempHome::WriteFile(BalancingFile(), bytes);
}

win::HWND FlowTest::MainWindowOf(const ProgramEnd& end) {
  for (const win::TitleRecord& title : end.titles) {
    if (title.title.rfind("Mirrabel - ", 0) == 0) return title.window;
  }
  return win::kNoWindow;
}

}  // namespace ui_testing
