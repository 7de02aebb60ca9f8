#include "engine/copy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/status.h"
#include "platform/dos/file_helpers.h"
#include "storage/balance_record.h"
#include "storage/links.h"
#include "tests/engine/copy_fixture.h"
#include "tests/support/user_namespace_gtest.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing_support::TempHome;

TEST_F(CopyTest, CopiesEveryByteAndTheStampWhateverTheWay) {
  const std::string drive_a = home_.MapDrive('A');
  struct Target {
    const char* what;
    std::string folder;
    int drive;
    Way way;
  };
  const Target kTargets[] = {
      {"C: beside", c_folder_, kDriveC, Way::kBeside},
      {"C: beside, named", c_folder_, kDriveC, Way::kBesideNamed},
      {"C: in place", c_folder_, kDriveC, Way::kInPlace},
      {"A: beside", drive_a, kDriveA, Way::kBeside},
      {"A: beside, named", drive_a, kDriveA, Way::kBesideNamed},
      {"A: in place", drive_a, kDriveA, Way::kInPlace},
  };
  for (std::size_t size : {0, 1, 32000, 32001, 64000, 100003}) {
    for (const Target& target : kTargets) {
      SCOPED_TRACE(std::string(target.what) + ", " + std::to_string(size) + " bytes");
      const std::string new_bytes = Pattern(size, 1), old_bytes = Pattern(5000, 2);
      MakePair(target.folder, new_bytes, old_bytes);
      Steer(target.way, target.drive, size);
      const ino_t old_inode = StatOf(to_).st_ino;

      const std::optional<dos::FileVersion> told = CopyFileOver(Dos(from_), Dos(to_));

      EXPECT_THAT(TakeShown(), IsEmpty());
      ExpectCopied(new_bytes);
      // What the copy says it left is what the target holds; one renamed into its place says
      // nothing.
      ASSERT_EQ(told.has_value(), target.way != Way::kBesideNamed);
      if (told) {
        EXPECT_EQ(told->size, static_cast<std::int64_t>(size));
        EXPECT_EQ(told->modified, TempHome::Mtime(to_));
      }
      EXPECT_EQ(StatOf(to_).st_ino == old_inode, target.way == Way::kInPlace);
      EXPECT_THAT(TempFilesIn(target.folder), IsEmpty());
      EXPECT_FALSE(TempHome::Exists(MarkerOf(to_))) << "the marker goes with a whole copy";
      EXPECT_FALSE(CopyRecorded());
      EXPECT_EQ(TempHome::ReadFile(from_), new_bytes);
    }
  }
}

// A temporary name that another program takes between its choice and the creation is left to
// that program; the copy tries another, and after three writes the target in place.
TEST_F(CopyTest, ATemporaryNameTakenMeanwhileIsLeftAloneAndAnotherTried) {
  for (int taken : {1, 2, 3}) {
    SCOPED_TRACE("names taken: " + std::to_string(taken));
    const std::string new_bytes = Pattern(40000, 1), old_bytes = Pattern(5000, 2);
    MakePair(c_folder_, new_bytes, old_bytes);
    // There is plenty of room, so writing in place can only come from running out of names, after
    // the third one is taken.
    Steer(Way::kBesideNamed, kDriveC, new_bytes.size());
    const ino_t old_inode = StatOf(to_).st_ino;
    dos::testing::TakeTempNamesAsPicked(taken);

    CopyFileOver(Dos(from_), Dos(to_));

    EXPECT_THAT(TakeShown(), IsEmpty());
    ExpectCopied(new_bytes);
    EXPECT_EQ(StatOf(to_).st_ino == old_inode, taken == 3) << "in place only when no name was had";
    const std::set<std::string> temps = TempFilesIn(c_folder_);
    // What remains must be just the other program's files, one for each name taken; the copy's own
    // temporary file is gone by now. They must still be empty, and are removed so that the next
    // round counts from none.
    EXPECT_EQ(temps.size(), static_cast<std::size_t>(taken));
    for (const std::string& name : temps) {
      EXPECT_EQ(TempHome::ReadFile(c_folder_ + "/" + name), "") << name << " was written through";
      unlink((c_folder_ + "/" + name).c_str());
    }
    EXPECT_FALSE(CopyRecorded());
  }
}

TEST_F(CopyTest, CreatesAMissingTargetWithTheSourceStamp) {
  const std::string drive_a = home_.MapDrive('A');
  from_ = OnC("new.txt");
  to_ = drive_a + "/NEW.TXT";
  MakeFile(from_, Pattern(40000, 3), kJune2020);
  ::umask(022);
  CopyFileOver(Dos(from_), Dos(to_));
  EXPECT_THAT(TakeShown(), IsEmpty());
  ExpectCopied(Pattern(40000, 3));
  // A new file has no earlier mode to keep, so it gets 0666 less the umask of 022, which is 0644.
  EXPECT_EQ(StatOf(to_).st_mode & 07777, 0644u);
}

