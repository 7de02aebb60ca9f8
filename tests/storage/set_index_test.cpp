/*
 * Checks the index of sets, MIRRABEL.INX, where each set takes two lines: its description, then
 * the name of its balancing file. The tests put exact bytes in the index, then pick a new file
 * name, append a set or remove one, and compare the whole file with the bytes expected. The rows
 * of a table share one home and one process, so a row has to set up or clear the files and the
 * SetsChanged flag it depends on. Calls expected to end the program run in a forked child, and the
 * parent then looks at the files left behind.
 */
#include "storage/set_index.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "storage/program_state.h"
#include "tests/storage/program_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/user_namespace_gtest.h"

namespace {

using testing_support::TempHome;

class SetIndexTest : public ProgramFixture {
 protected:
  std::string Index() const { return HomeFile("MIRRABEL.INX"); }
  // The index's bytes, or nothing when there is no index.
  std::optional<std::string> IndexBytes() const {
    // No index and an index of zero bytes are different results, since removing the last set has
    // to delete the file and not just empty it.
    if (!TempHome::Exists(Index())) return std::nullopt;
    return TempHome::ReadFile(Index());
  }
};

struct NameCase {
  const char* what;
  std::optional<std::string> index;  // nothing: no index file
  const char* expected;
};

// Only the second line of each entry counts, compared with its case. With the names 3, 2, 1 in
// that order, one pass that moved on at each match would stop at MRB2.MRB, which an earlier line
// already uses; the answer 4 needs the index looked through again for each candidate. The binary
// row gives its length, 15, because its first byte is NUL and would otherwise end the string.
TEST_F(SetIndexTest, NewBalancingFileNameTakesTheSmallestNumberNoEntryNames) {
  const NameCase kCases[] = {
      {"no index", std::nullopt, "MRB1.MRB"},
      {"4, 1, 2 in that order", Lines({"d4", "MRB4.MRB", "d1", "MRB1.MRB", "d2", "MRB2.MRB"}),
       "MRB3.MRB"},
      {"only 2 in use", Lines({"d", "MRB2.MRB"}), "MRB1.MRB"},
      {"3, 2, 1 needs a pass per name", Lines({"a", "MRB3.MRB", "b", "MRB2.MRB", "c", "MRB1.MRB"}),
       "MRB4.MRB"},
      {"other case and other names do not block", Lines({"a", "mrb1.mrb", "b", "WORK.MRB"}),
       "MRB1.MRB"},
      {"a description line never counts", Lines({"MRB1.MRB", "WORK.MRB"}), "MRB1.MRB"},
      {"last name without CR LF", "a\r\nMRB1.MRB", "MRB2.MRB"},
      {"ends after a description", Lines({"a", "MRB1.MRB", "MRB2.MRB"}), "MRB2.MRB"},
      {"Ctrl-Z ends the index",
       "a\r\nMRB1.MRB\r\n\x1a"
       "b\r\nMRB2.MRB\r\n",
       "MRB2.MRB"},
      {"leading zeros are another name", Lines({"a", "MRB01.MRB"}), "MRB1.MRB"},
      {"blanks are part of the name", Lines({"a", "MRB1.MRB "}), "MRB1.MRB"},
      {"empty index", "", "MRB1.MRB"},
      {"binary bytes", std::string("\x00\xff\r\nMRB1.MRB\r\n\x01", 15), "MRB2.MRB"},
  };
  for (const NameCase& row : kCases) {
    SCOPED_TRACE(row.what);
    if (row.index) TempHome::WriteFile(Index(), *row.index);
    EXPECT_EQ(NewBalancingFileName(), row.expected);
    // Picking a name reserves nothing: the index stays as it was, or stays missing, until
    // AppendSet files the entry.
    EXPECT_EQ(IndexBytes(), row.index) << "the index changed";
    if (row.index) std::remove(Index().c_str());
  }
}

// A balancing file on the disk that no entry names does not block its number; here MRB1.MRB exists
// and is still the name given.
TEST_F(SetIndexTest, NewBalancingFileNameLooksAtTheIndexOnly) {
  TempHome::WriteFile(HomeFile("MRB1.MRB"), Lines({"C:\\a", "A:\\A"}));
  TempHome::WriteFile(Index(), Lines({"work", "WORK.MRB"}));
  EXPECT_EQ(NewBalancingFileName(), "MRB1.MRB");
}

struct AppendCase {
  const char* what;
  std::optional<std::string> before;
  std::string after;
};

// A lone CR already ends a line, so the entry follows it directly; a lone LF is an ordinary
// character, so CR LF has to come first. A Ctrl-Z must go, because an entry written after it would
// never be read.
TEST_F(SetIndexTest, AppendSetStartsTheNewEntryOnALineOfItsOwn) {
  const std::string kEntry = "New set\r\nMRB9.MRB\r\n";
  const AppendCase kCases[] = {
      {"no index", std::nullopt, kEntry},
      {"ends in CR LF", Lines({"a", "MRB1.MRB"}), Lines({"a", "MRB1.MRB"}) + kEntry},
      {"ends in CR", "a\r\nMRB1.MRB\r", "a\r\nMRB1.MRB\r" + kEntry},
      {"no line end", "a\r\nMRB1.MRB", "a\r\nMRB1.MRB\r\n" + kEntry},
      {"ends in a lone LF", "a\r\nMRB1.MRB\n", "a\r\nMRB1.MRB\n\r\n" + kEntry},
      {"trailing Ctrl-Z is cut", Lines({"a", "MRB1.MRB"}) + "\x1a",
       Lines({"a", "MRB1.MRB"}) + kEntry},
      {"Ctrl-Z after an open line", "a\r\nMRB1.MRB\x1a", "a\r\nMRB1.MRB\r\n" + kEntry},
      {"empty index", "", kEntry},
  };
  for (const AppendCase& row : kCases) {
    SCOPED_TRACE(row.what);
    // Clears the index the row before left, so that a row without one really starts with no file.
    std::remove(Index().c_str());
    if (row.before) TempHome::WriteFile(Index(), *row.before);
    AppendSet("New set", "MRB9.MRB");
    EXPECT_EQ(IndexBytes(), row.after);
  }
  // Appending leaves the flag alone, unlike RemoveSet, which must set it.
  EXPECT_FALSE(SetsChanged);
}

// An index of whole entries, `size` bytes long, that ends in `ending`: the last entry's
// description is lengthened to fit.
std::string IndexOfSize(std::size_t size, const std::string& ending) {
  std::string index;
  // Stops with at most 40 bytes to go. An entry here is 17 to 19 bytes long, so at least 22 are
  // left, enough for the 12 that the last entry needs at most besides its filler; with less room
  // the subtraction below would wrap around.
  for (int k = 1; index.size() + 40 < size; ++k) {
    index += Lines({"set " + std::to_string(k), "WORK.MRB"});
  }
  std::string last_name = "LAST.MRB" + ending;
  index += std::string(size - index.size() - 2 - last_name.size(), 'x') + "\r\n" + last_name;
  return index;
}

// At 4097 bytes ending in CR LF, the CR is the last byte of the first 4096 and the LF is alone in
// the next read. Seen by itself, that LF would look like an open line and get a needless CR LF;
// the rows ending in a bare LF or in no line end do need one.
TEST_F(SetIndexTest, AppendSetOnALongIndexLooksAtItsRealEnd) {
  // The end test must see the last bytes of an index larger than one read of 4096 bytes, also
  // when the line end is split between two reads.
  const struct {
    std::size_t size;
    const char* ending;
    const char* between;  // what the append puts before the new entry
  } kCases[] = {
      {800 * 15, "\r", ""}, {4097, "\r\n", ""}, {8193, "\r\n", ""},   {4096, "\r\n", ""},
      {4097, "\r", ""},     {4097, "", "\r\n"}, {4097, "\n", "\r\n"},
  };
  for (const auto& row : kCases) {
    std::string before = IndexOfSize(row.size, row.ending);
    SCOPED_TRACE(std::to_string(before.size()) + " bytes ending in " +
                 testing::PrintToString(std::string(row.ending)));
    ASSERT_EQ(before.size(), row.size);
    TempHome::WriteFile(Index(), before);
    AppendSet("x", "y");
    EXPECT_EQ(IndexBytes(), before + row.between + "x\r\ny\r\n");
  }
}

TEST_F(SetIndexTest, AppendSetOnAFullDiskEndsTheProgramWithTheIndexAsItWas) {
  // 191 sets in 4090 bytes: the index's last page has 6 bytes free, so an entry appended in
  // place would be cut after "Untitl".
  std::string before;
  for (int k = 1; before.size() < 4090 - 32; ++k) {
    before += Lines({"set " + std::to_string(k), "MRB" + std::to_string(k) + ".MRB"});
  }
  // The loop ends at 4068 bytes, so 22 are left: 14 for MRB999.MRB and the two line ends, and 8
  // for the description.
  before += Lines({std::string(4090 - before.size() - 14, 'd'), "MRB999.MRB"});
  ASSERT_EQ(before.size(), 4090u);
  // The new volume covers the home folder, so the index has to be written inside the callback, and
  // before the filler takes the remaining room.
  testing_support::OnOwnTmpfs(
      "mounting a 64 KiB tmpfs as the home", home_.Home(), "size=64k,mode=0700", [&] {
        TempHome::WriteFile(Index(), before);
        TempHome::FillVolume(home_.Home());
        testing_support::ChildEnding end = testing_support::RunInChild([] {
          AppendSet("Untitled", "MRB192.MRB");
          return 0;
        });
        // The child returns 0 if AppendSet comes back, so this code shows that the failed write
        // ended the program.
        EXPECT_EQ(end.exit_code, dos::kWriteError);
        EXPECT_TRUE(
            end.error_output.ends_with("\nmirrabel: " + home_.HomeDos() +
                                       "\\MIRRABEL.INX: the disk is full (runtime error 101)\n"))
            << end.error_output;
        EXPECT_EQ(IndexBytes(), before);
        EXPECT_EQ(TempHome::NamesIn(home_.Home()),
                  (std::set<std::string>{"MIRRABEL.INX", "filler"}))
            << "nothing half-written is left behind";

        // Once there is room again, the next set is filed as a set of its own.
        ASSERT_EQ(unlink((home_.Home() + "/filler").c_str()), 0);
        AppendSet("Work", "MRB192.MRB");
        EXPECT_EQ(IndexBytes(), before + Lines({"Work", "MRB192.MRB"}));
      });
}

// The last field is about MRB1.MRB, which the test creates for every row, whichever file the
// removed set names.
struct RemoveCase {
  const char* what;
  std::string before;
  std::string description, name;
  DeleteBalancingFile delete_file;
  std::optional<std::string> after;  // nothing: the index is gone
  bool balancing_file_stays;
};

// An entry goes only when description and name both match with their case, but any remaining entry
// that names the file in whatever case keeps it from being deleted. With no matching entry the
// file still goes if no entry names it. Rewriting also tidies a damaged index: an open last
// description C gets an empty name line, and what follows a Ctrl-Z is dropped.
TEST_F(SetIndexTest, RemoveSetRewritesTheIndexWithoutEveryMatchingEntry) {
  const RemoveCase kCases[] = {
      {"the only set", Lines({"Work", "MRB1.MRB"}), "Work", "MRB1.MRB", DeleteBalancingFile::kYes,
       std::nullopt, false},
      {"the same entry twice", Lines({"Work", "MRB1.MRB", "Home", "MRB2.MRB", "Work", "MRB1.MRB"}),
       "Work", "MRB1.MRB", DeleteBalancingFile::kYes, Lines({"Home", "MRB2.MRB"}), false},
      {"same description, other name stays", Lines({"Work", "MRB1.MRB", "Work", "MRB2.MRB"}),
       "Work", "MRB2.MRB", DeleteBalancingFile::kYes, Lines({"Work", "MRB1.MRB"}), true},
      {"case counts", Lines({"work", "MRB1.MRB", "Work", "mrb1.mrb"}), "Work", "MRB1.MRB",
       DeleteBalancingFile::kNo, Lines({"work", "MRB1.MRB", "Work", "mrb1.mrb"}), true},
      {"no match rewrites the same entries", Lines({"A", "MRB2.MRB", "B", "MRB3.MRB"}), "C",
       "MRB1.MRB", DeleteBalancingFile::kYes, Lines({"A", "MRB2.MRB", "B", "MRB3.MRB"}), false},
      {"renaming keeps the balancing file", Lines({"Work", "MRB1.MRB", "Home", "MRB2.MRB"}), "Work",
       "MRB1.MRB", DeleteBalancingFile::kNo, Lines({"Home", "MRB2.MRB"}), true},
      {"another set still names the file", Lines({"Work", "MRB1.MRB", "Copy", "MRB1.MRB"}), "Work",
       "MRB1.MRB", DeleteBalancingFile::kYes, Lines({"Copy", "MRB1.MRB"}), true},
      {"another set names the file in other letters' case",
       Lines({"Work", "MRB1.MRB", "Copy", "mrb1.Mrb"}), "Work", "MRB1.MRB",
       DeleteBalancingFile::kYes, Lines({"Copy", "mrb1.Mrb"}), true},
      {"damaged: last line open, odd line count", "A\r\nMRB1.MRB\r\nB\r\nMRB2.MRB\r\nC", "B",
       "MRB2.MRB", DeleteBalancingFile::kNo, Lines({"A", "MRB1.MRB", "C", ""}), true},
      {"damaged: Ctrl-Z ends the index", Lines({"A", "MRB2.MRB"}) + "\x1a" + Lines({"B", "x"}), "B",
       "x", DeleteBalancingFile::kNo, Lines({"A", "MRB2.MRB"}), true},
      {"damaged: a 300-char line keeps 255", Lines({std::string(300, 'd'), "MRB2.MRB"}), "x", "y",
       DeleteBalancingFile::kNo, Lines({std::string(255, 'd'), "MRB2.MRB"}), true},
  };
  for (const RemoveCase& row : kCases) {
    SCOPED_TRACE(row.what);
    TempHome::WriteFile(Index(), row.before);
    TempHome::WriteFile(HomeFile("MRB1.MRB"), Lines({"C:\\a", "A:\\A"}));
    // Reset for each row, so that a true value afterwards comes from this call, also when no entry
    // matched.
    SetsChanged = false;
    RemoveSet(row.description, row.name, row.delete_file);
    EXPECT_TRUE(SetsChanged);
    EXPECT_EQ(IndexBytes(), row.after);
    EXPECT_EQ(TempHome::Exists(HomeFile("MRB1.MRB")), row.balancing_file_stays);
    EXPECT_FALSE(TempHome::Exists(HomeFile("MIRRABEL.TMP")));
  }
}

// A file stays while another entry reaches it, directly or through links. Removing A or B deletes
// nothing, because C goes through MRB2.MRB to MRB1.MRB; removing C deletes only the link MRB3.MRB,
// not the file it leads to.
TEST_F(SetIndexTest, DeletingASetKeepsTheFileAnotherSetsLinkLeadsTo) {
  // Set B's balancing file is a symbolic link to set A's, made by hand to share A's links; a
  // third set reaches it through one link more.
  const std::string kLinks = Lines({"C:\\a", "A:\\A", "C:\\b", "A:\\B"});
  const struct {
    const char* what;
    const char* description;
    const char* name;
    std::set<std::string> files_left;
  } kCases[] = {
      {"the set whose file is linked to", "A", "MRB1.MRB", {"MRB1.MRB", "MRB2.MRB", "MRB3.MRB"}},
      {"the set whose file is the link", "B", "MRB2.MRB", {"MRB1.MRB", "MRB2.MRB", "MRB3.MRB"}},
      {"the set at the end of the links", "C", "MRB3.MRB", {"MRB1.MRB", "MRB2.MRB"}},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.what);
    // Removes the names themselves, links included; symlink fails when its name already exists.
    for (const char* name : {"MRB1.MRB", "MRB2.MRB", "MRB3.MRB"})
      std::remove(HomeFile(name).c_str());
    TempHome::WriteFile(HomeFile("MRB1.MRB"), kLinks);
    ASSERT_EQ(symlink("MRB1.MRB", HomeFile("MRB2.MRB").c_str()), 0);
    ASSERT_EQ(symlink(HomeFile("MRB2.MRB").c_str(), HomeFile("MRB3.MRB").c_str()), 0);
    TempHome::WriteFile(Index(), Lines({"A", "MRB1.MRB", "B", "MRB2.MRB", "C", "MRB3.MRB"}));
    RemoveSet(row.description, row.name, DeleteBalancingFile::kYes);
    std::set<std::string> left = TempHome::NamesIn(home_.Home());
    // The index and the dosdevices folder are not balancing files, so they are left out of the
    // comparison.
    for (const char* own : {"MIRRABEL.INX", "dosdevices"}) left.erase(own);
    EXPECT_EQ(left, row.files_left);
    for (const char* name : {"MRB1.MRB", "MRB2.MRB", "MRB3.MRB"}) {
      if (row.files_left.contains(name)) {
        // Reads through the links, so a link whose target was deleted would fail here.
        EXPECT_EQ(TempHome::ReadFile(HomeFile(name)), kLinks) << name << " still has its links";
      }
    }
  }
}

