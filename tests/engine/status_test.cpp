/*
 * Checks how two files are ranked by their packed time stamps. Each test makes files in the
 * fixture's folder on C:, turns their host paths into DOS paths, and asks ComparePair which side
 * is newer. Where labels matter, StatusLabel has to agree with that answer. A side with no regular
 * file has stamp 0, so it ranks below any real file. Two tests change process-wide settings, the
 * clock or TZ, and set them again before they end.
 */
#include "engine/status.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "engine/conflict.h"
#include "tests/engine/engine_fixture.h"

namespace {

using StatusTest = EngineFixture;

constexpr std::time_t k2045 = 2366841600;  // 2045-01-01 00:00:00 UTC: the stamp's top bit set

struct Side {
  std::optional<std::time_t> mtime;  // nothing: the file does not exist
  // Rows that leave this out have equal contents on both sides, so only the stamps can decide.
  const char* bytes = "contents";
};

struct CompareCase {
  const char* what;
  Side first, second;
  PairState expected;
};

TEST_F(StatusTest, ComparePairTellsTheNewerSideByStampAlone) {
  // A clock past every stamp of the table: a file dated ahead of the clock is labelled apart.
  SetClockForTesting(k2045 + 86400 * 365);
  // Stamps count in 2-second steps: 12:00:00 and 12:00:01 share a slot, while 12:00:02 starts the
  // next. The 2045 rows fail if stamps are compared as signed numbers, and the last row, dated
  // 1979-12-31, fails if a date before 1980 packs to 0.
  const CompareCase kCases[] = {
      {"both missing", {}, {}, PAIR_IDENTICAL},
      {"second missing", {kJune2020}, {}, PAIR_FIRST_NEWER},
      {"first missing", {}, {kJune2020}, PAIR_SECOND_NEWER},
      {"equal stamps, other sizes and contents",
       {kJune2020, "short"},
       {kJune2020, "much longer contents"},
       PAIR_IDENTICAL},
      {"one second apart in one 2-second slot", {kJune2020}, {kJune2020 + 1}, PAIR_IDENTICAL},
      {"two seconds apart", {kJune2020}, {kJune2020 + 2}, PAIR_SECOND_NEWER},
      {"a day apart", {kJune2020 + 86400}, {kJune2020}, PAIR_FIRST_NEWER},
      {"2045 is newer than 2020", {k2045}, {kJune2020}, PAIR_FIRST_NEWER},
      {"2045 is newer than a missing file", {}, {k2045}, PAIR_SECOND_NEWER},
      {"before 1980 is still newer than missing", {315532800 - 86400}, {}, PAIR_FIRST_NEWER},
  };
  for (const CompareCase& row : kCases) {
    SCOPED_TRACE(row.what);
    const std::string first = OnC("first.txt"), second = OnC("second.txt");
    // Every row reuses the same two names, so a file left by the row before would stand in for a
    // missing side.
    std::remove(first.c_str());
    std::remove(second.c_str());
    if (row.first.mtime) MakeFile(first, row.first.bytes, *row.first.mtime);
    if (row.second.mtime) MakeFile(second, row.second.bytes, *row.second.mtime);
    EXPECT_EQ(ComparePair(Dos(first), Dos(second)), row.expected);
    EXPECT_EQ(StatusLabel(Dos(first), Dos(second)),
              row.expected == PAIR_IDENTICAL ? "Identical: " : "UnBalanced:");
  }
  EXPECT_TRUE(TakeShown().empty());
  SetClockForTesting(0);
}

TEST_F(StatusTest, ASideThatIsNoFileCountsAsMissing) {
  const std::string file = OnC("file.txt"), folder = OnC("folder"), fifo = OnC("fifo");
  MakeFile(file, "x", kJune2020);
  mkdir(folder.c_str(), 0755);
  // Opening a FIFO to read blocks until a writer comes, so a lookup that opened it would hang
  // here.
  mkfifo(fifo.c_str(), 0644);
  for (const std::string& other : {folder, fifo, std::string()}) {
    SCOPED_TRACE(other);
    std::string other_dos = other.empty() ? "" : Dos(other);
    EXPECT_EQ(FileTimeOf(other_dos), 0u);
    EXPECT_EQ(ComparePair(Dos(file), other_dos), PAIR_FIRST_NEWER);
    EXPECT_EQ(ComparePair(other_dos, Dos(file)), PAIR_SECOND_NEWER);
  }
  EXPECT_EQ(StatusLabel(Dos(file), Dos(file)), "Identical: ");
  EXPECT_EQ(FileTimeOf(Dos(file)), dos::PackTime(kJune2020));
}

TEST_F(StatusTest, ChangesInTheRepeatedHourAtTheEndOfSummerTimeKeepTheirOrder) {
  // 00:30 and 01:30 UTC on 2023-10-29 are both 02:30 on a Central European clock; a stamp
  // taken in local time would make them equal.
  const char* saved = std::getenv("TZ");
  // Copied because setenv may invalidate getenv's pointer; nullopt keeps an unset TZ apart from an
  // empty one.
  std::optional<std::string> saved_tz = saved ? std::optional<std::string>(saved) : std::nullopt;
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  const std::time_t kFirstHalfPast2 = 1698539400;
  const std::string earlier = OnC("earlier.txt"), later = OnC("later.txt");
  MakeFile(earlier, "first change", kFirstHalfPast2);
  MakeFile(later, "second change", kFirstHalfPast2 + 3600);
  EXPECT_EQ(ComparePair(Dos(earlier), Dos(later)), PAIR_SECOND_NEWER);
  EXPECT_EQ(ComparePair(Dos(later), Dos(earlier)), PAIR_FIRST_NEWER);
  if (saved_tz) {
    setenv("TZ", saved_tz->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace
