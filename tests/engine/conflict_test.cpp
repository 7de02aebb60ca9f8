// Balancing a pair with the record of its last balance: one side changed, both changed or the
// older alone (the older kept beside its file before the newer is copied), no or a useless record
// (the stamps alone decide), no room or no free name for the kept copy, and stamps ahead of the
// clock.

#include "engine/conflict.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/copy.h"
#include "engine/status.h"
#include "storage/balance_record.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/fuse_volume.h"
#include "tests/support/user_namespace_gtest.h"

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing_support::TempHome;

constexpr int kDriveA = 1;
// The pair was last balanced at 2020-06-01 12:00:00 UTC with "as balanced" on both sides;
// edits came ten and twenty minutes later. This machine's clock is two hours ahead of UTC.
constexpr std::time_t kBalanced = 1591012800;           // 2020-06-01 12:00:00 UTC
constexpr std::time_t kEdited = kBalanced + 600;        // 14:10 on the machine's clock
constexpr std::time_t kEditedLater = kBalanced + 1200;  // 14:20
constexpr const char* kAsBalanced = "as balanced";
// The record's entry of the pair: both sides at 12:00:00 UTC (packed 50C16000), 11 bytes.
constexpr const char* kEntryOfThePair = "BALANCED 50C16000 11 50C16000 11";

// What the record holds as a balancing run finds it.
enum class Known { kNothing, kThePair, kDamaged, kUnreadable, kOtherPaths };

struct Version {
  std::string bytes;
  std::time_t mtime;
};

// A file beside one side of the pair after the run: 'S' the source's folder on C:, 'D' the
// destination's on A:.
struct Beside {
  char side;
  std::string name;
  Version version;
};

struct ConflictCase {
  const char* what;
  Known known;
  Version source, destination;
  // The messages as "caption: text"; {S} and {D} stand for the two paths.
  std::vector<std::string> messages;
  Version source_after, destination_after;
  std::vector<Beside> beside;  // every file beside the pair's own after the run
  std::function<void()> setup = {};
};

class ConflictTest : public EngineFixture {
 protected:
  ConflictTest() : stick_(home_.MapDrive('A')) {
    setenv("TZ", "XST-2", 1);
    tzset();
    mkdir((c_folder_ + "/work").c_str(), 0755);
    source_ = c_folder_ + "/work/REPORT.DOC";
    destination_ = stick_ + "/REPORT.DOC";
    SetLink(Dos(source_), Dos(destination_));
  }
  ~ConflictTest() override {
    SetClockForTesting(0);
    unsetenv("TZ");
    tzset();
  }

  std::string Fill(std::string text) const {
    for (auto [mark, path] :
         {std::pair{"{S}", Dos(source_)}, std::pair{"{D}", Dos(destination_)}}) {
      for (std::size_t at; (at = text.find(mark)) != std::string::npos;) {
        text.replace(at, 3, path);
      }
    }
    return text;
  }

  void WriteRecord(Known known) const {
    const std::string record = HomeFile("MIRRABEL.BAL");
    switch (known) {
      case Known::kNothing:
        break;
      case Known::kThePair:
        TempHome::WriteFile(record, Lines({kEntryOfThePair, Dos(source_), Dos(destination_)}));
        break;
      case Known::kDamaged:
        // A stamp cut short, and an entry without its destination line.
        TempHome::WriteFile(record, Lines({"BALANCED 50C1600 11 50C16000 11", Dos(source_),
                                           Dos(destination_), kEntryOfThePair, Dos(source_)}));
        break;
      case Known::kUnreadable:
        mkdir(record.c_str(), 0700);
        break;
      case Known::kOtherPaths:
        TempHome::WriteFile(
            record, Lines({kEntryOfThePair, Dos(c_folder_ + "/work/OTHER.DOC"), Dos(destination_),
                           kEntryOfThePair, Dos(source_), Dos(stick_ + "/OTHER.DOC")}));
        break;
    }
  }

  std::string FolderOf(char side) const { return side == 'S' ? c_folder_ + "/work" : stick_; }

  void ExpectFile(const std::string& path, const Version& version) {
    EXPECT_EQ(TempHome::ReadFile(path), version.bytes) << path;
    EXPECT_EQ(FileTimeOf(Dos(path)), dos::PackTime(version.mtime)) << path;
  }

