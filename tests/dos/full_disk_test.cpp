/*
 * Follows drive F: through two troubles of a real volume, its removal and its filling up. Each
 * test hands its body to OnSmallVolume, which makes the mount folder, has the volume mounted
 * there, links the drive and only then runs the body. Write errors are read once, after Close, so
 * they have to outlast the calls made since the first failure.
 */
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/dos/dos.h"
#include "tests/support/temp_home.h"
#include "tests/support/user_namespace_gtest.h"

namespace {

using testing_support::TempHome;

constexpr int kDriveF = 6;

// A real volume of 1 MiB in the test's folder, linked as drive F: and left to the real
// mount-point check. Each case runs as root with mounts of its own (as an ordinary user in a
// user namespace), and skips, saying why, where the kernel allows neither.
class SmallVolumeTest : public ::testing::Test {
 protected:
  void OnSmallVolume(const std::function<void()>& body) {
    folder_ = home_.Root() + "/volume";
    ASSERT_EQ(mkdir(folder_.c_str(), 0755), 0);
    testing_support::OnOwnTmpfs("mounting a 1 MiB tmpfs as drive F:", folder_, "size=1m", [&] {
      mounted_ = true;
      home_.LinkDrive('f', folder_);
      body();
    });
  }

  // MNT_DETACH takes the volume out of the tree even while something on it is in use. A failed
  // call leaves mounted_ true, which the test's ASSERT_FALSE then catches.
  void Unmount() {
    if (mounted_ && umount2(folder_.c_str(), MNT_DETACH) == 0) mounted_ = false;
  }

  TempHome home_;
  std::string folder_;
  bool mounted_ = false;
};

TEST_F(SmallVolumeTest, AMountedFolderIsADriveAndStopsBeingOneWhenUnmounted) {
  OnSmallVolume([&] {
    EXPECT_EQ(dos::DriveTarget(kDriveF), folder_);
    EXPECT_GE(dos::DiskSize(kDriveF), 1 << 19);
    EXPECT_LE(dos::DiskSize(kDriveF), 1 << 21);
    Unmount();
    ASSERT_FALSE(mounted_);
    EXPECT_TRUE(TempHome::Exists(folder_)) << "the empty mount folder is still there";
    EXPECT_FALSE(dos::DriveTarget(kDriveF));
    EXPECT_EQ(dos::DiskSize(kDriveF), -1);
    EXPECT_EQ(dos::DiskFree(kDriveF), -1);
    dos::BlockFile file;
    file.Create("F:\\NEW.BIN", 1);
    EXPECT_EQ(dos::IoResult(), dos::kInvalidDrive) << "nothing is written into the mount folder";
  });
}

TEST_F(SmallVolumeTest, WritingPastAFullDiskLeaves101AndTheLoopGoesOn) {
  OnSmallVolume([&] {
    std::vector<char> block(32000, 'b');
    dos::BlockFile file;
    file.Create("F:\\BIG.BIN", 1);
    ASSERT_EQ(dos::IoResult(), dos::kOk);
    int offered = 0;
    // 32 blocks make 1,024,000 bytes and a 33rd would pass the volume's 1,048,576, so about half
    // of the 64 writes meet a full disk.
    for (; offered < 64; ++offered) file.Write(block.data(), block.size());  // 2 MB
    file.Close();
    EXPECT_EQ(offered, 64);
    EXPECT_EQ(dos::IoResult(), dos::kWriteError);
    struct stat status;
    ASSERT_EQ(stat((folder_ + "/BIG.BIN").c_str(), &status), 0);
    EXPECT_LE(status.st_size, 1 << 20) << "what did not fit is not there";
    EXPECT_LT(dos::DiskFree(kDriveF), 64 * 1024);
  });
}

TEST_F(SmallVolumeTest, TextWrittenPastAFullDiskLeaves101) {
  OnSmallVolume([&] {
    dos::TextFile file;
    file.Create("F:\\LINES.TXT");
    ASSERT_EQ(dos::IoResult(), dos::kOk);
    // The error may come from a line or from Close, so the result is read only after both.
    for (int line = 0; line < 20000; ++line) file.WriteLine(std::string(100, 'l'));  // 2 MB
    file.Close();
    EXPECT_EQ(dos::IoResult(), dos::kWriteError);
  });
}

}  // namespace
