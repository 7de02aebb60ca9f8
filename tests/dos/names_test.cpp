#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "gtest/gtest.h"
#include "platform/dos/dos.h"
#include "tests/support/temp_home.h"

namespace {

using testing_support::TempHome;

class NamesTest : public ::testing::Test {
 protected:
  std::string HostPath(const std::string& name) const { return home_.Home() + "/" + name; }
  std::string Dos(const std::string& name) const { return home_.HomeDos() + "\\" + name; }

  TempHome home_;
};

TEST_F(NamesTest, EraseRemovesAFileAndSaysWhyItCannot) {
  TempHome::WriteFile(HostPath("GONE.TXT"), "x");
  dos::Erase("gone.txt");
  EXPECT_EQ(dos::IoResult(), dos::kOk);
  EXPECT_FALSE(TempHome::Exists(HostPath("GONE.TXT")));

  mkdir(HostPath("FOLDER").c_str(), 0755);
  struct Row {
    const char* name;
    int error;
  };
  const Row kRows[] = {
      {"GONE.TXT", dos::kFileNotFound},
      {"NODIR\\GONE.TXT", dos::kPathNotFound},
      {"FOLDER", dos::kAccessDenied},
      {"Q:\\GONE.TXT", dos::kInvalidDrive},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    dos::Erase(row.name);
    EXPECT_EQ(dos::IoResult(), row.error);
  }
  EXPECT_TRUE(TempHome::Exists(HostPath("FOLDER")));
}

TEST_F(NamesTest, EraseOfALinkRemovesTheLinkNotTheFile) {
  TempHome::WriteFile(HostPath("REAL.TXT"), "x");
  symlink(HostPath("REAL.TXT").c_str(), HostPath("LINK.TXT").c_str());
  symlink(HostPath("NOWHERE.TXT").c_str(), HostPath("DANGLING.TXT").c_str());
  dos::Erase("LINK.TXT");
  dos::Erase("DANGLING.TXT");
  EXPECT_EQ(dos::IoResult(), dos::kOk);
  EXPECT_FALSE(TempHome::Exists(HostPath("LINK.TXT")));
  EXPECT_FALSE(TempHome::Exists(HostPath("DANGLING.TXT")));
  EXPECT_TRUE(TempHome::Exists(HostPath("REAL.TXT")));
}

TEST_F(NamesTest, RenameRefusesAnExistingTargetWhateverItsCase) {
  TempHome::WriteFile(HostPath("FROM.TXT"), "from");
  TempHome::WriteFile(HostPath("TO.TXT"), "to");
  dos::Rename("FROM.TXT", "to.txt");
  EXPECT_EQ(dos::IoResult(), dos::kAccessDenied);
  EXPECT_EQ(TempHome::ReadFile(HostPath("TO.TXT")), "to");

  dos::Rename("FROM.TXT", "NEW.TXT");
  EXPECT_EQ(dos::IoResult(), dos::kOk);
  EXPECT_EQ(TempHome::ReadFile(HostPath("NEW.TXT")), "from");
  EXPECT_FALSE(TempHome::Exists(HostPath("FROM.TXT")));

  dos::Rename("FROM.TXT", "OTHER.TXT");
  EXPECT_EQ(dos::IoResult(), dos::kFileNotFound);
}

TEST_F(NamesTest, RenameOverReplacesTheTarget) {
  TempHome::WriteFile(HostPath("NEW.TXT"), "new");
  TempHome::WriteFile(HostPath("OLD.TXT"), "old");
  dos::RenameOver("NEW.TXT", "old.txt");
  EXPECT_EQ(dos::IoResult(), dos::kOk);
  EXPECT_EQ(TempHome::ReadFile(HostPath("OLD.TXT")), "new");
  EXPECT_FALSE(TempHome::Exists(HostPath("NEW.TXT")));
  EXPECT_FALSE(TempHome::Exists(HostPath("old.txt")));
}

TEST_F(NamesTest, RenameOverALinkReplacesTheLinkedFileAndKeepsTheLink) {
  mkdir(HostPath("ELSEWHERE").c_str(), 0755);
  TempHome::WriteFile(HostPath("ELSEWHERE/REAL.TXT"), "old");
  symlink(HostPath("ELSEWHERE/REAL.TXT").c_str(), HostPath("LINK.TXT").c_str());
  TempHome::WriteFile(HostPath("ELSEWHERE/NEW.TXT"), "new");
  dos::RenameOver("ELSEWHERE\\NEW.TXT", "LINK.TXT");
  EXPECT_EQ(dos::IoResult(), dos::kOk);
  struct stat status;
  ASSERT_EQ(lstat(HostPath("LINK.TXT").c_str(), &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));
  EXPECT_EQ(TempHome::ReadFile(HostPath("ELSEWHERE/REAL.TXT")), "new");
}

TEST_F(NamesTest, RenameOverLeavesAReadOnlyTarget) {
  TempHome::WriteFile(HostPath("NEW.TXT"), "new");
  TempHome::WriteFile(HostPath("RO.TXT"), "old");
  chmod(HostPath("RO.TXT").c_str(), 0444);
  dos::RenameOver("NEW.TXT", "RO.TXT");
  EXPECT_EQ(dos::IoResult(), dos::kAccessDenied);
  EXPECT_EQ(TempHome::ReadFile(HostPath("RO.TXT")), "old");
  EXPECT_TRUE(TempHome::Exists(HostPath("NEW.TXT")));
}

TEST_F(NamesTest, CanReplaceBesideOnlyASingleWritableRegularFileOrNone) {
  TempHome::WriteFile(HostPath("PLAIN.TXT"), "x");
  TempHome::WriteFile(HostPath("LINKED.TXT"), "x");
  link(HostPath("LINKED.TXT").c_str(), HostPath("SECOND NAME.TXT").c_str());
  TempHome::WriteFile(HostPath("RO.TXT"), "x");
  chmod(HostPath("RO.TXT").c_str(), 0444);
  mkdir(HostPath("FOLDER").c_str(), 0755);
  struct Row {
    const char* name;
    bool replaceable;
  };
  const Row kRows[] = {
      {"PLAIN.TXT", true},        {"MISSING.TXT", true}, {"LINKED.TXT", false},
      {"RO.TXT", false},          {"FOLDER", false},     {"NODIR\\MISSING.TXT", false},
      {"Q:\\MISSING.TXT", false},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(dos::CanReplaceBeside(row.name), row.replaceable);
  }
  EXPECT_EQ(dos::IoResult(), dos::kOk);
}

TEST_F(NamesTest, TempNameBesideIsAFreshHiddenNameBesideTheRealFile) {
  mkdir(HostPath("ELSEWHERE").c_str(), 0755);
  TempHome::WriteFile(HostPath("ELSEWHERE/Report.doc"), "x");
  symlink(HostPath("ELSEWHERE/Report.doc").c_str(), HostPath("LINK.DOC").c_str());

  CountedString plain = dos::TempNameBeside("ELSEWHERE\\report.doc");
  const std::string prefix = Dos("ELSEWHERE\\.Report.doc.mrb-");
  ASSERT_EQ(plain.view().substr(0, prefix.size()), prefix) << plain.view();
  EXPECT_EQ(plain.size(), prefix.size() + 8);
  EXPECT_NE(dos::TempNameBeside("ELSEWHERE\\Report.doc"), plain) << "each name is fresh";

  CountedString through_link = dos::TempNameBeside("LINK.DOC");
  EXPECT_EQ(through_link.view().substr(0, prefix.size()), prefix) << through_link.view();

  CountedString for_new = dos::TempNameBeside("NEW.DOC");
  EXPECT_EQ(for_new.view().substr(0, Dos(".NEW.DOC.mrb-").size()), Dos(".NEW.DOC.mrb-"));

  int error = dos::kOk;
  std::optional<std::string> host = dos::HostPathOf(plain, &error);
  ASSERT_TRUE(host);
  EXPECT_FALSE(TempHome::Exists(*host)) << "the name is only given, not made";
}

TEST_F(NamesTest, TempNameBesideIsEmptyWhenThereIsNoPlace) {
  EXPECT_TRUE(dos::TempNameBeside("NODIR\\FILE.TXT").empty());
  EXPECT_TRUE(dos::TempNameBeside("Q:\\FILE.TXT").empty());
  std::string long_name(240, 'n');  // a name the host takes, whose hidden twin it does not
  EXPECT_TRUE(dos::TempNameBeside(long_name).empty());
  EXPECT_EQ(dos::IoResult(), dos::kOk);
}

}  // namespace
