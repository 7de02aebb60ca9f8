#include "engine/copy_record.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "engine/copy.h"
#include "engine/status.h"
#include "storage/links.h"
#include "tests/engine/copy_fixture.h"
#include "tests/support/user_namespace_gtest.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing_support::TempHome;

class CopyRecordTest : public CopyTest {
 protected:
  // Copies from_ over to_ in a child that the kernel kills (SIGXFSZ) as a file it writes passes
  // `kill_at` bytes, as a crash or a kill cuts a copy short.
  ChildEnd CopyKilledAt(rlim_t kill_at) {
    return RunInChild(display_, [&] {
      struct rlimit limit = {kill_at, kill_at};
      setrlimit(RLIMIT_FSIZE, &limit);
      struct rlimit no_core = {0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      signal(SIGXFSZ, SIG_DFL);
      CopyFileOver(Dos(from_), Dos(to_));
    });
  }
};

TEST_F(CopyRecordTest, ACopyKilledPartWayIsRepairedAtTheNextStart) {
  // More than one of the platform's 1 MiB write pieces, so the kill comes after whole blocks
  // have reached the disk.
  const std::string new_bytes = Pattern(3 << 20, 11), old_bytes = Pattern(300000, 12);
  constexpr rlim_t kKillAt = 3 << 19;
  for (Way way : {Way::kBeside, Way::kBesideNamed, Way::kInPlace}) {
    SCOPED_TRACE(NameOf(way));
    MakePair(c_folder_, new_bytes, old_bytes);
    Steer(way, kDriveC, new_bytes.size());
    ChildEnd end = CopyKilledAt(kKillAt);
    ASSERT_EQ(end.signal, SIGXFSZ);
    if (way == Way::kBeside) {
      // An unnamed copy goes with the process: nothing is left, nothing to repair.
      ExpectTargetUntouched(old_bytes);
      EXPECT_EQ(TempHome::NamesIn(c_folder_).size(), 2u);
      EXPECT_FALSE(CopyRecorded());
    } else if (way == Way::kBesideNamed) {
      ASSERT_TRUE(CopyRecorded());
      ExpectTargetUntouched(old_bytes);
      EXPECT_EQ(TempHome::NamesIn(c_folder_).size(), 3u) << "the temporary file beside the target";
    } else {
      ASSERT_TRUE(CopyRecorded());
      EXPECT_EQ(TempHome::ReadFile(to_), new_bytes.substr(0, kKillAt));
    }

    RepairInterruptedCopies();
    ExpectSafeAfterFailure(way, old_bytes);
    EXPECT_EQ(TempHome::ReadFile(from_), new_bytes);
  }
  EXPECT_THAT(TakeShown(), IsEmpty());
}

TEST_F(CopyRecordTest, RepairActsOnlyOnARecordThatReadsInFull) {
  // Each file holds 4 bytes, last written at kJune2020: as a copy of 4 bytes begun then left it.
  const std::string target = OnC("target.doc"), temp = OnC(".target.doc.mrb-x1y2z3w4");
  const std::string plain = OnC("plain.doc");
  const std::string began = std::to_string(kJune2020);
  const std::string in_place = "IN PLACE 4 " + began, temporary = "TEMPORARY 4 " + began;
  struct RepairCase {
    const char* what;
    std::string record;
    bool target_stamped, temp_erased;
  };
  const RepairCase kCases[] = {
      // Entries in full are repaired:
      {"a target written in place", Lines({in_place, Dos(target)}), true, false},
      {"a temporary file", Lines({temporary, Dos(temp)}), false, true},
      {"both", Lines({in_place, Dos(target), temporary, Dos(temp)}), true, true},
      // Anything less acts on nothing, the good entries beside it included:
      {"a kind alone, as a hand-made record", Lines({"IN PLACE", Dos(target)}), false, false},
      {"no moment", Lines({"IN PLACE 4", Dos(target)}), false, false},
      {"a moment that is no number", Lines({"IN PLACE 4 noon", Dos(target)}), false, false},
      {"a signed size", Lines({"IN PLACE +4 " + began, Dos(target)}), false, false},
      {"more after the moment", Lines({in_place + " 7", Dos(target)}), false, false},
      {"two blanks", Lines({"IN PLACE 4  " + began, Dos(target)}), false, false},
      {"another kind", Lines({"MOVED 4 " + began, Dos(target)}), false, false},
      {"a kind in lower case", Lines({"in place 4 " + began, Dos(target)}), false, false},
      {"no path", Lines({in_place}), false, false},
      {"an empty path", Lines({in_place, ""}), false, false},
      {"a path without a drive", Lines({in_place, Dos(target).substr(2)}), false, false},
      {"a temporary entry naming a file of the user's", Lines({temporary, Dos(plain)}), false,
       false},
      {"the last line not ended", in_place + "\r\n" + Dos(target), false, false},
      {"lines ended by LF alone", in_place + "\n" + Dos(target) + "\n", false, false},
      {"a damaged entry after a good one",
       Lines({temporary, Dos(temp), in_place, Dos(target), "IN PL"}), false, false},
  };
  for (const RepairCase& row : kCases) {
    SCOPED_TRACE(row.what);
    for (const std::string& file : {target, temp, plain}) MakeFile(file, "data", kJune2020);
    TempHome::WriteFile(HomeFile("MIRRABEL.CPY"), row.record);
    RepairInterruptedCopies();
    EXPECT_EQ(FileTimeOf(Dos(target)),
              row.target_stamped ? dos::kOldestStamp : dos::PackTime(kJune2020));
    EXPECT_EQ(TempHome::Exists(temp), !row.temp_erased);
    EXPECT_EQ(FileTimeOf(Dos(plain)), dos::PackTime(kJune2020));
    for (const std::string& file : {target, plain}) EXPECT_EQ(TempHome::ReadFile(file), "data");
    EXPECT_FALSE(CopyRecorded()) << "the record is dropped either way";
  }
  RepairInterruptedCopies();  // no record: nothing to do
  EXPECT_FALSE(CopyRecorded());
}

TEST_F(CopyRecordTest, ACutShortTargetOnAMissingDriveIsRepairedBeforeItsPairIsCompared) {
  // The program died copying in place onto the stick, and the stick was pulled before the
  // next start: the target there is cut short but carries the newest stamp.
  const std::string source = OnC("report.doc");
  MakeFile(source, "the whole report", kJune2020);
  constexpr std::time_t kCopyBegan = kJune2020 + 3600 - 5;
  const std::string record = Lines({"IN PLACE 16 " + std::to_string(kCopyBegan), "A:\\REPORT.DOC"});
  TempHome::WriteFile(HomeFile("MIRRABEL.CPY"), record);

  RepairInterruptedCopies();
  EXPECT_EQ(TempHome::ReadFile(HomeFile("MIRRABEL.CPY")), record);

  // A copy between the two keeps what is still to be repaired.
  const std::string other = OnC("other.doc"), other_copy = OnC("other-copy.doc");
  MakeFile(other, "other", kJune2020);
  SetLink(Dos(other), Dos(other_copy));
  BalancePair(1);
  EXPECT_EQ(TempHome::ReadFile(other_copy), "other");
  EXPECT_EQ(TempHome::ReadFile(HomeFile("MIRRABEL.CPY")), record);

  const std::string stick = home_.MapDrive('A');
  MakeFile(stick + "/REPORT.DOC", "the whole", kJune2020 + 3600);
  SetLink(Dos(source), "A:\\REPORT.DOC");
  BalancePair(1);

  EXPECT_THAT(TakeShown(), IsEmpty());
  EXPECT_EQ(TempHome::ReadFile(stick + "/REPORT.DOC"), "the whole report");
  EXPECT_EQ(TempHome::ReadFile(source), "the whole report");
  EXPECT_FALSE(CopyRecorded());
}

TEST_F(CopyRecordTest, RepairStampsOnlyATargetStillAsTheCopyLeftIt) {
  // The copy was to make REPORT.DOC 16 bytes long and began at kCopyBegan; it was cut short.
  constexpr std::time_t kCopyBegan = kJune2020;
  const std::string record_now =
      Lines({"IN PLACE 16 " + std::to_string(kCopyBegan), "A:\\REPORT.DOC"});
  enum class Drive { kThereAtStartUp, kBackLater };
  struct RepairCase {
    const char* what;
    Drive drive;
    const std::string& record;
    std::string bytes;
    std::time_t modified;
    bool stamped;
  };
  const RepairCase kCases[] = {
      // At start-up, the stick still in:
      {"cut short, written since the copy began", Drive::kThereAtStartUp, record_now, "the whole",
       kCopyBegan + 30, true},
      {"as long as the copy was to make it", Drive::kThereAtStartUp, record_now, "the whole report",
       kCopyBegan, true},
      {"within the grain of stamps before the copy began", Drive::kThereAtStartUp, record_now,
       "the", kCopyBegan - 2, true},
      {"longer than the copy would have made it: edited since", Drive::kThereAtStartUp, record_now,
       "the whole report, and more written on the laptop", kCopyBegan + 3600, false},
      {"last written before the copy began: put back with its own stamp", Drive::kThereAtStartUp,
       record_now, "the whole", kCopyBegan - 3600, false},
      // The stick was out at start-up and is back for a later run:
      {"back, cut short", Drive::kBackLater, record_now, "the whole", kCopyBegan + 30, true},
      {"back, edited on the other machine", Drive::kBackLater, record_now,
       "the whole report, and more written on the laptop", kCopyBegan + 7200, false},
  };
  const std::string stick = home_.Root() + "/drive-A", unplugged = home_.Root() + "/unplugged";
  mkdir(unplugged.c_str(), 0755);
  const std::string same_a = OnC("same-a.txt"), same_b = OnC("same-b.txt");
  MakeFile(same_a, "same", kJune2020);
  MakeFile(same_b, "same", kJune2020);
  for (const RepairCase& row : kCases) {
    SCOPED_TRACE(row.what);
    if (row.drive == Drive::kThereAtStartUp) {
      home_.MapDrive('A');
    } else {
      home_.LinkDrive('A', unplugged);  // the empty mount folder of a stick that is out
    }
    const std::string target = stick + "/REPORT.DOC";
    MakeFile(target, row.bytes, row.modified);
    TempHome::WriteFile(HomeFile("MIRRABEL.CPY"), row.record);
    RepairInterruptedCopies();
    if (row.drive == Drive::kBackLater) {
      EXPECT_EQ(TempHome::ReadFile(HomeFile("MIRRABEL.CPY")), row.record) << "waits for A:";
      home_.MapDrive('A');
      SetLink(Dos(same_a), Dos(same_b));  // a run begins
      BalancePair(1);
    }
    EXPECT_EQ(TempHome::Mtime(target),
              row.stamped ? dos::UnpackTime(dos::kOldestStamp) : row.modified);
    EXPECT_EQ(TempHome::ReadFile(target), row.bytes);
    EXPECT_FALSE(CopyRecorded()) << "the entry is dropped either way";
  }
  EXPECT_THAT(TakeShown(), IsEmpty());
}

TEST_F(CopyRecordTest, WhatWaitsForAMissingDriveIsAskedAboutOnceARunAndNotRewritten) {
  constexpr int kPairs = 3;
  LinkCount = kPairs;
  for (int i = 1; i <= kPairs; ++i) {
    const std::string newer = OnC("newer" + std::to_string(i)),
                      older = OnC("older" + std::to_string(i));
    MakeFile(newer, "new", kJune2020 + 10);
    MakeFile(older, "old", kJune2020);
    LinkAt(i) = Link{Dos(newer), Dos(older)};
  }
  // At start-up the share of A: is not there; then it is linked but does not answer (its
  // server is gone): each question of it takes 5 seconds.
  const std::string unplugged = home_.Root() + "/unplugged";
  mkdir(unplugged.c_str(), 0755);
  home_.LinkDrive('A', unplugged);
  const std::string record = Lines({"IN PLACE 16 " + std::to_string(kJune2020), "A:\\REPORT.DOC"});
  const std::string record_path = HomeFile("MIRRABEL.CPY");
  TempHome::WriteFile(record_path, record);
  RepairInterruptedCopies();
  constexpr std::time_t kLongAgo = 1000000000;
  TempHome::SetMtime(record_path, kLongAgo);
  home_.MapDrive('A');
  dos::testing::StallDriveQueries();

  auto start = std::chrono::steady_clock::now();
  for (int i = 1; i <= kPairs; ++i) BalancePair(i);
  auto took = std::chrono::steady_clock::now() - start;
  dos::testing::ResumeDriveQueries();

  EXPECT_LT(took, std::chrono::seconds(9)) << "A: asked once, not before every pair";
  for (int i = 1; i <= kPairs; ++i) {
    EXPECT_EQ(TempHome::ReadFile(OnC("older" + std::to_string(i))), "new");
  }
  EXPECT_EQ(TempHome::ReadFile(record_path), record);
  EXPECT_EQ(TempHome::Mtime(record_path), kLongAgo) << "the record is not written again";
  EXPECT_THAT(TakeShown(), IsEmpty());
}

// Names of the user's that hold ".mrb-" but are not what a copy names the temporary files of
// report.doc.
const char* const kNamesThatMerelyLookTemporary[] = {
    "budget.mrb-2024.xls",           // no leading dot
    ".notes.mrb-draft",              // too short a tail
    ".report.doc.mrb-ABCDEFGH",      // capitals
    ".report.doc.mrb-abc_efgh",      // a character no temporary name holds
    ".report.doc.mrb-abcdefgh.bak",  // something after the tail
};

TEST_F(CopyRecordTest, ARecordNamingAFileThatMerelyLooksTemporaryErasesNothing) {
  const std::string temp = OnC(".report.doc.mrb-abcd1234");
  const std::string first_line = "TEMPORARY 10 " + std::to_string(kJune2020);
  for (const char* name : kNamesThatMerelyLookTemporary) {
    SCOPED_TRACE(name);
    MakeFile(OnC(name), "the user's", kJune2020);
    MakeFile(temp, "left over", kJune2020);
    TempHome::WriteFile(HomeFile("MIRRABEL.CPY"),
                        Lines({first_line, Dos(temp), first_line, Dos(OnC(name))}));
    RepairInterruptedCopies();
    EXPECT_EQ(TempHome::ReadFile(OnC(name)), "the user's");
    EXPECT_TRUE(TempHome::Exists(temp)) << "the whole record is damaged";
    EXPECT_FALSE(CopyRecorded());
  }
  TempHome::WriteFile(HomeFile("MIRRABEL.CPY"), Lines({first_line, Dos(temp)}));
  RepairInterruptedCopies();
  EXPECT_FALSE(TempHome::Exists(temp)) << "a real temporary file is removed";
}

TEST_F(CopyRecordTest, BalancingAPairRemovesTheTemporaryFilesLeftBesideItsFiles) {
  // A stick pulled during copies written beside: temporary files of the pair's file there, and
  // of another file, with nothing in the record. One beside its file on the system disk is the
  // home record's to repair: that disk's folders are not read for it.
  const std::string stick = home_.MapDrive('A');
  const std::string source = OnC("report.doc"), destination = stick + "/report.doc";
  MakeFile(source, "report", kJune2020);
  MakeFile(destination, "report", kJune2020);
  const std::string on_the_system_disk = OnC(".report.doc.mrb-abcd1234");
  MakeFile(on_the_system_disk, Pattern(3000, 16), kJune2020 + 9);
  const std::string left_beside[] = {stick + "/.report.doc.mrb-0a1b2c3d",
                                     stick + "/.report.doc.mrb-zzzz9999"};
  for (const std::string& left : left_beside) MakeFile(left, Pattern(3000, 16), kJune2020 + 9);
  const std::string others_temp = stick + "/.report.doc.mrb-x.mrb-abcd1234";  // of report.doc.mrb-x
  MakeFile(others_temp, "another file's", kJune2020);
  for (const char* name : kNamesThatMerelyLookTemporary) {
    MakeFile(stick + "/" + name, "the user's", kJune2020);
  }
  SetLink(Dos(source), "A:\\report.doc");
  BalancePair(1);
  for (const std::string& left : left_beside) EXPECT_FALSE(TempHome::Exists(left)) << left;
  EXPECT_TRUE(TempHome::Exists(on_the_system_disk));
  EXPECT_TRUE(TempHome::Exists(others_temp));
  for (const char* name : kNamesThatMerelyLookTemporary) {
    EXPECT_EQ(TempHome::ReadFile(stick + "/" + name), "the user's") << name;
  }
  EXPECT_EQ(TempHome::ReadFile(destination), "report");
  EXPECT_EQ(TempHome::Mtime(destination), kJune2020) << "an identical pair is not copied";
  EXPECT_THAT(TakeShown(), IsEmpty());
}

TEST_F(CopyRecordTest, ACopyInPlaceCutShortIsTheOldestSideForAnyHome) {
  // A copy in place onto the stick is killed half-way: the stick's file is cut short with a fresh
  // stamp. The stick then goes to another machine, whose home has no record of the copy, and its
  // good version of the file is older by its stamp.
  const std::string stick = home_.MapDrive('A');
  const std::string new_bytes = Pattern(3 << 20, 17), old_bytes = Pattern(300000, 18);
  constexpr rlim_t kKillAt = 3 << 19;
  MakePair(stick, new_bytes, old_bytes);
  Steer(Way::kInPlace, kDriveA, new_bytes.size());
  ChildEnd end = CopyKilledAt(kKillAt);
  ASSERT_EQ(end.signal, SIGXFSZ);
  ASSERT_EQ(TempHome::ReadFile(to_).size(), kKillAt);
  ASSERT_GT(TempHome::Mtime(to_), kJune2020 + 86400) << "the cut file looks the newest";
  // The marker beside it: the size to reach and the moment the copy began.
  const std::string marker = TempHome::ReadFile(MarkerOf(to_));
  EXPECT_TRUE(marker.starts_with("IN PLACE 3145728 ") && marker.ends_with("\r\n")) << marker;
  const long long began = std::atoll(marker.c_str() + std::strlen("IN PLACE 3145728 "));
  EXPECT_LE(std::abs(began - static_cast<long long>(std::time(nullptr))), 60) << marker;

  std::remove(HomeFile("MIRRABEL.CPY").c_str());  // the other machine's home knows nothing
  const std::string laptop = OnC("laptop-report.doc");
  MakeFile(laptop, old_bytes, kJune2020);
  dos::testing::SetDiskFree(kDriveA, kPlenty);
  SetLink(Dos(laptop), "A:\\REPORT.DOC");
  BalancePair(1);

  EXPECT_THAT(TakeShown(), IsEmpty());
  EXPECT_TRUE(TempHome::ReadFile(laptop) == old_bytes)
      << "the cut file was copied over the good one";
  EXPECT_TRUE(TempHome::ReadFile(to_) == old_bytes)
      << "the good file was not copied onto the stick";
  EXPECT_EQ(StatusLabel(Dos(laptop), "A:\\REPORT.DOC"), "Identical: ");
  EXPECT_FALSE(TempHome::Exists(MarkerOf(to_))) << "the marker goes once the file is whole";
}

// A stick with room for the copy's bytes but none for its marker (here: no inode left). A copy
// in place there, cut short by a pulled stick, would carry a fresh stamp and no word of it to the
// other machine: it is not begun, and the target is left as it was.
TEST_F(CopyRecordTest, ACopyInPlaceWhoseMarkerFindsNoRoomDoesNotCutItsTarget) {
  const std::string stick = home_.MapDrive('A');
  // The folder itself and the target take the volume's two inodes.
  testing_support::OnOwnTmpfs(
      "mounting a tmpfs without a free inode as drive A:", stick, "size=4m,nr_inodes=2", [&] {
        const std::string new_bytes = Pattern(300000, 21), old_bytes = Pattern(200000, 22);
        MakePair(stick, new_bytes, old_bytes);
        Steer(Way::kInPlace, kDriveA, new_bytes.size());
        AnswerOk();
        CopyFileOver(Dos(from_), Dos(to_));
        EXPECT_THAT(TakeShown(), ElementsAre("Aborting copy: Error writing: " + Dos(to_)));
        EXPECT_TRUE(TempHome::ReadFile(to_) == old_bytes) << "the target was cut";
        EXPECT_EQ(TempHome::Mtime(to_), kJune2020);
        EXPECT_FALSE(TempHome::Exists(MarkerOf(to_)));
        EXPECT_FALSE(CopyRecorded());
      });
}

TEST_F(CopyRecordTest, AMarkerCountsOnlyWhileTheFileIsAsTheCopyCouldHaveLeftIt) {
  // A marker found beside A:\REPORT.DOC, with no record in this home: a copy in place of 16
  // bytes began at kCopyBegan. The other side of the pair, on C:, holds the whole 16 bytes.
  constexpr std::time_t kCopyBegan = kJune2020;
  const std::string marker_now = "IN PLACE 16 " + std::to_string(kCopyBegan) + "\r\n";
  enum class Copied { kOverTheMarked, kFromTheMarked, kNothing };
  struct MarkerCase {
    const char* what;
    std::string marker;
    std::string bytes;  // of the marked file
    std::time_t modified;
    bool other_there;
    Copied copied;
    std::time_t other_modified = kCopyBegan - 3600;  // the whole file was saved an hour before
  };
  const MarkerCase kCases[] = {
      // Still as the copy could have left it: the oldest side, whatever its stamp.
      {"cut short, newest by its stamp", marker_now, "the whole", kCopyBegan + 30, true,
       Copied::kOverTheMarked},
      {"cut short, within the grain before the copy began", marker_now, "the", kCopyBegan - 2, true,
       Copied::kOverTheMarked},
      {"cut short, nothing to put back", marker_now, "the whole", kCopyBegan + 30, false,
       Copied::kNothing},
      // The other side bears the oldest stamp: a copy cut short there too, and repaired.
      {"cut short, and so is the other side", marker_now, "the whole", kCopyBegan + 30, true,
       Copied::kNothing, dos::UnpackTime(dos::kOldestStamp)},
      // Otherwise the file is what its stamp says:
      {"longer than the copy would have made it: edited since", marker_now,
       "the whole report, and more", kCopyBegan + 3600, true, Copied::kFromTheMarked},
      {"last written before the copy began", marker_now, "the whole", kCopyBegan - 60, true,
       Copied::kFromTheMarked},
      {"a marker without its moment", "IN PLACE 16\r\n", "the whole", kCopyBegan + 30, true,
       Copied::kFromTheMarked},
      {"a marker not ended by CR LF", "IN PLACE 16 " + std::to_string(kCopyBegan), "the whole",
       kCopyBegan + 30, true, Copied::kFromTheMarked},
      {"a marker of another kind", "TEMPORARY 16 " + std::to_string(kCopyBegan) + "\r\n",
       "the whole", kCopyBegan + 30, true, Copied::kFromTheMarked},
  };
  const std::string stick = home_.MapDrive('A');
  int pair = 0;
  for (const MarkerCase& row : kCases) {
    SCOPED_TRACE(row.what);
    // A pair of its own for each case, never balanced before on this machine.
    const std::string name = "REPORT" + std::to_string(++pair) + ".DOC";
    const std::string marked = stick + "/" + name, other = OnC(name);
    MakeFile(marked, row.bytes, row.modified);
    if (row.other_there) MakeFile(other, "the whole report", row.other_modified);
    TempHome::WriteFile(MarkerOf(marked), row.marker);
    SetLink(Dos(other), Dos(marked));
    if (row.copied == Copied::kNothing) AnswerOk();
    BalancePair(1);
    if (row.copied != Copied::kNothing) {
      EXPECT_THAT(TakeShown(), IsEmpty());
    } else if (row.other_there) {
      EXPECT_THAT(TakeShown(),
                  ElementsAre("Skipping file pair: Neither " + Dos(other) + " nor " + Dos(marked) +
                              " is whole: copies onto them were cut short, so the "
                              "pair was not copied."));
    } else {
      EXPECT_THAT(TakeShown(),
                  ElementsAre("Skipping file pair: " + Dos(marked) +
                              " was cut short by a copy that did not end, and " + Dos(other) +
                              " is not there to copy over it, so the pair was not copied."));
    }
    switch (row.copied) {
      case Copied::kOverTheMarked:
        EXPECT_EQ(TempHome::ReadFile(marked), "the whole report");
        EXPECT_EQ(TempHome::ReadFile(other), "the whole report");
        EXPECT_FALSE(TempHome::Exists(MarkerOf(marked))) << "written whole, the marker goes";
        break;
      case Copied::kFromTheMarked:
        EXPECT_EQ(TempHome::ReadFile(other), row.bytes);
        EXPECT_EQ(TempHome::ReadFile(marked), row.bytes);
        EXPECT_FALSE(TempHome::Exists(MarkerOf(marked))) << "a marker that says nothing goes";
        break;
      case Copied::kNothing:
        EXPECT_EQ(TempHome::ReadFile(marked), row.bytes);
        EXPECT_EQ(TempHome::Mtime(marked), row.modified);
        EXPECT_EQ(TempHome::Exists(other), row.other_there);
        if (row.other_there) {
          EXPECT_EQ(TempHome::Mtime(other), row.other_modified);
        }
        EXPECT_TRUE(TempHome::Exists(MarkerOf(marked)));
        break;
    }
  }
}

// A copy in place onto the stick was cut short there: the marker beside the target tells of it.
// The next copy in place over that target writes its own marker, with its own start, and ends
// before it cuts the target (a power cut, or a pulled stick): the target is still the first
// copy's fragment, which the new marker does not describe. It must still never pass for a whole
// file, on this machine or another.
TEST_F(CopyRecordTest, ATargetCutShortStaysTheOldestSideWhenTheNextCopyOverItEndsBeforeCuttingIt) {
  const std::string stick = home_.MapDrive('A');
  const std::string marked = stick + "/REPORT.DOC", other = OnC("REPORT.DOC");
  MakeFile(marked, "the", kJune2020 + 30);
  const std::string first_marker = "IN PLACE 16 " + std::to_string(kJune2020) + "\r\n";
  TempHome::WriteFile(MarkerOf(marked), first_marker);
  MakeFile(other, "the whole report", kJune2020 - 3600);

  ChildEnd end = RunInChild(display_, [&] {
    StartBalancingRun();
    RecordInPlaceCopy(Dos(marked), 16, dos::Flush::kFolder);
    _exit(0);  // the end of the copy before it cuts its target
  });
  ASSERT_EQ(end.exit_code, 0);
  ASSERT_NE(TempHome::ReadFile(MarkerOf(marked)), first_marker) << "no new copy was begun";
  EXPECT_EQ(TempHome::ReadFile(marked), "the");

  std::remove(HomeFile("MIRRABEL.CPY").c_str());  // as the other machine's home: no record
  SetLink(Dos(other), Dos(marked));
  BalancePair(1);
  EXPECT_THAT(TakeShown(), IsEmpty());
  EXPECT_EQ(TempHome::ReadFile(other), "the whole report") << "the fragment was copied over it";
  EXPECT_EQ(TempHome::ReadFile(marked), "the whole report");
}

}  // namespace