TEST_F(CopyTest, ACopyBesideKeepsWhatTheTargetIs) {
  const std::string old_bytes = "old", new_bytes = "new contents";
  {
    SCOPED_TRACE("permission bits");
    MakePair(c_folder_, new_bytes, old_bytes);
    chmod(to_.c_str(), 0640);
    // No Steer call here: these cases rest on the room the fixture's drive has by default.
    CopyFileOver(Dos(from_), Dos(to_));
    ExpectCopied(new_bytes);
    EXPECT_EQ(StatOf(to_).st_mode & 07777, 0640u);
  }
  {
    SCOPED_TRACE("a symbolic link stays a link to the replaced file");
    const std::string real = OnC("real.doc"), link = OnC("link.doc");
    MakeFile(real, old_bytes, kJune2020);
    // The copy goes to the link's name, but the file behind the link must change. Putting a new
    // file at the link's own name would cut the link and leave real.doc old.
    symlink(real.c_str(), link.c_str());
    CopyFileOver(Dos(from_), Dos(c_folder_) + "\\link.doc");
    EXPECT_TRUE(S_ISLNK(StatOf(link).st_mode));
    EXPECT_EQ(TempHome::ReadFile(real), new_bytes);
    EXPECT_EQ(FileTimeOf(Dos(real)), FileTimeOf(Dos(from_)));
  }
  {
    SCOPED_TRACE("a file with two names is written in place, for both");
    MakePair(c_folder_, new_bytes, old_bytes);
    const std::string other_name = OnC("other-name.doc");
    // A replacement would give the new contents to one name only and part the two. Writing in
    // place is the way to keep both on one file, which the unchanged inode confirms.
    link(to_.c_str(), other_name.c_str());
    const ino_t old_inode = StatOf(to_).st_ino;
    CopyFileOver(Dos(from_), Dos(to_));
    ExpectCopied(new_bytes);
    EXPECT_EQ(StatOf(to_).st_ino, old_inode);
    EXPECT_EQ(TempHome::ReadFile(other_name), new_bytes);
  }
  EXPECT_THAT(TakeShown(), IsEmpty());
}

struct SpaceCase {
  const char* what;
  std::int64_t free;     // what the drive answers
  std::int64_t to_size;  // -1: no target
  bool expected;
};

TEST_F(CopyTest, EnoughSpaceKeepsMoreThanTheReserveFree) {
  const std::string drive_a = home_.MapDrive('A');
  const std::string from = OnC("from.bin"), to = drive_a + "/TO.BIN";
  MakeFile(from, Pattern(1000, 4), kJune2020);
  // The room is the free space plus the size of the file replaced, less the 1000 bytes of the
  // source, and it must be more than 2048. For example, 0 + 5000 - 1000 = 4000 passes and 2048 +
  // 1000 - 1000 = 2048 does not. A drive answering -1 is reckoned with as it stands: -1 + 3050 -
  // 1000 = 2049 passes.
  const SpaceCase kCases[] = {
      {"room exactly 2048", 3048, -1, false},
      {"room 2049", 3049, -1, true},
      {"a large file replaced by a smaller on a full disk", 0, 5000, true},
      {"replacing an equal size leaves what is free", 2048, 1000, false},
      {"drive unreadable (-1): room 3050 - 1000 - 1", -1, 3050, true},
      {"drive unreadable (-1): room 3049 - 1000 - 1", -1, 3049, false},
  };
  for (const SpaceCase& row : kCases) {
    SCOPED_TRACE(row.what);
    // Rows with a size of -1 need the target gone, as the row before may have made one.
    std::remove(to.c_str());
    if (row.to_size >= 0) MakeFile(to, Pattern(row.to_size, 5), kJune2020);
    dos::testing::SetDiskFree(kDriveA, row.free);
    EXPECT_EQ(EnoughSpace(Dos(from), Dos(to)), row.expected);
    EXPECT_EQ(EnoughSpace(Dos(from), "a" + Dos(to).substr(1)), row.expected) << "lower case";
  }
  // A path without a drive letter names no drive.
  EXPECT_FALSE(EnoughSpace(Dos(from), "\\\\server\\share\\TO.BIN"));
}

