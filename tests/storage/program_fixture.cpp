/*
 * Gives each test its own program state and runs code that may end the program in a forked child.
 * The constructor points the globals at a fresh home and display; the destructor releases the
 * table and detaches the display. The child sends its message boxes through a pipe, one per line,
 * and the parent splits them into a ChildEnd.
 */
#include "tests/storage/program_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/dos/dos.h"
#include "storage/links.h"
#include "storage/program_state.h"
#include "tests/support/child_process.h"

ProgramFixture::ProgramFixture() {
  ProgramDir = CountedString(home_.HomeDos() + "\\");
  HomeDir = CountedString(home_.HomeDos());
  CurrentSet = SetEntry{"Test set", "MRB1.MRB"};
  SetsChanged = false;
  win::SetDisplay(&display_);
  // Comes after SetDisplay, because running out of memory for a record shows a message box.
  AllocateLinkTable();
}

ProgramFixture::~ProgramFixture() {
  ReleaseLinkTable();
  // display_ is destroyed after this body, so the global must stop pointing at it.
  win::SetDisplay(nullptr);
}

std::string ProgramFixture::BalancingFile() const {
  return HomeFile(CurrentSet.balancing_file_name.str());
}

namespace {

win::ScriptedDisplay* child_display = nullptr;
int child_pipe = -1;

// Runs as the child ends, whichever way: hands what it showed to the parent.
void SendBoxes() {
  std::string report;
  for (const win::MessageBoxRecord& box : child_display->MessageBoxes()) {
    report += std::to_string(box.owner) + " " + std::to_string(box.flags) + " " + box.caption +
              ": " + box.text + '\n';
  }
  ssize_t written = write(child_pipe, report.data(), report.size());
  (void)written;
  close(child_pipe);
  child_pipe = -1;
}

}  // namespace

ChildEnd RunInChild(win::ScriptedDisplay& display, const std::function<void()>& body) {
  testing_support::ForkedRun run = testing_support::RunForked([&](int pipe_end) {
    child_display = &display;
    child_pipe = pipe_end;
    dos::AtProgramEnd(&SendBoxes);
    int code = kBodyReturned;
    try {
      body();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "child threw: %s\n", error.what());
      code = kBodyReturned + 1;
    }
    // SendBoxes sets child_pipe to -1, so boxes already sent are not sent twice.
    if (child_pipe >= 0) SendBoxes();
    return code;
  });
  if (!run.failure.empty()) ADD_FAILURE() << run.failure;
  ChildEnd end;
  end.exit_code = run.exit_code;
  end.signal = run.signal;
  const std::string& report = run.written;
  // A box counts only with its closing LF; no boxes give an empty list.
  for (std::size_t start = 0, stop; (stop = report.find('\n', start)) != std::string::npos;
       start = stop + 1) {
    end.boxes.push_back(report.substr(start, stop - start));
  }
  return end;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}