  void Run(const ConflictCase& row) {
    SCOPED_TRACE(row.what);
    std::filesystem::remove_all(HomeFile("MIRRABEL.BAL"));
    for (char side : {'S', 'D'}) {
      for (const std::string& name : TempHome::NamesIn(FolderOf(side))) {
        std::filesystem::remove(FolderOf(side) + "/" + name);
      }
    }
    MakeFile(source_, row.source.bytes, row.source.mtime);
    MakeFile(destination_, row.destination.bytes, row.destination.mtime);
    WriteRecord(row.known);
    if (row.setup) row.setup();
    for (std::size_t i = 0; i < row.messages.size(); ++i) AnswerOk();

    LoadBalanceRecord();
    BalancePair(1);

    std::vector<std::string> expected;
    for (const std::string& message : row.messages) expected.push_back(Fill(message));
    EXPECT_THAT(TakeShown(), ElementsAreArray(expected));
    ExpectFile(source_, row.source_after);
    ExpectFile(destination_, row.destination_after);
    std::map<char, std::set<std::string>> names = {{'S', {"REPORT.DOC"}}, {'D', {"REPORT.DOC"}}};
    for (const Beside& file : row.beside) {
      names[file.side].insert(file.name);
      ExpectFile(FolderOf(file.side) + "/" + file.name, file.version);
    }
    for (char side : {'S', 'D'}) EXPECT_EQ(TempHome::NamesIn(FolderOf(side)), names[side]);
  }

  std::string stick_, source_, destination_;
};

const Version kBase{kAsBalanced, kBalanced};
const Version kSourceEdit{"edited at home", kEdited};
const Version kStickEdit{"edited elsewhere, longer", kEditedLater};

