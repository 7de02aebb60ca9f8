// The open-file dialog, answered through the scripted display as a user would answer it, and
// once on the screen: where it leaves the current directory, what it refuses while staying
// open, and the canonical path it returns.

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/win/file_dialog.h"
#include "tests/win/test_services_fixture.h"

namespace {

using namespace win;
using testing_support::TempHome;

constexpr const char* kTitle = "Choose source file";
// Without OFN_NOCHANGEDIR, so by default a test expects the current directory to move with the
// user.
constexpr DWORD kProgramFlags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;

// The C: form of a host path, as a user reaches it without a drive letter of its own.
std::string ThroughDriveC(std::string host_path) {
  // "/tmp/x" becomes "C:\tmp\x": the host's root is taken as the root of drive C.
  std::ranges::replace(host_path, '/', '\\');
  return "C:" + host_path;
}

// Every test starts with the current directory in a fresh folder "start". The Answer helpers queue
// what the user does, and Choose then runs the dialog, so answers have to be queued before Choose
// is called.
class FileDialog : public ServicesTest {
 protected:
  FileDialog() {
    start = Folder("start");
    dos::ChangeDir(start);
    EXPECT_EQ(dos::IoResult(), 0);
  }

  // A folder under the test's root; returns its DOS path.
  std::string Folder(const std::string& relative) {
    // Creates a single level only, so a parent folder has to be made first.
    std::string host = home.Root() + "/" + relative;
    EXPECT_EQ(mkdir(host.c_str(), 0700), 0) << host;
    return dos::DosPathOf(host);
  }
  std::string File(const std::string& relative) {
    std::string host = home.Root() + "/" + relative;
    TempHome::WriteFile(host, "data");
    return dos::DosPathOf(host);
  }

  // The dialog as the program fills it in to choose a link's file.
  BOOL Choose(DWORD flags = kProgramFlags, DWORD buffer_size = 256) {
    // Marks the whole array with 0x5A and then clears just the part the dialog is told about. The
    // name field therefore starts empty, and a write beyond buffer_size would show as a changed
    // marker.
    std::memset(buffer, 0x5A, sizeof buffer);
    std::memset(buffer, 0, buffer_size);
    OPENFILENAME dialog;
    dialog.hwndOwner = 42;
    // The filter is a list of strings that ends with an empty one; the literal's own terminator
    // supplies that last null.
    dialog.lpstrFilter = "All Files\0*.*\0";
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = buffer;
    dialog.nMaxFile = buffer_size;
    dialog.lpstrTitle = kTitle;
    dialog.Flags = flags;
    dialog.lpstrDefExt = "*";
    return GetOpenFileName(&dialog);
  }

  // An empty directory means that the user stays where the dialog stands.
  void Answer(std::string directory, std::string file) {
    display.AnswerFileDialog(FileDialogAnswer{false, std::move(directory), std::move(file)});
  }
  // A cancelling user may have moved to another directory first, which is why this takes one too.
  void AnswerCancel(std::string directory = {}) {
    display.AnswerFileDialog(FileDialogAnswer{true, std::move(directory), {}});
  }

