#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "platform/dos/dos.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_home.h"
#include "tests/support/user_namespace_gtest.h"

namespace {

using testing_support::TempHome;

constexpr int kDriveA = 1;
constexpr int kDriveC = 3;

int DriveNumber(char letter) {
  return letter - 'A' + 1;
}

// The DOS name of a host path that no drive but C: holds: C: followed by the path with its
// slashes made backslashes.
std::string OnDriveC(std::string host_path) {
  std::replace(host_path.begin(), host_path.end(), '/', '\\');
  return "C:" + host_path;
}

class DrivesTest : public ::testing::Test {
 protected:
  std::string HostPath(const std::string& name) const { return home_.Home() + "/" + name; }

  TempHome home_;
};

TEST_F(DrivesTest, ADriveIsPresentOnlyWhileItsLinkLeadsToAVolume) {
  home_.MapDrive('a');                          // a folder taken as a mounted volume
  std::string plain = home_.Root() + "/plain";  // a mount folder with nothing mounted
  mkdir(plain.c_str(), 0755);
  home_.LinkDrive('b', plain);
  home_.LinkDrive('d', home_.Root() + "/not-there");  // dangling
  TempHome::WriteFile(home_.Root() + "/a-file", "x");
  home_.LinkDrive('e', home_.Root() + "/a-file");
  std::string upper = home_.Root() + "/upper";
  mkdir(upper.c_str(), 0755);
  dos::testing::AcceptAsVolume(upper);
  symlink(upper.c_str(), (home_.Home() + "/dosdevices/G:").c_str());  // named in upper case
  home_.LinkDrive('c', plain);  // C: is the host root whatever the table says

  struct Row {
    char letter;
    const char* setup;
    bool present;
  };
  const Row kRows[] = {
      {'A', "link to an accepted volume", true},
      {'B', "link to a folder that is not a mount point", false},
      {'C', "always the host root", true},
      {'D', "dangling link", false},
      {'E', "link to a file", false},
      {'F', "no link", false},
      {'G', "upper-case link name", true},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::string(1, row.letter) + ": " + row.setup);
    int drive = DriveNumber(row.letter);
    EXPECT_EQ(dos::DriveTarget(drive).has_value(), row.present);
    EXPECT_EQ(dos::DiskSize(drive) > 0, row.present);
    EXPECT_EQ(dos::DiskFree(drive) >= 0, row.present);
    if (!row.present) {
      EXPECT_EQ(dos::DiskSize(drive), -1);
      EXPECT_EQ(dos::DiskFree(drive), -1);
    }
  }
  EXPECT_EQ(dos::DriveTarget(kDriveC), "/");
}

TEST_F(DrivesTest, NumbersThatNameNoDriveAreMissing) {
  // 28 is what a path beginning with a backslash gives ('\' - 64).
  for (int drive : {0, 27, 28, -1, 100}) {
    SCOPED_TRACE(drive);
    EXPECT_EQ(dos::DiskSize(drive), -1);
    EXPECT_EQ(dos::DiskFree(drive), -1);
    EXPECT_FALSE(dos::DriveTarget(drive));
  }
}

TEST_F(DrivesTest, DriveCMeasuresTheHostRoot) {
  struct statvfs root;
  ASSERT_EQ(statvfs("/", &root), 0);
  EXPECT_EQ(dos::DiskSize(kDriveC), static_cast<std::int64_t>(root.f_blocks * root.f_frsize));
  std::int64_t free = dos::DiskFree(kDriveC);
  std::int64_t expected = static_cast<std::int64_t>(root.f_bavail * root.f_frsize);
  EXPECT_NEAR(static_cast<double>(free), static_cast<double>(expected), 64.0 * 1024 * 1024)
      << "free bytes are those available to the user";
}

TEST_F(DrivesTest, SetDiskFreeAnswersUntilReset) {
  dos::testing::SetDiskFree(kDriveA, 2048);
  EXPECT_EQ(dos::DiskFree(kDriveA), 2048);
  dos::testing::ResetForTesting();
  EXPECT_EQ(dos::DiskFree(kDriveA), -1);
}

TEST_F(DrivesTest, ADriveThatDoesNotAnswerIsMissingAfterFiveSeconds) {
  home_.MapDrive('n');
  dos::testing::StallDriveQueries();
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(dos::DiskFree(DriveNumber('N')), -1);
  auto waited = std::chrono::steady_clock::now() - start;
  dos::testing::ResumeDriveQueries();
  EXPECT_GE(waited, std::chrono::milliseconds(4900));
  EXPECT_LT(waited, std::chrono::milliseconds(6500));
  EXPECT_GT(dos::DiskFree(DriveNumber('N')), 0) << "answers again once the drive does";
}