TEST_F(SetIndexTest, RemovingTheLastSetLetsTheNextNewSetStartAtOne) {
  AppendSet("Work", "MRB1.MRB");
  AppendSet("Home", "MRB2.MRB");
  EXPECT_EQ(NewBalancingFileName(), "MRB3.MRB");
  RemoveSet("Work", "MRB1.MRB", DeleteBalancingFile::kYes);
  EXPECT_EQ(NewBalancingFileName(), "MRB1.MRB");
  // Renaming moves the set to the end.
  AppendSet("Work", "MRB1.MRB");
  // A rename is a removal followed by an append under the same file name, so the balancing file
  // must be kept for the new entry.
  RemoveSet("Home", "MRB2.MRB", DeleteBalancingFile::kNo);
  AppendSet("Home again", "MRB2.MRB");
  EXPECT_EQ(IndexBytes(), Lines({"Work", "MRB1.MRB", "Home again", "MRB2.MRB"}));
  RemoveSet("Work", "MRB1.MRB", DeleteBalancingFile::kYes);
  RemoveSet("Home again", "MRB2.MRB", DeleteBalancingFile::kYes);
  EXPECT_EQ(IndexBytes(), std::nullopt);
}

// The removed set is the first of 400, so 399 entries have to be written again and the failure can
// come at the start or well into the rewriting. If fewer writes were made than the row counts on,
// the child would end with kBodyReturned instead.
TEST_F(SetIndexTest, FailedRemoveSetLeavesThePreviousIndexWhole) {
  std::string before;
  for (int k = 1; k <= 400; ++k) {
    before += Lines({"set " + std::to_string(k) + std::string(100, 'd'), "S" + std::to_string(k)});
  }
  for (int failing_write : {1, 2, 300}) {
    SCOPED_TRACE("failing from write " + std::to_string(failing_write));
    TempHome::WriteFile(Index(), before);
    ChildEnd end = RunInChild(display_, [&] {
      dos::testing::FailWritesFrom(failing_write);
      RemoveSet("set 1" + std::string(100, 'd'), "S1", DeleteBalancingFile::kNo);
    });
    EXPECT_EQ(end.exit_code, dos::kWriteError);
    EXPECT_EQ(IndexBytes(), before);
  }
}

// A missing index counts as empty when a name is picked or a set appended, but here it ends the
// program, so it runs in a child.
TEST_F(SetIndexTest, RemoveSetWithoutAnIndexIsFatal) {
  ChildEnd end =
      RunInChild(display_, [] { RemoveSet("Work", "MRB1.MRB", DeleteBalancingFile::kYes); });
  EXPECT_EQ(end.exit_code, dos::kFileNotFound);
}

}  // namespace
