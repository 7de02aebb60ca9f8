#include "tests/support/fuse_volume.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

extern char** environ;

namespace testing_support {
namespace {

// The tool's path in the places Debian installs system tools; empty when it is not there.
std::string ToolPath(const std::string& name) {
  for (const char* folder : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"}) {
    std::string path = folder + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

// Runs a tool with its output thrown away; its exit code, or -1 when it did not run.
int RunQuietly(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Puts the image on a free loop device that lets it go when its last user closes it. The
// device's path, or an empty string with the reason in *why.
std::string AttachToLoop(const std::string& image, std::string* why, int* loop_fd) {
  int control = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
  if (control < 0) {
    *why = std::string("cannot use loop devices (/dev/loop-control): ") + std::strerror(errno);
    return {};
  }
  int image_fd = open(image.c_str(), O_RDWR | O_CLOEXEC);
  std::string device;
  // Another test may take the same free device between the question and the binding.
  for (int attempt = 0; attempt < 20 && device.empty() && image_fd >= 0; ++attempt) {
    int number = ioctl(control, LOOP_CTL_GET_FREE);
    if (number < 0) break;
    std::string path = "/dev/loop" + std::to_string(number);
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) continue;
    loop_config config = {};
    config.fd = static_cast<unsigned>(image_fd);
    config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
    if (ioctl(fd, LOOP_CONFIGURE, &config) == 0) {
      device = path;
      *loop_fd = fd;
    } else {
      close(fd);
    }
  }
  if (device.empty()) *why = std::string("cannot set up a loop device: ") + std::strerror(errno);
  if (image_fd >= 0) close(image_fd);
  close(control);
  return device;
}

std::string Mount(const std::string& image, const std::string& folder, std::int64_t bytes) {
  if (access("/dev/fuse", R_OK | W_OK) != 0) {
    return std::string("cannot use FUSE (/dev/fuse): ") + std::strerror(errno);
  }
  std::string make = ToolPath("mkfs.exfat"), serve = ToolPath("mount.exfat-fuse");
  if (make.empty() || serve.empty()) {
    return "exfat-fuse or exfatprogs is not installed (apt-get install exfat-fuse exfatprogs)";
  }
  int fd = open(image.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  bool sized = fd >= 0 && ftruncate(fd, bytes) == 0;
  if (fd >= 0) close(fd);
  if (!sized) return "cannot make the image " + image + ": " + std::strerror(errno);
  if (RunQuietly({make, image}) != 0) return "mkfs.exfat failed on " + image;
  std::string why;
  int loop_fd = -1;
  std::string device = AttachToLoop(image, &why, &loop_fd);
  if (device.empty()) return why;
  int served = RunQuietly({serve, device, folder});
  close(loop_fd);  // the driver holds the device from now on
  if (served != 0) return "exfat-fuse cannot mount " + device + " on " + folder;
  return {};
}

}  // namespace

ExfatThroughFuse::ExfatThroughFuse(const std::string& image, const std::string& folder,
                                   std::int64_t bytes)
    : folder_(folder), refusal_(Mount(image, folder, bytes)) {}

// Detached: a file still open on the stick does not keep it mounted, and the driver ends once
// nothing uses it.
ExfatThroughFuse::~ExfatThroughFuse() {
  if (refusal_.empty()) umount2(folder_.c_str(), MNT_DETACH);
}

FatThroughFuse::FatThroughFuse(const std::string& image, const std::string& folder,
                               std::int64_t bytes)
    : folder_(folder) {
  std::string make = ToolPath("mkfs.vfat"), serve = ToolPath("fusefat");
  if (access("/dev/fuse", R_OK | W_OK) != 0) {
    refusal_ = std::string("cannot use FUSE (/dev/fuse): ") + std::strerror(errno);
    return;
  }
  if (make.empty() || serve.empty()) {
    refusal_ = "fusefat or dosfstools is not installed (apt-get install fusefat dosfstools)";
    return;
  }
  int fd = open(image.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  bool sized = fd >= 0 && ftruncate(fd, bytes) == 0;
  if (fd >= 0) close(fd);
  if (!sized || RunQuietly({make, image}) != 0) {
    refusal_ = "cannot make a FAT image at " + image;
    return;
  }
  server_ = fork();
  if (server_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // the server goes with the case that started it
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execl(serve.c_str(), "fusefat", "-f", "-o", "rw+", image.c_str(), folder.c_str(), nullptr);
    _exit(127);
  }
  // In the foreground, the server is the child; it has mounted once the folder is FUSE's.
  constexpr long kFuseMagic = 0x65735546;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (struct statfs figures;
       statfs(folder.c_str(), &figures) != 0 || figures.f_type != kFuseMagic;) {
    if (server_ < 0 || waitpid(server_, nullptr, WNOHANG) == server_) {
      server_ = -1;
      refusal_ = "fusefat cannot serve " + image + " on " + folder;
      return;
    }
    if (std::chrono::steady_clock::now() > give_up) {
      refusal_ = "fusefat did not mount " + folder + " within 10 seconds";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

FatThroughFuse::~FatThroughFuse() {
  if (server_ < 0) return;
  umount2(folder_.c_str(), MNT_DETACH);
  kill(server_, SIGTERM);
  while (waitpid(server_, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace testing_support