TEST_F(DrivesTest, PathsTranslateUnderTheDriveTarget) {
  std::string a = home_.MapDrive('a');
  mkdir((a + "/Letters").c_str(), 0755);
  TempHome::WriteFile(a + "/Letters/Ann.TXT", "x");
  TempHome::WriteFile(a + "/exact", "x");
  TempHome::WriteFile(a + "/EXACT", "x");
  struct Row {
    const char* dos;
    std::string host;  // empty: fails
    int error;
  };
  const Row kRows[] = {
      {"A:\\Letters\\Ann.TXT", a + "/Letters/Ann.TXT", dos::kOk},
      {"a:\\LETTERS\\ann.txt", a + "/Letters/Ann.TXT", dos::kOk},
      {"A:/letters/ANN.TXT", a + "/Letters/Ann.TXT", dos::kOk},
      {"A:\\letters\\.\\..\\Letters\\new.txt", a + "/Letters/new.txt", dos::kOk},
      {"A:\\..\\..\\exact", a + "/exact", dos::kOk},  // no way above the drive's root
      {"A:\\exact", a + "/exact", dos::kOk},
      {"A:\\EXACT", a + "/EXACT", dos::kOk},   // an exact match comes before any other
      {"A:\\Exact", "", dos::kAmbiguousName},  // otherwise one alone, or none
      {"A:\\", a, dos::kOk},
      {"A:\\NoDir\\Ann.TXT", "", dos::kPathNotFound},
      {"A:\\Letters\\Ann.TXT\\x", "", dos::kPathNotFound},  // a file is no folder
      {"Q:\\Ann.TXT", "", dos::kInvalidDrive},
      {"\\\\server\\share\\f", "", dos::kPathNotFound},  // a network name, no drive
      {"C:\\etc", "/etc", dos::kOk},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.dos);
    int error = dos::kOk;
    std::optional<std::string> host = dos::HostPathOf(row.dos, &error);
    EXPECT_EQ(host.value_or(""), row.host);
    if (!host) {
      EXPECT_EQ(error, row.error);
    }
  }
}

