#include "engine/drive_check.h"

#include <algorithm>
#include <vector>

#include "engine/shutdown.h"
#include "platform/dos/counted_string.h"
#include "platform/dos/dos.h"
#include "storage/links.h"

namespace {

// Each distinct drive of the links once, in order of first appearance: link 1's source, link
// 1's destination, link 2's source, and so on.
std::vector<int> Drives() {
  std::vector<int> drives;
  for (int i = 1; i <= LinkCount; ++i) {
    for (const CountedString* path : {&LinkAt(i).source, &LinkAt(i).destination}) {
      if (path->empty()) continue;
      int drive = DriveNumberOf(*path);
      if (std::find(drives.begin(), drives.end(), drive) == drives.end()) drives.push_back(drive);
    }
  }
  return drives;
}

}  // namespace

int DriveGoneExitCode = 0;

int DriveNumberOf(std::string_view path) {
  // The path must hold at least one character. For "c:\x", 'c' is 99, folds to 67 and gives 3.
  unsigned char first = path[0];
  if (first >= 'a' && first <= 'z') first = static_cast<unsigned char>(first - 'a' + 'A');
  return first - 64;
}

void CheckDrives(win::HWND owner) {
  bool all_present = false;
  while (!all_present) {
    // A pass counts only when no drive was missing in it: after OK at the floppy prompt the
    // remaining drives are still asked, then the whole list again, so the inserted disk is itself
    // checked.
    all_present = true;
    for (int drive : Drives()) {
      if (dos::DiskSize(drive) == -1) {
        all_present = false;
        ReportMissingDrive(owner, static_cast<char>(drive + 64));
      }
    }
  }
}

void ReportMissingDrive(win::HWND owner, char letter) {
  // An Enter meant for the window below (a second press of Balance Files) would otherwise
  // answer the prompt before the user has read it.
  win::DropTypeAhead();
  if (letter == 'A' || letter == 'B') {
    CountedString text = CountedString("Drive ") + letter +
                         ": is missing a floppy disk.  Please insert your balancing disk and "
                         "press OK to continue.";
    if (win::MessageBox(owner, text.c_str(), "Mirrabel", win::MB_OKCANCEL | win::MB_ICONHAND) ==
        win::IDCANCEL) {
      Shutdown(DriveGoneExitCode);
    }
    return;
  }
  CountedString text = CountedString("Drive ") + letter +
                       ": is currently unavailable.  This is a networked or linked drive.  "
                       "\r\rPlease restart your link or connect to your network, then restart "
                       "Mirrabel.";
  win::MessageBox(owner, text.c_str(), "Mirrabel", win::MB_OK | win::MB_ICONHAND);
  Shutdown(DriveGoneExitCode);
}
