// The kind of a volume by the mount table's type, and drives linked to folders: present while
// the folder is a volume, lies in a mounted one, or is a folder of this machine's own disk where
// the system mounts nothing; missing where a stick or a share is meant to be mounted and is not.

#include "platform/dos/mount_table.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "tests/support/temp_home.h"
#include "tests/support/user_namespace_gtest.h"

namespace {

using dos::internal::VolumeKind;
using testing_support::TempHome;

constexpr int kDriveA = 1;

int DriveNumberFor(char letter) {
  return letter - 'A' + 1;
}

// Lines as /proc/self/mountinfo gives them, one device each.
constexpr const char* kSampleTable =
    "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
    "61 22 0:53 / /media/ann/NTFS\\040DISK rw,nosuid,nodev,relatime shared:33 - fuseblk /dev/sdb1 "
    "rw,user_id=0,group_id=0,default_permissions,allow_other,blksize=4096\n"
    "62 22 0:54 / /home/ann/server rw,nosuid,nodev,relatime shared:34 - fuse.sshfs "
    "ann@server:/srv rw,user_id=1000,group_id=1000\n"
    "63 22 0:55 / /mnt/plain rw,relatime - fuse /dev/fuse rw,user_id=0,group_id=0\n"
    "64 22 8:17 / /media/ann/STICK rw,nosuid,nodev,relatime shared:35 - vfat /dev/sdb1 "
    "rw,fmask=0022\n"
    "65 22 8:33 / /media/ann/CARD rw,nosuid,nodev,relatime shared:36 - exfat /dev/sdc1 rw\n"
    "66 22 8:49 / /media/ann/WINDOWS rw,relatime shared:37 - ntfs3 /dev/sdd1 rw,uid=1000\n"
    "67 22 0:56 / /mnt/nas rw,relatime shared:38 - nfs nas:/export rw,vers=3\n"
    "68 22 0:57 / /mnt/office rw,relatime shared:39 - cifs //office/share rw,vers=3.1.1\n"
    "69 22 0:58 / /media/ann/OLD rw,relatime - fuseblk.exfat /dev/sde1 rw\n"
    "70 22 0:59 / /mnt/cloud rw,nosuid,nodev,relatime - fuse.rclone cloud: rw\n";

TEST(MountTable, TheTypeOfEachMountDecidesTheKindOfVolume) {
  struct Row {
    const char* point;
    unsigned major, minor;
    const char* type;
    VolumeKind kind;
  };
  const Row kRows[] = {
      {"/", 8, 2, "ext4", VolumeKind::kThisMachine},
      // FUSE on a local block device: ntfs-3g, exfat-fuse.
      {"/media/ann/NTFS DISK", 0, 53, "fuseblk", VolumeKind::kThisMachine},
      {"/media/ann/OLD", 0, 58, "fuseblk.exfat", VolumeKind::kThisMachine},
      // FUSE shares, and FUSE with nothing said of where its files are.
      {"/home/ann/server", 0, 54, "fuse.sshfs", VolumeKind::kShare},
      {"/mnt/plain", 0, 55, "fuse", VolumeKind::kShare},
      {"/mnt/cloud", 0, 59, "fuse.rclone", VolumeKind::kShare},
      // Sticks and disks the kernel serves itself.
      {"/media/ann/STICK", 8, 17, "vfat", VolumeKind::kThisMachine},
      {"/media/ann/CARD", 8, 33, "exfat", VolumeKind::kThisMachine},
      {"/media/ann/WINDOWS", 8, 49, "ntfs3", VolumeKind::kThisMachine},
      // Network file systems.
      {"/mnt/nas", 0, 56, "nfs", VolumeKind::kShare},
      {"/mnt/office", 0, 57, "cifs", VolumeKind::kShare},
  };
  std::vector<dos::internal::MountEntry> entries = dos::internal::ParseMountTable(kSampleTable);
  ASSERT_EQ(entries.size(), std::size(kRows));
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.point);
    auto entry = std::find_if(entries.begin(), entries.end(),
                              [&](const auto& mount) { return mount.point == row.point; });
    ASSERT_NE(entry, entries.end());
    EXPECT_EQ(entry->device, makedev(row.major, row.minor));
    EXPECT_EQ(entry->type, row.type);
    EXPECT_EQ(dos::internal::KindOfFileSystem(entry->type), row.kind);
  }
}

TEST(MountTable, LinesThatDoNotParseArePassedOver) {
  std::vector<dos::internal::MountEntry> entries = dos::internal::ParseMountTable(
      "garbage\n"
      "30 1 x:y / /bad rw - ext4 /dev/x rw\n"
      "31 1 8:1 / /no-separator rw ext4 /dev/x rw\n"
      "32 1 8:3 / /good rw - xfs /dev/sda3 rw");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].point, "/good");
  EXPECT_EQ(dos::internal::KindOfFileSystem(entries[0].type), VolumeKind::kThisMachine);
}

TEST(MountTable, TheKernelsTableKnowsTheKindOfAFolderOnThisMachine) {
  TempHome home;
  EXPECT_EQ(dos::internal::KindOfVolumeAt(home.Root()), VolumeKind::kThisMachine);
  EXPECT_EQ(dos::internal::KindOfVolumeAt(home.Root() + "/not-there"), std::nullopt);
}

// A drive linked straight to `target`, as a user makes one (not named as a mount place the way
// the tests' own drives are).
void LinkDriveAsAUserDoes(const TempHome& home, char letter, const std::string& target) {
  std::string link = home.Home() + "/dosdevices/" + letter + ":";
  unlink(link.c_str());
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0) << std::strerror(errno);
}