TEST_F(DrivesTest, MatchingWithoutCaseFollowsChangesToTheFolder) {
  auto host_of = [](const char* dos) {
    int error = dos::kOk;
    return dos::HostPathOf(dos, &error).value_or("(fails)");
  };
  mkdir(HostPath("Folder").c_str(), 0755);
  EXPECT_EQ(host_of("folder\\report.txt"), HostPath("Folder/report.txt"));  // nothing there yet
  TempHome::WriteFile(HostPath("Folder/REPORT.TXT"), "x");
  EXPECT_EQ(host_of("folder\\report.txt"), HostPath("Folder/REPORT.TXT"));
  rename(HostPath("Folder/REPORT.TXT").c_str(), HostPath("Folder/Report.Txt").c_str());
  EXPECT_EQ(host_of("folder\\report.txt"), HostPath("Folder/Report.Txt"));
  unlink(HostPath("Folder/Report.Txt").c_str());
  EXPECT_EQ(host_of("folder\\report.txt"), HostPath("Folder/report.txt"));

  // The folder replaced by another of the same name.
  rename(HostPath("Folder").c_str(), HostPath("Old Folder").c_str());
  mkdir(HostPath("Folder").c_str(), 0755);
  TempHome::WriteFile(HostPath("Folder/NEW.TXT"), "x");
  EXPECT_EQ(host_of("folder\\new.txt"), HostPath("Folder/NEW.TXT"));

  // A child process that looks names up itself does not take the parent's news.
  pid_t child = fork();
  if (child == 0) {
    TempHome::WriteFile(HostPath("Folder/CHILD.TXT"), "x");
    host_of("folder\\child.txt");
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(host_of("folder\\child.txt"), HostPath("Folder/CHILD.TXT"));
}

TEST_F(DrivesTest, MatchingWithoutCaseKnowsAFolderByWhatItIsNotByItsPath) {
  auto host_of = [](const char* dos) {
    int error = dos::kOk;
    return dos::HostPathOf(dos, &error).value_or("(fails)");
  };
  mkdir(HostPath("Outer").c_str(), 0755);
  mkdir(HostPath("Outer/Inner").c_str(), 0755);
  TempHome::WriteFile(HostPath("Outer/Inner/OLD.TXT"), "x");
  EXPECT_EQ(host_of("outer\\inner\\old.txt"), HostPath("Outer/Inner/OLD.TXT"));
  EXPECT_EQ(host_of("outer\\inner\\gone.txt"), HostPath("Outer/Inner/gone.txt"));

  // The folder moves with its parent, which tells the folder nothing; another takes its path.
  rename(HostPath("Outer").c_str(), HostPath("Moved").c_str());
  mkdir(HostPath("Outer").c_str(), 0755);
  mkdir(HostPath("Outer/Inner").c_str(), 0755);
  TempHome::WriteFile(HostPath("Outer/Inner/NEW.TXT"), "x");
  EXPECT_EQ(host_of("outer\\inner\\old.txt"), HostPath("Outer/Inner/old.txt"));
  EXPECT_EQ(host_of("outer\\inner\\new.txt"), HostPath("Outer/Inner/NEW.TXT"));
  // The moved folder still has its names, and is still followed.
  EXPECT_EQ(host_of("moved\\inner\\old.txt"), HostPath("Moved/Inner/OLD.TXT"));
  rename(HostPath("Moved/Inner/OLD.TXT").c_str(), HostPath("Moved/Inner/Later.TXT").c_str());
  EXPECT_EQ(host_of("moved\\inner\\old.txt"), HostPath("Moved/Inner/old.txt"));
  EXPECT_EQ(host_of("moved\\inner\\later.txt"), HostPath("Moved/Inner/Later.TXT"));

  // A folder removed and made again, which may get the same inode number.
  unlink(HostPath("Outer/Inner/NEW.TXT").c_str());
  rmdir(HostPath("Outer/Inner").c_str());
  mkdir(HostPath("Outer/Inner").c_str(), 0755);
  TempHome::WriteFile(HostPath("Outer/Inner/AGAIN.TXT"), "x");
  EXPECT_EQ(host_of("outer\\inner\\new.txt"), HostPath("Outer/Inner/new.txt"));
  EXPECT_EQ(host_of("outer\\inner\\again.txt"), HostPath("Outer/Inner/AGAIN.TXT"));
}

TEST_F(DrivesTest, AFolderSeenBeforeIsFollowedThroughChangesOnTheWayToIt) {
  // The rows run one after another in the home, each on what the one before left. Names are
  // spelt as the host spells them, so that each folder is reached as written and seen again.
  // After the move, the folders of `made` are made again and `made` with them.
  struct Row {
    const char* change;
    std::vector<std::string> folders;
    const char* link_to;  // when not null, "Link" leads there
    const char* seen;
    const char* moved;
    const char* moved_to;
    const char* made;
    const char* found;
  };
  // clang-format off
  const Row kRows[] = {
      {"a folder on the way moves", {"A", "A/B", "A/B/C"}, nullptr,
       "A/B/C/f.txt", "A/B", "A/X", "A/B/C/F.TXT", "A/B/C/F.TXT"},
      {"the folder itself moves, under the folder that took the place of the one before", {},
       nullptr, "A/B/C/g.txt", "A/B/C", "A/B/Old", "A/B/C/G.TXT", "A/B/C/G.TXT"},
      {"a folder on the way to where a link on the way leads moves",
       {"Deep", "Deep/Real", "Deep/Real/Sub"}, "Deep/Real",
       "Link/Sub/a.txt", "Deep", "Gone", "Deep/Real/Sub/A.TXT", "Link/Sub/A.TXT"},
      {"a folder on the way to where the folder's link leads moves", {}, nullptr,
       "Link/b.txt", "Deep", "Gone again", "Deep/Real/B.TXT", "Link/B.TXT"},
  };
  // clang-format on
  auto host_of = [](std::string dos) {
    std::replace(dos.begin(), dos.end(), '/', '\\');
    int error = dos::kOk;
    return dos::HostPathOf(dos, &error).value_or("(fails)");
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.change);
    for (const std::string& folder : row.folders) mkdir(HostPath(folder).c_str(), 0755);
    if (row.link_to != nullptr) symlink(HostPath(row.link_to).c_str(), HostPath("Link").c_str());
    for (int twice = 0; twice < 2; ++twice) EXPECT_EQ(host_of(row.seen), HostPath(row.seen));
    rename(HostPath(row.moved).c_str(), HostPath(row.moved_to).c_str());
    std::string made = row.made;
    for (std::size_t slash = made.find('/'); slash != std::string::npos;
         slash = made.find('/', slash + 1)) {
      mkdir(HostPath(made.substr(0, slash)).c_str(), 0755);
    }
    TempHome::WriteFile(HostPath(made), "x");
    EXPECT_EQ(host_of(row.seen), HostPath(row.found));
  }
}

// A real tmpfs mounted on a folder on the way to one seen before.
TEST_F(DrivesTest, AMountOnTheWayToAFolderSendsItsPathToBeFollowedAgain) {
  testing_support::RunAsRootWithOwnMounts("mounting a tmpfs on the way to a folder", [&] {
    mkdir(HostPath("Outer").c_str(), 0755);
    mkdir(HostPath("Outer/Inner").c_str(), 0755);
    int error = dos::kOk;
    EXPECT_EQ(dos::HostPathOf("Outer\\Inner\\new.txt", &error), HostPath("Outer/Inner/new.txt"));
    EXPECT_EQ(dos::HostPathOf("Outer\\Inner\\new.txt", &error), HostPath("Outer/Inner/new.txt"));
    ASSERT_EQ(mount("mirrabel-test", HostPath("Outer").c_str(), "tmpfs", 0, "size=1m"), 0)
        << std::strerror(errno);
    error = dos::kOk;
    EXPECT_FALSE(dos::HostPathOf("Outer\\Inner\\new.txt", &error)) << "Inner is under the mount";
    EXPECT_EQ(error, dos::kPathNotFound);
    mkdir(HostPath("Outer/INNER").c_str(), 0755);
    EXPECT_EQ(dos::HostPathOf("Outer\\Inner\\new.txt", &error), HostPath("Outer/INNER/new.txt"));
    umount2(HostPath("Outer").c_str(), MNT_DETACH);
    EXPECT_EQ(dos::HostPathOf("Outer\\Inner\\new.txt", &error), HostPath("Outer/Inner/new.txt"));
  });
}