TEST_F(CopyTest, SizesAndSpaceOfFilesBeyond2GiBAreRight) {
  const std::string drive_a = home_.MapDrive('A');
  const std::string big = OnC("big.img"), small = drive_a + "/SMALL.IMG";
  // 3 GiB is more than a signed 32-bit size can hold. truncate sets the length without writing
  // data, so the case needs no such room on the real disk.
  const std::int64_t kBig = std::int64_t{3} << 30;
  TempHome::WriteFile(big, "");
  ASSERT_EQ(truncate(big.c_str(), kBig), 0);
  MakeFile(small, "x", kJune2020);
  EXPECT_EQ(FileSizeOf(Dos(big)), kBig);

  // The one-byte target counts as room, so this leaves exactly the reserve and is refused; one
  // byte more, below, is accepted.
  dos::testing::SetDiskFree(kDriveA, kBig - 1 + SPACE_RESERVE);
  EXPECT_FALSE(EnoughSpace(Dos(big), Dos(small)));
  dos::testing::SetDiskFree(kDriveA, kBig + SPACE_RESERVE);
  EXPECT_TRUE(EnoughSpace(Dos(big), Dos(small)));
  // The big file as the one replaced counts as free room.
  dos::testing::SetDiskFree(kDriveC, 0);
  EXPECT_TRUE(EnoughSpace(Dos(small), Dos(big)));
}

TEST_F(CopyTest, NoRoomAboveTheReserveSkipsThePair) {
  const std::string drive_a = home_.MapDrive('A');
  MakePair(drive_a, Pattern(10000, 6), "old");
  const std::string kSkipping =
      "Skipping file pair: There is not enough space to copy " + Dos(from_) + " over " + Dos(to_);
  // 12045 free plus the 3 bytes of "old" less 10000 leaves 2048, which is not enough. The second
  // half raises the free space by one byte and the same pair is copied.
  dos::testing::SetDiskFree(kDriveA, 10000 - 3 + 2048);  // room exactly 2048
  AnswerOk();
  CopyFileOver(Dos(from_), Dos(to_));
  EXPECT_THAT(TakeShown(), ElementsAre(kSkipping));
  ExpectTargetUntouched("old");

  dos::testing::SetDiskFree(kDriveA, 10000 - 3 + 2049);
  CopyFileOver(Dos(from_), Dos(to_));
  EXPECT_THAT(TakeShown(), IsEmpty());
  ExpectCopied(Pattern(10000, 6));
}

TEST_F(CopyTest, AMissingDriveIsNeverCopiedOnto) {
  const std::string mount_dir = home_.Root() + "/media-stick";
  mkdir(mount_dir.c_str(), 0755);
  from_ = OnC("report.doc");
  MakeFile(from_, "contents", kJune2020);
  // First the drive is not there at all, then it leads to the empty folder where a stick would be
  // mounted. Writing in the second case would put the file on the host's own disk, under the
  // folder that the stick covers once it is mounted.
  for (bool linked_to_unmounted_folder : {false, true}) {
    SCOPED_TRACE(linked_to_unmounted_folder ? "stick not plugged in" : "no such drive");
    if (linked_to_unmounted_folder) home_.LinkDrive('B', mount_dir);
    SetLink(Dos(from_), "B:\\REPORT.DOC");
    AnswerOk();
    BalancePair(1);
    EXPECT_THAT(TakeShown(), ElementsAre("Skipping file pair: There is not enough space to copy " +
                                         Dos(from_) + " over B:\\REPORT.DOC"));
    EXPECT_THAT(TempHome::NamesIn(mount_dir), IsEmpty());
  }
}

TEST_F(CopyTest, AnEmptyPathIsNeverWritten) {
  from_ = OnC("report.doc");
  MakeFile(from_, "contents", kJune2020);
  // Taken before the first try, so that a file created under whatever name an empty path turns
  // into would show in either folder.
  const std::set<std::string> home_before = TempHome::NamesIn(home_.Home());
  const std::set<std::string> c_before = TempHome::NamesIn(c_folder_);
  struct EmptyCase {
    const char* what;
    Link link;
  };
  const EmptyCase kCases[] = {
      {"empty destination", Link{Dos(from_), ""}},
      {"empty source", Link{"", Dos(from_)}},
  };
  // The empty side counts as missing and the other side exists, so in both orders the copy goes
  // towards the empty path, and the message ends with no name.
  for (const EmptyCase& row : kCases) {
    SCOPED_TRACE(row.what);
    SetLink(row.link.source, row.link.destination);
    AnswerOk();
    BalancePair(1);
    EXPECT_THAT(TakeShown(), ElementsAre("Aborting copy: Error writing: "));
  }
  AnswerOk();
  CopyFileOver("", "");
  EXPECT_THAT(TakeShown(), ElementsAre("Aborting copy: Error writing: "));
  EXPECT_EQ(TempHome::NamesIn(home_.Home()), home_before);
  EXPECT_EQ(TempHome::NamesIn(c_folder_), c_before);
  EXPECT_EQ(TempHome::ReadFile(from_), "contents");
}

