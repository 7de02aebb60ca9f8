#include "engine/drive_check.h"

#include "engine/shutdown.h"
#include "platform/dos/counted_string.h"
#include "platform/dos/dos.h"
#include "storage/links.h"

namespace {

// The first character of a path, a to z folded to upper case. A path that begins with a
// backslash (a network path without a drive letter) gives the backslash, which names no drive.
char DriveLetterOf(const CountedString& path) {
  char first = path[0];
  return first >= 'a' && first <= 'z' ? static_cast<char>(first - 'a' + 'A') : first;
}

// Each distinct drive letter of the links once, in order of first appearance: link 1's
// source, link 1's destination, link 2's source, and so on.
CountedString DriveLetters() {
  CountedString letters;
  for (int i = 1; i <= LinkCount; ++i) {
    for (const CountedString* path : {&LinkAt(i).source, &LinkAt(i).destination}) {
      if (path->empty()) continue;
      char letter = DriveLetterOf(*path);
      if (letters.view().find(letter) == std::string_view::npos) letters += letter;
    }
  }
  return letters;
}

}  // namespace

void CheckDrives(win::HWND owner) {
  bool all_present = false;
  while (!all_present) {
    all_present = true;
    CountedString letters = DriveLetters();
    for (char letter : letters.view()) {
      if (dos::DiskSize(static_cast<unsigned char>(letter) - 64) == -1) {
        all_present = false;
        ReportMissingDrive(owner, letter);
      }
    }
  }
}

void ReportMissingDrive(win::HWND owner, char letter) {
  if (letter == 'A' || letter == 'B') {
    CountedString text = CountedString("Drive ") + letter +
                         ": is missing a floppy disk.  Please insert your balancing disk and "
                         "press OK to continue.";
    if (win::MessageBox(owner, text.c_str(), "Mirrabel", win::MB_OKCANCEL | win::MB_ICONHAND) ==
        win::IDCANCEL) {
      Shutdown();
    }
    return;
  }
  CountedString text = CountedString("Drive ") + letter +
                       ": is currently unavailable.  This is a networked or linked drive.  "
                       "\r\rPlease restart your link or connect to your network, then restart "
                       "Mirrabel.";
  win::MessageBox(owner, text.c_str(), "Mirrabel", win::MB_OK | win::MB_ICONHAND);
  Shutdown();
}
