#include <unistd.h>

#include <cstdio>

#include "platform/dos/dos.h"
#include "platform/win/display/display.h"
#include "platform/win/display/scripted/scripted_display.h"
#include "ui/startup.h"

namespace {

// The one place where the program's display is chosen. Until the terminal display is built,
// the window system's scripted display stands in, with nothing in its script.
void StartDisplay() {
  win::SetDisplay(nullptr);
}

}  // namespace

// The program takes no arguments. It draws in the terminal it was started from, so it refuses
// to start without one.
int main() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fputs("mirrabel: standard input and output must be a terminal\n", stderr);
    return 1;
  }
  StartDisplay();
  try {
    StartProgram();
  } catch (const win::ScriptExhausted&) {
    std::fputs("mirrabel: there is no terminal display yet to take input from\n", stderr);
    dos::EndProgram(1);
  }
}