TEST_F(CopyTest, SomethingThatIsNoFileIsNeitherReadNorWritten) {
  const std::string file = OnC("file.txt"), folder = OnC("folder"), fifo = OnC("fifo");
  MakeFile(file, "contents", kJune2020);
  mkdir(folder.c_str(), 0755);
  mkfifo(fifo.c_str(), 0644);
  // A plain open of a FIFO for reading waits until somebody writes to it, so the copy has to find
  // out what the path is without getting caught in that wait.
  for (const std::string& not_a_file : {folder, fifo}) {
    SCOPED_TRACE(not_a_file);
    // The other side counts as missing, so the file is copied onto it, which fails.
    SetLink(Dos(not_a_file), Dos(file));
    AnswerOk();
    BalancePair(1);
    EXPECT_THAT(TakeShown(), ElementsAre("Aborting copy: Error writing: " + Dos(not_a_file)));
    AnswerOk();
    CopyFileOver(Dos(not_a_file), Dos(file));
    EXPECT_THAT(TakeShown(), ElementsAre("Aborting copy: Error opening: " + Dos(not_a_file)));
  }
  EXPECT_TRUE(S_ISDIR(StatOf(folder).st_mode));
  EXPECT_TRUE(S_ISFIFO(StatOf(fifo).st_mode));
  EXPECT_EQ(TempHome::NamesIn(c_folder_), (std::set<std::string>{"file.txt", "folder", "fifo"}));
  EXPECT_EQ(TempHome::ReadFile(file), "contents");
}

TEST_F(CopyTest, ReadOnlyFilesStopTheCopyAndStayAsTheyWere) {
  for (Way way : {Way::kBeside, Way::kBesideNamed, Way::kInPlace}) {
    SCOPED_TRACE(NameOf(way));
    Steer(way, kDriveC, 3);

    MakePair(c_folder_, "new", "old");
    chmod(from_.c_str(), 0444);
    // The older target stands first in the link, so the copy has to choose its direction by the
    // stamps and not by the order of the two paths.
    SetLink(Dos(to_), Dos(from_));
    AnswerOk();
    BalancePair(1);
    EXPECT_THAT(TakeShown(), ElementsAre("Aborting copy: Error opening: " + Dos(from_)));
    ExpectTargetUntouched("old");
    // The newer source is read-only and the copy was refused, so the pair must still show as out
    // of balance.
    EXPECT_EQ(StatusLabel(Dos(from_), Dos(to_)), "UnBalanced:");
    // Writable again, so that in the second half the target is the only read-only file and the
    // message names it.
    chmod(from_.c_str(), 0644);

    chmod(to_.c_str(), 0444);
    AnswerOk();
    CopyFileOver(Dos(from_), Dos(to_));
    EXPECT_THAT(TakeShown(), ElementsAre("Aborting copy: Error writing: " + Dos(to_)));
    ExpectTargetUntouched("old");
    EXPECT_EQ(TempHome::NamesIn(c_folder_),
              (std::set<std::string>{"new-report.doc", "REPORT.DOC"}));
    EXPECT_FALSE(CopyRecorded());
    chmod(to_.c_str(), 0644);
  }
}

TEST_F(CopyTest, AMissingTargetFolderIsNotCreated) {
  from_ = OnC("report.doc");
  MakeFile(from_, "contents", kJune2020);
  const std::string to = OnC("no-such-folder") + "/REPORT.DOC";
  const std::string to_dos = Dos(c_folder_) + "\\no-such-folder\\REPORT.DOC";
  SetLink(Dos(from_), to_dos);
  AnswerOk();
  BalancePair(1);
  EXPECT_THAT(TakeShown(), ElementsAre("Aborting copy: Error writing: " + to_dos));
  EXPECT_EQ(TempHome::NamesIn(c_folder_), std::set<std::string>{"report.doc"});
  EXPECT_FALSE(CopyRecorded());
}

TEST_F(CopyTest, BalancePairCopiesTheNewerSideOverTheOlder) {
  const std::string source = OnC("source.txt"), destination = OnC("destination.txt");
  SetLink(Dos(source), Dos(destination));

  MakeFile(source, "newer source", kJune2020 + 10);
  MakeFile(destination, "older destination", kJune2020);
  BalancePair(1);
  EXPECT_EQ(TempHome::ReadFile(destination), "newer source");
  EXPECT_EQ(TempHome::Mtime(destination), kJune2020 + 10);

  MakeFile(destination, "newer destination", kJune2020 + 20);
  BalancePair(1);
  EXPECT_EQ(TempHome::ReadFile(source), "newer destination");
  EXPECT_EQ(TempHome::Mtime(source), kJune2020 + 20);

  // Equal stamps: different contents stay as they are. (Without a record of the pair's last
  // balance: with one, two edits would be a conflict.)
  LoadBalanceRecord();
  MakeFile(source, "one", kJune2020 + 30);
  MakeFile(destination, "two", kJune2020 + 31);
  const ino_t source_inode = StatOf(source).st_ino;
  BalancePair(1);
  EXPECT_EQ(TempHome::ReadFile(source), "one");
  EXPECT_EQ(TempHome::ReadFile(destination), "two");
  EXPECT_EQ(StatOf(source).st_ino, source_inode);

  std::remove(source.c_str());
  BalancePair(1);
  EXPECT_EQ(TempHome::ReadFile(source), "two");
  EXPECT_THAT(TakeShown(), IsEmpty());
}

