/*
 * Exercises the DOS-style file layer (untyped and text files, renames, erasing) against real files
 * on the host. Tests reach files by their DOS names through the `dos` calls, then look at the same
 * files by host path with plain system calls, so both views must agree. Failures do not throw: the
 * first error stays pending until `IoResult` is called, which returns and clears it, so the place
 * of each `IoResult` call decides which operations it judges. The file mode set by `SetFileMode`
 * also outlasts the call and governs later opens. Bytes written may be held back, so contents are
 * compared after `Close` or `Sync`.
 */
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/dos/dos.h"
#include "platform/dos/file_helpers.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_home.h"
#include "tests/support/user_namespace_gtest.h"

namespace {

using testing_support::TempHome;

// Bytes that differ from block to block, so a block out of place shows.
std::string Noise(std::size_t size) {
  // The fixed seed makes every call repeatable, and a shorter result is a prefix of a longer one.
  // Tests rely on that when they build the expected content again instead of keeping it.
  std::string bytes(size, '\0');
  std::uint32_t state = 12345;
  for (char& byte : bytes) {
    state = state * 1103515245 + 12345;
    // The top byte is taken because the low bits of such a generator repeat quickly: the lowest
    // byte has a period of only 256, which would make shifted blocks look alike.
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

// googletest builds a new fixture object for each test, so each test starts with its own `home_`
// and file names can be reused between tests.
class BlockFileTest : public ::testing::Test {
 protected:
  // Host path of a file in the home folder, for checks that must go round the layer under test.
  // The name must be spelled exactly as on disk, since no DOS name lookup happens here.
  std::string HostPath(const std::string& name) const { return home_.Home() + "/" + name; }

  // The copy loop of a balancing run: blocks of up to `block` bytes until the source ends.
  void Copy(const std::string& from, const std::string& to, std::size_t block) {
    // A record size of 1 makes the counts of `Read` and `Write` plain bytes. Nothing is checked in
    // the loop: an error stays pending for the caller's `IoResult`, and a failed read must make
    // `Eof` true or the loop would not end.
    dos::BlockFile source, target;
    source.Open(from, 1);
    target.Create(to, 1);
    std::vector<char> buffer(block);
    while (!source.Eof()) {
      std::size_t got = source.Read(buffer.data(), block);
      target.Write(buffer.data(), got);
    }
    source.Close();
    target.Close();
  }

  TempHome home_;
};

TEST_F(BlockFileTest, CopyLoopCopiesEveryByteWhateverTheBlockSize) {
  // That is 3158073 bytes. Blocks of 32000 give 98 full ones and a rest of 22073, while the 5 MiB
  // block is larger than the file and takes it in one read.
  const std::string content = Noise((3 << 20) + 12345);  // many pieces of the host and a rest
  TempHome::WriteFile(HostPath("SOURCE.BIN"), content);
  for (std::size_t block : {std::size_t{32000}, std::size_t{4093}, (std::size_t{128} << 10) + 1,
                            (std::size_t{1} << 20) + 1, std::size_t{5} << 20}) {
    SCOPED_TRACE("block of " + std::to_string(block) + " bytes");
    Copy("SOURCE.BIN", "TARGET.BIN", block);
    EXPECT_EQ(dos::IoResult(), dos::kOk);
    // Comparing inside `EXPECT_TRUE` keeps a mismatch from printing megabytes of noise into the
    // log.
    EXPECT_TRUE(TempHome::ReadFile(HostPath("TARGET.BIN")) == content);
  }
}

// `Eof` must turn true as soon as the last byte is read, without a further read that returns 0. A
// file of 64000 bytes therefore gives exactly two reads, one of 32001 gives 32000 and then 1, and
// an empty file gives none.
TEST_F(BlockFileTest, BlocksOf32000BytesSplitAFileAsTheCopyExpects) {
  struct Row {
    std::size_t size;
    std::vector<std::size_t> reads;
  };
  const Row kRows[] = {{0, {}}, {32000, {32000}}, {32001, {32000, 1}}, {64000, {32000, 32000}}};
  for (const Row& row : kRows) {
    SCOPED_TRACE("a file of " + std::to_string(row.size) + " bytes");
    TempHome::WriteFile(HostPath("F.BIN"), Noise(row.size));
    dos::BlockFile file;
    file.Open("F.BIN", 1);
    EXPECT_EQ(file.Size(), static_cast<std::int64_t>(row.size));
    std::vector<std::size_t> reads;
    std::vector<char> buffer(32767);
    while (!file.Eof()) reads.push_back(file.Read(buffer.data(), 32000));
    EXPECT_EQ(reads, row.reads);
    file.Close();
    EXPECT_EQ(dos::IoResult(), dos::kOk);
  }
}

// While one pair's answers are kept, a name that a rename takes or gives up is asked afresh: a
// copy under a temporary name put in its target's place must not be taken for a missing file,
// nor the temporary name for one still there.
TEST_F(BlockFileTest, APairsKeptAnswersFollowARename) {
  for (bool over : {true, false}) {
    SCOPED_TRACE(over ? "RenameOver" : "Rename");
    std::remove(HostPath("TARGET.TXT").c_str());
    TempHome::WriteFile(HostPath("NEW.TMP"), "new version");
    // Declared inside the loop so that the second round starts without the answers kept in the
    // first.
    dos::PairAnswers answers;
    // These two questions plant the answers that the rename makes stale: the target is missing and
    // the temporary file is there. Without them the test would pass even if a rename left kept
    // answers alone.
    EXPECT_FALSE(dos::VersionOf("TARGET.TXT"));
    ASSERT_TRUE(dos::VersionOf("NEW.TMP"));
    if (over) {
      dos::RenameOver("NEW.TMP", "TARGET.TXT");
    } else {
      dos::Rename("NEW.TMP", "TARGET.TXT");
    }
    ASSERT_EQ(dos::IoResult(), dos::kOk);
    std::optional<dos::FileVersion> target = dos::VersionOf("TARGET.TXT");
    ASSERT_TRUE(target);
    EXPECT_EQ(target->size, 11);
    EXPECT_FALSE(dos::VersionOf("NEW.TMP"));
  }
}

// Sizes and counts are in records, and a partial record at the end is not counted: 1000 / 128
// gives 7 records, or 896 bytes, with 104 bytes left over. `Read` likewise takes and returns
// records, so 2 of them need a buffer of 256 bytes.
TEST_F(BlockFileTest, RecordSizeCountsWholeRecords) {
  TempHome::WriteFile(HostPath("R.BIN"), Noise(1000));
  dos::BlockFile file;
  file.Open("R.BIN", 128);
  EXPECT_EQ(file.Size(), 7);
  char buffer[2 * 128];
  EXPECT_EQ(file.Read(buffer, 2), 2u);
  file.Close();
  EXPECT_EQ(dos::IoResult(), dos::kOk);
}

TEST_F(BlockFileTest, SizesBeyond2GiBAreExact) {
  // The size is 5368709127. Cut to 32 bits it would come out as 1073741831, so a narrow type
  // anywhere on the way shows as a wrong number.
  const std::int64_t size = (std::int64_t{5} << 30) + 7;  // sparse: costs no disk space
  TempHome::WriteFile(HostPath("HUGE.BIN"), "");
  ASSERT_EQ(truncate(HostPath("HUGE.BIN").c_str(), size), 0);
  dos::BlockFile file;
  file.Open("HUGE.BIN", 1);
  EXPECT_EQ(file.Size(), size);
  EXPECT_FALSE(file.Eof());
  file.Close();
  EXPECT_EQ(FileSizeOf("HUGE.BIN"), size);
  EXPECT_EQ(dos::IoResult(), dos::kOk);
}

// Opening a FIFO for reading normally waits until a writer appears, so the kind of file has to be
// found out without such a wait. The folder and the device cover other names that exist but are
// not regular files.
TEST_F(BlockFileTest, OnlyRegularFilesOpenAndNothingBlocks) {
  ASSERT_EQ(mkfifo(HostPath("PIPE").c_str(), 0666), 0);  // a FIFO that nobody writes to
  ASSERT_EQ(mkdir(HostPath("FOLDER").c_str(), 0755), 0);
  const std::string kNames[] = {"PIPE", "FOLDER", "C:\\dev\\null"};
  auto start = std::chrono::steady_clock::now();
  for (const std::string& name : kNames) {
    SCOPED_TRACE(name);
    for (dos::AccessMode mode : {dos::AccessMode::kReadOnly, dos::AccessMode::kReadWrite}) {
      dos::SetFileMode(mode);
      dos::BlockFile file;
      file.Open(name, 1);
      // The result is read after each call, because an error left pending would hide the outcome
      // of the next one.
      EXPECT_EQ(dos::IoResult(), dos::kAccessDenied);
      EXPECT_FALSE(file.IsOpen());
    }
    dos::SetFileMode(dos::AccessMode::kReadWrite);
    dos::BlockFile file;
    file.Create(name, 1);
    EXPECT_EQ(dos::IoResult(), dos::kAccessDenied);
    dos::TextFile text;
    text.OpenForReading(name);
    EXPECT_EQ(dos::IoResult(), dos::kAccessDenied);
    text.OpenForAppend(name);
    EXPECT_EQ(dos::IoResult(), dos::kAccessDenied);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  struct stat status;
  ASSERT_EQ(stat(HostPath("PIPE").c_str(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "the FIFO was not replaced by a file";
}

// Root passes the kernel's permission check, and on the host erasing depends on the folder's
// permissions rather than the file's. The refusals expected here therefore have to come from the
// layer's own look at the mode bits.
TEST_F(BlockFileTest, ReadOnlyFileRefusesWritingCreatingAndErasingEvenForRoot) {
  TempHome::WriteFile(HostPath("RO.BIN"), "keep");
  chmod(HostPath("RO.BIN").c_str(), 0444);
  dos::BlockFile file;
  file.Open("RO.BIN", 1);  // the standing mode 2
  EXPECT_EQ(dos::IoResult(), dos::kAccessDenied);
  file.Create("RO.BIN", 1);
  EXPECT_EQ(dos::IoResult(), dos::kAccessDenied);
  dos::Erase("RO.BIN");
  EXPECT_EQ(dos::IoResult(), dos::kAccessDenied);
  EXPECT_EQ(TempHome::ReadFile(HostPath("RO.BIN")), "keep");

  // Mode 0 asks for reading only, so the same file now opens. The refusal moves to the write, and
  // the close after it must succeed without an error of its own.
  dos::SetFileMode(dos::AccessMode::kReadOnly);
  file.Open("RO.BIN", 1);
  EXPECT_EQ(dos::IoResult(), dos::kOk) << "mode 0 opens a read-only file";
  char byte;
  file.Write(&byte, 1);
  EXPECT_EQ(dos::IoResult(), dos::kAccessDenied) << "a file opened read-only takes no write";
  file.Close();
  EXPECT_EQ(dos::IoResult(), dos::kOk);
}

TEST_F(BlockFileTest, FailedWritesLeave101AndTheLoopGoesOn) {
  TempHome::WriteFile(HostPath("SOURCE.BIN"), Noise(5 * 32000));
  // Writes fail from the third on, so two blocks of 32000 bytes reach the file and the other three
  // report 0 stored.
  dos::testing::FailWritesFrom(3);
  dos::BlockFile source, target;
  source.Open("SOURCE.BIN", 1);
  target.Create("TARGET.BIN", 1);
  std::vector<char> buffer(32000);
  std::vector<std::size_t> stored;
  while (!source.Eof()) {
    std::size_t got = source.Read(buffer.data(), buffer.size());
    stored.push_back(target.Write(buffer.data(), got));
  }
  source.Close();
  // A file that a failed write cut short keeps the time of its writing, not the stamp of a
  // whole copy: a marker beside it must still find it as the copy left it.
  target.SetTime(dos::PackTime(1700000000));
  target.Sync();
  target.Close();
  EXPECT_EQ(stored, (std::vector<std::size_t>{32000, 32000, 0, 0, 0}))
      << "every block of the source is still read and offered";
  // The write error has to survive the later reads, `SetTime`, `Sync` and both closes, since this
  // is the first time the result is asked for.
  EXPECT_EQ(dos::IoResult(), dos::kWriteError);
  EXPECT_EQ(TempHome::ReadFile(HostPath("TARGET.BIN")), Noise(5 * 32000).substr(0, 64000));
  // The file's time must be that of the run, which lies far more than a day after the stamp that
  // was asked for.
  EXPECT_GT(TempHome::Mtime(HostPath("TARGET.BIN")), 1700000000 + 86400);
}

TEST_F(BlockFileTest, FailedReadLeaves100AndEndsTheFile) {
  TempHome::WriteFile(HostPath("SOURCE.BIN"), Noise(5 * 32000));
  // The second read fails although 128000 bytes are still unread. `Eof` must then be true all the
  // same, or a loop of the form `while (!Eof())` would spin on reads that return 0.
  dos::testing::FailReadsFrom(2);
  dos::BlockFile source;
  source.Open("SOURCE.BIN", 1);
  std::vector<char> buffer(32000);
  EXPECT_EQ(source.Read(buffer.data(), buffer.size()), 32000u);
  EXPECT_EQ(source.Read(buffer.data(), buffer.size()), 0u);
  EXPECT_TRUE(source.Eof());
  source.Close();
  EXPECT_EQ(dos::IoResult(), dos::kReadError);
}

TEST_F(BlockFileTest, ReadErrorOfTheHostLeaves100) {
  // The first page of the process's own memory is never mapped: the kernel answers EIO.
  dos::SetFileMode(dos::AccessMode::kReadOnly);
  dos::BlockFile file;
  file.Open("C:\\proc\\self\\mem", 1);
  ASSERT_EQ(dos::IoResult(), dos::kOk);
  char buffer[512];
  // The kernel reports a size of 0 for this file, so the error can only appear if `Read` really
  // asks the host and does not take the reported size for the end.
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);
  EXPECT_TRUE(file.Eof());
  EXPECT_EQ(dos::IoResult(), dos::kReadError);
  file.Close();
}

// Neither the second failed open nor the `Create` and `Close` that follow may replace or clear the
// result of the first failure.
TEST_F(BlockFileTest, TheFirstPendingErrorIsKept) {
  dos::BlockFile file;
  file.Open("MISSING.BIN", 1);
  file.Open("NODIR\\MISSING.BIN", 1);
  file.Create("OK.BIN", 1);
  file.Close();
  EXPECT_EQ(dos::IoResult(), dos::kFileNotFound);
  EXPECT_EQ(dos::IoResult(), dos::kOk) << "reading the result clears it";
}

TEST_F(BlockFileTest, CallsOnAClosedFileLeave103) {
  dos::BlockFile file;
  char byte = 0;
  EXPECT_EQ(file.Read(&byte, 1), 0u);
  EXPECT_EQ(dos::IoResult(), dos::kFileNotOpen);
  EXPECT_EQ(file.Write(&byte, 1), 0u);
  EXPECT_EQ(dos::IoResult(), dos::kFileNotOpen);
  // True rather than false, so that a loop over a file that failed to open ends at once.
  EXPECT_TRUE(file.Eof());
  EXPECT_EQ(dos::IoResult(), dos::kFileNotOpen);
  file.Close();
  EXPECT_EQ(dos::IoResult(), dos::kFileNotOpen);
  EXPECT_EQ(file.GetTime(), 0u);
  EXPECT_EQ(dos::IoResult(), dos::kOk) << "a stamp query leaves no result";
}

// A host write moves the modification time, so bytes still held back at `Close` would wipe out a
// stamp applied too early. The 10 byte case has such bytes and the 3 MiB case does not need to
// hold them all. `GetTime` must give the new stamp even before the close.
TEST_F(BlockFileTest, StampSetAfterTheLastWriteSurvivesTheClose) {
  const dos::PackedTime stamp = dos::PackTime(1700000000);
  for (std::size_t size : {std::size_t{10}, std::size_t{3} << 20}) {  // held back, or not
    SCOPED_TRACE(std::to_string(size) + " bytes");
    std::string content = Noise(size);
    dos::BlockFile file;
    file.Create("STAMPED.BIN", 1);
    file.Write(content.data(), content.size());
    file.SetTime(stamp);
    EXPECT_EQ(file.GetTime(), stamp);
    file.Close();
    EXPECT_EQ(dos::IoResult(), dos::kOk);
    EXPECT_EQ(TempHome::Mtime(HostPath("STAMPED.BIN")), 1700000000);
    EXPECT_TRUE(TempHome::ReadFile(HostPath("STAMPED.BIN")) == content);
  }
}

TEST_F(BlockFileTest, SyncWritesOutAndSetsTheStamp) {
  dos::BlockFile file;
  file.Create("SYNCED.BIN", 1);
  file.Write("held", 4);
  file.SetTime(dos::PackTime(1700000000));
  // The file is still open when the host is asked, so both the bytes and the stamp must be in
  // place when `Sync` returns, not only after `Close`.
  file.Sync();
  EXPECT_EQ(dos::IoResult(), dos::kOk);
  EXPECT_EQ(TempHome::ReadFile(HostPath("SYNCED.BIN")), "held");
  EXPECT_EQ(TempHome::Mtime(HostPath("SYNCED.BIN")), 1700000000);
  file.Close();
}

TEST_F(BlockFileTest, GetTimePacksTheModificationTime) {
  TempHome::WriteFile(HostPath("OLD.BIN"), "x");
  // The packed DOS time counts seconds in steps of two, so 1700000001 packs to the same value as
  // 1700000000. The other tests stamp with an even second so that it comes back unchanged.
  TempHome::SetMtime(HostPath("OLD.BIN"), 1700000001);  // an odd second
  dos::SetFileMode(dos::AccessMode::kReadOnly);
  dos::BlockFile file;
  file.Open("OLD.BIN", 1);
  EXPECT_EQ(file.GetTime(), dos::PackTime(1700000000));
  file.Close();
  EXPECT_EQ(dos::IoResult(), dos::kOk);
}

TEST_F(BlockFileTest, CreateEmptiesAFileAndMarksItChangedAsATruncatingOpenDoes) {
  constexpr std::time_t kLongAgo = 1000000000;
  // The empty case matters because emptying an empty file changes no byte, yet its modification
  // time must still move to the present.
  for (const char* old_content : {"", "old content"}) {
    SCOPED_TRACE(std::string("old content: \"") + old_content + "\"");
    std::string path = HostPath("OLD.BIN");
    TempHome::WriteFile(path, old_content);
    struct timespec long_ago[2] = {{kLongAgo, 0}, {kLongAgo, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), long_ago, 0), 0);
    std::time_t before = std::time(nullptr);
    dos::BlockFile file;
    // The lower-case name must find `OLD.BIN`. On a case-sensitive host a second file would
    // otherwise appear and the checks on `path` would fail.
    file.Create("old.bin", 1);
    EXPECT_EQ(file.Size(), 0);
    file.Close();
    EXPECT_EQ(dos::IoResult(), dos::kOk);
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_size, 0);
    EXPECT_GE(status.st_mtime, before);
    EXPECT_EQ(status.st_atime, kLongAgo);  // reading time is not writing time
  }
}

TEST_F(BlockFileTest, CreateTakesThePermissionsOfTheModelFile) {
  TempHome::WriteFile(HostPath("MODEL.BIN"), "m");
  // The mode is picked to show whether the umask is applied: 0604 under a umask of 027 would
  // become 0600, while a true copy of the model's permissions stays 0604.
  chmod(HostPath("MODEL.BIN").c_str(), 0604);
  mode_t old_mask = umask(027);
  dos::BlockFile file;
  file.Create("LIKE.BIN", 1, "MODEL.BIN");
  file.Close();
  // A model that does not exist leaves no error, and the file falls back to the default
  // permissions: 0666 under 027 gives 0640.
  file.Create("PLAIN.BIN", 1, "NOT THERE.BIN");
  file.Close();
  // The umask belongs to the whole process, so it is put back before any check can leave the test
  // early.
  umask(old_mask);
  EXPECT_EQ(dos::IoResult(), dos::kOk);
  struct stat like, plain;
  ASSERT_EQ(stat(HostPath("LIKE.BIN").c_str(), &like), 0);
  ASSERT_EQ(stat(HostPath("PLAIN.BIN").c_str(), &plain), 0);
  EXPECT_EQ(like.st_mode & 0777, 0604u);
  EXPECT_EQ(plain.st_mode & 0777, 0640u) << "0666 less the umask";
}

// The new version of a linked index or balancing file, or a copy's temporary file, is made
// beside a file in a folder the user may share: a name that something took since it was chosen,
// if only a link, must not be written through. Both kinds of file make it the same way.
TEST_F(BlockFileTest, CreateNewTakesOnlyANameThatNothingHas) {
  struct Kind {
    const char* what;
    // Creates `name` as new, writes "new" into it when that opened, and closes it; says
    // whether it opened.
    std::function<bool(const char* name)> write_new;
  };
  const Kind kKinds[] = {
      {"untyped",
       [](const char* name) {
         dos::BlockFile file;
         file.CreateNew(name, 1);
         if (!file.IsOpen()) return false;
         file.Write("new", 3);
         file.Close();
         return true;
       }},
      {"text",
       [](const char* name) {
         dos::TextFile file;
         file.CreateNew(name);
         if (!file.IsOpen()) return false;
         file.Write("new");
         file.Close();
         return true;
       }},
  };
  TempHome::WriteFile(HostPath("TAKEN.BIN"), "keep");
  // A dangling link looks like a missing file to a call that follows links. Creating through it
  // would make `NOWHERE.BIN`, which is checked for below.
  ASSERT_EQ(symlink("NOWHERE.BIN", HostPath("DANGLING.BIN").c_str()), 0);
  for (const Kind& kind : kKinds) {
    // The lower-case spelling is free on a case-sensitive host but counts as taken under DOS
    // rules, so a check of the exact name alone is not enough.
    for (const char* taken : {"TAKEN.BIN", "taken.bin", "DANGLING.BIN"}) {
      SCOPED_TRACE(std::string(kind.what) + ", " + taken);
      EXPECT_FALSE(kind.write_new(taken));
      EXPECT_EQ(dos::IoResult(), dos::kAccessDenied);
    }
    EXPECT_EQ(TempHome::ReadFile(HostPath("TAKEN.BIN")), "keep");
    EXPECT_FALSE(TempHome::Exists(HostPath("NOWHERE.BIN"))) << "nothing made where a link points";

    SCOPED_TRACE(kind.what);
    EXPECT_TRUE(kind.write_new("FRESH.BIN"));
    EXPECT_EQ(dos::IoResult(), dos::kOk);
    EXPECT_EQ(TempHome::ReadFile(HostPath("FRESH.BIN")), "new");
    // Frees the name again, since the next kind of file must also find it unused.
    std::remove(HostPath("FRESH.BIN").c_str());
  }
}

// `Close` is the moment of decision: with no result pending the new version takes the name,
// otherwise it vanishes and the folder stays as it was. Up to then, even after `Sync`, only the
// old file can be seen.
TEST_F(BlockFileTest, ANewVersionBesideTakesThePlaceOfItsFileOnlyWhenClosedWithoutAnError) {
  struct Row {
    const char* what;
    bool file_there;
    bool error_pending;
  };
  const Row kRows[] = {
      {"a new file", false, false},
      {"over a file", true, false},
      {"a new file, an error pending", false, true},
      {"over a file, an error pending", true, true},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    std::remove(HostPath("REPORT.DOC").c_str());
    if (row.file_there) {
      TempHome::WriteFile(HostPath("REPORT.DOC"), "old");
      chmod(HostPath("REPORT.DOC").c_str(), 0751);
    }
    // Taken after the old file is set up, so the list already holds `REPORT.DOC` in the rows that
    // replace it.
    const std::set<std::string> before = TempHome::NamesIn(home_.Home());
    dos::BlockFile file;
    ASSERT_TRUE(file.CreateBeside("REPORT.DOC", 1, dos::Flush::kFolder));
    file.Write("new version", 11);
    file.Sync();
    EXPECT_EQ(TempHome::NamesIn(home_.Home()), before) << "unnamed until it is closed";
    if (row.file_there) {
      EXPECT_EQ(TempHome::ReadFile(HostPath("REPORT.DOC")), "old");
    }
    // The error comes from an unrelated call, not from this file, and must hold back the new
    // version all the same. It also has to be still pending after the close.
    if (row.error_pending) dos::Erase("MISSING.BIN");  // leaves 2
    file.Close();
    EXPECT_EQ(dos::IoResult(), row.error_pending ? dos::kFileNotFound : dos::kOk);
    if (row.error_pending) {
      EXPECT_EQ(TempHome::NamesIn(home_.Home()), before);
      if (row.file_there) {
        EXPECT_EQ(TempHome::ReadFile(HostPath("REPORT.DOC")), "old");
      }
      continue;
    }
    EXPECT_EQ(TempHome::ReadFile(HostPath("REPORT.DOC")), "new version");
    struct stat status {};
    ASSERT_EQ(stat(HostPath("REPORT.DOC").c_str(), &status), 0);
    if (row.file_there) {
      // The mask takes in the set-user-ID, set-group-ID and sticky bits as well, so the new
      // version must carry the old file's mode exactly and gain none of them.
      EXPECT_EQ(status.st_mode & 07777, 0751u);
    }
    EXPECT_EQ(TempHome::NamesIn(home_.Home()).size(), before.size() + (row.file_there ? 0 : 1))
        << "nothing is left beside it";
  }
}

// Within a pair, the name of a new version just put in place answers with that version (its
// stamp, its size, its bytes), not with what the name held before; the descriptor kept for it
// goes with the pair.
TEST_F(BlockFileTest, ANewVersionPutInPlaceIsWhatItsNameAnswersForTheRestOfThePair) {
  const dos::PackedTime stamp = dos::PackTime(1700000000);
  for (bool file_there : {false, true}) {
    SCOPED_TRACE(file_there ? "over a file" : "a new file");
    std::remove(HostPath("REPORT.DOC").c_str());
    if (file_there) TempHome::WriteFile(HostPath("REPORT.DOC"), "old");
    // Listing this folder opens a descriptor of its own, which shows up in the list. It gets the
    // lowest free number, so both lists agree as long as nothing opened in between stays open.
    const std::set<std::string> open_before = TempHome::NamesIn("/proc/self/fd");
    {
      dos::PairAnswers answers;
      // Makes the pair keep an answer about the old state, either missing or the 3 byte file,
      // which the close below must replace.
      EXPECT_EQ(dos::VersionOf("REPORT.DOC").has_value(), file_there);
      dos::BlockFile file;
      ASSERT_TRUE(file.CreateBeside("REPORT.DOC", 1, dos::Flush::kNothing));
      file.Write("new version", 11);
      file.SetTime(stamp);
      file.Close();
      ASSERT_EQ(dos::IoResult(), dos::kOk);
      std::optional<dos::FileVersion> version = dos::VersionOf("REPORT.DOC");
      ASSERT_TRUE(version);
      EXPECT_EQ(version->size, 11);
      EXPECT_EQ(version->modified, 1700000000);
      dos::BlockFile reopened;
      reopened.Open("REPORT.DOC", 1);
      EXPECT_EQ(reopened.GetTime(), stamp);
      // Room for more than the 11 bytes expected, so a read that returned too much would show in
      // the count.
      char bytes[16] = {};
      EXPECT_EQ(reopened.Read(bytes, sizeof bytes), 11u);
      EXPECT_EQ(std::string(bytes, 11), "new version");
      reopened.Close();
      EXPECT_EQ(dos::IoResult(), dos::kOk);
    }
    EXPECT_EQ(TempHome::NamesIn("/proc/self/fd"), open_before) << "a descriptor outlived the pair";
  }
}

// Older kernels refuse to link an unnamed file by its descriptor (ENOENT); the new version
// then takes its name through /proc. The refusal is made here by a system-call filter in a child.
TEST_F(BlockFileTest, ANewVersionBesideTakesItsNameWhereTheKernelRefusesItsDescriptor) {
  constexpr int kNoFilter = 77;
  // Worked out before the child runs: what the home holds now plus the one name the child is to
  // add. A leftover temporary file would make the sets differ.
  std::set<std::string> after = TempHome::NamesIn(home_.Home());
  after.insert("REPORT.DOC");
  // A system-call filter cannot be taken off a process again, so it is set in a forked child and
  // the tests that follow keep their normal `linkat`. The child reports through its exit code and
  // the text it sends down the pipe.
  testing_support::ForkedRun run = testing_support::RunForked([this](int pipe_end) {
    // Returns 1 so that `return say(...)` sends the reason and ends the child with a failing exit
    // code in one step.
    auto say = [pipe_end](const std::string& text) {
      (void)!write(pipe_end, text.data(), text.size());
      return 1;
    };
    // The flags are the fifth argument of `linkat`, hence index 4 in an array of 8 byte values.
    // The filter loads 32 bits at a time, and on a little-endian machine this offset holds the low
    // half, where the flag bits are.
    constexpr std::uint32_t kFlagsOffset = offsetof(struct seccomp_data, args) + 4 * 8;
    // Jumps count the instructions to skip. A call other than `linkat` skips 3 and lands on the
    // final allow; a `linkat` without `AT_EMPTY_PATH` skips 1 and lands there too. Only a link by
    // bare descriptor falls through to the `ENOENT` answer, so the way through /proc stays open.
    struct sock_filter refuse_by_descriptor[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_linkat, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kFlagsOffset),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, AT_EMPTY_PATH, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOENT),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog program = {sizeof refuse_by_descriptor / sizeof refuse_by_descriptor[0],
                                 refuse_by_descriptor};
    // The no-new-privileges flag comes first because the kernel takes a filter from an
    // unprivileged process only once it is set.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
      say(std::string("this kernel takes no system-call filter: ") + std::strerror(errno));
      return kNoFilter;
    }
    // Proves that the filter bites before anything is concluded from it: without this probe the
    // loop below could succeed by the ordinary way and show nothing about the other one.
    int probe = open(home_.Home().c_str(), O_TMPFILE | O_RDWR, 0600);
    if (probe < 0 || linkat(probe, "", AT_FDCWD, HostPath("PROBE").c_str(), AT_EMPTY_PATH) == 0 ||
        errno != ENOENT) {
      return say("the filter did not refuse the descriptor");
    }
    close(probe);
    for (const char* content : {"first", "second version"}) {  // a new file, then over it
      dos::BlockFile file;
      if (!file.CreateBeside("REPORT.DOC", 1, dos::Flush::kNothing)) return say("not beside");
      file.Write(content, std::strlen(content));
      file.Close();
      if (dos::IoResult() != dos::kOk) return say(std::string("failed with ") + content);
      if (TempHome::ReadFile(HostPath("REPORT.DOC")) != content) {
        return say(std::string("the name does not hold ") + content);
      }
    }
    return 0;
  });
  ASSERT_TRUE(run.failure.empty()) << run.failure;
  // A kernel without filters cannot stage the refusal, so the test is skipped with the child's
  // message as the reason instead of failing.
  if (run.exit_code == kNoFilter) GTEST_SKIP() << run.written;
  EXPECT_EQ(run.exit_code, 0) << run.written;
  EXPECT_EQ(TempHome::NamesIn(home_.Home()), after) << "nothing is left beside it";
}

// `CreateBeside` answers false here and leaves no error pending, so its caller can still choose
// another way. A file with two names is refused because putting a new file under one name would
// leave the other on the old content. The last two names lie on a drive that is not set up and in
// a folder that is missing.
TEST_F(BlockFileTest, NoNewVersionBesideWhatCannotBeReplacedSo) {
  TempHome::WriteFile(HostPath("RO.DOC"), "read-only");
  chmod(HostPath("RO.DOC").c_str(), 0444);
  TempHome::WriteFile(HostPath("TWO.DOC"), "two names");
  ASSERT_EQ(link(HostPath("TWO.DOC").c_str(), HostPath("OTHER.DOC").c_str()), 0);
  mkdir(HostPath("FOLDER").c_str(), 0755);
  for (const char* name : {"RO.DOC", "TWO.DOC", "FOLDER", "Q:\\X.DOC", "NODIR\\X.DOC"}) {
    SCOPED_TRACE(name);
    dos::BlockFile file;
    EXPECT_FALSE(file.CreateBeside(name, 1, dos::Flush::kNothing));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(dos::IoResult(), dos::kOk);
  }
}

TEST_F(BlockFileTest, ASourceThatShrinksAfterItOpenedEndsWhereItEnds) {
  const std::string content = Noise(3 << 20);
  constexpr std::size_t kLeft = 100000;
  enum class Mover { kBlocks, kKernel };
  for (Mover mover : {Mover::kBlocks, Mover::kKernel}) {
    SCOPED_TRACE(mover == Mover::kBlocks ? "block by block" : "in the kernel");
    TempHome::WriteFile(HostPath("SOURCE.BIN"), content);
    dos::BlockFile source, target;
    source.Open("SOURCE.BIN", 1);
    target.Create("TARGET.BIN", 1);
    // Cut only after both files are open, so a size remembered from the open is now wrong. What
    // remains is 100000 bytes: three blocks of 32000 and one of 4000.
    ASSERT_EQ(truncate(HostPath("SOURCE.BIN").c_str(), kLeft), 0);
    if (mover == Mover::kKernel) target.CopyRestOf(source);
    std::vector<char> buffer(32000);
    for (int blocks = 0; !source.Eof(); ++blocks) {
      // The whole 3 MiB would take 99 blocks, so 200 is out of reach unless `Eof` goes on waiting
      // for bytes that are gone.
      ASSERT_LT(blocks, 200) << "the file did not end";
      // Only the count that `Read` returned is written, so a short or empty read adds no stale
      // bytes from the buffer.
      target.Write(buffer.data(), source.Read(buffer.data(), buffer.size()));
    }
    source.Close();
    target.Close();
    EXPECT_EQ(dos::IoResult(), dos::kOk);
    EXPECT_TRUE(TempHome::ReadFile(HostPath("TARGET.BIN")) == content.substr(0, kLeft));
  }
}

TEST_F(BlockFileTest, TheKernelMovesEveryByteFromThePosition) {
  const std::string content = Noise((3 << 20) + 77);
  TempHome::WriteFile(HostPath("SOURCE.BIN"), content);
  dos::BlockFile source, target;
  source.Open("SOURCE.BIN", 1);
  target.Create("TARGET.BIN", 1);
  std::vector<char> buffer(32000);
  // Moves both files off their start, and the block may still be held back in the target.
  // `CopyRestOf` must then go on from byte 32000 and put the remaining 3113805 bytes after that
  // block, neither repeating nor overtaking it.
  target.Write(buffer.data(), source.Read(buffer.data(), buffer.size()));  // one block first
  target.CopyRestOf(source);
  EXPECT_TRUE(source.Eof());
  EXPECT_EQ(target.Size(), static_cast<std::int64_t>(content.size()));
  source.Close();
  target.Close();
  EXPECT_EQ(dos::IoResult(), dos::kOk);
  EXPECT_TRUE(TempHome::ReadFile(HostPath("TARGET.BIN")) == content);
}

TEST_F(BlockFileTest, SeekAndTruncateRewriteAFileInPlace) {
  dos::BlockFile file;
  file.Create("RECORD.BIN", 1);
  file.Write("a longer first text", 19);
  file.Seek(0);
  file.Write("short", 5);
  // Cuts at the current position, which is 5 after the second write. Without it the last 14 bytes
  // of the first text would remain and the file would read "shortger first text".
  file.Truncate();
  EXPECT_EQ(file.Size(), 5);
  file.Close();
  EXPECT_EQ(dos::IoResult(), dos::kOk);
  EXPECT_EQ(TempHome::ReadFile(HostPath("RECORD.BIN")), "short");
}

TEST_F(BlockFileTest, AFileThatOnlyOpensForReadingOpensUnderMode2AndRefusesWrites) {
  const std::string volume = home_.Root() + "/stick";
  ASSERT_EQ(mkdir(volume.c_str(), 0755), 0);
  home_.LinkDrive('a', volume);
  testing_support::OnOwnTmpfs("mounting a read-only tmpfs", volume, "size=1m", [&] {
    // Both files have to be made, and the mode of the second one set, before the remount below
    // turns the volume read-only.
    TempHome::WriteFile(volume + "/NOTES.TXT", "notes");
    TempHome::WriteFile(volume + "/LOCKED.TXT", "locked");
    chmod((volume + "/LOCKED.TXT").c_str(), 0444);
    ASSERT_EQ(mount(nullptr, volume.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    dos::BlockFile file;
    file.Open("A:\\NOTES.TXT", 1);  // the standing mode 2
    ASSERT_EQ(dos::IoResult(), dos::kOk) << "a write-protected disk fails only on a write";
    char bytes[5];
    EXPECT_EQ(file.Read(bytes, 5), 5u);
    // The open fell back to reading without an error, so this write is the first call that may
    // report the protection. It stores nothing, and the close afterwards is clean.
    EXPECT_EQ(file.Write("x", 1), 0u);
    EXPECT_EQ(dos::IoResult(), dos::kAccessDenied);
    file.Close();
    EXPECT_EQ(dos::IoResult(), dos::kOk);
    file.Open("A:\\LOCKED.TXT", 1);
    EXPECT_EQ(dos::IoResult(), dos::kAccessDenied) << "the read-only attribute refuses mode 2";
    dos::TextFile text;
    text.OpenForAppend("A:\\NOTES.TXT");
    EXPECT_EQ(dos::IoResult(), dos::kAccessDenied) << "appending writes at once";
  });
}

}  // namespace
