// Replacing a file by a new version written elsewhere: whether the new version's place allows
// one rename, the old file's permission bits on the new one, and whether two names name one
// file.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/dos/dos.h"
#include "platform/dos/internal.h"

namespace dos {
namespace {

// What stat(2) says of the folder that holds the file a name gives, symbolic links followed.
bool FolderStatusOf(std::string_view dos_path, struct stat* status) {
  int error = kOk;
  std::optional<internal::HostName> name = internal::Resolve(dos_path, &error);
  if (!name) return false;
  return stat(internal::DirectoryOf(internal::RealFileOf(*name)).c_str(), status) == 0;
}

}  // namespace

bool InSameFolder(std::string_view dos_path, std::string_view other) {
  struct stat first, second;
  return FolderStatusOf(dos_path, &first) && FolderStatusOf(other, &second) &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool OnTheSystemDisk(std::string_view dos_folder) {
  struct stat root, status;
  int error = kOk;
  std::optional<std::string> folder = HostPathOf(dos_folder, &error);
  return folder && stat(internal::SystemDisk().c_str(), &root) == 0 &&
         stat(folder->c_str(), &status) == 0 && status.st_dev == root.st_dev;
}

std::vector<std::string> NamesLeftByCopiesIn(std::string_view dos_folder) {
  std::vector<std::string> names;
  int error = kOk;
  std::optional<std::string> folder = HostPathOf(dos_folder, &error);
  if (!folder) return names;
  auto left_by_copies = [](std::string_view name) {
    return name.starts_with('.') && name.find(".mrb-") != std::string_view::npos;
  };
  DIR* entries = opendir(folder->c_str());
  if (entries == nullptr) return names;
  while (const dirent* entry = readdir(entries)) {
    if (left_by_copies(entry->d_name)) names.emplace_back(entry->d_name);
  }
  closedir(entries);
  return names;
}

bool SameFile(std::string_view dos_path, std::string_view other) {
  int error = kOk;
  std::optional<internal::HostName> first = internal::Resolve(dos_path, &error);
  std::optional<internal::HostName> second = internal::Resolve(other, &error);
  return first && second && first->exists && second->exists &&
         first->status.st_dev == second->status.st_dev &&
         first->status.st_ino == second->status.st_ino;
}

namespace internal {

std::optional<struct stat> KeepTimesAt(const std::string& host_path,
                                       const struct timespec (&times)[2]) {
  struct stat now;
  if (fstatat(AT_FDCWD, host_path.c_str(), &now, 0) != 0) return std::nullopt;
  if (now.st_mtim.tv_sec == times[1].tv_sec) return now;
  utimensat(AT_FDCWD, host_path.c_str(), times, 0);
  return std::nullopt;
}

void TakePermissionsOf(int fd, std::string_view model) {
  int error = kOk;
  std::optional<HostName> name = Resolve(model, &error);
  if (name && name->exists) fchmod(fd, name->status.st_mode & 0777);
}

}  // namespace internal
}  // namespace dos