  std::string start;
  char buffer[512];
};

struct DirectoryCase {
  const char* what;
  bool cancel;
  DWORD flags;
  // False where OFN_NOCHANGEDIR is set: the dialog then puts back the directory it started in,
  // whether a file was chosen or not.
  bool stays_where_navigated;
};

const DirectoryCase kDirectoryCases[] = {
    {"chosen", false, kProgramFlags, true},
    {"cancelled", true, kProgramFlags, true},
    {"chosen with OFN_NOCHANGEDIR", false, kProgramFlags | OFN_NOCHANGEDIR, false},
    {"cancelled with OFN_NOCHANGEDIR", true, kProgramFlags | OFN_NOCHANGEDIR, false},
};

TEST_F(FileDialog, LeavesTheCurrentDirectoryWhereTheUserWent) {
  std::string elsewhere = Folder("elsewhere");
  std::string report = File("elsewhere/REPORT.DOC");
  for (const DirectoryCase& row : kDirectoryCases) {
    SCOPED_TRACE(row.what);
    // The row before may have left the current directory elsewhere, so each row goes back to the
    // start.
    dos::ChangeDir(start);
    if (row.cancel) {
      AnswerCancel(elsewhere);
    } else {
      Answer(elsewhere, "REPORT.DOC");
    }
    EXPECT_EQ(Choose(row.flags), row.cancel ? FALSE : TRUE);
    // Choose cleared the buffer beforehand, so after a cancel it must still be empty.
    EXPECT_EQ(std::string(buffer), row.cancel ? "" : report);
    EXPECT_EQ(dos::CurrentDir(), row.stays_where_navigated ? elsewhere : start);
  }
  ASSERT_FALSE(display.FileDialogs().empty());
  // Entry 0 belongs to the first row, which ran with the plain program flags.
  EXPECT_EQ(display.FileDialogs()[0].title, kTitle);
  EXPECT_EQ(display.FileDialogs()[0].owner, 42);
  EXPECT_EQ(display.FileDialogs()[0].flags, kProgramFlags);
  EXPECT_EQ(display.FileDialogs()[0].start_directory, start);
  EXPECT_TRUE(display.MessageBoxes().empty());
}

// The script is used up in order: the missing name, OK on the resulting box, then a name that
// exists. Each time the dialog asks again it adds a record, hence two dialogs for one call.
TEST_F(FileDialog, RefusesAMissingFileAndStaysOpen) {
  std::string real = File("start/REAL.TXT");
  Answer("", "MISSING.TXT");
  display.AnswerMessageBox(IDOK);
  Answer("", "REAL.TXT");
  EXPECT_EQ(Choose(), TRUE);
  EXPECT_EQ(std::string(buffer), real);
  EXPECT_EQ(display.FileDialogs().size(), 2u);
  ASSERT_EQ(display.MessageBoxes().size(), 1u);
  EXPECT_EQ(display.MessageBoxes()[0].text,
            "MISSING.TXT\rFile not found.\rPlease verify that the correct file name was given.");
  EXPECT_EQ(display.MessageBoxes()[0].caption, kTitle);
  EXPECT_EQ(display.MessageBoxes()[0].owner, 42);
}

// Typed in another case, a name is the one file it matches, returned as it stands on disk;
// names that differ only in case name no one file.
TEST_F(FileDialog, TakesATypedNameInAnotherCaseOnlyWhereOneFileAloneMatches) {
  std::string report = File("start/Report.doc");
  File("start/Notes.txt");
  File("start/NOTES.TXT");
  Answer("", "notes.txt");
  display.AnswerMessageBox(IDOK);
  Answer("", "REPORT.DOC");
  EXPECT_EQ(Choose(), TRUE);
  EXPECT_EQ(std::string(buffer), report);
  ASSERT_EQ(display.MessageBoxes().size(), 1u);
  EXPECT_EQ(display.MessageBoxes()[0].text,
            "notes.txt\rSeveral names here differ from this one only in case.\rPlease type the "
            "name exactly as it is written.");
}

TEST_F(FileDialog, TakesAMissingFileWhenTheCallerAllowsIt) {
  Answer("", "NEW.TXT");
  EXPECT_EQ(Choose(OFN_HIDEREADONLY), TRUE);
  // With no file to look up, the name is completed from the current directory and returned as
  // typed.
  EXPECT_EQ(std::string(buffer), start + "\\NEW.TXT");
}

// A typed name that is a directory is entered instead of returned. The second record starts in
// "sub", and the current directory remains there after the choice.
TEST_F(FileDialog, OpensATypedDirectoryAndTakesTheNextAnswerThere) {
  std::string sub = Folder("start/sub");
  std::string file = File("start/sub/X.TXT");
  Answer("", "sub");
  Answer("", "X.TXT");
  EXPECT_EQ(Choose(), TRUE);
  EXPECT_EQ(std::string(buffer), file);
  EXPECT_EQ(dos::CurrentDir(), sub);
  ASSERT_EQ(display.FileDialogs().size(), 2u);
  EXPECT_EQ(display.FileDialogs()[1].start_directory, sub);
}

// A file whose canonical path has exactly `length` bytes, reached by its bare name from the
// test's root.
std::string FileNameForPathLength(const std::string& root, std::size_t length) {
  // With a root of 20 bytes the prefix is 23, so a path of 255 needs a name of 232. The length
  // must exceed the prefix, because the subtraction is unsigned.
  std::size_t prefix = ThroughDriveC(root).size() + 1;  // "C:<root>\"
  return std::string(length - prefix, 'f');
}

TEST_F(FileDialog, RefusesAPathLongerThan255BytesAndStaysOpen) {
  // Choose passes a buffer of 256 bytes, so 255 is also the longest path that fits with its
  // terminator.
  struct {
    std::size_t length;
    bool chosen;
  } const kLengths[] = {{255, true}, {256, false}};
  for (const auto& row : kLengths) {
    SCOPED_TRACE(row.length);
    std::string name = FileNameForPathLength(home.Root(), row.length);
    TempHome::WriteFile(home.Root() + "/" + name, "data");
    // Boxes pile up over the rows, so each row compares with the count before it.
    std::size_t boxes = display.MessageBoxes().size();
    Answer(ThroughDriveC(home.Root()), name);
    // A refusal leaves the dialog open, so the script must also answer the box and then cancel, or
    // the dialog would have nothing more to read.
    if (!row.chosen) {
      display.AnswerMessageBox(IDOK);
      AnswerCancel();
    }
    EXPECT_EQ(Choose(), row.chosen ? TRUE : FALSE);
    EXPECT_EQ(std::strlen(buffer), row.chosen ? row.length : 0u);
    EXPECT_EQ(display.MessageBoxes().size(), boxes + (row.chosen ? 0 : 1));
  }
  // Compares from the first CR on, which leaves out the part that varies with the test's root.
  EXPECT_EQ(
      display.MessageBoxes().back().text.substr(display.MessageBoxes().back().text.find('\r')),
      "\rThe path is too long.\rPlease choose a file whose path has at most 255 characters.");
}

// A buffer of 40 bytes holds 39 characters and the terminator. The long path is refused, not cut
// short, and "A:\R.TXT" with its 8 characters is then accepted.
TEST_F(FileDialog, NeverWritesPastTheCallersBuffer) {
  std::string drive = home.MapDrive('a');
  TempHome::WriteFile(drive + "/R.TXT", "data");
  File("start/SOMEWHAT_LONG_NAME.TXT");  // longer than 39 bytes with its directory
  Answer("", "SOMEWHAT_LONG_NAME.TXT");
  display.AnswerMessageBox(IDOK);
  Answer("A:\\", "R.TXT");
  EXPECT_EQ(Choose(kProgramFlags, 40), TRUE);
  EXPECT_EQ(std::string(buffer), "A:\\R.TXT");
  // The markers set by Choose must be intact from byte 40 to the end of the array.
  EXPECT_TRUE(std::all_of(buffer + 40, buffer + sizeof buffer, [](char c) { return c == 0x5A; }));
  ASSERT_EQ(display.MessageBoxes().size(), 1u);
  // The limit named in the message follows the caller's buffer: 40 less the terminator.
  EXPECT_NE(display.MessageBoxes()[0].text.find("at most 39 characters"), std::string::npos);
}

// The folder behind drive A can also be reached through C:, directly or by a symbolic link. The
// result must be the same A: path each time, spelt in the case the names have on disk.
TEST_F(FileDialog, NamesAFileOnAMappedDriveByItsDriveHoweverItWasReached) {
  std::string drive = home.MapDrive('a');
  ASSERT_EQ(mkdir((drive + "/sub").c_str(), 0700), 0);
  TempHome::WriteFile(drive + "/REPORT.TXT", "data");
  TempHome::WriteFile(drive + "/sub/NOTES.TXT", "data");
  // The link gives the drive's folder a second host path that shares no folder name with the
  // first, so comparing path text alone would not recognise it.
  ASSERT_EQ(symlink(drive.c_str(), (home.Root() + "/alias").c_str()), 0);
  struct {
    const char* what;
    std::string directory;
    std::string typed;
    const char* chosen;
  } const kReached[] = {
      {"through the drive's folder on C:", ThroughDriveC(drive), "REPORT.TXT", "A:\\REPORT.TXT"},
      {"through a link to it", ThroughDriveC(home.Root() + "/alias"), "sub\\notes.txt",
       "A:\\sub\\NOTES.TXT"},
      {"by its letter, in other letters' case", "A:\\", "report.txt", "A:\\REPORT.TXT"},
      {"by a full path typed anywhere", "", ThroughDriveC(home.Root() + "/alias/REPORT.TXT"),
       "A:\\REPORT.TXT"},
  };
  // The current directory carries over from row to row. The last row gives no directory and relies
  // on its full path alone, wherever the dialog happens to open.
  for (const auto& row : kReached) {
    SCOPED_TRACE(row.what);
    Answer(row.directory, row.typed);
    EXPECT_EQ(Choose(), TRUE);
    EXPECT_EQ(std::string(buffer), row.chosen);
  }
  EXPECT_TRUE(display.MessageBoxes().empty());
}

// ---- Names that no DOS path can hold ----

constexpr const char* kControlCharacterRefused =
    "The name of the file, or of a folder on its way, holds a control character (listed as "
    "\\r, \\n, \\t, or \\x and its code), which a DOS path cannot hold.\rPlease rename it, or "
    "choose another file.";
constexpr const char* kBackslashRefused =
    "The name of the file, or of a folder on its way, holds a backslash (listed as \\\\), which "
    "a DOS path reads as the end of a folder's name: the path would lead to another file.\rPlease "
    "rename it, or choose another file.";

// "Übersicht März.txt" in UTF-8: a name to be kept byte for byte.
constexpr const char* kUtf8Name =
    "\xC3\x9C"
    "bersicht M\xC3\xA4rz.txt";

// Files whose names hold what no DOS name can, beside the file the DOS reading of `a\b.txt`
// leads to (b.txt in the folder a), which a link to the first must never reach.
class FileDialogOnOddNames : public FileDialog {
 protected:
  FileDialogOnOddNames() {
    for (const char* name : {"a\\b.txt", "cr\rname.txt", "lf\nname.txt", "tab\tname.txt",
                             "bell\x07.txt", "del\x7F.txt", "x\\y/f.txt"}) {
      if (std::string(name) == "x\\y/f.txt") Folder("start/x\\y");
      File(std::string("start/") + name);
    }
    Folder("start/a");
    trap = File("start/a/b.txt");
    File(std::string("start/") + kUtf8Name);
    EXPECT_EQ(symlink("a\\b.txt", (home.Root() + "/start/link.txt").c_str()), 0);
    EXPECT_EQ(symlink("x\\y", (home.Root() + "/start/via").c_str()), 0);
  }
  std::string trap;
};

TEST_F(FileDialogOnOddNames, RefusesANameNoDosPathCanHoldHoweverItIsReachedAndStaysOpen) {
  struct {
    const char* what;
    std::string typed;
    std::string named;  // how the message names what was typed
    const char* reason;
  } const kRefused[] = {
      // The bytes themselves, as a script or a paste could give them.
      {"a carriage return", "cr\rname.txt", "cr\\rname.txt", kControlCharacterRefused},
      {"a line feed", "lf\nname.txt", "lf\\nname.txt", kControlCharacterRefused},
      {"a tab", "tab\tname.txt", "tab\\tname.txt", kControlCharacterRefused},
      {"a bell", "bell\x07.txt", "bell\\x07.txt", kControlCharacterRefused},
      {"a delete", "del\x7F.txt", "del\\x7F.txt", kControlCharacterRefused},
      // The form the list shows, typed or taken from the list.
      {"a backslash, as listed", "a\\\\b.txt", "a\\\\b.txt", kBackslashRefused},
      {"a carriage return, as listed", "cr\\rname.txt", "cr\\rname.txt", kControlCharacterRefused},
      {"a folder with a backslash, as listed", "x\\\\y", "x\\\\y", kBackslashRefused},
      // Through a symbolic link, whose real name the path would carry.
      {"a link to a name with a backslash", "link.txt", "link.txt", kBackslashRefused},
      {"a file in a folder with a backslash, through a link", "via\\f.txt", "via\\f.txt",
       kBackslashRefused},
  };
  for (const auto& row : kRefused) {
    SCOPED_TRACE(row.what);
    std::size_t boxes = display.MessageBoxes().size();
    Answer("", row.typed);
    display.AnswerMessageBox(IDOK);
    AnswerCancel();
    EXPECT_EQ(Choose(), FALSE);
    EXPECT_EQ(std::string(buffer), "");
    EXPECT_EQ(dos::CurrentDir(), start);
    ASSERT_EQ(display.MessageBoxes().size(), boxes + 1);
    EXPECT_EQ(display.MessageBoxes().back().text, row.named + "\r" + row.reason);
    EXPECT_EQ(display.MessageBoxes().back().caption, kTitle);
  }
}

TEST_F(FileDialogOnOddNames, TakesWhatADosPathCanHold) {
  struct {
    const char* what;
    std::string typed;
    std::string chosen;
  } const kTaken[] = {
      {"a backslash typed ends a folder's name", "a\\b.txt", start + "\\a\\b.txt"},
      {"a UTF-8 name, byte for byte", kUtf8Name, start + "\\" + kUtf8Name},
      {"the shown form of a name that is not there is a path", "x\\\\q", ""},
  };
  for (const auto& row : kTaken) {
    SCOPED_TRACE(row.what);
    Answer("", row.typed);
    if (row.chosen.empty()) {
      display.AnswerMessageBox(IDOK);
      AnswerCancel();
    }
    EXPECT_EQ(Choose(), row.chosen.empty() ? FALSE : TRUE);
    EXPECT_EQ(std::string(buffer), row.chosen);
  }
  ASSERT_EQ(display.MessageBoxes().size(), 1u);  // the last row's: there is no folder x
  EXPECT_EQ(display.MessageBoxes()[0].text,
            "x\\\\q\rPath not found.\rPlease verify that the correct path was given.");
  EXPECT_EQ(trap, start + "\\a\\b.txt");
}

// ---- On the screen ----

// Answers no file dialog from the script, so the dialog itself runs on the scripted input.
class ScreenDisplay : public ScriptedDisplay {
 public:
  std::optional<FileDialogAnswer> AnswerFileDialog(const FileDialogRecord&) override {
    return std::nullopt;
  }
};

// Tests here script `screen`, as the dialog no longer uses the fixture's `display`; answers queued
// with Answer or AnswerCancel would not reach it.
class FileDialogOnScreen : public FileDialog {
 protected:
  FileDialogOnScreen() { SetDisplay(&screen); }
  ScreenDisplay screen;
};

constexpr int kFileList = 1120;       // the dialog's list of files
constexpr int kDirectoryList = 1121;  // the dialog's list of directories

// Keeps the rows of the dialog's lists as they were on the screen when a message box came up.
class ListsAtEachBox : public ScreenDisplay {
 public:
  using ScreenDisplay::AnswerMessageBox;  // the script's answers, as before
  std::optional<int> AnswerMessageBox(const MessageBoxRecord& box) override {
    files = ListRowsOf(box.owner, kFileList);  // the dialog owns its messages
    directories = ListRowsOf(box.owner, kDirectoryList);
    return ScreenDisplay::AnswerMessageBox(box);
  }
  std::vector<std::string> files, directories;
};

class FileDialogOnScreenOnOddNames : public FileDialogOnOddNames {
 protected:
  FileDialogOnScreenOnOddNames() { SetDisplay(&screen); }
  ListsAtEachBox screen;
};

TEST_F(FileDialogOnScreenOnOddNames, ListsNamesNoDosPathCanHoldEscapedAndRefusesTheirRows) {
  screen.SelectRow(kFileList, 0);  // a\\b.txt; Enter then takes the name it put in the field
  screen.Enter();
  screen.AnswerMessageBox(IDOK);
  screen.DoubleClickRow(kFileList, 2);  // cr\\rname.txt
  screen.AnswerMessageBox(IDOK);
  screen.DoubleClickRow(kDirectoryList, 3);  // [x\\y]
  screen.AnswerMessageBox(IDOK);
  screen.Escape();
  EXPECT_EQ(Choose(), FALSE);
  EXPECT_EQ(dos::CurrentDir(), start);
  EXPECT_EQ(screen.files, (std::vector<std::string>{"a\\\\b.txt", "bell\\x07.txt", "cr\\rname.txt",
                                                    "del\\x7F.txt", "lf\\nname.txt", "link.txt",
                                                    "tab\\tname.txt", kUtf8Name}));
  EXPECT_EQ(screen.directories, (std::vector<std::string>{"[..]", "[a]", "[via]", "[x\\\\y]"}));
  ASSERT_EQ(screen.MessageBoxes().size(), 3u);
  EXPECT_EQ(screen.MessageBoxes()[0].text, std::string("a\\\\b.txt\r") + kBackslashRefused);
  EXPECT_EQ(screen.MessageBoxes()[1].text,
            std::string("cr\\rname.txt\r") + kControlCharacterRefused);
  EXPECT_EQ(screen.MessageBoxes()[2].text, std::string("x\\\\y\r") + kBackslashRefused);
  EXPECT_EQ(screen.PendingInput(), 0u);
}

// Keys go through the dialog's own controls, so this also covers what happens to the name field
// after a refusal.
TEST_F(FileDialogOnScreen, TakesATypedRelativePathWithEnter) {
  std::string file = File("start/NOTES.TXT");
  Folder("start/sub");
  std::string deeper = File("start/sub/DEEP.TXT");
  screen.Type("MISSING.TXT");  // the name field has the focus when the dialog opens
  screen.Enter();
  screen.AnswerMessageBox(IDOK);
  screen.Type("sub\\DEEP.TXT");  // the refused name is selected, so typing replaces it
  screen.Enter();
  EXPECT_EQ(Choose(), TRUE);
  EXPECT_EQ(std::string(buffer), deeper);
  ASSERT_EQ(screen.MessageBoxes().size(), 1u);
  // Twelve characters are the 11 of the name and the CR after it.
  EXPECT_EQ(screen.MessageBoxes()[0].text.substr(0, 12), "MISSING.TXT\r");
  // Nothing left over proves that the dialog took every scripted key and did not close early.
  EXPECT_EQ(screen.PendingInput(), 0u);
}

TEST_F(FileDialogOnScreen, OpensAListedDirectoryAndStaysThereOnCancel) {
  std::string sub = Folder("start/sub");
  screen.DoubleClickRow(kDirectoryList, 1);  // "[..]", "[sub]"
  screen.Escape();
  EXPECT_EQ(Choose(), FALSE);
  EXPECT_EQ(dos::CurrentDir(), sub);
  EXPECT_EQ(screen.PendingInput(), 0u);
}

TEST_F(FileDialogOnScreen, TakesATyped255BytePathAndRefusesOneOf256) {
  // Both files are there, so a 256-byte path cut to 255 bytes would choose the first one.
  const std::string whole =
      ThroughDriveC(home.Root()) + "\\" + FileNameForPathLength(home.Root(), 255);
  // One more character on the same name makes 256 bytes, so the two paths differ only in the byte
  // that a cut would lose.
  const std::string too_long = whole + "x";
  // The part after the last backslash is the bare file name, which is created directly in the
  // test's root.
  TempHome::WriteFile(home.Root() + "/" + whole.substr(whole.rfind('\\') + 1), "data");
  TempHome::WriteFile(home.Root() + "/" + too_long.substr(too_long.rfind('\\') + 1), "data");
  // Guards the premise: if the helper's arithmetic were off, the refusal below would prove nothing
  // about the limit.
  ASSERT_EQ(whole.size(), 255u);
  screen.Type(too_long);
  screen.Enter();
  screen.AnswerMessageBox(IDOK);
  screen.Type(whole);  // the refused name is selected, so typing replaces it
  screen.Enter();
  EXPECT_EQ(Choose(), TRUE);
  EXPECT_EQ(std::string(buffer), whole);
  ASSERT_EQ(screen.MessageBoxes().size(), 1u);
  EXPECT_EQ(screen.MessageBoxes()[0].text,
            too_long +
                "\rThe path is too long.\rPlease choose a file whose path has at most 255 "
                "characters.");
  EXPECT_EQ(screen.PendingInput(), 0u);
}

// Counts the times a folder is opened for reading its names, as the kernel tells them.
class FolderOpens {
 public:
  explicit FolderOpens(const std::string& folder)
      : notices_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(inotify_add_watch(notices_, folder.c_str(), IN_OPEN), 0) << folder;
  }
  ~FolderOpens() { close(notices_); }
  // The opens since the last call.
  int Take() {
    int opens = 0;
    alignas(inotify_event) char events[4096];
    ssize_t got;
    while ((got = read(notices_, events, sizeof events)) > 0) {
      for (char* at = events; at < events + got;) {
        auto* event = reinterpret_cast<inotify_event*>(at);
        opens += (event->mask & IN_OPEN) != 0;
        at += sizeof(inotify_event) + event->len;
      }
    }
    return opens;
  }