TEST_F(CopyTest, ADiskThatFillsDuringTheCopyLeavesNoDamagedTarget) {
  const std::string drive_a = home_.MapDrive('A');
  // 1 MiB cannot fit into 256 KiB, so the disk runs full part way through. Each round starts with
  // a new pair, because the in-place round leaves a damaged target behind.
  testing_support::OnOwnTmpfs("mounting a small tmpfs as drive A:", drive_a, "size=256k", [&] {
    const std::string new_bytes = Pattern(1 << 20, 7), old_bytes = Pattern(10000, 8);
    for (Way way : {Way::kBeside, Way::kBesideNamed, Way::kInPlace}) {
      SCOPED_TRACE(NameOf(way));
      MakePair(drive_a, new_bytes, old_bytes);
      // The drive claims room (for a whole copy beside, or just for the space test), but holds
      // only 256 KiB.
      Steer(way, kDriveA, new_bytes.size());
      AnswerOk();
      CopyFileOver(Dos(from_), Dos(to_));
      EXPECT_THAT(TakeShown(), ElementsAre(CopyFailedMessage()));
      ExpectSafeAfterFailure(way, old_bytes);
    }
  });
}

TEST_F(CopyTest, AWriteErrorPartWayLeavesNoDamagedTarget) {
  const std::string new_bytes = Pattern(200000, 9), old_bytes = Pattern(10000, 10);
  for (Way way : {Way::kBeside, Way::kBesideNamed, Way::kInPlace}) {
    // Failing from write 1 stops the copy before any data is through; failing from write 5 leaves
    // part of it written. Even in the first case a target written in place must end with the
    // oldest stamp.
    for (int failing_write : {1, 5}) {
      SCOPED_TRACE(std::string(NameOf(way)) + ", failing from write " +
                   std::to_string(failing_write));
      MakePair(c_folder_, new_bytes, old_bytes);
      Steer(way, kDriveC, new_bytes.size());
      dos::testing::FailWritesFrom(failing_write);
      AnswerOk();
      CopyFileOver(Dos(from_), Dos(to_));
      // Switched off before the checks, and before the next round makes its files.
      dos::testing::FailWritesFrom(0);
      EXPECT_THAT(TakeShown(), ElementsAre(CopyFailedMessage()));
      ExpectSafeAfterFailure(way, old_bytes);
    }
  }
}

TEST_F(CopyTest, ASourceThatShrinksDuringTheCopyEndsTheCopy) {
  // A file with two names is written in place; copying one name over the other cuts the very
  // file being read, which then ends long before the size it had when it was opened.
  from_ = OnC("report.doc");
  to_ = OnC("report-link.doc");
  MakeFile(from_, Pattern(500000, 13), kJune2020 + 10);
  // The second name makes source and target one file. Opening the target for writing empties the
  // source, so a loop that waits for the 500000 bytes seen at the opening would never finish.
  ASSERT_EQ(link(from_.c_str(), to_.c_str()), 0);
  ChildEnd end = RunInChild(display_, [&] {
    // alarm kills the child by SIGALRM, which shows as a signal below; a copy that ends lets the
    // body return.
    alarm(20);  // a copy that never ends is ended here, and the case fails
    CopyFileOver(Dos(from_), Dos(to_));
  });
  EXPECT_EQ(end.signal, 0) << "the copy did not end";
  EXPECT_EQ(end.exit_code, kBodyReturned);
  EXPECT_THAT(end.boxes, IsEmpty());
  EXPECT_FALSE(CopyRecorded());
}

// How the bits of a target show after a copy replaced it.
struct ModeCase {
  const char* what;
  mode_t mode;
};

TEST_F(CopyTest, ATargetReplacedBesideKeepsItsPermissionBits) {
  // With a umask of 022 a file newly made for reading and writing would come out as 0644, so the
  // other modes can only be there if the old target's bits were carried over.
  const ModeCase kModes[] = {
      {"a program", 0755},           {"a private program", 0700},
      {"group may run", 0750},       {"group and others read", 0644},
      {"others may run only", 0641},
  };
  const std::string drive_a = home_.MapDrive('A');
  ::umask(022);
  for (Way way : {Way::kBeside, Way::kBesideNamed}) {
    for (const std::string& folder : {c_folder_, drive_a}) {
      for (const ModeCase& row : kModes) {
        SCOPED_TRACE(std::string(NameOf(way)) + ", " + folder + ", " + row.what);
        MakePair(folder, "#!/bin/sh\necho new\n", "#!/bin/sh\necho old\n");
        ASSERT_EQ(chmod(to_.c_str(), row.mode), 0);
        const ino_t old_inode = StatOf(to_).st_ino;
        // The size plays no part here, since FreeFor gives kPlenty for both ways beside.
        Steer(way, folder == c_folder_ ? kDriveC : kDriveA, 20);
        CopyFileOver(Dos(from_), Dos(to_));
        ExpectCopied("#!/bin/sh\necho new\n");
        EXPECT_NE(StatOf(to_).st_ino, old_inode) << "replaced beside, not written in place";
        EXPECT_EQ(StatOf(to_).st_mode & 07777, row.mode);
      }
    }
  }
  EXPECT_THAT(TakeShown(), IsEmpty());
}