TEST_F(DrivesTest, MatchingWithoutCaseFollowsMoreFoldersThanItKeeps) {
  auto host_of = [](const std::string& dos) {
    int error = dos::kOk;
    return dos::HostPathOf(dos, &error).value_or("(fails)");
  };
  constexpr int kFolders = 300;  // more listings than are kept at once
  for (int i = 0; i < kFolders; ++i) {
    std::string folder = "Folder" + std::to_string(i);
    mkdir(HostPath(folder).c_str(), 0755);
    EXPECT_EQ(host_of(folder + "\\file.txt"), HostPath(folder + "/file.txt"));
  }
  for (int i : {0, 1, kFolders / 2, kFolders - 1}) {
    std::string folder = "Folder" + std::to_string(i);
    SCOPED_TRACE(folder);
    TempHome::WriteFile(HostPath(folder + "/FILE.TXT"), "x");
    EXPECT_EQ(host_of(folder + "\\file.txt"), HostPath(folder + "/FILE.TXT"));
  }
}

TEST_F(DrivesTest, MatchingWithoutCaseTakesEveryChangeOfABusyFolder) {
  mkdir(HostPath("Busy").c_str(), 0755);
  int error = dos::kOk;
  EXPECT_EQ(dos::HostPathOf("busy\\first.txt", &error), HostPath("Busy/first.txt"));
  // More notices than one read of them takes.
  constexpr int kFiles = 1000;
  auto name_of = [](int i) { return "A-FILE-WITH-A-LONGER-NAME-" + std::to_string(i) + ".TXT"; };
  for (int i = 0; i < kFiles; ++i) TempHome::WriteFile(HostPath("Busy/" + name_of(i)), "x");
  TempHome::WriteFile(HostPath("Busy/FIRST.TXT"), "x");
  EXPECT_EQ(dos::HostPathOf("busy\\first.txt", &error), HostPath("Busy/FIRST.TXT"));
  EXPECT_EQ(dos::HostPathOf("busy\\a-file-with-a-longer-name-0.txt", &error),
            HostPath("Busy/" + name_of(0)));
}

TEST_F(DrivesTest, ALinkToNothingIsTheNameItHasWithOrWithoutCase) {
  mkdir(HostPath("Links").c_str(), 0755);
  int error = dos::kOk;
  EXPECT_EQ(dos::HostPathOf("links\\dangling", &error), HostPath("Links/dangling"));
  symlink(HostPath("NOWHERE").c_str(), HostPath("Links/Dangling").c_str());
  EXPECT_EQ(dos::HostPathOf("links\\Dangling", &error), HostPath("Links/Dangling"));
  EXPECT_EQ(dos::HostPathOf("links\\DANGLING", &error), HostPath("Links/Dangling"));
  dos::Erase("Links\\Dangling");  // a link whose file is gone can still be erased
  EXPECT_EQ(dos::IoResult(), dos::kOk);
  EXPECT_EQ(dos::HostPathOf("links\\DANGLING", &error), HostPath("Links/DANGLING"));
}

TEST_F(DrivesTest, NamesAreNeverCut) {
  std::string folder = std::string(120, 'f');
  std::string file = std::string(120, 'g');
  std::string dos = folder + "\\" + file;  // relative, 241 bytes
  mkdir(HostPath(folder).c_str(), 0755);
  int error = dos::kOk;
  EXPECT_EQ(dos::HostPathOf(dos, &error), HostPath(folder + "/" + file));
  std::string too_long = "C:\\" + std::string(253, 'x');  // 256 bytes
  error = dos::kOk;
  EXPECT_FALSE(dos::HostPathOf(too_long, &error));
  EXPECT_EQ(error, dos::kPathNotFound);
  dos::TextFile text;
  text.Create(too_long);
  EXPECT_EQ(dos::IoResult(), dos::kPathNotFound);
}

TEST_F(DrivesTest, RelativeNamesResolveAgainstTheCurrentDirectory) {
  EXPECT_EQ(dos::CurrentDir(), home_.HomeDos());
  mkdir(HostPath("Sub").c_str(), 0755);
  TempHome::WriteFile(HostPath("Sub/Inner.txt"), "x");
  dos::ChangeDir("sub");
  EXPECT_EQ(dos::IoResult(), dos::kOk);
  EXPECT_EQ(dos::CurrentDir(), home_.HomeDos() + "\\Sub") << "the folder as the host spells it";
  int error = dos::kOk;
  EXPECT_EQ(dos::HostPathOf("INNER.TXT", &error), HostPath("Sub/Inner.txt"));
  EXPECT_EQ(dos::HostPathOf("..\\Sub\\inner.txt", &error), HostPath("Sub/Inner.txt"));
  EXPECT_EQ(dos::HostPathOf("\\etc", &error), "/etc") << "the root of the current drive";
}

