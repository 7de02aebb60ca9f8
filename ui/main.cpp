#include <unistd.h>

#include <cstdio>

// The program's entry. Its dialogs and the terminal display are not built yet; until they
// are, it says so instead of pretending to start.
int main() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fputs("mirrabel: standard input and output must be a terminal\n", stderr);
    return 1;
  }
  std::fputs(
      "Mirrabel is not complete yet: its dialogs and terminal display are still being "
      "built.\n",
      stderr);
  return 1;
}