TEST_F(ConflictTest, TwoEditsKeepTheOlderBesideItsFileAndOneEditIsCopiedAsUsual) {
  // Two edits of more than one block of the copy that differ in their last byte alone.
  const std::string kLongEdit = Pattern(COPY_BLOCK_SIZE + 100, 1);
  std::string kLongEditChangedAtTheEnd = kLongEdit;
  kLongEditChangedAtTheEnd.back() ^= 1;
  const ConflictCase kCases[] = {
      // One side changed since the last balance: the stamps decide, nothing is kept.
      {"only the source changed",
       Known::kThePair,
       kSourceEdit,
       kBase,
       {},
       kSourceEdit,
       kSourceEdit,
       {}},
      {"only the destination changed",
       Known::kThePair,
       kBase,
       kStickEdit,
       {},
       kStickEdit,
       kStickEdit,
       {}},
      // Both changed: the older edit is kept beside its own file, on its own volume.
      {"both changed, the destination later",
       Known::kThePair,
       kSourceEdit,
       kStickEdit,
       {"Both files changed: Both files changed since they were last balanced.  The older, "
        "{S}, is kept beside it as REPORT (older 2020-06-01 1410).DOC; the newer, {D}, is "
        "copied over it."},
       kStickEdit,
       kStickEdit,
       {{'S', "REPORT (older 2020-06-01 1410).DOC", kSourceEdit}}},
      {"both changed, the source later",
       Known::kThePair,
       {"edited at home, later", kEditedLater},
       {"edited elsewhere", kEdited},
       {"Both files changed: Both files changed since they were last balanced.  The older, "
        "{D}, is kept beside it as REPORT (older 2020-06-01 1410).DOC; the newer, {S}, is "
        "copied over it."},
       {"edited at home, later", kEditedLater},
       {"edited at home, later", kEditedLater},
       {{'D', "REPORT (older 2020-06-01 1410).DOC", {"edited elsewhere", kEdited}}}},
      {"both changed to as many bytes, other ones",
       Known::kThePair,
       kSourceEdit,
       {"edited abroad!", kEditedLater},
       {"Both files changed: Both files changed since they were last balanced.  The older, "
        "{S}, is kept beside it as REPORT (older 2020-06-01 1410).DOC; the newer, {D}, is "
        "copied over it."},
       {"edited abroad!", kEditedLater},
       {"edited abroad!", kEditedLater},
       {{'S', "REPORT (older 2020-06-01 1410).DOC", kSourceEdit}}},
      {"both changed, beyond the first block only",
       Known::kThePair,
       {kLongEdit, kEdited},
       {kLongEditChangedAtTheEnd, kEditedLater},
       {"Both files changed: Both files changed since they were last balanced.  The older, "
        "{S}, is kept beside it as REPORT (older 2020-06-01 1410).DOC; the newer, {D}, is "
        "copied over it."},
       {kLongEditChangedAtTheEnd, kEditedLater},
       {kLongEditChangedAtTheEnd, kEditedLater},
       {{'S', "REPORT (older 2020-06-01 1410).DOC", {kLongEdit, kEdited}}}},
      // The older file alone changed: a clock behind dated an edit before the untouched file.
      {"only the older changed",
       Known::kThePair,
       {"edited at home", kBalanced - 600},
       kBase,
       {"Older file changed: {S} changed since the pair was last balanced, but {D}, which did "
        "not change, is dated later.  The changed one is kept beside it as REPORT (older "
        "2020-06-01 1350).DOC; {D} is copied over it."},
       kBase,
       kBase,
       {{'S', "REPORT (older 2020-06-01 1350).DOC", {"edited at home", kBalanced - 600}}}},
      {"only the older changed, to the same bytes",
       Known::kThePair,
       {kAsBalanced, kBalanced - 600},
       kBase,
       {},
       kBase,
       kBase,
       {}},
      // A side with the oldest stamp is a copy cut short and repaired: no edit of a user's.
      {"the older cut short by a copy and repaired",
       Known::kThePair,
       {"edited at", dos::UnpackTime(dos::kOldestStamp)},
       kBase,
       {},
       kBase,
       kBase,
       {}},
      {"both changed to the same bytes",
       Known::kThePair,
       {"same edit", kEdited},
       {"same edit", kEditedLater},
       {},
       {"same edit", kEditedLater},
       {"same edit", kEditedLater},
       {}},
      {"both changed in one 2-second slot to other sizes",
       Known::kThePair,
       {"edited at home", kEdited},
       {"edited elsewhere", kEdited + 1},
       {"Skipping file pair: Both {S} and {D} changed since they were last balanced, and "
        "neither is newer, so neither was copied."},
       {"edited at home", kEdited},
       {"edited elsewhere", kEdited},
       {}},
      // What the record cannot tell: the stamps alone decide, as without it.
      {"no record", Known::kNothing, kSourceEdit, kStickEdit, {}, kStickEdit, kStickEdit, {}},
      {"a damaged record",
       Known::kDamaged,
       kSourceEdit,
       kStickEdit,
       {},
       kStickEdit,
       kStickEdit,
       {}},
      {"an unreadable record",
       Known::kUnreadable,
       kSourceEdit,
       kStickEdit,
       {},
       kStickEdit,
       kStickEdit,
       {}},
      {"a record of other pairs with the same files",
       Known::kOtherPaths,
       kSourceEdit,
       kStickEdit,
       {},
       kStickEdit,
       kStickEdit,
       {}},
      // The kept copy never takes a name that is there, nor changes that file.
      {"the kept name taken",
       Known::kThePair,
       {"edited at home, later", kEditedLater},
       {"edited elsewhere", kEdited},
       {"Both files changed: Both files changed since they were last balanced.  The older, "
        "{D}, is kept beside it as REPORT (older 2020-06-01 1410 2).DOC; the newer, {S}, is "
        "copied over it."},
       {"edited at home, later", kEditedLater},
       {"edited at home, later", kEditedLater},
       {{'D', "REPORT (older 2020-06-01 1410).DOC", {"kept before", kBalanced}},
        {'D', "REPORT (older 2020-06-01 1410 2).DOC", {"edited elsewhere", kEdited}}},
       [this] {
         MakeFile(stick_ + "/REPORT (older 2020-06-01 1410).DOC", "kept before", kBalanced);
       }},
  };
  for (const ConflictCase& row : kCases) Run(row);
}