// What the disk held each time the file services flushed something.
struct FlushSeen {
  bool folder;
  std::int64_t size;        // of the file flushed
  ino_t inode;              // of the file flushed
  std::string target_then;  // the bytes under the target's name at that moment
};
// NoteFlush is a plain function without captures, so it takes the target's name from one of these
// globals and leaves its notes in the other. The test sets the name and clears the notes before
// each copy.
std::vector<FlushSeen> flushes_seen;
std::string watched_target;

// Called at the moment of a flush, so the bytes it reads under the target's name show whether the
// copy had taken its place by then. A missing target is noted as an empty text.
void NoteFlush(int fd) {
  struct stat status {};
  fstat(fd, &status);
  std::string target_then =
      TempHome::Exists(watched_target) ? TempHome::ReadFile(watched_target) : "";
  flushes_seen.push_back({S_ISDIR(status.st_mode), status.st_size, status.st_ino, target_then});
}

TEST_F(CopyTest, ACopyOffCIsOnTheDiskBeforeItTakesTheTargetsPlace) {
  const std::string drive_a = home_.MapDrive('A');
  const std::string new_bytes = Pattern(70000, 14), old_bytes = Pattern(3000, 15);
  dos::testing::WatchFlushes(NoteFlush);
  for (Way way : {Way::kBeside, Way::kBesideNamed, Way::kInPlace}) {
    for (bool target_there : {true, false}) {
      for (const std::string& folder : {drive_a, c_folder_}) {
        const bool on_c = folder == c_folder_;
        // Room for a new file is room for it beside: a new file is never written in place.
        if (way == Way::kInPlace && !target_there) continue;
        SCOPED_TRACE(std::string(NameOf(way)) + (target_there ? ", over a file" : ", a new file") +
                     (on_c ? ", on C:" : ", on A:"));
        MakePair(folder, new_bytes, old_bytes);
        if (!target_there) std::remove(to_.c_str());
        Steer(way, on_c ? kDriveC : kDriveA, new_bytes.size());
        watched_target = to_;
        flushes_seen.clear();
        CopyFileOver(Dos(from_), Dos(to_));
        ExpectCopied(new_bytes);
        const ino_t copy_inode = StatOf(to_).st_ino;
        const ino_t record_inode = TempHome::Exists(HomeFile("MIRRABEL.CPY"))
                                       ? StatOf(HomeFile("MIRRABEL.CPY")).st_ino
                                       : 0;
        // Files flushed other than the copy and the record: the marker of a copy in place.
        std::vector<FlushSeen> copy_flushes, marker_flushes;
        for (const FlushSeen& seen : flushes_seen) {
          if (seen.folder || seen.inode == record_inode) continue;
          (seen.inode == copy_inode ? copy_flushes : marker_flushes).push_back(seen);
        }
        if (on_c) {
          EXPECT_THAT(copy_flushes, IsEmpty()) << "a copy on C: is left to the host's pace";
          EXPECT_THAT(marker_flushes, IsEmpty());
          continue;
        }
        ASSERT_EQ(marker_flushes.size(), way == Way::kInPlace ? 1u : 0u);
        if (way == Way::kInPlace) {
          EXPECT_EQ(marker_flushes[0].target_then, old_bytes)
              << "the marker is on the disk before the target is cut";
          // "IN PLACE 70000 ", ten digits of the moment, CR LF.
          EXPECT_EQ(marker_flushes[0].size, 15 + 10 + 2);
        }
        ASSERT_EQ(copy_flushes.size(), 1u);
        EXPECT_EQ(copy_flushes[0].size, static_cast<std::int64_t>(new_bytes.size()))
            << "the whole copy is flushed";
        if (way != Way::kInPlace) {
          EXPECT_EQ(copy_flushes[0].target_then, target_there ? old_bytes : "")
              << "flushed before it took the target's place";
        }
        if (way == Way::kBeside) {
          EXPECT_TRUE(std::any_of(
              flushes_seen.begin(), flushes_seen.end(),
              [&](const FlushSeen& seen) { return seen.folder && seen.target_then == new_bytes; }))
              << "the folder is flushed once the copy is in place";
        }
      }
    }
  }
  EXPECT_THAT(TakeShown(), IsEmpty());
}

// The stamps that the target's file bore each time it was flushed.
std::vector<std::time_t> target_stamps_flushed;