TEST_F(DrivesTest, ChangeDirChangesTheDriveAndSaysWhyItCannot) {
  std::string a = home_.MapDrive('a');
  mkdir((a + "/Work").c_str(), 0755);
  const std::string before = dos::CurrentDir();

  dos::ChangeDir("Q:\\");
  EXPECT_EQ(dos::IoResult(), dos::kInvalidDrive);
  dos::ChangeDir("NoSuchDir");
  EXPECT_EQ(dos::IoResult(), dos::kPathNotFound);
  TempHome::WriteFile(HostPath("FILE.TXT"), "x");
  dos::ChangeDir("FILE.TXT");
  EXPECT_EQ(dos::IoResult(), dos::kPathNotFound);
  EXPECT_EQ(dos::CurrentDir(), before) << "a failed change leaves the current directory";

  dos::ChangeDir("A:");
  EXPECT_EQ(dos::IoResult(), dos::kOk);
  EXPECT_EQ(dos::CurrentDir(), "A:\\");
  dos::ChangeDir("work");
  EXPECT_EQ(dos::CurrentDir(), "A:\\Work");
  TempHome::WriteFile(a + "/Work/NOTE.TXT", "x");
  int error = dos::kOk;
  EXPECT_EQ(dos::HostPathOf("note.txt", &error), a + "/Work/NOTE.TXT");
  dos::ChangeDir(before);
  EXPECT_EQ(dos::IoResult(), dos::kOk);
  EXPECT_EQ(dos::CurrentDir(), before);
}

TEST_F(DrivesTest, DosPathOfNamesTheFileUnderTheLongestDrivePrefix) {
  std::string a = home_.MapDrive('a');
  std::string inner = a + "/inner";
  mkdir(inner.c_str(), 0755);
  home_.LinkDrive('b', inner);  // a drive inside another drive
  TempHome::WriteFile(a + "/REPORT.TXT", "x");
  TempHome::WriteFile(inner + "/deep.txt", "x");
  std::string way_round = home_.Root() + "/way-round";
  symlink(a.c_str(), way_round.c_str());  // reaching the stick through another path
  std::string indirect = home_.Root() + "/indirect";
  symlink(inner.c_str(), indirect.c_str());
  home_.LinkDrive('e', indirect);  // a drive whose link leads through another link

  struct Row {
    std::string host;
    std::string dos;
  };
  const Row kRows[] = {
      {a + "/REPORT.TXT", "A:\\REPORT.TXT"},
      {way_round + "/REPORT.TXT", "A:\\REPORT.TXT"},
      {a + "/NEW FILE.TXT", "A:\\NEW FILE.TXT"},  // not there yet
      {a, "A:\\"},
      {"/usr", "C:\\usr"},
      {"/", "C:\\"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.host);
    EXPECT_EQ(dos::DosPathOf(row.host), row.dos);
  }
  // B: and E: name the same folder, the longest prefix for the file in it: the first wins.
  EXPECT_EQ(dos::DosPathOf(inner + "/deep.txt"), "B:\\deep.txt");
  EXPECT_EQ(dos::DosPathOf(way_round + "/inner/deep.txt"), "B:\\deep.txt");
}

TEST_F(DrivesTest, DosPathOfKeepsDrivesWhoseFoldersShareAPrefixApart) {
  std::string stick = home_.Root() + "/STICK", stick2 = home_.Root() + "/STICK2";
  for (const std::string& folder : {stick, stick2, home_.Root() + "/STICKY"}) {
    mkdir(folder.c_str(), 0755);
  }
  home_.LinkDrive('a', stick);
  home_.LinkDrive('b', stick2);
  struct Row {
    std::string host;
    std::string dos;
  };
  const Row kRows[] = {
      {stick + "/F.TXT", "A:\\F.TXT"},
      {stick2 + "/F.TXT", "B:\\F.TXT"},
      {stick2, "B:\\"},
      {stick, "A:\\"},
      {home_.Root() + "/STICKY/F.TXT", OnDriveC(home_.Root()) + "\\STICKY\\F.TXT"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.host);
    EXPECT_EQ(dos::DosPathOf(row.host), row.dos);
  }
}

// Milliseconds since `start`.
long long MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

