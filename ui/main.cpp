#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/dos/dos.h"
#include "platform/win/display/terminal/terminal_display.h"
#include "resources/resources.h"
#include "ui/command_line.h"
#include "ui/startup.h"

namespace {

[[noreturn]] void Refuse(const std::string& why) {
  std::fprintf(stderr, "mirrabel: %s\n", why.c_str());
  std::exit(1);
}

// The one place where the program's display is chosen: the terminal it was started from, with
// the program's icons for its minimised windows and its about box.
void StartDisplay() {
  std::string why;
  static std::unique_ptr<win::TerminalDisplay> terminal = win::TerminalDisplay::Open(&why);
  if (terminal == nullptr) Refuse(why);
  for (const ProgramIcon& icon : ProgramIcons()) terminal->AddIcon(icon.name, icon.rows);
  win::SetDisplay(terminal.get());
}

}  // namespace

// Without arguments the program draws in the terminal it was started from, so it refuses to
// start without one, before anything is made in its home; with options it runs from the
// command line, without a screen.
int main(int argc, char** argv) {
  if (argc > 1) RunCommandLine(argc, argv);
  if (std::string why; !win::TerminalDisplay::HasTerminal(&why)) Refuse(why);
  // A home too long for the names of the program's files is refused before anything is made
  // in it or drawn, and so is one that cannot be made.
  dos::CheckHomeFitsNames();
  dos::CheckHomeIsMade();
  HandOverToRunningCopy();
  StartDisplay();
  StartProgram();
}