// The kept copy's name: the older file's own with its date before the extension, in a form
// that FAT and exFAT take, and never longer than a path may be.
TEST_F(ConflictTest, TheKeptNameKeepsTheExtensionAndFitsAPath) {
  struct NameCase {
    const char* what;
    std::string name;
    std::string kept;
  };
  // Thirteen "é" and a "z": cutting the 24 bytes of the date from its end falls inside an "é".
  std::string long_stem = std::string(100, 'x');
  for (int i = 0; i < 13; ++i) long_stem += "\xC3\xA9";
  long_stem += 'z';
  const NameCase kCases[] = {
      {"an extension", "REPORT.DOC", "REPORT (older 2020-06-01 1410).DOC"},
      {"no extension", "Makefile", "Makefile (older 2020-06-01 1410)"},
      {"a leading dot alone", ".profile", ".profile (older 2020-06-01 1410)"},
      {"two extensions", "archive.tar.gz", "archive.tar (older 2020-06-01 1410).gz"},
      {"UTF-8 and blanks", "Bj\xC3\xB6rk notes.txt",
       "Bj\xC3\xB6rk notes (older 2020-06-01 1410).txt"},
  };
  const std::string folder = c_folder_ + "/work";
  // A conflict of the file `name` in the working folder, the older side, and `newer` on the
  // stick; returns the names in the working folder after the run.
  auto balance_a_conflict_of = [&](const std::string& name, const std::string& newer) {
    std::filesystem::remove_all(folder);
    mkdir(folder.c_str(), 0755);
    const std::string older = folder + "/" + name;
    MakeFile(older, "edited at home", kEdited);
    MakeFile(newer, "edited elsewhere, longer", kEditedLater);
    TempHome::WriteFile(HomeFile("MIRRABEL.BAL"), Lines({kEntryOfThePair, Dos(older), Dos(newer)}));
    SetLink(Dos(older), Dos(newer));
    LoadBalanceRecord();
    AnswerOk();
    BalancePair(1);
    std::vector<std::string> shown = TakeShown();
    EXPECT_EQ(shown.size(), 1u);
    std::set<std::string> names = TempHome::NamesIn(folder);
    // The message names the kept copy whole, however long the paths around it.
    for (const std::string& kept : names) {
      if (kept == name || shown.empty()) continue;
      EXPECT_EQ(shown[0],
                "Both files changed: Both files changed since they were last balanced.  "
                "The older, " +
                    Dos(older) + ", is kept beside it as " + kept + "; the newer, " + Dos(newer) +
                    ", is copied over it.");
    }
    return names;
  };
  for (const NameCase& row : kCases) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(balance_a_conflict_of(row.name, stick_ + "/" + row.name),
              (std::set<std::string>{row.name, row.kept}));
  }

  // A name so long that the date would not fit the path loses the end of its stem, never a
  // part of a character, and keeps its extension.
  const std::size_t room = 255 - Dos(folder).size() - 1 - std::string(".DOC").size();
  const std::string stem = std::string(room - long_stem.size(), 'y') + long_stem;
  ASSERT_EQ(Dos(folder + "/" + stem + ".DOC").size(), 255u);
  std::set<std::string> names = balance_a_conflict_of(stem + ".DOC", stick_ + "/LONG.DOC");
  names.erase(stem + ".DOC");
  ASSERT_EQ(names.size(), 1u);
  const std::string kept = *names.begin();
  const std::string ending = " (older 2020-06-01 1410).DOC";
  EXPECT_EQ(Dos(folder + "/" + kept).size(), 254u) << "the last whole character before the cut";
  ASSERT_TRUE(kept.ends_with(ending)) << kept;
  const std::string kept_stem = kept.substr(0, kept.size() - ending.size());
  EXPECT_TRUE(stem.starts_with(kept_stem));
  EXPECT_TRUE(kept_stem.ends_with("\xC3\xA9")) << "cut between two characters";
  EXPECT_EQ(TempHome::ReadFile(folder + "/" + kept), "edited at home");
}