void NoteTargetFlush(int fd) {
  struct stat flushed {}, target {};
  fstat(fd, &flushed);
  if (stat(watched_target.c_str(), &target) == 0 && target.st_ino == flushed.st_ino) {
    target_stamps_flushed.push_back(flushed.st_mtime);
  }
}

TEST_F(CopyTest, ATargetAFailedCopyInPlaceCutIsStampedOldestOnTheDisk) {
  // The home's record lets the copy go once it has failed, and that is not flushed; a power cut
  // can then leave the record without it. The oldest stamp must be on the disk by then, or the
  // cut target would come back with the time of writing and pass for the newer side (on the
  // machine's own disk, where no marker tells of it).
  const std::string drive_a = home_.MapDrive('A');
  const std::string new_bytes = Pattern(200000, 16), old_bytes = Pattern(10000, 17);
  dos::testing::WatchFlushes(NoteTargetFlush);
  for (const std::string& folder : {drive_a, c_folder_}) {
    SCOPED_TRACE(folder == c_folder_ ? "on C:" : "on A:");
    MakePair(folder, new_bytes, old_bytes);
    Steer(Way::kInPlace, folder == c_folder_ ? kDriveC : kDriveA, new_bytes.size());
    watched_target = to_;
    target_stamps_flushed.clear();
    dos::testing::FailWritesFrom(3);
    AnswerOk();
    EXPECT_FALSE(CopyFileOver(Dos(from_), Dos(to_)).has_value()) << "a failed copy tells nothing";
    dos::testing::FailWritesFrom(0);
    EXPECT_THAT(TakeShown(), ElementsAre(CopyFailedMessage()));
    ExpectSafeAfterFailure(Way::kInPlace, old_bytes);
    ASSERT_FALSE(target_stamps_flushed.empty()) << "the cut target was never flushed";
    EXPECT_EQ(target_stamps_flushed.back(), dos::UnpackTime(dos::kOldestStamp))
        << "its oldest stamp was not";
  }
  dos::testing::WatchFlushes(nullptr);
}

