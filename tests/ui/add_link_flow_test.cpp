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
#include "storage/program_state.h"
#include "tests/support/temp_home.h"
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

constexpr const char* kIniQuestion =
    "You are attempting to balance INI configuration files.\r\rIt is not recommended that you "
    "balance these files as they often contain information relevant to hardware configuration "
    "of your computer.\r\rBalance these files?";

class AddLinkFlow : public ::testing::Test {
 protected:
  AddLinkFlow() {
    TempHome::WriteFile(home.Home() + "/MIRRABEL.INX", Lines({"Work", "MRB1.MRB"}));
    work = Folder("work");
    stick = Folder("stick");
  }

  std::string Folder(const std::string& name) {
    std::string host = home.Root() + "/" + name;
    EXPECT_EQ(mkdir(host.c_str(), 0700), 0);
    return dos::DosPathOf(host);
  }
  // A file in a folder made by Folder(), given by the folder's DOS path; each file made is
  // newer than the one before, so a new link shows as not balanced.
  std::string File(const std::string& folder, const std::string& name) {
    std::string host = *dos::HostPathOf(folder, &error) + "/" + name;
    TempHome::WriteFile(host, "data");
    TempHome::SetMtime(host, 1'000'000'000 + 10 * ++files_made);
    return folder + "\\" + name;
  }

  // Opens the set, runs `add` in the main window, then a second New Link whose source dialog
  // is cancelled (it shows where the first left the current directory), then Exit.
  ProgramEnd Run(const std::function<void(FlowDisplay&)>& add) {
    return RunProgram([&](FlowDisplay& display) {
      display.SelectRow(IDC_SET_LIST, 0);
      display.Press(IDOK);
      add(display);
      display.Press(IDC_NEW_LINK);
      display.AnswerFileDialog(FileDialogAnswer{true, {}, {}});
      display.Press(IDCANCEL);
    });
  }

  std::string BalancingFile() const {
    std::string path = home.Home() + "/MRB1.MRB";
    return TempHome::Exists(path) ? TempHome::ReadFile(path) : "(no file)";
  }

  TempHome home;
  std::string work, stick;
  int error = 0;
  int files_made = 0;
};

TEST_F(AddLinkFlow, AsksAboutUnrelatedFilesAndAddsOnlyWhenEveryAnswerIsYes) {
  struct Case {
    const char* what;
    const char* source;
    const char* destination;
    std::vector<int> answers;
    std::vector<std::string> questions;
    bool added;
  };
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
    std::remove((home.Home() + "/MRB1.MRB").c_str());
    std::string source = File(work, row.source);
    std::string destination = File(stick, row.destination);
    ProgramEnd end = Run([&](FlowDisplay& display) {
      display.Press(IDC_NEW_LINK);
      display.AnswerFileDialog(FileDialogAnswer{false, work, row.source});
      display.AnswerFileDialog(FileDialogAnswer{false, stick, row.destination});
      for (int answer : row.answers) display.AnswerMessageBox(answer);
    });
    EXPECT_EQ(end.exit_code, 0) << row.what << ": " << end.failure;
    std::vector<std::string> questions;
    for (const ui_testing::ShownBox& shown : end.boxes) {
      questions.push_back(shown.box.text);
      EXPECT_EQ(shown.box.caption, "Confirm") << row.what;
      EXPECT_EQ(shown.box.flags, 0x24u) << row.what;
      EXPECT_EQ(shown.active_caption, "Mirrabel - Work") << row.what;
    }
    EXPECT_EQ(questions, row.questions) << row.what;
    EXPECT_EQ(BalancingFile(), row.added ? Lines({source, destination}) : "(no file)") << row.what;
    ASSERT_EQ(end.file_dialogs.size(), 3u) << row.what;
    EXPECT_EQ(end.file_dialogs[0].title, "Choose source file") << row.what;
    EXPECT_EQ(end.file_dialogs[0].flags, 0x1004u) << row.what;
    EXPECT_EQ(end.file_dialogs[0].start_directory, home.HomeDos()) << row.what;
    EXPECT_EQ(end.file_dialogs[1].title, "Choose destination file") << row.what;
    // The destination dialog opens where the source dialog was left.
    EXPECT_EQ(end.file_dialogs[1].start_directory, work) << row.what;
    EXPECT_EQ(end.file_dialogs[2].start_directory, home.HomeDos()) << row.what;
    EXPECT_EQ(end.file_dialogs[0].owner, end.file_dialogs[1].owner) << row.what;
    if (row.added) {
      EXPECT_EQ(end.ListRows(IDC_LINK_LIST),
                std::vector<std::string>{"UnBalanced:\t" + source + "  and  " + destination})
          << row.what;
    }
  }
}

