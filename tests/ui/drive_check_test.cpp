// The drive check before a set is shown or balanced, as a table of sets and drives.

#include "engine/drive_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/win/win.h"
#include "storage/links.h"
#include "tests/ui/flows.h"

namespace {

using namespace ui_testing;

constexpr win::HWND kOwner = 0x55;
constexpr int kReturned = 50;  // the child's code when CheckDrives returned

std::string Floppy(char letter) {
  return std::string("Drive ") + letter +
         ": is missing a floppy disk.  Please insert your balancing disk and press OK to "
         "continue.";
}
// The argument need not be a letter: a path that starts with a backslash is reported under that
// character. Counting A (65) as drive 1, the backslash (92) comes out as 92 - 64 = 28.
std::string Network(char letter) {
  return std::string("Drive ") + letter +
         ": is currently unavailable.  This is a networked or linked drive.  \r\rPlease "
         "restart your link or connect to your network, then restart Mirrabel.";
}

// One row is one run of the program in a child, with its own home and link table, so no drive or
// link carries over to the next row.
struct DriveCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> links;
  const char* missing;         // letters linked to folders that are not mounted
  // Every box needs an answer here, since a script that runs out ends the child with a code of its
  // own and the row fails on exit_code.
  std::vector<int> answers;    // to the boxes, in order
  const char* back_after_box;  // letters mounted when the first box comes up
  std::vector<std::string> boxes;
  int exit_code;
};

// In the row with A and B empty, the first pass asks for A and then B, both answered OK. The
// second pass starts again at A, where Cancel ends the program with code 0, so three boxes are
// expected and B is not asked again.
TEST(CheckDrives, AsksForFloppiesEveryPassAndEndsOnOtherMissingDrives) {
  const DriveCase kTestCase[] = {
      {"one present hard disk: no message", {{"C:\\a", "c:\\b"}}, "", {}, "", {}, kReturned},
      {"a: and A: are one letter: one prompt",
       {{"a:\\x", "A:\\y"}},
       "A",
       {win::IDCANCEL},
       "",
       {Floppy('A')},
       0},
      {"A and B empty: both asked in one pass, then both again",
       {{"A:\\x", "B:\\y"}},
       "AB",
       {win::IDOK, win::IDOK, win::IDCANCEL},
       "",
       {Floppy('A'), Floppy('B'), Floppy('A')},
       0},
      {"A empty and D gone: the prompt first, then the end",
       {{"A:\\x", "D:\\y"}},
       "AD",
       {win::IDOK, win::IDOK},
       "",
       {Floppy('A'), Network('D')},
       0},
      {"D first in the list: its message ends the program before A is asked",
       {{"D:\\y", "A:\\x"}},
       "AD",
       {win::IDOK},
       "",
       {Network('D')},
       0},
      {"a path without a drive letter names drive 28",
       {{"C:\\a", "\\\\server\\share\\b"}},
       "",
       {win::IDOK},
       "",
       {Network('\\')},
       0},
      {"an empty path names no drive", {{"C:\\a", ""}, {"", ""}}, "", {}, "", {}, kReturned},
      {"the disk put in at the prompt: the next pass finds it",
       {{"C:\\a", "B:\\x"}},
       "B",
       {win::IDOK},
       "B",
       {Floppy('B')},
       kReturned},
      {"OK without the disk brings the prompt back",
       {{"B:\\x", "C:\\a"}},
       "B",
       {win::IDOK, win::IDOK, win::IDCANCEL},
       "",
       {Floppy('B'), Floppy('B'), Floppy('B')},
       0},
      {"no links", {}, "", {}, "", {}, kReturned},
  };
  for (const DriveCase& row : kTestCase) {
    SCOPED_TRACE(row.name);
    testing_support::TempHome home;
    std::vector<std::string> folders;
    // The letter leads to a folder that exists but has not been accepted as a volume, which is
    // what makes the drive count as missing.
    for (const char* letter = row.missing; *letter; ++letter) {
      std::string folder = home.Root() + "/mount-" + *letter;
      mkdir(folder.c_str(), 0700);
      home.LinkDrive(*letter, folder);
    }
    ProgramEnd end = RunProgram(
        [&](FlowDisplay& display) {
          for (int answer : row.answers) display.AnswerMessageBox(answer);
          // The folders become volumes while the box is up, before its answer takes effect, so the
          // pass that follows OK already finds the disk. For later boxes this is simply repeated.
          display.on_message_box = [&](const win::MessageBoxRecord&) {
            for (const char* letter = row.back_after_box; *letter; ++letter) {
              dos::testing::AcceptAsVolume(home.Root() + "/mount-" + *letter);
            }
          };
        },
        [&] {
          AllocateLinkTable();
          for (const auto& [source, destination] : row.links) {
            // The count goes up first, because the newest link sits in the slot numbered
            // LinkCount.
            ++LinkCount;
            LinkAt(LinkCount) = Link{source, destination};
          }
          CheckDrives(kOwner);
          // Reached only if CheckDrives comes back. When it ends the program itself the child's
          // code is 0, so 50 and 0 tell the two outcomes apart.
          dos::EndProgram(kReturned);
        });
    EXPECT_EQ(end.exit_code, row.exit_code) << end.failure;
    std::vector<std::string> texts;
    for (const ShownBox& shown : end.boxes) {
      texts.push_back(shown.box.text);
      EXPECT_EQ(shown.box.owner, kOwner);
      EXPECT_EQ(shown.box.caption, "Mirrabel");
      // The expected buttons follow from the text shown: only the floppy prompt can be cancelled,
      // while the other message offers OK alone.
      bool floppy = shown.box.text.find("floppy") != std::string::npos;
      EXPECT_EQ(shown.box.flags, (floppy ? win::MB_OKCANCEL : win::MB_OK) | win::MB_ICONHAND);
    }
    // Comparing whole lists checks the order and number of the boxes as well as their wording.
    EXPECT_EQ(texts, row.boxes);
  }
}

}  // namespace
