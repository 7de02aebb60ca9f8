/*
 * Checks that the link table in memory and the balancing file on disk agree after loading, saving,
 * appending and removing, and that a failed save keeps the old file. Tests fill the table or write
 * the file's bytes, call the storage code, then compare the result with lists of string pairs.
 * LinkCount and the table are globals, so each row of a case loop sets up its own starting state.
 * Calls expected to end the program run in a forked child, and the parent judges them by exit
 * code, message boxes and the file left behind.
 */
#include "storage/links.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/dos.h"
#include "storage/program_state.h"
#include "tests/storage/program_fixture.h"

namespace {

using testing_support::TempHome;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Positions count from 1, and the fields are copied out as strings, so the result stays valid when
// the table changes later.
Pairs TableContents() {
  Pairs links;
  for (int position = 1; position <= LinkCount; ++position) {
    links.emplace_back(LinkAt(position).source.str(), LinkAt(position).destination.str());
  }
  return links;
}

// Fills memory only; a test that needs the file calls SaveLinks afterwards. The table must be
// allocated and hold at least links.size() records.
void FillTable(const Pairs& links) {
  LinkCount = 0;
  for (const auto& [source, destination] : links) {
    ++LinkCount;
    LinkAt(LinkCount) = Link{source, destination};
  }
}

// Source line first, then destination: {{"a", "b"}} gives "a\r\nb\r\n", and no links give no
// bytes.
std::string BalancingText(const Pairs& links) {
  std::vector<std::string> lines;
  for (const auto& [source, destination] : links) {
    lines.push_back(source);
    lines.push_back(destination);
  }
  return Lines(lines);
}

// Link k sits at index k - 1, and a shorter list is the beginning of a longer one, which the tests
// of cut files rely on.
Pairs NumberedLinks(int count) {
  Pairs links;
  for (int k = 1; k <= count; ++k) {
    links.emplace_back("C:\\work\\source" + std::to_string(k) + ".txt",
                       "A:\\SOURCE" + std::to_string(k) + ".TXT");
  }
  return links;
}

using LinksTest = ProgramFixture;

struct ReadingCase {
  const char* what;
  std::string bytes;
  Pairs expected;
};

TEST_F(LinksTest, LoadLinksReadsDamagedFilesByTheTextRules) {
  const std::string long_line(300, 'x');
  // The literals are split after \x1a because the following c is a hex digit and would join the
  // escape. The binary row gives its length, 9, because a plain literal would stop at the NUL.
  const ReadingCase kCases[] = {
      {"well formed", "C:\\a\r\nA:\\A\r\n", {{"C:\\a", "A:\\A"}}},
      {"no CR LF at the end", "C:\\a\r\nA:\\A", {{"C:\\a", "A:\\A"}}},
      {"CR LF CR LF at the end", "C:\\a\r\nA:\\A\r\n\r\n", {{"C:\\a", "A:\\A"}, {"", ""}}},
      {"odd line count", "a\r\nb\r\nc\r\n", {{"a", "b"}, {"c", ""}}},
      {"300-char line keeps 255", long_line + "\r\nnext\r\n", {{std::string(255, 'x'), "next"}}},
      {"Ctrl-Z between links",
       "a\r\nb\r\n\x1a"
       "c\r\nd\r\n",
       {{"a", "b"}}},
      {"Ctrl-Z inside a line",
       "a\r\nb\x1a"
       "c\r\nd\r\n",
       {{"a", "b"}}},
      {"lone LF is a character", "a\nb\r\nc\r\n", {{"a\nb", "c"}}},
      {"lone CR ends a line", "a\rb\r", {{"a", "b"}}},
      {"binary bytes",
       std::string("\x01\x00\xff\r\n\x80\x7f\r\n", 9),
       {{std::string("\x01\x00\xff", 3), "\x80\x7f"}}},
      {"only CR LF", "\r\n", {{"", ""}}},
      {"only Ctrl-Z", "\x1a", {}},
      {"empty file", "", {}},
  };
  for (const ReadingCase& row : kCases) {
    SCOPED_TRACE(row.what);
    TempHome::WriteFile(BalancingFile(), row.bytes);
    EXPECT_EQ(LoadLinks(), LoadOutcome::kComplete);
    EXPECT_EQ(TableContents(), row.expected);
    // Reading must not repair a damaged file on disk.
    EXPECT_EQ(TempHome::ReadFile(BalancingFile()), row.bytes) << "loading changed the file";
  }
  EXPECT_TRUE(display_.MessageBoxes().empty());
}

TEST_F(LinksTest, LoadLinksWithoutAFileGivesAnEmptySet) {
  // Three links are left in the table first, so a count of 0 can only come from the load.
  FillTable(NumberedLinks(3));
  EXPECT_EQ(LoadLinks(), LoadOutcome::kComplete);
  EXPECT_EQ(LinkCount, 0);
  EXPECT_TRUE(display_.MessageBoxes().empty());
}

TEST_F(LinksTest, LoadLinksKeepsTheFirstThousandOfALongerFile) {
  TempHome::WriteFile(BalancingFile(), BalancingText(NumberedLinks(1000)));
  EXPECT_EQ(LoadLinks(), LoadOutcome::kComplete);
  EXPECT_EQ(LinkCount, 1000);

  // Links 1001 to 1003 do not fit: the first 1000 stay, and only the outcome tells that some were
  // left out.
  TempHome::WriteFile(BalancingFile(), BalancingText(NumberedLinks(1003)));
  EXPECT_EQ(LoadLinks(), LoadOutcome::kCut);
  EXPECT_EQ(TableContents(), NumberedLinks(1000));

  // An empty line after the 1000th link is a 1001st link, which does not fit either.
  TempHome::WriteFile(BalancingFile(), BalancingText(NumberedLinks(1000)) + "\r\n");
  EXPECT_EQ(LoadLinks(), LoadOutcome::kCut);
  EXPECT_EQ(LinkCount, 1000);
}

TEST_F(LinksTest, SaveThenLoadGivesTheSameTableFieldForField) {
  // The second destination is 3 + 252 = 255 characters, the most a field holds. An empty field
  // still takes a line of its own; without it, later fields would shift into the wrong place.
  const Pairs links = {
      {"C:\\home\\ann\\report.doc", "A:\\REPORT.DOC"},
      {"C:\\with blanks\\and\ttab ", "N:\\" + std::string(252, 'n')},
      {"", "A:\\ONLY_DESTINATION"},
      {"C:\\lone\nLF", ""},
  };
  FillTable(links);
  SaveLinks();
  EXPECT_EQ(TempHome::ReadFile(BalancingFile()), BalancingText(links));
  EXPECT_FALSE(TempHome::Exists(HomeFile("MIRRABEL.TMP")));

  LinkCount = 0;
  EXPECT_EQ(LoadLinks(), LoadOutcome::kComplete);
  EXPECT_EQ(TableContents(), links);
}

TEST_F(LinksTest, SaveLinksWithNoLinksDeletesTheFile) {
  LinkCount = 0;
  SaveLinks();  // no file: nothing happens
  EXPECT_FALSE(TempHome::Exists(BalancingFile()));

  // LinkCount is still 0, so this save has to remove a file that holds two links.
  TempHome::WriteFile(BalancingFile(), BalancingText(NumberedLinks(2)));
  SaveLinks();
  EXPECT_FALSE(TempHome::Exists(BalancingFile()));
}

struct RemoveCase {
  const char* what;
  int count;
  int position;
  std::vector<int> left;  // the numbers of the links that stay, in order
};

TEST_F(LinksTest, RemoveLinkClosesTheGapAndSaves) {
  const RemoveCase kCases[] = {
      {"first of three", 3, 1, {2, 3}},
      {"middle: 2 of 4", 4, 2, {1, 3, 4}},
      {"last of three", 3, 3, {1, 2}},
      {"the only one", 1, 1, {}},
  };
  for (const RemoveCase& row : kCases) {
    SCOPED_TRACE(row.what);
    const Pairs all = NumberedLinks(row.count);
    FillTable(all);
    // Saved first so that a file exists; otherwise its absence after removing the only link would
    // prove nothing.
    SaveLinks();
    RemoveLink(row.position);
    Pairs expected;
    for (int k : row.left) expected.push_back(all[k - 1]);
    EXPECT_EQ(TableContents(), expected);
    if (expected.empty()) {
      EXPECT_FALSE(TempHome::Exists(BalancingFile()));
    } else {
      EXPECT_EQ(TempHome::ReadFile(BalancingFile()), BalancingText(expected));
    }
  }
}

TEST_F(LinksTest, AppendLinkStoresTheThousandthLink) {
  FillTable(NumberedLinks(999));
  AppendLink("C:\\last.txt", "A:\\LAST.TXT");
  Pairs expected = NumberedLinks(999);
  expected.emplace_back("C:\\last.txt", "A:\\LAST.TXT");
  EXPECT_EQ(TableContents(), expected);
  EXPECT_EQ(TempHome::ReadFile(BalancingFile()), BalancingText(expected));
  // A full table of exactly 1000 links is complete, not cut.
  EXPECT_EQ(LoadLinks(), LoadOutcome::kComplete);
  EXPECT_EQ(TableContents(), expected);
}

TEST_F(LinksTest, BalancingFileIsFoundUnderProgramDirWhateverTheCurrentDirectory) {
  TempHome::WriteFile(BalancingFile(), BalancingText(NumberedLinks(1)));
  dos::ChangeDir(home_.HomeDos() + "\\..");
  ASSERT_EQ(dos::IoResult(), 0);
  EXPECT_EQ(LoadLinks(), LoadOutcome::kComplete);
  EXPECT_EQ(TableContents(), NumberedLinks(1));
  AppendLink("a", "b");
  // The appended link adds "a\r\nb\r\n", which is 6 bytes.
  EXPECT_EQ(TempHome::ReadFile(BalancingFile()).size(), BalancingText(NumberedLinks(1)).size() + 6);
}

TEST_F(LinksTest, AllocateLinkTableGivesEveryPositionARecordOfItsOwn) {
  // Two positions sharing a record would collapse in the set and make it smaller than MAX_LINKS. A
  // single null would still count as an element, so it is looked for separately.
  std::set<Link*> records(LinkTable, LinkTable + MAX_LINKS);
  EXPECT_EQ(records.size(), static_cast<std::size_t>(MAX_LINKS));
  EXPECT_EQ(records.count(nullptr), 0u);
  EXPECT_EQ(LinkCount, 0);
}

struct AllocationCase {
  const char* what;
  int failing_request;  // 1: the table of references, 2..1001: the records
  int exit_code;
  std::vector<std::string> boxes;
};

TEST_F(LinksTest, AllocateLinkTableEndsTheProgramWhenMemoryRunsOut) {
  // The leading "0 0" is the owner and flags that RunInChild puts before the caption.
  const std::string kNoMemory = "0 0 Mirrabel: Insufficient memory to start application!";
  const AllocationCase kCases[] = {
      {"the table of references: runtime error 203", 1, 203, {}},
      {"the first record", 2, 0, {kNoMemory}},
      {"the last record", 1001, 0, {kNoMemory}},
  };
  for (const AllocationCase& row : kCases) {
    SCOPED_TRACE(row.what);
    ChildEnd end = RunInChild(display_, [&] {
      // The fixture has already allocated a table. Releasing it in the child lets the allocation
      // start afresh and leaves the parent's table alone.
      ReleaseLinkTable();
      display_.AnswerMessageBox(win::IDOK);
      dos::testing::FailAllocationsFrom(row.failing_request);
      AllocateLinkTable();
    });
    EXPECT_EQ(end.signal, 0);
    EXPECT_EQ(end.exit_code, row.exit_code);
    EXPECT_EQ(end.boxes, row.boxes);
  }
}

TEST_F(LinksTest, FailedSaveLeavesThePreviousFileWhole) {
  const std::string previous = BalancingText(NumberedLinks(3));
  // Long paths make the new file many blocks long, so a later failing write comes part-way.
  Pairs bigger;
  // Each line is 205 bytes plus the digits of k, so the whole file is 415,786 bytes. It has to
  // take at least 100 writes, or the last row's child would return normally with kBodyReturned
  // instead of kWriteError.
  for (int k = 1; k <= 1000; ++k) {
    bigger.emplace_back("C:\\" + std::string(200, 's') + std::to_string(k),
                        "A:\\" + std::string(200, 'd') + std::to_string(k));
  }
  for (int failing_write : {1, 2, 100}) {
    SCOPED_TRACE("failing from write " + std::to_string(failing_write));
    TempHome::WriteFile(BalancingFile(), previous);
    ChildEnd end = RunInChild(display_, [&] {
      // The table is filled in the child's memory only, so the parent still has the fixture's
      // empty table for the next row.
      FillTable(bigger);
      dos::testing::FailWritesFrom(failing_write);
      SaveLinks();
    });
    EXPECT_EQ(end.exit_code, dos::kWriteError);
    EXPECT_EQ(TempHome::ReadFile(BalancingFile()), previous);
  }
}

}  // namespace
