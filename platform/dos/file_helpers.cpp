// The helpers the whole program uses to ask about files by name.

#include "platform/dos/file_helpers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <optional>
#include <string>

#include "platform/dos/dos.h"

namespace {

// The host path a DOS name translates to, leaving no I/O result.
std::optional<std::string> HostPathQuietly(std::string_view name) {
  int error = dos::kOk;
  return dos::HostPathOf(name, &error);
}

// The result of opening `name` for reading and closing it again; none is left pending.
int OpenResult(std::string_view name) {
  // The answer is about the file alone, not about an error left pending before.
  dos::IoResult();
  dos::SetFileMode(dos::AccessMode::kReadOnly);
  dos::BlockFile file;
  file.Open(name, 128);
  if (file.IsOpen()) file.Close();
  int result = dos::IoResult();
  dos::SetFileMode(dos::AccessMode::kReadWrite);
  return result;
}

}  // namespace

bool FileExists(std::string_view name) {
  return !name.empty() && OpenResult(name) == dos::kOk;
}

bool FileUnreadable(std::string_view name) {
  if (name.empty()) return false;
  int result = OpenResult(name);
  return result != dos::kOk && result != dos::kFileNotFound && result != dos::kPathNotFound &&
         result != dos::kInvalidDrive;
}

bool HoldsControlCharacter(std::string_view text) {
  for (unsigned char character : text) {
    if (character < ' ' || character == 0x7F) return true;
  }
  return false;
}

void DeleteIfExists(std::string_view name) {
  if (!FileExists(name)) return;
  dos::Erase(name);
  dos::IoCheck(name);
}

std::int64_t FileSizeOf(std::string_view name) {
  if (!FileExists(name)) return 0;
  dos::SetFileMode(dos::AccessMode::kReadOnly);
  dos::BlockFile file;
  file.Open(name, 1);
  dos::IoCheck(name);
  std::int64_t size = file.Size();
  dos::IoCheck(name);
  file.Close();
  dos::IoCheck(name);
  dos::SetFileMode(dos::AccessMode::kReadWrite);
  return size;
}

bool LeadsTo(std::string_view other, std::string_view name) {
  std::optional<std::string> erased = HostPathQuietly(name);
  std::optional<std::string> path = HostPathQuietly(other);
  struct stat target {};
  if (!erased || !path || lstat(erased->c_str(), &target) != 0) return false;
  // As many links as the host follows in one path before it gives up.
  constexpr int kMostLinks = 40;
  for (int hop = 0; hop <= kMostLinks; ++hop) {
    struct stat status {};
    if (lstat(path->c_str(), &status) != 0) return false;
    if (status.st_dev == target.st_dev && status.st_ino == target.st_ino) return true;
    if (!S_ISLNK(status.st_mode)) return false;
    char link[PATH_MAX];
    ssize_t length = readlink(path->c_str(), link, sizeof link - 1);
    if (length <= 0) return false;
    std::string leads_to(link, static_cast<std::size_t>(length));
    if (leads_to.front() != '/') leads_to = path->substr(0, path->rfind('/') + 1) + leads_to;
    *path = leads_to;
  }
  return false;
}
