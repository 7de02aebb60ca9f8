/*
 * Gives a case its own program home under a fresh temporary folder and points the process at it
 * through XDG_DATA_HOME and the current directory of the file services. Both are state of the
 * whole process, so one home is current at a time and MakeCurrent switches between them. The drive
 * methods add folders and links below that home, and the static helpers work on plain host paths.
 * A setup step that fails aborts the process rather than returning an error.
 */
#include "tests/support/temp_home.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/dos/dos.h"

namespace testing_support {
namespace {

// A step that a case cannot do without: the case stops here, and says why. (The fixture is
// also built into the benchmark, which has no test framework.)
[[noreturn]] void SetupFailed(const std::string& what) {
  std::fprintf(stderr, "test setup failed: %s: %s\n", what.c_str(), std::strerror(errno));
  std::abort();
}

// The XDG_DATA_HOME of the process before the first TempHome, put back after the last.
std::optional<std::string> saved_data_home;

// Returns 0 even after a failed removal, because any other value would stop the nftw walk and
// leave the rest of the tree behind.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  if (remove(path) != 0) std::fprintf(stderr, "cannot remove %s: %s\n", path, std::strerror(errno));
  return 0;
}

// mkdir makes one level, so the parent must exist. A folder already there is accepted, which lets
// LinkDrive ask for dosdevices on each call.
void MakeFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    SetupFailed("cannot make " + path);
  }
}

}  // namespace

TempHome::TempHome() {
  const char* temp = std::getenv("TMPDIR");
  // A TMPDIR that is unset or not an absolute path gives way to /tmp.
  std::string pattern =
      std::string(temp != nullptr && temp[0] == '/' ? temp : "/tmp") + "/mirrabel-test-XXXXXX";
  // mkdtemp writes the chosen name over the X's in place, so `pattern` holds the real path
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    SetupFailed("cannot make a temporary folder");
  }
  root_ = pattern;
  MakeFolder(root_ + "/xdg");
  const char* data_home = std::getenv("XDG_DATA_HOME");
  saved_data_home = data_home != nullptr ? std::optional<std::string>(data_home) : std::nullopt;
  MakeCurrent();
}

void TempHome::MakeCurrent() const {
  // Set before the reset, so that lookups made after it find this home's variable.
  setenv("XDG_DATA_HOME", (root_ + "/xdg").c_str(), 1);
  dos::testing::ResetForTesting();
  dos::HomeHostDir();
  dos::ChangeDir(HomeDos());
  if (int result = dos::IoResult(); result != dos::kOk) {
    SetupFailed("cannot enter the home " + HomeDos() + ": error " + std::to_string(result));
  }
}

TempHome::~TempHome() {
  // FTW_DEPTH visits a folder after its contents, as remove needs it empty. FTW_PHYS does not
  // follow links, so a drive linked to a folder elsewhere loses its link and not its files.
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
  // symlink fails on an existing name, so an older link of the letter goes first; having none is
  // no error.
  unlink(link.c_str());
  if (symlink(host_dir.c_str(), link.c_str()) != 0) {
    SetupFailed("cannot link " + link);
  }
  dos::testing::NameAsMountPlace(host_dir);
}

void TempHome::WriteFile(const std::string& host_path, std::string_view bytes) {
  std::ofstream file(host_path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) SetupFailed("cannot write " + host_path);
}

std::string TempHome::ReadFile(const std::string& host_path) {
  std::ifstream file(host_path, std::ios::binary);
  if (!file) SetupFailed("cannot read " + host_path);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

std::set<std::string> TempHome::NamesIn(const std::string& folder) {
  std::set<std::string> names;
  // A folder that cannot be opened gives an empty set, the same as an empty folder.
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.insert(name);
    }
    closedir(dir);
  }
  return names;
}

bool TempHome::Exists(const std::string& host_path) {
  struct stat status;
  // lstat looks at the link itself, so a link whose target is gone still exists here.
  return lstat(host_path.c_str(), &status) == 0;
}

void TempHome::SetMtime(const std::string& host_path, std::time_t utc) {
  // Both times: exfat-fuse keeps the time of writing when the access time is left out.
  struct timespec times[2] = {};
  times[0].tv_nsec = UTIME_NOW;
  times[1].tv_sec = utc;
  if (utimensat(AT_FDCWD, host_path.c_str(), times, 0) != 0) {
    SetupFailed("cannot set the time of " + host_path);
  }
}

void TempHome::FillVolume(const std::string& folder) {
  int filler = open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (filler < 0) SetupFailed("cannot make a file in " + folder);
  // Large pieces while they fit, then single bytes into the last block.
  const std::string block(65536, 'f');
  // A short or failed write ends each round. With 100,000 bytes free, one piece of 65,536 fits,
  // the next writes only 34,464, and the single bytes then run until a write fails and sets errno.
  for (std::size_t piece : {block.size(), std::size_t{1}}) {
    while (write(filler, block.data(), piece) == static_cast<ssize_t>(piece)) {
    }
  }
  // Kept before close, which may change errno.
  int why = errno;
  close(filler);
  if (why != ENOSPC)
    SetupFailed("the volume of " + folder + " did not fill: " + std::strerror(why));
}

std::time_t TempHome::Mtime(const std::string& host_path) {
  struct stat status;
  if (stat(host_path.c_str(), &status) != 0) {
    SetupFailed("cannot stat " + host_path);
  }
  // Whole seconds only; the fraction is dropped.
  return status.st_mtim.tv_sec;
}

}  // namespace testing_support
