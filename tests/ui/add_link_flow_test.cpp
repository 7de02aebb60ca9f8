// Adding a link from the main window, from the program's entry to its end: the questions, a No
// to each, the cancelled dialogs, the limit, and the current directory back in the home.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/win/file_dialog.h"
#include "platform/win/win.h"
#include "resources/resource_ids.h"
#include "storage/links.h"
#include "storage/program_state.h"
#include "tests/support/temp_home.h"
#include "tests/support/user_namespace_gtest.h"
#include "tests/ui/dialog_fixture.h"
#include "tests/ui/program_run.h"
#include "ui/add_link.h"
#include "ui/startup.h"

namespace ui_test {
namespace {

using namespace win;
using testing_support::TempHome;
using ui_testing::FlowDisplay;
using ui_testing::ProgramEnd;
using ui_testing::RunProgram;

// Compared as a whole string, so wording and the \r line breaks both count. One box covers a pair
// even when source and destination are both INI files, as the WIN.INI to WIN.INI row shows.
constexpr const char* kIniQuestion =
    "You are attempting to balance INI configuration files.\r\rIt is not recommended that you "
    "balance these files as they often contain information relevant to hardware configuration "
    "of your computer.\r\rBalance these files?";

// The lines of `count` links between files that are not there, to fill a set.
std::vector<std::string> NowhereLinks(int count) {
  // A link takes two lines in a balancing file, source first and destination second. A count of 2
  // gives S1, D1, S2, D2, so the result has twice as many lines as links, and a count of 0 gives
  // none.
  std::vector<std::string> lines;
  for (int link = 1; link <= count; ++link) {
    lines.push_back("C:\\nowhere\\S" + std::to_string(link));
    lines.push_back("C:\\nowhere\\D" + std::to_string(link));
  }
  return lines;
}

// The googletest library builds a new fixture for every test, so folders and the mtime counter
// start afresh there. Rows of a table inside one test share them, which is why some loops remove
// or rewrite MRB1.MRB before a run.
class AddLinkFlow : public ::testing::Test {
 protected:
  // The index names one set, Work, kept in MRB1.MRB, but that file is not written here. The set
  // therefore opens empty, and BalancingFile() says "(no file)" until an add is saved or a test
  // writes the file.
  AddLinkFlow() {
    TempHome::WriteFile(home.Home() + "/MIRRABEL.INX", Lines({"Work", "MRB1.MRB"}));
    work = Folder("work");
    stick = Folder("stick");
    user_home = Folder("ann");
  }

