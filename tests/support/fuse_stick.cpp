/*
 * Formats a fresh image and has a forked child serve it through FUSE, while the constructor polls
 * until the mount point has turned into a FUSE mount. A FAT image is served straight from its
 * file; an exFAT image first goes on a loop device. A step that fails puts its reason in failure_
 * and returns instead of throwing, so the destructor still runs and undoes what server_ and
 * loop_device_ record.
 */
#include "tests/support/fuse_stick.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

extern char** environ;

namespace testing_support {
namespace {

constexpr long kFuseMagic = 0x65735546;
// 16 shifted left by 20 bits is 16 * 1,048,576 = 16,777,216 bytes.
constexpr off_t kImageBytes = off_t{16} << 20;

// statfs answers for whatever volume holds the folder, so before the mount it gives the type of
// the volume underneath.
bool IsFuseMount(const std::string& folder) {
  struct statfs figures;
  return statfs(folder.c_str(), &figures) == 0 && figures.f_type == kFuseMagic;
}

// Runs a program with its output thrown away; its exit code, or -1 when it could not run.
int RunQuietly(const std::vector<std::string>& command) {
  // The pointers lead into the strings of `command`, which outlives the spawn; the list must end
  // in a null pointer.
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child;
  int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A tool ended by a signal has no exit code and gives -1 as well.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The loop device `losetup` gives the image, or an empty name.
std::string LoopDeviceFor(const std::string& image) {
  std::string command = "losetup --find --show '" + image + "' 2>/dev/null";
  FILE* output = popen(command.c_str(), "r");
  if (output == nullptr) return {};
  char line[256] = {};
  bool read = std::fgets(line, sizeof line, output) != nullptr;
  pclose(output);
  std::string device = read ? line : "";
  // fgets keeps the line end: "/dev/loop0\n" becomes "/dev/loop0".
  if (!device.empty() && device.back() == '\n') device.pop_back();
  return device;
}

}  // namespace

const char* NameOf(StickFormat format) {
  return format == StickFormat::kFat ? "FAT through fusefat" : "exFAT through exfat-fuse";
}

FuseStick::FuseStick(StickFormat format, const std::string& image, const std::string& mount_point)
    : mount_point_(mount_point) {
  const bool fat = format == StickFormat::kFat;
  int fd = open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  bool made = fd >= 0 && ftruncate(fd, kImageBytes) == 0;
  if (fd >= 0) close(fd);
  if (!made || RunQuietly({fat ? "mkfs.vfat" : "mkfs.exfat", image}) != 0) {
    failure_ = fat ? "cannot make a FAT image (mkfs.vfat, Debian package dosfstools)"
                   : "cannot make an exFAT image (mkfs.exfat, Debian package exfatprogs)";
    return;
  }
  std::string served = image;
  if (!fat) {
    loop_device_ = LoopDeviceFor(image);
    if (loop_device_.empty()) {
      failure_ = "exfat-fuse serves only a block device, and no loop device can be had (root)";
      return;
    }
    served = loop_device_;
  }
  server_ = fork();
  if (server_ < 0) {
    failure_ = std::string("cannot fork: ") + std::strerror(errno);
    return;
  }
  if (server_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // the server goes with the case that started it
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    // Both in the foreground, so the server is this child.
    if (fat) {
      execlp("fusefat", "fusefat", "-f", "-o", "rw+", served.c_str(), mount_point.c_str(), nullptr);
    } else {
      execlp("mount.exfat-fuse", "mount.exfat-fuse", "-d", served.c_str(), mount_point.c_str(),
             nullptr);
    }
    // Reached only when execlp failed. 127 tells the polling parent so, and _exit skips the exit
    // hooks and stdio buffers copied from the parent.
    _exit(127);
  }
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!IsFuseMount(mount_point)) {
    int status = 0;
    if (waitpid(server_, &status, WNOHANG) == server_) {
      // The child is already reaped here, so its pid is dropped; otherwise the destructor would
      // signal a pid that may belong to another process.
      server_ = -1;
      failure_ = WIFEXITED(status) && WEXITSTATUS(status) == 127
                     ? std::string(fat ? "fusefat" : "exfat-fuse") + " is not installed"
                     : "FUSE could not mount here (no /dev/fuse, or FUSE refused)";
      return;
    }
    // On a timeout server_ keeps its pid, so the destructor still ends the slow server.
    if (std::chrono::steady_clock::now() > give_up) {
      failure_ = "FUSE did not mount within 10 seconds";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

FuseStick::~FuseStick() {
  if (server_ >= 0) {
    // A busy mount refuses the plain unmount; the lazy detach then takes it out of the tree at
    // once.
    if (umount2(mount_point_.c_str(), 0) != 0) umount2(mount_point_.c_str(), MNT_DETACH);
    kill(server_, SIGTERM);
    while (waitpid(server_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  // Comes after the wait, when the server no longer has the device open. It also runs when the
  // fork failed and only the loop device was taken.
  if (!loop_device_.empty()) RunQuietly({"losetup", "--detach", loop_device_});
}

}  // namespace testing_support