// The copy over the older file needs the newer's whole size, since the older stays as the kept
// copy: free bytes that would let a plain copy go ahead are not enough for a conflict.
TEST_F(ConflictTest, TheSpaceTestCoversTheKeptCopy) {
  const Version newer{"edited at home, later", kEditedLater}, older{"edited elsewhere", kEdited};
  const std::int64_t newer_size = 21;
  const ConflictCase kCases[] = {
      {"room for the copy and the kept one",
       Known::kThePair,
       newer,
       older,
       {"Both files changed: Both files changed since they were last balanced.  The older, "
        "{D}, is kept beside it as REPORT (older 2020-06-01 1410).DOC; the newer, {S}, is "
        "copied over it."},
       newer,
       newer,
       {{'D', "REPORT (older 2020-06-01 1410).DOC", older}},
       [] { dos::testing::SetDiskFree(kDriveA, newer_size + SPACE_RESERVE + 1); }},
      {"room for the copy alone",
       Known::kThePair,
       newer,
       older,
       {"Skipping file pair: Both {S} and {D} changed since they were last balanced.  There is "
        "not enough space to keep the older one, so neither was copied."},
       newer,
       older,
       {},
       [] { dos::testing::SetDiskFree(kDriveA, newer_size + SPACE_RESERVE); }},
  };
  for (const ConflictCase& row : kCases) Run(row);
}

// On an exFAT stick, whose names ignore case, the kept copy takes no name that is there in any
// case, and keeps the older file's bytes and stamp.
TEST_F(ConflictTest, OnAnExfatStickTheKeptCopyTakesNoNameThereInAnyCase) {
  testing_support::RunAsRootWithOwnMounts("mounting an exFAT stick as A:", [&] {
    testing_support::ExfatThroughFuse mounted(home_.Root() + "/stick.img", stick_, 16 << 20);
    if (!mounted.Refusal().empty()) GTEST_SKIP() << mounted.Refusal();
    const Version newer{"edited at home, later", kEditedLater}, older{"edited elsewhere", kEdited};
    Run({"a name taken in another case",
         Known::kThePair,
         newer,
         older,
         {"Both files changed: Both files changed since they were last balanced.  The older, "
          "{D}, is kept beside it as REPORT (older 2020-06-01 1410 2).DOC; the newer, {S}, is "
          "copied over it."},
         newer,
         newer,
         {{'D', "report (older 2020-06-01 1410).doc", {"kept before", kBalanced}},
          {'D', "REPORT (older 2020-06-01 1410 2).DOC", older}},
         [this] {
           MakeFile(stick_ + "/report (older 2020-06-01 1410).doc", "kept before", kBalanced);
         }});
  });
}