  // Makes the folder by its host path and hands back its DOS path, the form that the dialogs and
  // the balancing file use. EXPECT_EQ stands here because ASSERT_EQ needs a function that returns
  // void. A name used twice in one test fails, as mkdir() refuses a folder that exists.
  std::string Folder(const std::string& name) {
    std::string host = home.Root() + "/" + name;
    EXPECT_EQ(mkdir(host.c_str(), 0700), 0);
    return dos::DosPathOf(host);
  }
  // A file in a folder made by Folder(), given by the folder's DOS path; each file made is
  // newer than the one before, so a new link shows as not balanced.
  std::string File(const std::string& folder, const std::string& name) {
    // The folder must be one that HostPathOf() can turn back into a host path, since the result is
    // dereferenced without a test. The host path is joined with a slash, the returned DOS path
    // with a backslash.
    std::string host = *dos::HostPathOf(folder, &error) + "/" + name;
    TempHome::WriteFile(host, "data");
    // The counter is raised before use: the first file gets 1,000,000,010, the second
    // 1,000,000,020. Writing an existing name again also moves it forward, so a destination made
    // after its source stays the newer one in later rows too.
    TempHome::SetMtime(host, 1'000'000'000 + 10 * ++files_made);
    return folder + "\\" + name;
  }

  // Opens the set, runs `add` in the main window, then a second New Link whose source dialog
  // is cancelled (it shows where the first left the current directory), then Exit.
  ProgramEnd Run(const std::function<void(FlowDisplay&)>& add) {
    // The script is a list of user actions in the order the program will ask for them. An answer
    // too many or too few shifts everything behind it, so what `add` queues must match exactly the
    // dialogs and boxes its case brings up.
    return RunProgram([&](FlowDisplay& display) {
      TakeUserHome();
      display.SelectRow(IDC_SET_LIST, 0);
      display.Press(IDOK);
      add(display);
      // Because of this extra New Link, end.file_dialogs holds one record more than the test's own
      // steps account for. It also needs a set with room left: a full set answers New Link with a
      // message and no dialog, so tests near the limit write their own script.
      display.Press(IDC_NEW_LINK);
      display.AnswerFileDialog(FileDialogAnswer{true, {}, {}});
      display.Press(IDCANCEL);
    });
  }

  // The user's home folder of the child that runs the program, where the source dialog opens
  // first.
  void TakeUserHome() const { setenv("HOME", (home.Root() + "/ann").c_str(), 1); }

  // A missing file gives a text of its own, so a set that was never saved can be told from one
  // saved empty, which would read as "".
  std::string BalancingFile() const {
    std::string path = home.Home() + "/MRB1.MRB";
    return TempHome::Exists(path) ? TempHome::ReadFile(path) : "(no file)";
  }

  // Declared first, so it is built before the other members and destroyed after them. The
  // constructor's body and the helpers all place their files under it.
  TempHome home;
  // DOS paths, as returned by Folder(). user_home is the same folder that TakeUserHome() puts into
  // HOME as a host path.
  std::string work, stick, user_home;
  // Receives the error code that HostPathOf() wants a place for.
  int error = 0;
  int files_made = 0;
};

TEST_F(AddLinkFlow, AsksAboutUnrelatedFilesAndAddsOnlyWhenEveryAnswerIsYes) {
  // `answers` and `questions` run in parallel: the box at one position gets the answer at the same
  // position. A No is the last entry of its row, because no further question follows it.
  struct Case {
    const char* what;
    const char* source;
    const char* destination;
    std::vector<int> answers;
    std::vector<std::string> questions;
    bool added;
  };
  // The order is names, then types, then INI. A type is all that follows the first dot, so
  // DATA.TAR.GZ gives TAR.GZ and DATA gives nothing, which leaves two spaces in "TAR.GZ and  are".
  // Names and types are compared with their case, so REPORT.DOC and report.doc bring both
  // questions, while the INI test takes win.ini as well as WIN.INI.
  const std::vector<Case> kCases = {
      {"same name and type", "REPORT.DOC", "REPORT.DOC", {}, {}, true},
      {"names differ",
       "REPORT.DOC",
       "NOTES.DOC",
       {IDYES},
       {"REPORT.DOC and NOTES.DOC have differing names. Balance these files?"},
       true},
      {"No to the names",
       "REPORT.DOC",
       "NOTES.DOC",
       {IDNO},
       {"REPORT.DOC and NOTES.DOC have differing names. Balance these files?"},
       false},
      {"types differ",
       "REPORT.DOC",
       "REPORT.TXT",
       {IDYES, IDYES},
       {"REPORT.DOC and REPORT.TXT have differing names. Balance these files?",
        "DOC and TXT are different file types. Balance these files?"},
       true},
      {"No to the types",
       "REPORT.DOC",
       "REPORT.TXT",
       {IDYES, IDNO},
       {"REPORT.DOC and REPORT.TXT have differing names. Balance these files?",
        "DOC and TXT are different file types. Balance these files?"},
       false},
      {"several dots and none",
       "DATA.TAR.GZ",
       "DATA",
       {IDYES, IDYES},
       {"DATA.TAR.GZ and DATA have differing names. Balance these files?",
        "TAR.GZ and  are different file types. Balance these files?"},
       true},
      {"INI files", "WIN.INI", "WIN.INI", {IDYES}, {kIniQuestion}, true},
      {"No to INI files", "WIN.INI", "WIN.INI", {IDNO}, {kIniQuestion}, false},
      {"only the source is INI, in lower case",
       "win.ini",
       "WIN.TXT",
       {IDYES, IDYES, IDNO},
       {"win.ini and WIN.TXT have differing names. Balance these files?",
        "ini and TXT are different file types. Balance these files?", kIniQuestion},
       false},
      {"only the destination is INI",
       "WIN.TXT",
       "win.ini",
       {IDYES, IDYES, IDYES},
       {"WIN.TXT and win.ini have differing names. Balance these files?",
        "TXT and ini are different file types. Balance these files?", kIniQuestion},
       true},
      {"names that differ in case",
       "REPORT.DOC",
       "report.doc",
       {IDYES, IDYES},
       {"REPORT.DOC and report.doc have differing names. Balance these files?",
        "DOC and doc are different file types. Balance these files?"},
       true},
  };
  for (const Case& row : kCases) {
    // Without this the link of an earlier row would still be in the set, and a row that expects
    // "(no file)" or a single link would fail. On the first row there is nothing to remove, and
    // the result is ignored.
    std::remove((home.Home() + "/MRB1.MRB").c_str());
    // The source is made before the destination, so the destination is newer by ten seconds and
    // the list row checked below reads UnBalanced.
    std::string source = File(work, row.source);
    std::string destination = File(stick, row.destination);
    ProgramEnd end = Run([&](FlowDisplay& display) {
      display.Press(IDC_NEW_LINK);
      display.AnswerFileDialog(FileDialogAnswer{false, work, row.source});
      display.AnswerFileDialog(FileDialogAnswer{false, stick, row.destination});
      for (int answer : row.answers) display.AnswerMessageBox(answer);
    });
    EXPECT_EQ(end.exit_code, 0) << row.what << ": " << end.failure;
    // The texts are gathered first and compared as one list, so a question that is missing, extra
    // or out of order shows up in a single failure.
    std::vector<std::string> questions;
    for (const ui_testing::ShownBox& shown : end.boxes) {
      questions.push_back(shown.box.text);
      EXPECT_EQ(shown.box.caption, "Confirm") << row.what;
      EXPECT_EQ(shown.box.flags, 0x24u) << row.what;
      EXPECT_EQ(shown.active_caption, "Mirrabel - Work") << row.what;
    }
    EXPECT_EQ(questions, row.questions) << row.what;
    EXPECT_EQ(BalancingFile(), row.added ? Lines({source, destination}) : "(no file)") << row.what;
    // Source, destination, and the cancelled source dialog that Run() adds. This is an ASSERT
    // because the lines below index up to [2]; when it fails the remaining rows are not run.
    ASSERT_EQ(end.file_dialogs.size(), 3u) << row.what;
    EXPECT_EQ(end.file_dialogs[0].title, "Choose source file") << row.what;
    // An existing file, or a pattern.
    EXPECT_EQ(end.file_dialogs[0].flags, 0x1004u | OFN_ALLOWPATTERN) << row.what;
    EXPECT_EQ(end.file_dialogs[0].start_directory, user_home) << row.what;
    EXPECT_EQ(end.file_dialogs[1].title, "Choose destination file") << row.what;
    EXPECT_EQ(end.file_dialogs[1].flags, 0x0804u) << row.what;  // a new file may be named
    // The destination dialog opens where the source dialog was left; the next source dialog
    // where the last source was.
    EXPECT_EQ(end.file_dialogs[1].start_directory, work) << row.what;
    // This holds in the rows answered No as well: the folder of the last source is remembered even
    // though no link was added.
    EXPECT_EQ(end.file_dialogs[2].start_directory, work) << row.what;
    EXPECT_EQ(end.file_dialogs[0].owner, end.file_dialogs[1].owner) << row.what;
    if (row.added) {
      // A list row is the state, a colon and a tab, then the two paths joined by "and" with two
      // spaces on either side. Comparing the whole vector also proves that the set holds this one
      // link and nothing else.
      EXPECT_EQ(end.ListRows(IDC_LINK_LIST),
                std::vector<std::string>{"UnBalanced:\t" + source + "  and  " + destination})
          << row.what;
    }
  }
}

// The index, its temporary copy and the help file are named without a folder: after the add
// the current directory must be the home again, wherever the dialogs went.
TEST_F(AddLinkFlow, ACancelledDialogAddsNothingAndReturnsToTheHome) {
  std::string source = File(work, "REPORT.DOC");
  struct Case {
    const char* what;
    bool cancel_source;
    std::size_t dialogs;
  };
  // A cancelled source ends the add before a destination dialog opens, hence 1. In the second row
  // the source is accepted and the destination cancelled, hence 2.
  const Case kCases[] = {{"source", true, 1}, {"destination", false, 2}};
  for (const Case& row : kCases) {
    // AddLink() is called from an entry of the test's own instead of through the main window, so
    // its return value and the current directory can be looked at the moment it returns.
    ProgramEnd end = RunProgram(
        [&](FlowDisplay& display) {
          TakeUserHome();
          if (row.cancel_source) {
            display.AnswerFileDialog(FileDialogAnswer{true, work, {}});
          } else {
            display.AnswerFileDialog(FileDialogAnswer{false, work, "REPORT.DOC"});
            display.AnswerFileDialog(FileDialogAnswer{true, stick, {}});
          }
        },
        [] {
          PrepareProgram();
          // The result is stored first because the current directory must be read after AddLink()
          // has come back. Both findings leave the program as its exit code: 0 when nothing was
          // added and the current directory equals HomeDir, 1 otherwise.
          bool added = AddLink(kNoWindow);
          dos::EndProgram(!added && dos::CurrentDir() == HomeDir.view() ? 0 : 1);
        });
    EXPECT_EQ(end.exit_code, 0) << row.what << ": " << end.failure;
    EXPECT_TRUE(end.boxes.empty()) << row.what;
    EXPECT_EQ(BalancingFile(), "(no file)") << row.what;
    EXPECT_EQ(end.file_dialogs.size(), row.dialogs) << row.what;
  }
}

// The source dialog opens where the last source was chosen, the destination dialog where the
// last destination was: a name typed without a folder is taken there.
TEST_F(AddLinkFlow, TheDialogsOpenWhereTheLastSourceAndDestinationWereChosen) {
  std::string report = File(work, "REPORT.DOC");
  std::string notes = File(work, "NOTES.DOC");
  ProgramEnd end = Run([&](FlowDisplay& display) {
    display.Press(IDC_NEW_LINK);
    display.AnswerFileDialog(FileDialogAnswer{false, work, "REPORT.DOC"});
    display.AnswerFileDialog(FileDialogAnswer{false, stick, "REPORT.DOC"});
    display.Press(IDC_NEW_LINK);
    // The folder is left empty, as when a user types a bare name. NOTES.DOC is then taken in work
    // for the source and in stick for the destination, which the balancing file at the end
    // confirms.
    display.AnswerFileDialog(FileDialogAnswer{false, {}, "NOTES.DOC"});
    display.AnswerFileDialog(FileDialogAnswer{false, {}, "NOTES.DOC"});
  });
  EXPECT_EQ(end.exit_code, 0) << end.failure;
  std::vector<std::string> starts;
  for (const FileDialogRecord& dialog : end.file_dialogs) starts.push_back(dialog.start_directory);
  // In order: the first source dialog in the user's home, the first destination dialog where that
  // source was, the second source dialog in work, the second destination dialog in stick, and the
  // source dialog that Run() cancels, again in work.
  EXPECT_EQ(starts, (std::vector<std::string>{user_home, work, work, stick, work}));
  EXPECT_EQ(BalancingFile(), Lines({report, stick + "\\REPORT.DOC", notes, stick + "\\NOTES.DOC"}));
}

// A destination that does not exist yet is a link's side like any other: the names are still
// compared, and the first balance makes it.
TEST_F(AddLinkFlow, ADestinationMayBeANewFileInAFolderThatIsThere) {
  // The file is made in work alone. The stick folder stays empty, so both destinations below name
  // files that do not exist.
  std::string report = File(work, "REPORT.DOC");
  struct Case {
    const char* what;
    const char* destination;
    std::vector<std::string> questions;
  };
  const Case kCases[] = {
      {"the same name", "REPORT.DOC", {}},
      {"another name",
       "NOTES.TXT",
       {"REPORT.DOC and NOTES.TXT have differing names. Balance these files?",
        "DOC and TXT are different file types. Balance these files?"}},
  };
  for (const Case& row : kCases) {
    std::remove((home.Home() + "/MRB1.MRB").c_str());
    ProgramEnd end = Run([&](FlowDisplay& display) {
      display.Press(IDC_NEW_LINK);
      display.AnswerFileDialog(FileDialogAnswer{false, work, "REPORT.DOC"});
      display.AnswerFileDialog(FileDialogAnswer{false, stick, row.destination});
      // Every question gets a Yes, so the row's link is added in both cases; the row with the same
      // name has no question and queues nothing.
      for (std::size_t i = 0; i < row.questions.size(); ++i) display.AnswerMessageBox(IDYES);
    });
    EXPECT_EQ(end.exit_code, 0) << row.what << ": " << end.failure;
    std::vector<std::string> questions;
    for (const ui_testing::ShownBox& shown : end.boxes) questions.push_back(shown.box.text);
    EXPECT_EQ(questions, row.questions) << row.what;
    std::string destination = stick + "\\" + row.destination;
    EXPECT_EQ(BalancingFile(), Lines({report, destination})) << row.what;
    EXPECT_EQ(end.ListRows(IDC_LINK_LIST),
              std::vector<std::string>{"UnBalanced:\t" + report + "  and  " + destination})
        << row.what;
    // Adding writes the pair to the balancing file and leaves the disk alone. The list calls the
    // pair UnBalanced although one side is missing.
    EXPECT_FALSE(TempHome::Exists(*dos::HostPathOf(stick, &error) + "/" + row.destination))
        << row.what << ": made before any balance";
  }
}

// What a dialog refuses keeps it open with a message; nothing reaches the set.
TEST_F(AddLinkFlow, TheDialogsRefuseWhatCannotBeALinksSide) {
  File(work, "REPORT.DOC");
  // A pipe has a directory entry but is not a regular file. Its row shows that such a name is not
  // taken for a new destination either, although a new name in the same folder would be.
  ASSERT_EQ(mkfifo((*dos::HostPathOf(stick, &error) + "/PIPE.DOC").c_str(), 0600), 0);
  // An entry here, named with a lower-case letter and a colon, is a symbolic link that ties a
  // drive to a host folder. The one made below points to a folder that is never created.
  std::string dosdevices = home.Home() + "/dosdevices";
  // Drive A: stands for a stick that is not there.
  ASSERT_EQ(symlink((home.Root() + "/no-stick").c_str(), (dosdevices + "/a:").c_str()), 0);
  struct Case {
    const char* what;
    FileDialogAnswer source;
    FileDialogAnswer destination;  // none: the source is refused
    std::string refusal;
    const char* caption;
  };
  const std::string kPathNotFound =
      "\rPath not found.\rPlease verify that the correct path was given.";
  const std::string kFileNotFound =
      "\rFile not found.\rPlease verify that the correct file name was given.";
  // work holds REPORT.DOC alone, so *.TXT matches nothing while *.DOC is accepted. In the last row
  // the accepted pattern turns the second dialog into one that asks for a folder, which is why its
  // caption differs and an existing file is refused there.
  const Case kCases[] = {
      {"a source that is not there",
       {false, work, "NEW.DOC"},
       {},
       "NEW.DOC" + kFileNotFound,
       "Choose source file"},
      {"a pattern that names no file",
       {false, work, "*.TXT"},
       {},
       "*.TXT" + kFileNotFound,
       "Choose source file"},
      {"a pattern in a folder that is not there",
       {false, work, "gone\\*.DOC"},
       {},
       "gone\\*.DOC" + kPathNotFound,
       "Choose source file"},
      {"a new file in a folder that is not there",
       {false, work, "REPORT.DOC"},
       {false, stick, "gone\\REPORT.DOC"},
       "gone\\REPORT.DOC" + kPathNotFound,
       "Choose destination file"},
      {"a pipe, which is no file, new or not",
       {false, work, "REPORT.DOC"},
       {false, stick, "PIPE.DOC"},
       "PIPE.DOC" + kFileNotFound,
       "Choose destination file"},
      {"a new file on a drive that is not there",
       {false, work, "REPORT.DOC"},
       {false, {}, "A:\\REPORT.DOC"},
       "A:\\REPORT.DOC\rThe drive is not ready.\rInsert the disk or connect the drive, and try "
       "again.",
       "Choose destination file"},
      {"a file where a folder is asked for",
       {false, work, "*.DOC"},
       {false, work, "REPORT.DOC"},
       "REPORT.DOC\rThis is a file, and a folder is asked for.\rType the folder's path ending in "
       "\\, or open the folder and press OK with the name left empty.",
       "Choose destination folder"},
  };
  for (const Case& row : kCases) {
    ProgramEnd end = Run([&](FlowDisplay& display) {
      display.Press(IDC_NEW_LINK);
      display.AnswerFileDialog(row.source);
      // A destination with neither folder nor name marks a row whose source is refused. No
      // destination dialog opens then, so queuing an answer for it would put the script out of
      // step with the program.
      if (!row.destination.directory.empty() || !row.destination.file.empty()) {
        display.AnswerFileDialog(row.destination);
      }
      // OK closes the refusal, and the cancelled answer after it leaves the dialog, which ends the
      // add. The script then goes on with Run()'s own New Link.
      display.AnswerMessageBox(IDOK);
      display.AnswerFileDialog(FileDialogAnswer{true, {}, {}});
    });
    EXPECT_EQ(end.exit_code, 0) << row.what << ": " << end.failure;
    ASSERT_EQ(end.boxes.size(), 1u) << row.what;
    EXPECT_EQ(end.boxes[0].box.text, row.refusal) << row.what;
    EXPECT_EQ(end.boxes[0].box.caption, row.caption) << row.what;
    EXPECT_EQ(BalancingFile(), "(no file)") << row.what;
  }
}

// A stick that is out leaves the empty folder it is mounted on: a new file must not be linked
// there as if the folder were the stick. The folder is named as a mount point in /etc/fstab (a
// copy of the file put over it in mounts of the case's own).
TEST_F(AddLinkFlow, ANewFileIsRefusedInTheEmptyFolderOfAStickThatIsOut) {
  File(work, "REPORT.DOC");
  // Replacing /etc/fstab takes the right to mount. The steps stand in a lambda, so a failing
  // ASSERT inside leaves the lambda and not the test function itself.
  testing_support::RunAsRootWithOwnMounts("a mount folder named in /etc/fstab", [&] {
    std::string mount_folder = home.Root() + "/media-stick";
    ASSERT_EQ(mkdir(mount_folder.c_str(), 0700), 0);
    std::string fstab = home.Root() + "/fstab";
    TempHome::WriteFile(fstab, "LABEL=STICK " + mount_folder + " vfat noauto,user 0 0\n");
    // The bind mount lays the test's file over /etc/fstab, so the program reads the line written
    // above when it looks there. errno is printed because mount() reports the reason for a failure
    // nowhere else.
    ASSERT_EQ(mount(fstab.c_str(), "/etc/fstab", nullptr, MS_BIND, nullptr), 0)
        << std::strerror(errno);
    // Unlike the drive in the test before, this link leads to a folder that exists. What marks the
    // drive as not ready is that fstab names the folder and nothing is mounted on it.
    ASSERT_EQ(symlink(mount_folder.c_str(), (home.Home() + "/dosdevices/a:").c_str()), 0);
    ProgramEnd end = Run([&](FlowDisplay& display) {
      display.Press(IDC_NEW_LINK);
      display.AnswerFileDialog(FileDialogAnswer{false, work, "REPORT.DOC"});
      display.AnswerFileDialog(FileDialogAnswer{false, {}, "A:\\REPORT.DOC"});
      display.AnswerMessageBox(IDOK);
      display.AnswerFileDialog(FileDialogAnswer{true, {}, {}});
    });
    EXPECT_EQ(end.exit_code, 0) << end.failure;
    ASSERT_EQ(end.boxes.size(), 1u) << end.failure;
    EXPECT_EQ(end.boxes[0].box.text,
              "A:\\REPORT.DOC\rThe drive is not ready.\rInsert the disk or connect the drive, and "
              "try again.");
    EXPECT_EQ(BalancingFile(), "(no file)");
  });
}

// Ten files by a pattern: one is linked already, one is an INI file, one has a name no DOS path
// can hold; a folder and a file the pattern does not take are left alone.
class PatternFlow : public AddLinkFlow {
 protected:
  // The names are made out of order and in mixed case, so that the order of the links must come
  // from sorting. AddLinkFlow's constructor has already run, so work is there to fill.
  PatternFlow() {
    for (const char* name : {"b.doc", "A.DOC", "c.DOC", "E.doc", "d.DOC", "F.DOC", "g.doc", "H.DOC",
                             "WIN.INI", "i.doc"}) {
      File(work, name);
    }
    // The carriage return in the name is what a DOS path cannot hold. The file matches both *.*
    // and *.doc, and the messages below count it as left out.
    TempHome::WriteFile(*dos::HostPathOf(work, &error) + "/odd\rname.doc", "data");
    // A folder whose name fits the patterns. It must give neither a link nor a place in the counts
    // of what was left out.
    EXPECT_EQ(mkdir((*dos::HostPathOf(work, &error) + "/sub.doc").c_str(), 0700), 0);
  }
  std::string Link(const char* name) const { return work + "\\" + name; }
  std::string Copy(const char* name) const { return stick + "\\" + name; }
};

TEST_F(PatternFlow, APatternAndAFolderAddALinkForEachFileInNameOrder) {
  const std::vector<std::string> kAlready = {Link("c.DOC"), Copy("c.DOC")};
  struct Case {
    const char* what;
    FileDialogAnswer source;
    FileDialogAnswer folder;
    int ini_answer;
    std::vector<const char*> added;
    std::string message;
  };
  // The pattern *.* meets eleven files: the ten from File() and the one with the odd name. With
  // Yes that is 9 added, 1 already linked and 1 odd name; with No it is 8 added and 3 left out for
  // three reasons. The order ignores case: b.doc stands between A.DOC and d.DOC, where a plain
  // byte order would put all capitals first.
  const Case kCases[] = {
      {"every file, the folder opened and OK with no name",
       {false, work, "*.*"},
       {false, stick, ""},
       IDYES,
       {"A.DOC", "b.doc", "d.DOC", "E.doc", "F.DOC", "g.doc", "H.DOC", "i.doc", "WIN.INI"},
       "Added 9 links, each from a file that " + work +
           "\\*.* names to the file of the same name "
           "in " +
           stick +
           "\\\r\r1 left out: already in this set.\r1 left out: names that a DOS path "
           "cannot hold, or paths longer than 255 characters."},
      {"No to the INI question, the folder typed with its backslash",
       {false, {}, work + "\\*.*"},
       {false, {}, stick + "\\"},
       IDNO,
       {"A.DOC", "b.doc", "d.DOC", "E.doc", "F.DOC", "g.doc", "H.DOC", "i.doc"},
       "Added 8 links, each from a file that " + work +
           "\\*.* names to the file of the same name "
           "in " +
           stick +
           "\\\r\r1 left out: already in this set.\r1 left out: INI configuration "
           "files, as you answered.\r1 left out: names that a DOS path cannot hold, or paths "
           "longer "
           "than 255 characters."},
  };
  for (const Case& row : kCases) {
    // Puts the set back to its one link, so the second row does not find the links of the first
    // and count them as already there.
    TempHome::WriteFile(home.Home() + "/MRB1.MRB", Lines(kAlready));
    ProgramEnd end = Run([&](FlowDisplay& display) {
      display.Press(IDC_NEW_LINK);
      display.AnswerFileDialog(row.source);
      display.AnswerFileDialog(row.folder);
      // The INI question comes after the folder is chosen, and the summary comes last, so two
      // boxes are answered in this order.
      display.AnswerMessageBox(row.ini_answer);
      display.AnswerMessageBox(IDOK);
    });
    EXPECT_EQ(end.exit_code, 0) << row.what << ": " << end.failure;
    ASSERT_EQ(end.file_dialogs.size(), 3u) << row.what;
    EXPECT_EQ(end.file_dialogs[1].title, "Choose destination folder") << row.what;
    ASSERT_EQ(end.boxes.size(), 2u) << row.what;
    EXPECT_EQ(end.boxes[0].box.text, kIniQuestion) << row.what << ": asked once";
    EXPECT_EQ(end.boxes[1].box.text, row.message) << row.what;
    EXPECT_EQ(end.boxes[1].box.caption, "Mirrabel") << row.what;
    EXPECT_EQ(end.boxes[1].box.flags, MB_OK | MB_ICONINFORMATION) << row.what;
    // Links already in the set keep their place at the front; the new ones follow in name order,
    // source and destination in turn.
    std::vector<std::string> links = kAlready;
    for (const char* name : row.added) {
      links.push_back(Link(name));
      links.push_back(Copy(name));
    }
    EXPECT_EQ(BalancingFile(), Lines(links)) << row.what;
    EXPECT_EQ(end.ListRows(IDC_LINK_LIST).size(), row.added.size() + 1) << row.what;
  }
}

TEST_F(PatternFlow, APatternNeverFillsTheSetPastItsLimit) {
  struct Case {
    int links_before;
    std::string added;  // how the message begins
    std::string beyond_limit;
  };
  // The pattern *.doc takes nine files whose names can be stored, as case is ignored and WIN.INI
  // does not match. From 995 there is room for 5, so 4 are left out; from 999 there is room for 1,
  // so 8 are left out and the message turns to the singular.
  const std::vector<Case> cases = {
      {995, "Added 5 links, each from a file that ", "4 left out"},
      {999, "Added 1 link, from the file that ", "8 left out"},
  };
  for (const Case& row : cases) {
    std::vector<std::string> lines = NowhereLinks(row.links_before);
    TempHome::WriteFile(home.Home() + "/MRB1.MRB", Lines(lines));
    // Run() is not used, because the set is full after the add: its second New Link would bring
    // the limit message where the script has a file dialog to answer.
    ProgramEnd end = RunProgram([&](FlowDisplay& display) {
      TakeUserHome();
      display.SelectRow(IDC_SET_LIST, 0);
      display.Press(IDOK);
      display.Press(IDC_NEW_LINK);
      display.AnswerFileDialog(FileDialogAnswer{false, work, "*.doc"});
      display.AnswerFileDialog(FileDialogAnswer{false, stick, ""});
      display.AnswerMessageBox(IDOK);
      display.Press(IDCANCEL);
    });
    EXPECT_EQ(end.exit_code, 0) << end.failure;
    ASSERT_EQ(end.boxes.size(), 1u) << end.failure;
    EXPECT_EQ(end.boxes[0].box.text,
              row.added + work + "\\*.doc names to the file of the same name in " + stick +
                  "\\\r\r" + row.beyond_limit +
                  ": a set holds at most 1000 links.\r1 left out: names that a DOS "
                  "path cannot hold, or paths longer than 255 characters.");
    for (const char* name : {"A.DOC", "b.doc", "c.DOC", "d.DOC", "E.doc"}) {
      // Two lines make a link, so the set is full at 2 * MAX_LINKS lines. Starting at 999 links,
      // A.DOC brings 1998 lines to 2000 and the loop stops at b.doc; starting at 995, all five
      // names are needed.
      if (lines.size() == 2 * MAX_LINKS) break;
      lines.push_back(Link(name));
      lines.push_back(Copy(name));
    }
    EXPECT_EQ(BalancingFile(), Lines(lines)) << row.links_before;
  }
}

constexpr const char* kOwnFileRefused =
    "This is one of Mirrabel's own files, which Mirrabel keeps up to date itself; as a side of a "
    "link it could be overwritten.\rPlease choose another file.";

TEST_F(AddLinkFlow, RefusesTheProgramsOwnFilesAsEitherSideAndOpensTheDialogAgain) {
  // The second set, Yonder, makes MRB2.MRB a file in use although the set being opened is Work.
  const std::string index = Lines({"Work", "MRB1.MRB", "Yonder", "MRB2.MRB"});
  TempHome::WriteFile(home.Home() + "/MIRRABEL.INX", index);
  std::string report = File(work, "REPORT.DOC");
  // The open set starts with one link, so the check after each run compares real content and would
  // notice a balancing file that was lost, emptied or added to.
  const std::string links = Lines({report, File(stick, "REPORT.DOC")});
  TempHome::WriteFile(home.Home() + "/MRB1.MRB", links);
  for (const char* name : {"mirrabel.cpy", "MIRRABEL.TMP", "MIRRABEL.BAL", "MRB7.MRB"}) {
    TempHome::WriteFile(home.Home() + "/" + name, "kept\r\n");
  }
  // Another set's balancing file, kept in a folder of the user's through a symbolic link.
  std::string synced = Folder("synced");
  File(synced, "MRB2.MRB");
  // The row for this file names the link's target in the synced folder, not the entry in the home.
  // It can be refused only if the link is followed, since nothing in that path points to the home.
  ASSERT_EQ(
      symlink((home.Root() + "/synced/MRB2.MRB").c_str(), (home.Home() + "/MRB2.MRB").c_str()), 0);
  struct Case {
    const char* what;
    std::string folder;
    std::string name;
    bool as_destination;
  };
  const Case kCases[] = {
      {"the index", home.HomeDos(), "MIRRABEL.INX", false},
      {"the open set's balancing file", home.HomeDos(), "MRB1.MRB", false},
      {"the copy record, in other letters' case", home.HomeDos(), "mirrabel.cpy", false},
      {"the index's new version", home.HomeDos(), "MIRRABEL.TMP", false},
      {"the record of balanced pairs", home.HomeDos(), "MIRRABEL.BAL", false},
      {"the running copy's lock", home.HomeDos(), "MIRRABEL.LCK", false},
      {"a balancing file that a new set may take", home.HomeDos(), "MRB7.MRB", false},
      {"another set's balancing file, where its link leads", synced, "MRB2.MRB", false},
      {"the index as the destination", home.HomeDos(), "MIRRABEL.INX", true},
  };
  for (const Case& row : kCases) {
    ProgramEnd end = Run([&](FlowDisplay& display) {
      display.Press(IDC_NEW_LINK);
      // A row about the destination needs a source that is accepted first. In the other rows the
      // program's own file is the first answer.
      if (row.as_destination) display.AnswerFileDialog(FileDialogAnswer{false, work, "REPORT.DOC"});
      display.AnswerFileDialog(FileDialogAnswer{false, row.folder, row.name});
      display.AnswerMessageBox(IDOK);
      display.AnswerFileDialog(FileDialogAnswer{true, {}, {}});
    });
    EXPECT_EQ(end.exit_code, 0) << row.what << ": " << end.failure;
    ASSERT_EQ(end.boxes.size(), 1u) << row.what;
    EXPECT_EQ(end.boxes[0].box.text, row.folder + "\\" + row.name + "\r" + kOwnFileRefused)
        << row.what;
    EXPECT_EQ(end.boxes[0].box.caption,
              row.as_destination ? "Choose destination file" : "Choose source file")
        << row.what;
    EXPECT_EQ(end.boxes[0].active_caption, "Mirrabel - Work") << row.what;
    // The dialog opens again where the user went, and its Cancel ends the add.
    ASSERT_EQ(end.file_dialogs.size(), row.as_destination ? 4u : 3u) << row.what;
    // The records are the refused dialog, its reopening and the one from Run(), which makes three;
    // a destination row has the accepted source in front, which makes four. The reopened dialog is
    // therefore at 1 or at 2.
    const FileDialogRecord& again = end.file_dialogs[row.as_destination ? 2 : 1];
    EXPECT_EQ(again.title, end.boxes[0].box.caption) << row.what;
    EXPECT_EQ(again.start_directory, row.folder) << row.what;
    EXPECT_EQ(TempHome::ReadFile(home.Home() + "/MRB1.MRB"), links) << row.what;
    EXPECT_EQ(TempHome::ReadFile(home.Home() + "/MIRRABEL.INX"), index) << row.what;
  }
}

// The dialog opened again after a refused file is where the user went, not where it first opened.
TEST_F(AddLinkFlow, AfterARefusedOwnFileTheDialogOpensWhereTheUserWent) {
  std::string report = File(work, "REPORT.DOC");
  ProgramEnd end = Run([&](FlowDisplay& display) {
    display.Press(IDC_NEW_LINK);
    display.AnswerFileDialog(FileDialogAnswer{false, work, "REPORT.DOC"});
    display.AnswerFileDialog(FileDialogAnswer{false, stick, "REPORT.DOC"});
    display.Press(IDC_NEW_LINK);
    display.AnswerFileDialog(FileDialogAnswer{false, home.HomeDos(), "MIRRABEL.INX"});
    display.AnswerMessageBox(IDOK);
    display.AnswerFileDialog(FileDialogAnswer{true, {}, {}});
  });
  EXPECT_EQ(end.exit_code, 0) << end.failure;
  // Source and destination of the first link, the source dialog that meets the refusal, its
  // reopening, and the one from Run(). Records 2 and 3 belong to the same add, before and after
  // the refusal.
  ASSERT_EQ(end.file_dialogs.size(), 5u) << end.failure;
  EXPECT_EQ(end.file_dialogs[2].start_directory, work) << "where the last source was";
  EXPECT_EQ(end.file_dialogs[3].start_directory, home.HomeDos()) << "where the user went";
}

// A name no DOS path can hold is refused by the dialog itself, so nothing reaches the set.
TEST_F(AddLinkFlow, ANameNoDosPathCanHoldNeverReachesTheBalancingFile) {
  std::string cr_name = *dos::HostPathOf(work, &error) + "/report\r.txt";
  TempHome::WriteFile(cr_name, "data");
  // On the host this is one file whose name contains a backslash. Read as a DOS path the same
  // characters mean b.txt in the folder a, which is made below, so a dialog that took the name at
  // face value would find an existing file and link the wrong one.
  TempHome::WriteFile(*dos::HostPathOf(work, &error) + "/a\\b.txt", "data");
  ASSERT_EQ(mkdir((*dos::HostPathOf(work, &error) + "/a").c_str(), 0700), 0);
  File(work + "\\a", "b.txt");                            // where the DOS reading of a\b.txt leads
  const char* kTyped[] = {"report\r.txt", "a\\\\b.txt"};  // the bytes, and the listed form
  for (const char* typed : kTyped) {
    ProgramEnd end = Run([&](FlowDisplay& display) {
      display.Press(IDC_NEW_LINK);
      display.AnswerFileDialog(FileDialogAnswer{false, work, typed});
      display.AnswerMessageBox(IDOK);
      display.AnswerFileDialog(FileDialogAnswer{true, {}, {}});
    });
    EXPECT_EQ(end.exit_code, 0) << typed << ": " << end.failure;
    ASSERT_EQ(end.boxes.size(), 1u) << typed;
    EXPECT_EQ(end.boxes[0].box.caption, "Choose source file");
    // The first carriage return in the text must be the one in front of the explanation. A raw one
    // from the file's name would stand earlier and make the two positions differ.
    EXPECT_EQ(end.boxes[0].box.text.find('\r'), end.boxes[0].box.text.find("\rThe name of the"))
        << "the name is shown escaped, on a line of its own";
    EXPECT_EQ(BalancingFile(), "(no file)") << typed;
  }
}

TEST_F(AddLinkFlow, AFullSetGivesTheLimitMessageAndNoDialog) {
  // The set is exactly at the limit of 1000 links, which is 2000 lines. The files need not exist,
  // because it is the number of links that brings the message.
  std::vector<std::string> lines = NowhereLinks(1000);
  TempHome::WriteFile(home.Home() + "/MRB1.MRB", Lines(lines));
  ProgramEnd end = RunProgram([&](FlowDisplay& display) {
    display.SelectRow(IDC_SET_LIST, 0);
    display.Press(IDOK);
    display.Press(IDC_NEW_LINK);
    display.AnswerMessageBox(IDOK);
    display.Press(IDCANCEL);
  });
  EXPECT_EQ(end.exit_code, 0) << end.failure;
  ASSERT_EQ(end.boxes.size(), 1u) << end.failure;
  EXPECT_EQ(end.boxes[0].box.text, "Sorry, you are attempting to balance too many files!");
  EXPECT_EQ(end.boxes[0].box.caption, "Mirrabel");
  EXPECT_EQ(end.boxes[0].box.flags, MB_OK);
  EXPECT_EQ(end.boxes[0].active_caption, "Mirrabel - Work");
  EXPECT_TRUE(end.file_dialogs.empty());
  EXPECT_EQ(TempHome::ReadFile(home.Home() + "/MRB1.MRB"), Lines(lines));
}

TEST_F(AddLinkFlow, AHomeThatCannotBeEnteredAgainEndsTheProgram) {
  struct Case {
    const char* what;
    std::vector<FileDialogAnswer> answers;
  };
  // AddLink() goes back to the home on both ways out, after a cancelled source and after the
  // destination dialog, and the failure must end the program on either one.
  const Case kCases[] = {
      {"after a cancelled source", {FileDialogAnswer{true, {}, {}}}},
      {"after the destination",
       {FileDialogAnswer{false, work, "REPORT.DOC"}, FileDialogAnswer{true, {}, {}}}},
  };
  File(work, "REPORT.DOC");
  for (const Case& row : kCases) {
    ProgramEnd end = RunProgram(
        [&](FlowDisplay& display) {
          for (const FileDialogAnswer& answer : row.answers) display.AnswerFileDialog(answer);
          display.AnswerMessageBox(IDOK);
        },
        [] {
          PrepareProgram();
          // Changed after PrepareProgram(), so the start itself succeeds and the missing folder is
          // first met when AddLink() tries to return to the home.
          HomeDir = HomeDir + "\\gone";
          AddLink(kNoWindow);
        });
    EXPECT_EQ(end.exit_code, 3) << row.what << ": " << end.failure;
    ASSERT_EQ(end.boxes.size(), 1u) << row.what;
    // rfind() with position 0 tests whether the text begins with this prefix. What follows "at "
    // is left open, as the test does not depend on it.
    EXPECT_EQ(end.boxes[0].box.text.rfind("Runtime error 003 at ", 0), 0u) << end.boxes[0].box.text;
    EXPECT_EQ(end.file_dialogs.size(), row.answers.size()) << row.what;
  }
}

}  // namespace
}  // namespace ui_test