TEST_F(CopyTest, ANewerFileOnAReadOnlyVolumeIsCopied) {
  // A write-protected stick: the host refuses to open its files for writing, but the newer of
  // them is only read. Its own read-only attribute still refuses the copy, as it always did.
  const std::string drive_a = home_.MapDrive('A');
  const std::string writable_copy = OnC("report.doc"), read_only_copy = OnC("locked.doc");
  testing_support::OnOwnTmpfs("mounting a read-only tmpfs as drive A:", drive_a, "size=1m", [&] {
    MakeFile(drive_a + "/REPORT.DOC", "from the stick", kJune2020 + 10);
    MakeFile(drive_a + "/LOCKED.DOC", "locked", kJune2020 + 10);
    chmod((drive_a + "/LOCKED.DOC").c_str(), 0444);
    // Remounted only now, because the files and the mode of LOCKED.DOC could not be made on a
    // read-only volume.
    ASSERT_EQ(mount(nullptr, drive_a.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);
    MakeFile(writable_copy, "older", kJune2020);
    MakeFile(read_only_copy, "older", kJune2020);

    SetLink("A:\\REPORT.DOC", Dos(writable_copy));
    BalancePair(1);
    EXPECT_THAT(TakeShown(), IsEmpty());
    EXPECT_EQ(TempHome::ReadFile(writable_copy), "from the stick");
    EXPECT_EQ(StatusLabel("A:\\REPORT.DOC", Dos(writable_copy)), "Identical: ");

    // Here the stick's file is the destination, yet it is the newer one, so it is still the side
    // to be read. Its own mode of 0444 causes the refusal, not the volume.
    SetLink(Dos(read_only_copy), "A:\\LOCKED.DOC");
    AnswerOk();
    BalancePair(1);
    EXPECT_THAT(TakeShown(), ElementsAre("Aborting copy: Error opening: A:\\LOCKED.DOC"));
    EXPECT_EQ(TempHome::ReadFile(read_only_copy), "older");
  });
}

TEST_F(CopyTest, ANewerFileOfAnotherUserIsCopied) {
  // Another user's file that others may read: the host refuses to open it for writing, but
  // the copy only reads it. As root, the file is given to "nobody" and root's powers over files
  // are given up; otherwise a file of the system is another user's already.
  std::string others_file = OnC("theirs.txt");
  if (geteuid() == 0) {
    MakeFile(others_file, "their notes", kJune2020);
    ASSERT_EQ(chown(others_file.c_str(), 65534, 65534), 0);
  } else {
    others_file = "/etc/passwd";
    struct stat status {};
    if (stat(others_file.c_str(), &status) != 0 || status.st_uid == geteuid() ||
        (status.st_mode & S_IROTH) == 0) {
      GTEST_SKIP() << "no readable file of another user";
    }
  }
  const std::string copy = OnC("my-copy.txt");
  ChildEnd end = RunAsOrdinaryUser(display_, [&] {
    SetLink(Dos(others_file), Dos(copy));
    BalancePair(1);
  });
  ASSERT_NE(end.exit_code, 3) << "could not give up root's powers";
  EXPECT_EQ(end.exit_code, kBodyReturned);
  EXPECT_THAT(end.boxes, IsEmpty());
  EXPECT_EQ(TempHome::ReadFile(copy), TempHome::ReadFile(others_file));
  EXPECT_EQ(FileTimeOf(Dos(copy)), FileTimeOf(Dos(others_file)));
}

// A copy's message box as the child that showed it reports it: the desktop as owner, OK and the
// stop icon (16), the caption and the text.
std::string CopyBox(const std::string& caption_and_text) {
  return "42 16 " + caption_and_text;
}

TEST_F(CopyTest, AFileOfAnotherUserThatTheUserMayNotWriteIsNeverReplaced) {
  // A file of root's, 0644, in a folder of the user's: the folder would let a new version be
  // renamed over it, but the user may not write the file itself.
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  for (Way way : {Way::kBeside, Way::kBesideNamed, Way::kInPlace}) {
    SCOPED_TRACE(NameOf(way));
    MakePair(c_folder_, "new", "old");
    ASSERT_EQ(chown(to_.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(to_.c_str(), 0644), 0);
    Steer(way, kDriveC, 3);
    AnswerOk();
    ChildEnd end = RunAsOrdinaryUser(display_, [&] {
      SetLink(Dos(from_), Dos(to_));
      BalancePair(1);
    });
    ASSERT_NE(end.exit_code, 3) << "could not give up root's powers";
    EXPECT_THAT(end.boxes, ElementsAre(CopyBox("Aborting copy: Error writing: " + Dos(to_))));
    ExpectTargetUntouched("old");
    EXPECT_EQ(StatOf(to_).st_uid, 65534u) << "still the other user's file";
    EXPECT_EQ(TempHome::NamesIn(c_folder_),
              (std::set<std::string>{"new-report.doc", "REPORT.DOC"}));
    EXPECT_FALSE(CopyRecorded());
  }
}

TEST_F(CopyTest, AFileThatCannotBeReadIsNeverTakenAsMissing) {
  // Files of the user's with mode 0200: there, but not to be read. The pair is copied neither
  // way, and the copy's message names each file that cannot be read.
  const std::string older = OnC("older.txt"), newer = OnC("newer.txt"), missing = OnC("gone.txt");
  const std::string locked_older = OnC("locked-older.txt"), locked_newer = OnC("locked-newer.txt");
  struct UnreadableCase {
    const char* what;
    std::string source, destination;
    std::vector<std::string> named;  // the files the messages name, in order
  };
  const UnreadableCase kCases[] = {
      {"the newer side cannot be read", locked_newer, older, {locked_newer}},
      {"the older side cannot be read", newer, locked_older, {locked_older}},
      {"the other side is missing", missing, locked_older, {locked_older}},
      {"both cannot be read", locked_newer, locked_older, {locked_newer, locked_older}},
  };
  const std::vector<std::string> kFiles = {older, newer, locked_older, locked_newer};
  for (const UnreadableCase& row : kCases) {
    SCOPED_TRACE(row.what);
    MakeFile(older, "older", kJune2020);
    MakeFile(locked_older, "locked older", kJune2020);
    MakeFile(newer, "newer", kJune2020 + 60);
    MakeFile(locked_newer, "locked newer", kJune2020 + 60);
    for (const std::string& locked : {locked_older, locked_newer}) chmod(locked.c_str(), 0200);
    std::vector<std::string> expected;
    for (const std::string& file : row.named) {
      display_.AnswerMessageBox(win::IDOK);
      expected.push_back(CopyBox("Aborting copy: Error opening: " + Dos(file)));
    }
    ChildEnd end = RunAsOrdinaryUser(display_, [&] {
      SetLink(Dos(row.source), Dos(row.destination));
      BalancePair(1);
    });
    ASSERT_NE(end.exit_code, 3) << "could not give up root's powers";
    EXPECT_EQ(end.exit_code, kBodyReturned);
    EXPECT_EQ(end.boxes, expected);
    for (const std::string& locked : {locked_older, locked_newer}) chmod(locked.c_str(), 0600);
    EXPECT_EQ(TempHome::ReadFile(older), "older");
    EXPECT_EQ(TempHome::ReadFile(locked_older), "locked older");
    EXPECT_EQ(TempHome::ReadFile(newer), "newer");
    EXPECT_EQ(TempHome::ReadFile(locked_newer), "locked newer");
    for (const std::string& file : {older, locked_older})
      EXPECT_EQ(TempHome::Mtime(file), kJune2020);
    EXPECT_FALSE(TempHome::Exists(missing));
    EXPECT_THAT(TempFilesIn(c_folder_), IsEmpty());
  }
}

}  // namespace
