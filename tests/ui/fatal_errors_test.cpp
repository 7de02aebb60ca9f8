// The program's ends that a user must be able to read after the terminal is given back: a fatal
// file error on a full home, after its box, and a read-only home, where no second copy could be
// kept from starting. Each on a home of the case's own volume.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <functional>
#include <regex>
#include <string>

#include "platform/dos/dos.h"
#include "platform/win/file_dialog.h"
#include "platform/win/win.h"
#include "resources/resource_ids.h"
#include "tests/support/temp_home.h"
#include "tests/support/user_namespace_gtest.h"
#include "tests/ui/program_run.h"

namespace ui_test {
namespace {

using testing_support::TempHome;
using ui_testing::FlowDisplay;
using ui_testing::ProgramEnd;
using ui_testing::RunProgram;

// The last line the program wrote on standard error.
std::string LastLine(const std::string& output) {
  std::size_t end = output.ends_with('\n') ? output.size() - 1 : output.size();
  std::size_t start = output.rfind('\n', end == 0 ? 0 : end - 1);
  return output.substr(start == std::string::npos ? 0 : start + 1, end - (start + 1));
}

class FatalEnds : public ::testing::Test {
 protected:
  // A home on a tmpfs of the case's own, holding two sets; `body` runs with it mounted.
  void OnHomeOfItsOwn(const std::function<void()>& body) {
    testing_support::OnOwnTmpfs("mounting a 64 KiB tmpfs as the home", home.Home(),
                                "size=64k,mode=0700", [&] {
                                  TempHome::WriteFile(home.Home() + "/MIRRABEL.INX",
                                                      "Work\r\nMRB1.MRB\r\nHome\r\nMRB2.MRB\r\n");
                                  body();
                                });
  }

  TempHome home;
};

TEST_F(FatalEnds, AFullHomeShowsTheBoxThenSaysWhichFileAndWhyAndEndsWith101) {
  const std::string source = home.Root() + "/work/NOTES.TXT";
  const std::string destination = home.Root() + "/stick/NOTES.TXT";
  ASSERT_EQ(mkdir((home.Root() + "/work").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((home.Root() + "/stick").c_str(), 0700), 0);
  TempHome::WriteFile(source, "notes");
  TempHome::WriteFile(destination, "notes");
  const struct {
    const char* what;
    std::function<void(FlowDisplay&)> script;
    const char* file;  // in the home
  } kCases[] = {
      {"a new set",
       [](FlowDisplay& display) {
         display.Press(IDC_NEW_SET);
         display.Press(win::IDOK);  // the set description dialog, as it is proposed
       },
       "MIRRABEL.INX"},
      {"deleting a set",
       [](FlowDisplay& display) {
         display.SelectRow(IDC_SET_LIST, 0);
         display.Press(IDC_DELETE_SET);
         display.AnswerMessageBox(win::IDYES);
       },
       "MIRRABEL.INX"},
      {"adding a link",
       [&](FlowDisplay& display) {
         display.SelectRow(IDC_SET_LIST, 1);  // "Work   [MRB1.MRB]"
         display.Press(win::IDOK);
         display.Press(IDC_NEW_LINK);
         display.AnswerFileDialog(win::FileDialogAnswer{false, {}, dos::DosPathOf(source)});
         display.AnswerFileDialog(win::FileDialogAnswer{false, {}, dos::DosPathOf(destination)});
       },
       "MRB1.MRB"},
  };
  OnHomeOfItsOwn([&] {
    const std::string index = TempHome::ReadFile(home.Home() + "/MIRRABEL.INX");
    TempHome::FillVolume(home.Home());
    for (const auto& row : kCases) {
      SCOPED_TRACE(row.what);
      ProgramEnd end = RunProgram([&](FlowDisplay& display) {
        row.script(display);
        display.AnswerMessageBox(win::IDOK);  // the runtime error's box
      });
      EXPECT_EQ(end.exit_code, dos::kWriteError) << end.failure;
      ASSERT_FALSE(end.boxes.empty());
      EXPECT_TRUE(std::regex_match(end.boxes.back().box.text,
                                   std::regex("Runtime error 101 at [0-9A-F]{4}:[0-9A-F]{4}\\.")))
          << end.boxes.back().box.text;
      EXPECT_EQ(LastLine(end.error_output), "mirrabel: " + home.HomeDos() + "\\" + row.file +
                                                ": the disk is full (runtime error 101)")
          << end.error_output;
      EXPECT_EQ(TempHome::ReadFile(home.Home() + "/MIRRABEL.INX"), index);
      EXPECT_FALSE(TempHome::Exists(home.Home() + "/MRB1.MRB"));
    }
  });
}

TEST_F(FatalEnds, AReadOnlyHomeWhereNoLockCanBeTakenDoesNotStart) {
  OnHomeOfItsOwn([&] {
    ASSERT_EQ(mount(nullptr, home.Home().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    ProgramEnd end = RunProgram([](FlowDisplay&) {});
    EXPECT_EQ(end.exit_code, 1) << end.failure;
    EXPECT_TRUE(end.boxes.empty()) << end.BoxTexts().front();
    EXPECT_TRUE(end.titles.empty()) << "no window was made";
    EXPECT_EQ(LastLine(end.error_output),
              "Mirrabel cannot keep to one copy in " + home.Home() +
                  ": its lock MIRRABEL.LCK cannot be taken there (the disk is read-only). Make "
                  "that folder writable, or choose another by setting XDG_DATA_HOME (Mirrabel "
                  "keeps its files in $XDG_DATA_HOME/mirrabel), and start Mirrabel again.")
        << end.error_output;
  });
}

}  // namespace
}  // namespace ui_test
