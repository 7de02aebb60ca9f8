#include "tests/support/temp_home.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include "gtest/gtest.h"
#include "platform/dos/dos.h"

namespace testing_support {
namespace {

// The XDG_DATA_HOME of the process before the first TempHome, put back after the last.
std::optional<std::string> saved_data_home;

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  if (remove(path) != 0) ADD_FAILURE() << "cannot remove " << path << ": " << strerror(errno);
  return 0;
}

void MakeFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    ADD_FAILURE() << "cannot make " << path << ": " << strerror(errno);
  }
}

}  // namespace

TempHome::TempHome() {
  const char* temp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(temp != nullptr && temp[0] == '/' ? temp : "/tmp") + "/mirrabel-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a temporary folder: " << strerror(errno);
  }
  root_ = pattern;
  MakeFolder(root_ + "/xdg");
  const char* data_home = std::getenv("XDG_DATA_HOME");
  saved_data_home = data_home != nullptr ? std::optional<std::string>(data_home) : std::nullopt;
  setenv("XDG_DATA_HOME", (root_ + "/xdg").c_str(), 1);
  dos::testing::ResetForTesting();
  dos::HomeHostDir();
  dos::ChangeDir(HomeDos());
  if (int result = dos::IoResult(); result != dos::kOk) {
    ADD_FAILURE() << "cannot enter the home " << HomeDos() << ": error " << result;
  }
}

TempHome::~TempHome() {
  nftw(root_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  if (saved_data_home) {
    setenv("XDG_DATA_HOME", saved_data_home->c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
  dos::testing::ResetForTesting();
}

std::string TempHome::Home() const {
  return root_ + "/xdg/mirrabel";
}

std::string TempHome::HomeDos() const {
  return dos::DosPathOf(Home());
}

std::string TempHome::MapDrive(char letter) {
  std::string folder = root_ + "/drive-" + letter;
  MakeFolder(folder);
  LinkDrive(letter, folder);
  dos::testing::AcceptAsVolume(folder);
  return folder;
}

void TempHome::LinkDrive(char letter, const std::string& host_dir) {
  MakeFolder(Home() + "/dosdevices");
  std::string link = Home() + "/dosdevices/" + letter + ":";
  unlink(link.c_str());
  if (symlink(host_dir.c_str(), link.c_str()) != 0) {
    ADD_FAILURE() << "cannot link " << link << ": " << strerror(errno);
  }
}

void TempHome::WriteFile(const std::string& host_path, std::string_view bytes) {
  std::ofstream file(host_path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) ADD_FAILURE() << "cannot write " << host_path;
}

std::string TempHome::ReadFile(const std::string& host_path) {
  std::ifstream file(host_path, std::ios::binary);
  if (!file) ADD_FAILURE() << "cannot read " << host_path;
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

bool TempHome::Exists(const std::string& host_path) {
  struct stat status;
  return lstat(host_path.c_str(), &status) == 0;
}

void TempHome::SetMtime(const std::string& host_path, std::time_t utc) {
  struct timespec times[2] = {};
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = utc;
  if (utimensat(AT_FDCWD, host_path.c_str(), times, 0) != 0) {
    ADD_FAILURE() << "cannot set the time of " << host_path << ": " << strerror(errno);
  }
}

std::time_t TempHome::Mtime(const std::string& host_path) {
  struct stat status;
  if (stat(host_path.c_str(), &status) != 0) {
    ADD_FAILURE() << "cannot stat " << host_path << ": " << strerror(errno);
    return 0;
  }
  return status.st_mtim.tv_sec;
}

}  // namespace testing_support