 private:
  int notices_;
};

TEST_F(FileDialogOnScreen, ReadsAFolderListedTwiceInARowOnce) {
  constexpr int kFileList = 1120;  // the dialog's list of files
  const struct {
    const char* what;
    std::time_t changed_ago;  // the folder's last change, seconds before the first listing
    const char* added_between;
    const char* chosen;  // the file the destination dialog lists first
    bool read_again;
  } kCases[] = {
      {"left alone a minute before", 60, nullptr, "B.TXT", false},
      {"a file added between", 60, "A.TXT", "A.TXT", true},
      {"changed a moment before, perhaps after", 0, nullptr, "B.TXT", true},
  };
  int round = 0;
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.what);
    const std::string host = home.Root() + "/start/big" + std::to_string(++round);
    std::string dos_folder = Folder("start/big" + std::to_string(round));
    for (const char* name : {"C.TXT", "B.TXT", "D.TXT"})
      File("start/big" + std::to_string(round) + "/" + name);
    TempHome::SetMtime(host, std::time(nullptr) - row.changed_ago);
    FolderOpens opens(host);
    dos::ChangeDir(start);
    ASSERT_EQ(dos::IoResult(), 0);
    // The source dialog: the folder typed, then left.
    screen.Type(dos_folder);
    screen.Enter();
    screen.Escape();
    EXPECT_EQ(Choose(), FALSE);
    EXPECT_GE(opens.Take(), 1) << "the source dialog reads the folder";
    if (row.added_between) File("start/big" + std::to_string(round) + "/" + row.added_between);
    // The destination dialog opens where the source dialog was left.
    screen.DoubleClickRow(kFileList, 0);
    EXPECT_EQ(Choose(), TRUE);
    EXPECT_EQ(std::string(buffer), dos_folder + "\\" + row.chosen);
    EXPECT_EQ(opens.Take() > 0, row.read_again);
    EXPECT_EQ(screen.PendingInput(), 0u);
  }
}

// A drive counts under either case of its link's letter; the list shows it in lower case and the
// path names it in upper case.
TEST_F(FileDialogOnScreen, ListsADriveLinkedWithACapitalLetter) {
  home.MapDrive('A');  // dosdevices/A:, which the file services take as drive A:
  home.MapDrive('n');
  constexpr int kDriveList = 1122;       // the dialog's list of drives
  // The list is in letter order, so drive A is row 0 and opening it moves to its root.
  screen.DoubleClickRow(kDriveList, 0);  // "[-a-]", "[-c-]", "[-n-]"
  screen.Escape();
  EXPECT_EQ(Choose(), FALSE);
  EXPECT_EQ(dos::CurrentDir(), "A:\\");
  EXPECT_EQ(screen.PendingInput(), 0u);
}

}  // namespace