TEST_F(AddLinkFlow, ACancelledDialogAddsNothingAndReturnsToTheHome) {
  std::string source = File(work, "REPORT.DOC");
  struct Case {
    const char* what;
    bool cancel_source;
    std::size_t dialogs;  // with the second New Link's
  };
  const Case kCases[] = {{"source", true, 2}, {"destination", false, 3}};
  for (const Case& row : kCases) {
    ProgramEnd end = Run([&](FlowDisplay& display) {
      display.Press(IDC_NEW_LINK);
      if (row.cancel_source) {
        display.AnswerFileDialog(FileDialogAnswer{true, work, {}});
      } else {
        display.AnswerFileDialog(FileDialogAnswer{false, work, "REPORT.DOC"});
        display.AnswerFileDialog(FileDialogAnswer{true, stick, {}});
      }
    });
    EXPECT_EQ(end.exit_code, 0) << row.what << ": " << end.failure;
    EXPECT_TRUE(end.boxes.empty()) << row.what;
    EXPECT_EQ(BalancingFile(), "(no file)") << row.what;
    ASSERT_EQ(end.file_dialogs.size(), row.dialogs) << row.what;
    EXPECT_EQ(end.file_dialogs.back().start_directory, home.HomeDos()) << row.what;
  }
}

constexpr const char* kOwnFileRefused =
    "This is one of Mirrabel's own files, which Mirrabel keeps up to date itself; as a side of a "
    "link it could be overwritten.\rPlease choose another file.";

TEST_F(AddLinkFlow, RefusesTheProgramsOwnFilesAsEitherSideAndOpensTheDialogAgain) {
  const std::string index = Lines({"Work", "MRB1.MRB", "Yonder", "MRB2.MRB"});
  TempHome::WriteFile(home.Home() + "/MIRRABEL.INX", index);
  std::string report = File(work, "REPORT.DOC");
  const std::string links = Lines({report, File(stick, "REPORT.DOC")});
  TempHome::WriteFile(home.Home() + "/MRB1.MRB", links);
  for (const char* name : {"mirrabel.cpy", "MIRRABEL.TMP", "MIRRABEL.BAL", "MRB7.MRB"}) {
    TempHome::WriteFile(home.Home() + "/" + name, "kept\r\n");
  }
  // Another set's balancing file, kept in a folder of the user's through a symbolic link.
  std::string synced = Folder("synced");
  File(synced, "MRB2.MRB");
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
    const FileDialogRecord& again = end.file_dialogs[row.as_destination ? 2 : 1];
    EXPECT_EQ(again.title, end.boxes[0].box.caption) << row.what;
    EXPECT_EQ(again.start_directory, row.folder) << row.what;
    EXPECT_EQ(TempHome::ReadFile(home.Home() + "/MRB1.MRB"), links) << row.what;
    EXPECT_EQ(TempHome::ReadFile(home.Home() + "/MIRRABEL.INX"), index) << row.what;
  }
}

// A name no DOS path can hold is refused by the dialog itself, so nothing reaches the set.
TEST_F(AddLinkFlow, ANameNoDosPathCanHoldNeverReachesTheBalancingFile) {
  std::string cr_name = *dos::HostPathOf(work, &error) + "/report\r.txt";
  TempHome::WriteFile(cr_name, "data");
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
    EXPECT_EQ(end.boxes[0].box.text.find('\r'), end.boxes[0].box.text.find("\rThe name of the"))
        << "the name is shown escaped, on a line of its own";
    EXPECT_EQ(BalancingFile(), "(no file)") << typed;
  }
}

TEST_F(AddLinkFlow, AFullSetGivesTheLimitMessageAndNoDialog) {
  std::vector<std::string> lines;
  for (int link = 1; link <= 1000; ++link) {
    lines.push_back("C:\\nowhere\\S" + std::to_string(link));
    lines.push_back("C:\\nowhere\\D" + std::to_string(link));
  }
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
          HomeDir = HomeDir + "\\gone";
          AddLink(kNoWindow);
        });
    EXPECT_EQ(end.exit_code, 3) << row.what << ": " << end.failure;
    ASSERT_EQ(end.boxes.size(), 1u) << row.what;
    EXPECT_EQ(end.boxes[0].box.text.rfind("Runtime error 003 at ", 0), 0u) << end.boxes[0].box.text;
    EXPECT_EQ(end.file_dialogs.size(), row.answers.size()) << row.what;
  }
}

}  // namespace
}  // namespace ui_test
