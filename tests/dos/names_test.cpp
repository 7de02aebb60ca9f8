/*
 * Checks erasing, renaming and temporary naming of files through DOS names, against a real folder
 * on the host. The tests lay out files, links and folders by host path, call the dos functions
 * with DOS names, and then look at the error from IoResult, at what is left on the disk, or at
 * both. Names without a drive or folder are expected to land in the temporary home. Several tests
 * build on the state their earlier calls left, so the order of calls within a test matters.
 */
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
  // HostPath and Dos spell the same home folder in two ways: this one takes names with forward
  // slashes, Dos takes them with backslashes.
  std::string HostPath(const std::string& name) const { return home_.Home() + "/" + name; }
  std::string Dos(const std::string& name) const { return home_.HomeDos() + "\\" + name; }

  TempHome home_;
};

TEST_F(NamesTest, EraseRemovesAFileAndSaysWhyItCannot) {
  TempHome::WriteFile(HostPath("GONE.TXT"), "x");
  // The lower-case name has to find GONE.TXT, although the host may tell the two spellings apart.
  dos::Erase("gone.txt");
  EXPECT_EQ(dos::IoResult(), dos::kOk);
  EXPECT_FALSE(TempHome::Exists(HostPath("GONE.TXT")));

  mkdir(HostPath("FOLDER").c_str(), 0755);
  struct Row {
    const char* name;
    int error;
  };
  // The first row relies on the erase above having removed GONE.TXT. A missing file and a missing
  // folder on the way to it give different errors, and a folder is refused rather than removed.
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
  // This link's target never exists, so an erase that followed links would find nothing to remove.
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
  // On a host that tells case apart, a bare rename would succeed here and leave both TO.TXT and
  // to.txt; the target has to be looked up without regard to case.
  dos::Rename("FROM.TXT", "to.txt");
  EXPECT_EQ(dos::IoResult(), dos::kAccessDenied);
  EXPECT_EQ(TempHome::ReadFile(HostPath("TO.TXT")), "to");

  dos::Rename("FROM.TXT", "NEW.TXT");
  EXPECT_EQ(dos::IoResult(), dos::kOk);
  EXPECT_EQ(TempHome::ReadFile(HostPath("NEW.TXT")), "from");
  EXPECT_FALSE(TempHome::Exists(HostPath("FROM.TXT")));

  // The rename before this one moved FROM.TXT away, so now it is the source that is missing.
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
  // The replaced file keeps its spelling OLD.TXT; taking the caller's spelling would leave two
  // names that differ only in case.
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
  // lstat looks at the link itself, where stat would follow it and report the regular file behind
  // it.
  ASSERT_EQ(lstat(HostPath("LINK.TXT").c_str(), &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));
  EXPECT_EQ(TempHome::ReadFile(HostPath("ELSEWHERE/REAL.TXT")), "new");
}

TEST_F(NamesTest, RenameOverLeavesAReadOnlyTarget) {
  TempHome::WriteFile(HostPath("NEW.TXT"), "new");
  TempHome::WriteFile(HostPath("RO.TXT"), "old");
  // The host's rename asks for write permission on the folder, not on the file, so a bare rename
  // would replace this file; the refusal has to come from looking at the target's own mode.
  chmod(HostPath("RO.TXT").c_str(), 0444);
  dos::RenameOver("NEW.TXT", "RO.TXT");
  EXPECT_EQ(dos::IoResult(), dos::kAccessDenied);
  EXPECT_EQ(TempHome::ReadFile(HostPath("RO.TXT")), "old");
  EXPECT_TRUE(TempHome::Exists(HostPath("NEW.TXT")));
}

TEST_F(NamesTest, CanReplaceBesideOnlyASingleWritableRegularFileOrNone) {
  TempHome::WriteFile(HostPath("PLAIN.TXT"), "x");
  TempHome::WriteFile(HostPath("LINKED.TXT"), "x");
  // A hard link gives one file two names. Putting a new file in place of LINKED.TXT would leave
  // SECOND NAME.TXT with the old contents, so such a file must not be replaced this way.
  link(HostPath("LINKED.TXT").c_str(), HostPath("SECOND NAME.TXT").c_str());
  TempHome::WriteFile(HostPath("RO.TXT"), "x");
  chmod(HostPath("RO.TXT").c_str(), 0444);
  mkdir(HostPath("FOLDER").c_str(), 0755);
  struct Row {
    const char* name;
    bool replaceable;
  };
  // A missing file counts as replaceable as long as its folder exists: MISSING.TXT passes, while
  // NODIR\MISSING.TXT and the name on drive Q: do not.
  const Row kRows[] = {
      {"PLAIN.TXT", true},        {"MISSING.TXT", true}, {"LINKED.TXT", false},
      {"RO.TXT", false},          {"FOLDER", false},     {"NODIR\\MISSING.TXT", false},
      {"Q:\\MISSING.TXT", false},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(dos::CanReplaceBeside(row.name), row.replaceable);
  }
  // A "no" is an answer and not a failure, so it leaves no error behind for the next IoResult.
  EXPECT_EQ(dos::IoResult(), dos::kOk);
}