bool Present(int drive) {
  return dos::DiskSize(drive) >= 0;
}

void MountTmpfs(const std::string& folder) {
  ASSERT_EQ(mount("mirrabel-test", folder.c_str(), "tmpfs", 0, "size=1m"), 0)
      << folder << ": " << std::strerror(errno);
}

TEST(FolderDrives, APlainFolderOfThisMachineIsADriveWhileItIsThere) {
  TempHome home;
  std::string stick = home.Root() + "/stick";
  ASSERT_EQ(mkdir(stick.c_str(), 0755), 0);
  LinkDriveAsAUserDoes(home, 'a', stick);
  EXPECT_TRUE(Present(kDriveA));
  TempHome::WriteFile(stick + "/REPORT.TXT", "x");
  int error = dos::kOk;
  EXPECT_EQ(dos::HostPathOf("A:\\REPORT.TXT", &error), stick + "/REPORT.TXT");
  ASSERT_EQ(unlink((stick + "/REPORT.TXT").c_str()), 0);
  ASSERT_EQ(rmdir(stick.c_str()), 0);
  EXPECT_FALSE(Present(kDriveA)) << "a folder that has gone is no drive";
}

// /etc/fstab names where the system mounts a volume: the empty folder there is a missing drive
// until something is mounted, and so is a folder below it that the volume would hold.
TEST(FolderDrives, AFolderOfFstabIsADriveOnlyWhileItsVolumeIsMounted) {
  TempHome home;
  const std::string nas = home.Root() + "/nas\\040box";  // as fstab writes a blank
  const std::string nas_folder = home.Root() + "/nas box";
  const std::string fstab = home.Root() + "/fstab";
  TempHome::WriteFile(fstab,
                      "# <file system> <mount point> <type> <options> <dump> <pass>\n"
                      "UUID=1234 / ext4 errors=remount-ro 0 1\n"
                      "/swapfile none swap sw 0 0\n"
                      "nas:/export " +
                          nas + " nfs noauto 0 0\n");
  ASSERT_EQ(mkdir(nas_folder.c_str(), 0755), 0);
  testing_support::RunAsRootWithOwnMounts("the fstab case", [&] {
    if (access("/etc/fstab", F_OK) != 0) GTEST_SKIP() << "this machine has no /etc/fstab to cover";
    ASSERT_EQ(mount(fstab.c_str(), "/etc/fstab", nullptr, MS_BIND, nullptr), 0)
        << std::strerror(errno);
    LinkDriveAsAUserDoes(home, 'n', nas_folder);
    LinkDriveAsAUserDoes(home, 'w', nas_folder + "/work");
    EXPECT_FALSE(Present(DriveNumberFor('N'))) << "the empty mount folder of fstab";
    EXPECT_FALSE(Present(DriveNumberFor('W')));
    MountTmpfs(nas_folder);
    ASSERT_EQ(mkdir((nas_folder + "/work").c_str(), 0755), 0);
    EXPECT_TRUE(Present(DriveNumberFor('N')));
    EXPECT_TRUE(Present(DriveNumberFor('W'))) << "a folder in the mounted volume";
    ASSERT_EQ(umount(nas_folder.c_str()), 0);
    EXPECT_FALSE(Present(DriveNumberFor('N')));
    EXPECT_FALSE(Present(DriveNumberFor('W')));
    // A folder below the empty mount folder, made there by mistake, is no drive either.
    ASSERT_EQ(mkdir((nas_folder + "/work").c_str(), 0755), 0);
    EXPECT_FALSE(Present(DriveNumberFor('W')));
  });
}

// Sticks are mounted in folders of their own inside /media: an empty folder there is the place
// of a stick that is away; a folder inside a mounted stick is on the stick.
TEST(FolderDrives, AFolderInMediaIsADriveOnlyInsideAMountedStick) {
  TempHome home;
  testing_support::RunAsRootWithOwnMounts("the /media case", [&] {
    struct stat media;
    if (stat("/media", &media) != 0) GTEST_SKIP() << "this machine has no /media to cover";
    MountTmpfs("/media");  // this namespace's own /media, on a volume of its own as /run is
    const std::string stick = "/media/ann/STICK";
    ASSERT_EQ(mkdir("/media/ann", 0755), 0);
    ASSERT_EQ(mkdir(stick.c_str(), 0755), 0);
    LinkDriveAsAUserDoes(home, 'a', stick);
    LinkDriveAsAUserDoes(home, 'b', stick + "/work");
    LinkDriveAsAUserDoes(home, 'd', "/media/ann");
    EXPECT_FALSE(Present(DriveNumberFor('A'))) << "the folder of a stick that is not plugged in";
    EXPECT_FALSE(Present(DriveNumberFor('D')));
    MountTmpfs(stick);
    ASSERT_EQ(mkdir((stick + "/work").c_str(), 0755), 0);
    EXPECT_TRUE(Present(DriveNumberFor('A')));
    EXPECT_TRUE(Present(DriveNumberFor('B'))) << "a folder inside the mounted stick";
    int error = dos::kOk;
    EXPECT_EQ(dos::HostPathOf("B:\\NOTES.TXT", &error), stick + "/work/NOTES.TXT");
    ASSERT_EQ(umount(stick.c_str()), 0);
    EXPECT_FALSE(Present(DriveNumberFor('A')));
    EXPECT_FALSE(Present(DriveNumberFor('B')));
    std::optional<std::string> nothing = dos::HostPathOf("B:\\NOTES.TXT", &error);
    EXPECT_EQ(nothing, std::nullopt);
    EXPECT_EQ(error, dos::kInvalidDrive);
  });
}

}  // namespace