// A write-protected stick takes no kept copy: the pair is not copied, and both edits stay.
TEST_F(ConflictTest, AnOlderFileThatCannotBeKeptIsNotCopiedOver) {
  testing_support::OnOwnTmpfs("mounting a read-only tmpfs as drive A:", stick_, "size=1m", [&] {
    MakeFile(destination_, "edited elsewhere", kEdited);
    ASSERT_EQ(mount(nullptr, stick_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);
    MakeFile(source_, "edited at home, later", kEditedLater);
    WriteRecord(Known::kThePair);
    LoadBalanceRecord();
    AnswerOk();
    BalancePair(1);
    EXPECT_THAT(TakeShown(),
                ElementsAre(Fill("Skipping file pair: Both {S} and {D} changed since they were "
                                 "last balanced.  The older one could not be kept, so neither "
                                 "was copied.")));
    ExpectFile(source_, {"edited at home, later", kEditedLater});
    ExpectFile(destination_, {"edited elsewhere", kEdited});
    EXPECT_EQ(TempHome::NamesIn(stick_), std::set<std::string>{"REPORT.DOC"});
  });
}

// A file dated more than a day ahead of the machine's clock is never copied from; a day or
// less ahead is an ordinary newer file.
TEST_F(ConflictTest, AStampMoreThanADayAheadSkipsThePair) {
  constexpr std::time_t kNow = kBalanced + 7200;  // 16:00 on the machine's clock
  SetClockForTesting(kNow);
  const Version ahead{"from a wrong clock", kNow + kFutureMargin + 2};  // 16:00 the next day
  const Version a_day_ahead{"a day ahead", kNow + kFutureMargin};
  const Version nearly_a_day_ahead{"nearly a day ahead", kNow + kFutureMargin - 2};
  const ConflictCase kCases[] = {
      {"the source ahead",
       Known::kNothing,
       ahead,
       kBase,
       {"Skipping file pair: The date of {S}, 2020-06-02 16:00, is more than a day ahead of "
        "this machine's clock, so its pair was not balanced."},
       ahead,
       kBase,
       {}},
      {"the destination ahead",
       Known::kThePair,
       kBase,
       ahead,
       {"Skipping file pair: The date of {D}, 2020-06-02 16:00, is more than a day ahead of "
        "this machine's clock, so its pair was not balanced."},
       kBase,
       ahead,
       {}},
      {"both ahead, of two edits",
       Known::kThePair,
       ahead,
       {"also ahead", kNow + 2 * kFutureMargin},
       {"Skipping file pair: The date of {D}, 2020-06-03 16:00, is more than a day ahead of "
        "this machine's clock, so its pair was not balanced."},
       ahead,
       {"also ahead", kNow + 2 * kFutureMargin},
       {}},
      {"exactly a day ahead",
       Known::kThePair,
       a_day_ahead,
       kBase,
       {},
       a_day_ahead,
       a_day_ahead,
       {}},
      {"less than a day ahead",
       Known::kNothing,
       kBase,
       nearly_a_day_ahead,
       {},
       nearly_a_day_ahead,
       nearly_a_day_ahead,
       {}},
  };
  for (const ConflictCase& row : kCases) Run(row);
}

// The main window's label: what the next run would do, before it runs.
TEST_F(ConflictTest, TheLabelShowsAPairThatTheRunWillNotBalanceAsUsual) {
  constexpr std::time_t kNow = kBalanced + 7200;
  SetClockForTesting(kNow);
  struct LabelCase {
    const char* what;
    Known known;
    Version source, destination;
    const char* label;
  };
  const LabelCase kCases[] = {
      {"identical", Known::kThePair, kBase, kBase, "Identical: "},
      {"one side changed", Known::kThePair, kSourceEdit, kBase, "UnBalanced:"},
      {"both changed", Known::kThePair, kSourceEdit, kStickEdit, "Conflict:  "},
      {"both changed to the same bytes",
       Known::kThePair,
       {"same", kEdited},
       {"same", kEditedLater},
       "UnBalanced:"},
      {"both changed in one slot",
       Known::kThePair,
       {"one edit", kEdited},
       {"another edit", kEdited},
       "Conflict:  "},
      {"both changed, no record", Known::kNothing, kSourceEdit, kStickEdit, "UnBalanced:"},
      {"more than a day ahead",
       Known::kNothing,
       {"ahead", kNow + kFutureMargin + 2},
       kBase,
       "Conflict:  "},
      {"a day ahead", Known::kNothing, {"ahead", kNow + kFutureMargin}, kBase, "UnBalanced:"},
      {"equally far ahead on both sides",
       Known::kNothing,
       {"ahead", kNow + 3 * kFutureMargin},
       {"ahead", kNow + 3 * kFutureMargin},
       "Identical: "},
  };
  for (const LabelCase& row : kCases) {
    SCOPED_TRACE(row.what);
    std::remove(HomeFile("MIRRABEL.BAL").c_str());
    MakeFile(source_, row.source.bytes, row.source.mtime);
    MakeFile(destination_, row.destination.bytes, row.destination.mtime);
    WriteRecord(row.known);
    LoadBalanceRecord();
    EXPECT_EQ(StatusLabel(Dos(source_), Dos(destination_)), row.label);
  }
  EXPECT_TRUE(TakeShown().empty());
}

// A reload after a reload does not read the two files of a pair again while they stand as they
// did: the bytes found the first time still hold. Once a side changes they are read anew.
TEST_F(ConflictTest, TheBytesOfAPairAreReadOnceWhileItsSidesStayAsTheyAre) {
  MakeFile(source_, "same edit", kEdited);
  MakeFile(destination_, "same edit", kEditedLater);
  WriteRecord(Known::kThePair);
  LoadBalanceRecord();
  EXPECT_EQ(StatusLabel(Dos(source_), Dos(destination_)), "UnBalanced:");
  // From here any read fails, which would make the two files differ.
  dos::testing::FailReadsFrom(1);
  EXPECT_EQ(StatusLabel(Dos(source_), Dos(destination_)), "UnBalanced:");
  MakeFile(destination_, "same edit", kEditedLater + 2);
  EXPECT_EQ(StatusLabel(Dos(source_), Dos(destination_)), "Conflict:  ");
  dos::testing::FailReadsFrom(0);
}

// What the run writes: each pair it left identical with both sides' stamp and size, the
// record's other entries kept; a pair it did not balance keeps its old entry.
TEST_F(ConflictTest, TheRecordKeepsEachPairThatARunLeftIdentical) {
  const std::string other_source = Dos(c_folder_ + "/work/OTHER.DOC");
  const std::string other_destination = Dos(stick_ + "/OTHER.DOC");
  TempHome::WriteFile(HomeFile("MIRRABEL.BAL"),
                      Lines({kEntryOfThePair, other_source, other_destination, kEntryOfThePair,
                             Dos(source_), Dos(destination_)}));
  MakeFile(source_, "edited at home", kEdited);  // 14 bytes, packed 50C16140
  MakeFile(destination_, kAsBalanced, kBalanced);
  LoadBalanceRecord();
  BalancePair(1);
  SaveBalanceRecord();
  const std::string expected =
      Lines({kEntryOfThePair, other_source, other_destination, "BALANCED 50C16140 14 50C16140 14",
             Dos(source_), Dos(destination_)});
  EXPECT_EQ(TempHome::ReadFile(HomeFile("MIRRABEL.BAL")), expected);

  // Skipped for a date: nothing to write, and the file stays as it was.
  SetClockForTesting(kBalanced);
  MakeFile(source_, "from a wrong clock", kBalanced + 3 * kFutureMargin);
  AnswerOk();
  LoadBalanceRecord();
  BalancePair(1);
  SaveBalanceRecord();
  EXPECT_EQ(TempHome::ReadFile(HomeFile("MIRRABEL.BAL")), expected);
  EXPECT_EQ(TakeShown().size(), 1u);

  // Equal stamps and sizes that the record did not know: recorded once the bytes agree.
  MakeFile(source_, "same bytes", kEditedLater);
  MakeFile(destination_, "same bytes", kEditedLater);
  LoadBalanceRecord();
  BalancePair(1);
  SaveBalanceRecord();
  EXPECT_EQ(TempHome::ReadFile(HomeFile("MIRRABEL.BAL")),
            Lines({kEntryOfThePair, other_source, other_destination,
                   "BALANCED 50C16280 10 50C16280 10", Dos(source_), Dos(destination_)}));
  MakeFile(destination_, "same bytez", kEditedLater);
  TempHome::WriteFile(HomeFile("MIRRABEL.BAL"), "");
  LoadBalanceRecord();
  BalancePair(1);
  SaveBalanceRecord();
  EXPECT_EQ(TempHome::ReadFile(HomeFile("MIRRABEL.BAL")), "");

  // A pair that a hand edit lists twice is noted in its first entry and written once.
  TempHome::WriteFile(HomeFile("MIRRABEL.BAL"),
                      Lines({kEntryOfThePair, Dos(source_), Dos(destination_), kEntryOfThePair,
                             Dos(source_), Dos(destination_)}));
  MakeFile(source_, "edited at home", kEdited);
  MakeFile(destination_, kAsBalanced, kBalanced);
  LoadBalanceRecord();
  BalancePair(1);
  SaveBalanceRecord();
  EXPECT_EQ(TempHome::ReadFile(HomeFile("MIRRABEL.BAL")),
            Lines({"BALANCED 50C16140 14 50C16140 14", Dos(source_), Dos(destination_)}));

  // A record that is there but cannot be read is not written over.
  std::remove(HomeFile("MIRRABEL.BAL").c_str());
  ASSERT_EQ(mkdir(HomeFile("MIRRABEL.BAL").c_str(), 0700), 0);
  MakeFile(source_, "edited once more", kEditedLater + 60);
  LoadBalanceRecord();
  BalancePair(1);
  SaveBalanceRecord();
  EXPECT_EQ(TempHome::ReadFile(destination_), "edited once more");
  EXPECT_EQ(TempHome::NamesIn(HomeFile("MIRRABEL.BAL")), std::set<std::string>{});
  EXPECT_FALSE(TempHome::Exists(HomeFile("MIRRABEL.TMP")));
  EXPECT_TRUE(TakeShown().empty());
}

}  // namespace