TEST_F(NamesTest, TempNameBesideIsAFreshHiddenNameBesideTheRealFile) {
  mkdir(HostPath("ELSEWHERE").c_str(), 0755);
  TempHome::WriteFile(HostPath("ELSEWHERE/Report.doc"), "x");
  symlink(HostPath("ELSEWHERE/Report.doc").c_str(), HostPath("LINK.DOC").c_str());

  CountedString plain = dos::TempNameBeside("ELSEWHERE\\Report.doc");
  const std::string prefix = Dos("ELSEWHERE\\.Report.doc.mrb-");
  ASSERT_EQ(plain.view().substr(0, prefix.size()), prefix) << plain.view();
  // Eight characters follow the mark, and they are what makes one name differ from the next.
  EXPECT_EQ(plain.size(), prefix.size() + 8);
  EXPECT_NE(dos::TempNameBeside("ELSEWHERE\\Report.doc"), plain) << "each name is fresh";

  // The temporary name takes the folder and name of the file behind the link, so a later rename
  // stays within that folder.
  CountedString through_link = dos::TempNameBeside("LINK.DOC");
  EXPECT_EQ(through_link.view().substr(0, prefix.size()), prefix) << through_link.view();

  // With no file there yet, the name is formed from the one asked for, in the home folder.
  CountedString for_new = dos::TempNameBeside("NEW.DOC");
  EXPECT_EQ(for_new.view().substr(0, Dos(".NEW.DOC.mrb-").size()), Dos(".NEW.DOC.mrb-"));

  int error = dos::kOk;
  std::optional<std::string> host = dos::HostPathOf(plain, &error);
  ASSERT_TRUE(host);
  EXPECT_FALSE(TempHome::Exists(*host)) << "the name is only given, not made";
}

// Start-up erases a leftover temporary file only when its name has the form a copy gives it:
// every name TempNameBeside gives must pass, and the user's own look-alikes must not.
TEST_F(NamesTest, TempNameBesideGivesOnlyNamesThatAreKnownAsTemporary) {
  // The third name already holds the mark and eight letters, so its temporary name has the mark
  // twice and must still be recognised by its end.
  for (const char* file : {"REPORT.DOC", "a", "x.mrb-abcdefgh", "Folder Name.tar.gz"}) {
    SCOPED_TRACE(file);
    // The tail differs from call to call, so one name proves little; twenty rounds for each of
    // four files try eighty tails.
    for (int round = 0; round < 20; ++round) {
      CountedString temp = dos::TempNameBeside(file);
      ASSERT_FALSE(temp.empty());
      EXPECT_TRUE(dos::IsTempNameBeside(temp.view())) << temp.view();
    }
  }
  struct Row {
    const char* path;
    bool temporary;
  };
  // These are judged by their text alone, as no such files are made. The second row shows that a
  // name without a folder and a tail of digits only both pass.
  const Row kRows[] = {
      {"C:\\data\\.report.doc.mrb-abcd1234", true},
      {".a.mrb-00000000", true},
      {"C:\\data\\report.doc.mrb-abcd1234", false},    // no leading dot
      {"C:\\data\\.report.doc.mrb-abcd123", false},    // seven after the mark
      {"C:\\data\\.report.doc.mrb-abcD1234", false},   // a capital
      {"C:\\data\\.report.doc.mrb-abcd1234x", false},  // something after the tail
      {"C:\\.mrb-abcd1234", false},                    // no file's name at all
      {"C:\\.mrb-abcd1234\\report.doc", false},        // the mark on a folder only
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(dos::IsTempNameBeside(row.path), row.temporary);
  }
}

TEST_F(NamesTest, TempNameBesideIsEmptyWhenThereIsNoPlace) {
  EXPECT_TRUE(dos::TempNameBeside("NODIR\\FILE.TXT").empty());
  EXPECT_TRUE(dos::TempNameBeside("Q:\\FILE.TXT").empty());
  // The leading dot, the five characters of the mark and the tail of eight add 14, so 240 becomes
  // 254 even before the folder is put in front.
  std::string long_name(240, 'n');  // a name the host takes, whose hidden twin it does not
  EXPECT_TRUE(dos::TempNameBeside(long_name).empty());
  // The empty name is the only sign of failure; IoResult stays clear, so callers have to test for
  // empty.
  EXPECT_EQ(dos::IoResult(), dos::kOk);
}

}  // namespace
