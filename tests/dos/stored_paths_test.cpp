// A path the program stored names exactly one file; only what the user types, and the program's
// own files in its home, are matched without regard to case, and only where one name alone
// matches.

#include <sys/stat.h>

#include <string>

#include "gtest/gtest.h"
#include "platform/dos/dos.h"
#include "platform/dos/file_helpers.h"
#include "tests/support/temp_home.h"

namespace {

using testing_support::TempHome;

class StoredPathsTest : public ::testing::Test {
 protected:
  StoredPathsTest() : folder_(home_.Root() + "/files") {
    mkdir(folder_.c_str(), 0755);
    TempHome::WriteFile(folder_ + "/Data.txt", "the link's source");
    TempHome::WriteFile(folder_ + "/data.txt", "a file nobody linked");
  }
  std::string Dos(const std::string& name) const { return dos::DosPathOf(folder_) + "\\" + name; }
  void ExpectUntouched() const {
    EXPECT_EQ(TempHome::ReadFile(folder_ + "/Data.txt"), "the link's source");
    EXPECT_EQ(TempHome::ReadFile(folder_ + "/data.txt"), "a file nobody linked");
  }

  TempHome home_;
  std::string folder_;
};

TEST_F(StoredPathsTest, AStoredNameThatIsNotThereAsWrittenIsMissing) {
  const std::string missing = Dos("DATA.TXT");
  EXPECT_FALSE(FileExists(missing));
  EXPECT_TRUE(FileExists(Dos("Data.txt")));
  EXPECT_EQ(dos::VersionOf(missing), std::nullopt);

  dos::BlockFile block;
  block.Open(missing, 1);
  EXPECT_EQ(dos::IoResult(), dos::kFileNotFound);
  dos::TextFile text;
  text.OpenForReading(missing);
  EXPECT_EQ(dos::IoResult(), dos::kFileNotFound);
  dos::Erase(missing);
  EXPECT_EQ(dos::IoResult(), dos::kFileNotFound);
  dos::Rename(missing, Dos("OTHER.TXT"));
  EXPECT_EQ(dos::IoResult(), dos::kFileNotFound);
  dos::RenameOver(missing, Dos("OTHER.TXT"));
  EXPECT_EQ(dos::IoResult(), dos::kFileNotFound);
  // A folder named in another case is not the folder either.
  std::string other_folder = dos::DosPathOf(home_.Root()) + "\\FILES\\Data.txt";
  EXPECT_FALSE(FileExists(other_folder));
  block.Open(other_folder, 1);
  EXPECT_EQ(dos::IoResult(), dos::kPathNotFound);
  ExpectUntouched();
}

TEST_F(StoredPathsTest, WritingAStoredNameMakesThatFileAndNoOther) {
  const std::string missing = Dos("DATA.TXT");
  EXPECT_TRUE(dos::CanReplaceBeside(missing));
  CountedString temp = dos::TempNameBeside(missing);
  EXPECT_EQ(temp.view().substr(0, Dos(".DATA.TXT.mrb-").size()), Dos(".DATA.TXT.mrb-"));

  dos::BlockFile block;
  block.Create(missing, 1);
  ASSERT_EQ(dos::IoResult(), dos::kOk);
  block.Write("the copy", 8);
  block.Close();
  ASSERT_EQ(dos::IoResult(), dos::kOk);
  EXPECT_EQ(TempHome::ReadFile(folder_ + "/DATA.TXT"), "the copy");
  ExpectUntouched();

  dos::Erase(missing);
  EXPECT_EQ(dos::IoResult(), dos::kOk);
  EXPECT_FALSE(TempHome::Exists(folder_ + "/DATA.TXT"));
  ExpectUntouched();
}

TEST_F(StoredPathsTest, ATypedNameIsMatchedWithoutCaseOnlyWhereOneNameAloneMatches) {
  TempHome::WriteFile(folder_ + "/Report.doc", "x");
  mkdir((folder_ + "/Letters").c_str(), 0755);
  mkdir((folder_ + "/Old").c_str(), 0755);
  mkdir((folder_ + "/OLD").c_str(), 0755);
  struct Row {
    std::string typed;
    std::string host;  // empty: refused
    int error;
  };
  const Row kRows[] = {
      {Dos("data.txt"), folder_ + "/data.txt", dos::kOk},  // as written comes first
      {Dos("Data.txt"), folder_ + "/Data.txt", dos::kOk},
      {Dos("DATA.TXT"), "", dos::kAmbiguousName},  // two names, neither as typed
      {Dos("report.DOC"), folder_ + "/Report.doc", dos::kOk},
      {Dos("letters\\new.txt"), folder_ + "/Letters/new.txt", dos::kOk},
      {Dos("old\\new.txt"), "", dos::kAmbiguousName},  // a folder as well
      {Dos("OLD\\new.txt"), folder_ + "/OLD/new.txt", dos::kOk},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.typed);
    int error = dos::kOk;
    std::optional<std::string> host = dos::HostPathOf(row.typed, &error);
    EXPECT_EQ(host.value_or(""), row.host);
    if (!host) {
      EXPECT_EQ(error, row.error);
    }
  }
  dos::ChangeDir(Dos("old"));
  EXPECT_EQ(dos::IoResult(), dos::kAmbiguousName);
  dos::ChangeDir(Dos("LETTERS"));
  EXPECT_EQ(dos::IoResult(), dos::kOk);
  EXPECT_EQ(dos::CurrentDir(), Dos("Letters")) << "the folder as it stands on disk";
}

// The program's own files in its home are found in any case, as its DOS names always were.
TEST_F(StoredPathsTest, TheHomesOwnFilesAreFoundInAnyCase) {
  TempHome::WriteFile(home_.Home() + "/mirrabel.inx", "Work\r\nMRB1.MRB\r\n");
  dos::TextFile index;
  index.OpenForReading("MIRRABEL.INX");  // the home is the current directory
  ASSERT_EQ(dos::IoResult(), dos::kOk);
  EXPECT_EQ(index.ReadLine(), "Work");
  index.Close();
  EXPECT_TRUE(FileExists(home_.HomeDos() + "\\MIRRABEL.INX"));

  TempHome::WriteFile(home_.Home() + "/Mirrabel.Inx", "Other\r\n");
  index.OpenForReading("MIRRABEL.INX");
  EXPECT_EQ(dos::IoResult(), dos::kAmbiguousName) << "neither file is the index";
  EXPECT_FALSE(index.IsOpen());
  // Below the home, a name is a stored path like any other.
  mkdir((home_.Home() + "/sub").c_str(), 0755);
  TempHome::WriteFile(home_.Home() + "/sub/mrb1.mrb", "x");
  EXPECT_FALSE(FileExists("sub\\MRB1.MRB"));
}

}  // namespace
