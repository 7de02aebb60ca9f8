#include "tests/storage/program_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/dos/dos.h"
#include "storage/links.h"
#include "storage/program_state.h"

ProgramFixture::ProgramFixture() {
  ProgramDir = CountedString(home_.HomeDos() + "\\");
  HomeDir = CountedString(home_.HomeDos());
  CurrentSet = SetEntry{"Test set", "MRB1.MRB"};
  SetsChanged = false;
  win::SetDisplay(&display_);
  AllocateLinkTable();
}

ProgramFixture::~ProgramFixture() {
  ReleaseLinkTable();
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
  int fds[2];
  if (pipe(fds) != 0) {
    ADD_FAILURE() << "pipe failed";
    return {};
  }
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    child_display = &display;
    child_pipe = fds[1];
    dos::AtProgramEnd(&SendBoxes);
    int code = kBodyReturned;
    try {
      body();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "child threw: %s\n", error.what());
      code = kBodyReturned + 1;
    }
    if (child_pipe >= 0) SendBoxes();
    _exit(code);
  }
  close(fds[1]);
  ChildEnd end;
  std::string report;
  char chunk[4096];
  for (ssize_t got; (got = read(fds[0], chunk, sizeof chunk)) > 0;) report.append(chunk, got);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) end.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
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