TEST_F(DrivesTest, AStalledDriveDropsOutAloneAndAnswersAtOnceWhileItIsStuck) {
  std::string a = home_.MapDrive('a');
  std::string b = home_.MapDrive('b');
  home_.MapDrive('d');
  TempHome::WriteFile(a + "/REPORT.TXT", "x");
  TempHome::WriteFile(b + "/OTHER.TXT", "x");
  const int kDriveB = DriveNumber('B'), kDriveD = DriveNumber('D');
  dos::testing::StallDriveQueries(kDriveB);
  dos::testing::StallDriveQueries(kDriveD);

  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(dos::DosPathOf(a + "/REPORT.TXT"), "A:\\REPORT.TXT") << "only B: and D: drop out";
  EXPECT_GE(MillisecondsSince(start), 4900) << "B: or D: might still answer";
  EXPECT_LT(MillisecondsSince(start), 6500) << "the two stalled drives wait out one limit";

  // Still stuck: B: and D: answer missing at once; A: is not held up.
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(dos::DosPathOf(b + "/OTHER.TXT"), OnDriveC(home_.Root()) + "\\drive-b\\OTHER.TXT");
  EXPECT_EQ(dos::DiskFree(kDriveB), -1);
  EXPECT_FALSE(dos::DriveTarget(kDriveD));
  EXPECT_EQ(dos::DriveTarget(kDriveA), a);
  EXPECT_GT(dos::DiskFree(kDriveA), 0);
  EXPECT_LT(MillisecondsSince(start), 1000);

  // A forked child has none of its parent's workers, the stuck ones included: it asks its
  // drives afresh.
  pid_t child = fork();
  if (child == 0) {
    dos::testing::ResumeDriveQueries();
    auto asked = std::chrono::steady_clock::now();
    bool answered = dos::DiskFree(kDriveA) > 0 && dos::DiskFree(kDriveB) > 0 &&
                    dos::DosPathOf(b + "/OTHER.TXT") == "B:\\OTHER.TXT";
    _exit(!answered ? 1 : MillisecondsSince(asked) > 1000 ? 2 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "1: the child's drives did not answer, 2: they answered late";

  dos::testing::ResumeDriveQueries();
  EXPECT_GT(dos::DiskFree(kDriveB), 0) << "answers again once the drive does";
  EXPECT_EQ(dos::DosPathOf(b + "/OTHER.TXT"), "B:\\OTHER.TXT");
}

// In mounts of its own, so that no mount made elsewhere in the meantime sends the drive to be
// asked again.
TEST_F(DrivesTest, ADrivesAnswerIsKeptUntilItsLinkChanges) {
  testing_support::RunAsRootWithOwnMounts("a drive's answer kept in a mount table of its own", [&] {
    std::string a = home_.MapDrive('a');
    std::string other = home_.Root() + "/other";
    mkdir(other.c_str(), 0755);
    dos::testing::AcceptAsVolume(other);
    ASSERT_EQ(dos::DriveTarget(kDriveA), a);

    // Kept: the drive is not asked again to translate a path on it.
    dos::testing::StallDriveQueries(kDriveA);
    auto start = std::chrono::steady_clock::now();
    int error = dos::kOk;
    EXPECT_EQ(dos::HostPathOf("A:\\NEW.TXT", &error), a + "/NEW.TXT");
    EXPECT_LT(MillisecondsSince(start), 1000);
    dos::testing::ResumeDriveQueries();

    // The link made again, to another folder: asked again.
    home_.LinkDrive('a', other);
    EXPECT_EQ(dos::DriveTarget(kDriveA), other);
    EXPECT_EQ(dos::DosPathOf(other + "/F.TXT"), "A:\\F.TXT");
    unlink((home_.Home() + "/dosdevices/a:").c_str());
    EXPECT_FALSE(dos::DriveTarget(kDriveA));
    EXPECT_EQ(dos::DosPathOf(other + "/F.TXT"), OnDriveC(home_.Root()) + "\\other\\F.TXT");
  });
}

// A drive's kept answer also goes when where its link leads changes without the link or the
// mount table changing: the copy would otherwise go to the folder the drive used to be.
TEST_F(DrivesTest, ADrivesAnswerGoesWhenTheWayToItsFolderChanges) {
  struct Row {
    const char* change;
    bool through_link;  // the drive's link leads to its folder through a link of the tree
    const char* place;  // what is replaced by a link to the other folder, below the root
  };
  const Row kRows[] = {
      {"the link the drive's link goes through led elsewhere", true, "via"},
      {"the drive's folder moved away, a link in its place", false, "up/vol"},
      {"a folder on the way moved away, a link in its place", false, "up"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.change);
    std::string root = home_.Root() + "/" + std::to_string(&row - kRows);
    std::string folder = root + "/up/vol", other = root + "/other";
    for (const std::string& made : {root, root + "/up", folder, other}) mkdir(made.c_str(), 0755);
    dos::testing::AcceptAsVolume(folder);
    dos::testing::AcceptAsVolume(other);
    if (row.through_link) symlink(folder.c_str(), (root + "/via").c_str());
    home_.LinkDrive('a', row.through_link ? root + "/via" : folder);
    int error = dos::kOk;
    ASSERT_EQ(dos::HostPathOf("A:\\F.TXT", &error), folder + "/F.TXT");
    ASSERT_EQ(dos::DosPathOf(folder + "/F.TXT"), "A:\\F.TXT");

    std::string place = root + "/" + row.place;
    ASSERT_EQ(rename(place.c_str(), (place + ".old").c_str()), 0);
    if (row.through_link) {
      ASSERT_EQ(symlink(other.c_str(), place.c_str()), 0);
    } else {
      // The link leads the drive's path to the other folder.
      std::string to = row.place == std::string("up") ? root + "/up2" : other;
      if (row.place == std::string("up")) {
        mkdir(to.c_str(), 0755);
        ASSERT_EQ(symlink(other.c_str(), (to + "/vol").c_str()), 0);
      }
      ASSERT_EQ(symlink(to.c_str(), place.c_str()), 0);
    }
    EXPECT_EQ(dos::DriveTarget(kDriveA), other);
    EXPECT_EQ(dos::HostPathOf("A:\\F.TXT", &error), other + "/F.TXT");
    EXPECT_EQ(dos::DosPathOf(other + "/F.TXT"), "A:\\F.TXT");
  }
}

// A real tmpfs mounted on the drive's folder after the drive was asked; needs root, or a user
// namespace in which to mount.
// A drive comes and goes with the volume mounted at its folder. On a share, whose changes this
// machine does not see all of, what is kept of the drive rests on the mount table's notices
// alone: ramfs stands in for one, mounted here but not one of the file systems taken as this
// machine's own disks.
TEST_F(DrivesTest, ADriveComesAndGoesWithItsMountThoughItsLinkStays) {
  struct Row {
    char letter;
    const char* type;
    const char* options;
  };
  const Row kRows[] = {{'f', "tmpfs", "size=1m"}, {'n', "ramfs", nullptr}};
  testing_support::RunAsRootWithOwnMounts("mounting a tmpfs and a ramfs as drives", [&] {
    for (const Row& row : kRows) {
      SCOPED_TRACE(row.type);
      std::string folder = home_.Root() + "/mount-" + row.type;
      ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
      home_.LinkDrive(row.letter, folder);
      const int drive = DriveNumber(static_cast<char>(row.letter - 'a' + 'A'));
      EXPECT_FALSE(dos::DriveTarget(drive)) << "an empty mount folder is a missing drive";
      ASSERT_EQ(mount("mirrabel-test", folder.c_str(), row.type, 0, row.options), 0)
          << std::strerror(errno);
      for (int round = 0; round < 2; ++round) {  // the second time from what was kept
        EXPECT_EQ(dos::DriveTarget(drive), folder);
        EXPECT_GE(dos::DiskSize(drive), 0);
      }
      if (row.options != nullptr) {
        EXPECT_GT(dos::DiskSize(drive), 0);  // a tmpfs has a size
      }
      ASSERT_EQ(umount2(folder.c_str(), MNT_DETACH), 0);
      EXPECT_FALSE(dos::DriveTarget(drive)) << "the empty mount folder again";
      EXPECT_EQ(dos::DiskSize(drive), -1);
    }
  });
}

TEST(Home, FirstStartMakesTheHomeAndItsDriveTableSoOneLinkGivesADrive) {
  TempHome scratch;                                   // only for a folder that goes away
  std::string data = scratch.Root() + "/fresh/data";  // not there yet
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  dos::testing::ResetForTesting();
  std::string home = dos::HomeHostDir();
  EXPECT_EQ(home, data + "/mirrabel");
  struct stat status;
  ASSERT_EQ(stat(home.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((home + "/dosdevices").c_str(), &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));

  // As the README says: ln -s /media/ann/STICK ~/.local/share/mirrabel/dosdevices/a:
  std::string stick = scratch.Root() + "/STICK";
  mkdir(stick.c_str(), 0755);
  dos::testing::AcceptAsVolume(stick);  // taken as mounted
  std::string command = "ln -s '" + stick + "' '" + home + "/dosdevices/a:'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  EXPECT_EQ(dos::DriveTarget(kDriveA), stick);
}

// Runs a check of the home (CheckHomeFitsNames by default) in a child with XDG_DATA_HOME set;
// its exit code and what it wrote to standard error.
testing_support::ChildEnding CheckHomeInChild(const std::string& data_home,
                                              void (*check)() = dos::CheckHomeFitsNames) {
  return testing_support::RunInChild([&data_home, check] {
    setenv("XDG_DATA_HOME", data_home.c_str(), 1);
    dos::testing::ResetForTesting();
    check();
    return 0;
  });
}

TEST(Home, TooLongForTheNamesOfItsFilesRefusesToStartAndMakesNothing) {
  TempHome scratch;
  char real[PATH_MAX];
  ASSERT_NE(realpath(scratch.Root().c_str(), real), nullptr);
  // C:<root>\<padding>\mirrabel, so that the home's DOS path has exactly `length` bytes.
  auto data_home_for = [&](std::size_t length) {
    std::size_t fixed =
        std::string("C:").size() + std::strlen(real) + 1 + std::string("\\mirrabel").size();
    return std::string(real) + "/" + std::string(length - fixed, 'd');
  };
  struct Row {
    std::size_t length;  // of the home's DOS path
    bool starts;
  };
  // 242 + "\" + 12 bytes (MIRRABEL.INX) is 255.
  const Row kRows[] = {{242, true}, {243, false}, {300, false}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.length);
    std::string data_home = data_home_for(row.length);
    auto [code, message] = CheckHomeInChild(data_home);
    EXPECT_FALSE(TempHome::Exists(data_home)) << "nothing is made";
    if (row.starts) {
      EXPECT_EQ(code, 0);
      EXPECT_EQ(message, "");
      continue;
    }
    EXPECT_EQ(code, 1);
    EXPECT_NE(message.find(data_home + "/mirrabel"), std::string::npos) << message;
    EXPECT_NE(message.find("XDG_DATA_HOME"), std::string::npos) << message;
    EXPECT_NE(message.find("255 bytes"), std::string::npos) << message;
  }
}

// A home that cannot be made is refused before anything is drawn, naming the folder and why.
std::string RefusalFor(const std::string& home, const std::string& why) {
  return "Mirrabel cannot make its folder " + home + ": " + why +
         ". Choose a folder it can make by setting XDG_DATA_HOME (Mirrabel keeps its files in "
         "$XDG_DATA_HOME/mirrabel), and start Mirrabel again.\n";
}

TEST(Home, IsMadeWhenMissingWithTheFoldersAboveIt) {
  TempHome scratch;
  const std::string data_home = scratch.Root() + "/new/data";
  auto [code, message] = CheckHomeInChild(data_home, dos::CheckHomeIsMade);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(message, "");
  struct stat status {};
  ASSERT_EQ(stat((data_home + "/mirrabel").c_str(), &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
  EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST(Home, ThatCannotBeMadeRefusesToStartNamingTheFolderAndWhy) {
  TempHome scratch;
  const std::string in_the_way = scratch.Root() + "/a-file";
  TempHome::WriteFile(in_the_way, "not a folder");
  {
    SCOPED_TRACE("a file where a folder on the way should be");
    auto [code, message] = CheckHomeInChild(in_the_way + "/data", dos::CheckHomeIsMade);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(message,
              RefusalFor(in_the_way + "/data/mirrabel", "a part of its path is not a folder"));
  }
  {
    SCOPED_TRACE("a file where the home should be");
    const std::string data_home = scratch.Root() + "/data";
    ASSERT_EQ(mkdir(data_home.c_str(), 0700), 0);
    TempHome::WriteFile(data_home + "/mirrabel", "not a folder");
    auto [code, message] = CheckHomeInChild(data_home, dos::CheckHomeIsMade);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(message, RefusalFor(data_home + "/mirrabel", "a file of that name is in the way"));
  }
  const std::string volume = scratch.Root() + "/volume";
  ASSERT_EQ(mkdir(volume.c_str(), 0700), 0);
  testing_support::OnOwnTmpfs("mounting a read-only tmpfs", volume, "size=64k", [&] {
    SCOPED_TRACE("a read-only disk");
    ASSERT_EQ(mount(nullptr, volume.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    auto [code, message] = CheckHomeInChild(volume, dos::CheckHomeIsMade);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(message, RefusalFor(volume + "/mirrabel", "the disk is read-only"));
  });
}

TEST(Home, IsUnderXdgDataHomeOrTheUsersShareFolderAndPrivate) {
  TempHome scratch;  // only for a folder that goes away
  const char* old_home = std::getenv("HOME");
  std::string saved_home = old_home ? old_home : "";
  std::string user = scratch.Root() + "/user";
  mkdir(user.c_str(), 0755);

  setenv("HOME", user.c_str(), 1);
  unsetenv("XDG_DATA_HOME");
  dos::testing::ResetForTesting();
  EXPECT_EQ(dos::HomeHostDir(), user + "/.local/share/mirrabel");
  struct stat status;
  ASSERT_EQ(stat((user + "/.local/share/mirrabel").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((user + "/.local").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u) << "the folders above are made too, privately";

  setenv("XDG_DATA_HOME", "relative/data", 1);  // not absolute: ignored
  dos::testing::ResetForTesting();
  EXPECT_EQ(dos::HomeHostDir(), user + "/.local/share/mirrabel");

  setenv("XDG_DATA_HOME", (scratch.Root() + "/data/").c_str(), 1);
  dos::testing::ResetForTesting();
  EXPECT_EQ(dos::HomeHostDir(), scratch.Root() + "/data/mirrabel");
  EXPECT_EQ(dos::ExecutablePath(),
            dos::DosPathOf(scratch.Root() + "/data/mirrabel") + "\\MIRRABEL.EXE");

  setenv("HOME", saved_home.c_str(), 1);
}

}  // namespace
