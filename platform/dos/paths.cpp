// DOS paths: the current drive and directory, and the translation of a DOS name to the host.

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/internal.h"

namespace dos {
namespace {

constexpr int kDriveC = 3;

// A DOS name made absolute: its drive and its folder and file names, "." and ".." taken out.
struct DosName {
  int drive = kDriveC;
  std::vector<std::string> parts;
};

DosName current;  // the current drive and directory

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}
bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::optional<DosName> ParseDosName(std::string_view path, int* error) {
  if (path.empty()) {
    *error = kFileNotFound;
    return std::nullopt;
  }
  // The whole name goes to the host or the call fails; it is never cut to fit.
  if (path.size() > CountedString::kCapacity || path.find('\0') != std::string_view::npos) {
    *error = kPathNotFound;
    return std::nullopt;
  }
  DosName name;
  name.drive = current.drive;
  std::string_view rest = path;
  if (rest.size() >= 2 && IsLetter(rest[0]) && rest[1] == ':') {
    name.drive = FoldCase(rest[0]) - 'a' + 1;
    rest.remove_prefix(2);
  } else if (rest.size() >= 2 && IsSeparator(rest[0]) && IsSeparator(rest[1])) {
    *error = kPathNotFound;  // a network name without a drive names nothing on this host
    return std::nullopt;
  }
  if ((rest.empty() || !IsSeparator(rest[0])) && name.drive == current.drive) {
    name.parts = current.parts;
  }
  while (!rest.empty()) {
    std::size_t end = 0;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    std::string_view part = rest.substr(0, end);
    rest.remove_prefix(end < rest.size() ? end + 1 : end);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!name.parts.empty()) name.parts.pop_back();
      continue;
    }
    name.parts.emplace_back(part);
  }
  return name;
}

int StatusOf(const std::string& path, bool follow_link, struct stat* status) {
  int done = follow_link ? stat(path.c_str(), status) : lstat(path.c_str(), status);
  return done == 0 ? 0 : errno;
}

struct Translation {
  internal::HostName host;
  std::vector<std::string> parts;  // the names as the host spells them
};

// The host path of a DOS name taken as written, under its drive's folder.
std::optional<std::string> PathAsWritten(const DosName& name, std::string* target, int* error) {
  std::optional<std::string> folder = DriveTarget(name.drive);
  if (!folder) {
    *error = kInvalidDrive;
    return std::nullopt;
  }
  std::string path = *folder;
  for (const std::string& part : name.parts) path = internal::PathIn(path, part);
  *target = std::move(*folder);
  return path;
}

std::string DosFormOf(int drive, const std::vector<std::string>& parts) {
  std::string path(1, static_cast<char>('A' + drive - 1));
  path += ":\\";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) path += '\\';
    path += parts[i];
  }
  return path;
}

// A name looked up exactly that is not there as written: a file to create in a folder that is
// there (or a symbolic link to nothing), or else a path not found. `entry`, when known, says
// whether the folder holds the name, if only as a link to nothing.
std::optional<Translation> MissingAsWritten(const DosName& name, Translation result, int failure,
                                            std::optional<bool> entry, int* error) {
  struct stat status;
  if (failure != ENOENT) {
    *error = failure == ENOTDIR ? kPathNotFound : internal::NameError(failure);
    return std::nullopt;
  }
  if (name.parts.empty() || !internal::FolderAt(internal::DirectoryOf(result.host.path), &status)) {
    *error = kPathNotFound;
    return std::nullopt;
  }
  result.host.entry = entry ? *entry : lstat(result.host.path.c_str(), &status) == 0;
  result.parts = name.parts;
  result.host.dos_path = DosFormOf(name.drive, result.parts);
  return result;
}

std::optional<Translation> Translate(const DosName& name, int* error, int failure_as_written,
                                     internal::Matching matching) {
  std::string target;
  std::optional<std::string> as_written = PathAsWritten(name, &target, error);
  if (!as_written) return std::nullopt;
  Translation result;
  result.host.path = std::move(*as_written);
  // A missing last name in a folder that is still where it was, with its listing current, is
  // answered from the listing: a file about to be made costs no look at the disk.
  if (!name.parts.empty() &&
      internal::KnownMissing(internal::DirectoryOf(result.host.path), name.parts.back())) {
    result.parts = name.parts;
    result.host.dos_path = DosFormOf(name.drive, result.parts);
    return result;
  }
  // A stored path means the file it names, never another that differs from it in case only: a
  // run would copy over a file the user never linked. The home's own files are the program's.
  bool exact = matching == internal::Matching::kStoredPath &&
               !internal::IsHomeFolder(internal::DirectoryOf(result.host.path));
  // Looked up exactly, the name itself is looked at first, a link not followed: for a missing
  // name, that one look also tells that no link to nothing has it.
  std::optional<bool> entry;
  if (failure_as_written == 0) {
    struct stat& status = result.host.status;
    failure_as_written = StatusOf(result.host.path, !exact, &status);
    if (exact) {
      entry = failure_as_written == 0;
      if (*entry && S_ISLNK(status.st_mode)) {
        failure_as_written = StatusOf(result.host.path, true, &status);
      }
    }
  }
  if (failure_as_written == 0) {
    result.host.exists = true;
    result.host.entry = true;
    result.parts = name.parts;
    result.host.dos_path = DosFormOf(name.drive, result.parts);
    return result;
  }
  if (exact) return MissingAsWritten(name, std::move(result), failure_as_written, entry, error);
  // Something is not there as written: match each name on its own, first exactly, then
  // without regard to case, as DOS names ignore case. A missing last name is a file to create.
  // Most often only that last name is missing, and its folder is there as written.
  std::string folder = target;
  struct stat folder_status;
  std::size_t first = 0;
  if (!name.parts.empty()) {
    std::string parent = internal::DirectoryOf(result.host.path);
    if (internal::FolderAt(parent, &folder_status)) {
      folder = std::move(parent);
      first = name.parts.size() - 1;
      result.parts.assign(name.parts.begin(), name.parts.end() - 1);
    }
  }
  if (first == 0 && stat(folder.c_str(), &folder_status) != 0) {
    *error = kPathNotFound;  // the drive's own folder has gone
    return std::nullopt;
  }
  // When only the last name failed, and as missing, a listing kept current tells whether the
  // name or one like it is there without another look at the disk.
  bool last_missing = failure_as_written == ENOENT && first + 1 == name.parts.size();
  for (std::size_t i = first; i < name.parts.size(); ++i) {
    bool last = i + 1 == name.parts.size();
    std::string part = name.parts[i];
    std::string path = internal::PathIn(folder, part);
    struct stat status;
    bool listed_missing = last_missing && internal::ListingLacks(folder, folder_status, part);
    int failure = listed_missing ? ENOENT : StatusOf(path, !last, &status);
    if (failure == ENOENT && !listed_missing) {
      std::vector<std::string> matches = internal::FindIgnoringCase(folder, folder_status, part);
      if (matches.size() > 1) {
        *error = kAmbiguousName;
        return std::nullopt;
      }
      if (matches.size() == 1) {
        part = matches.front();
        path = internal::PathIn(folder, part);
        failure = StatusOf(path, !last, &status);
      }
    }
    if (last) {
      if (failure != 0 && failure != ENOENT) {
        *error = internal::NameError(failure);
        return std::nullopt;
      }
      result.host.path = path;
      result.host.entry = failure == 0;
      result.host.exists = failure == 0 && stat(path.c_str(), &result.host.status) == 0;
      result.parts.push_back(part);
      result.host.dos_path = DosFormOf(name.drive, result.parts);
      return result;
    }
    if (failure != 0 || !S_ISDIR(status.st_mode)) {
      bool missing = failure == 0 || failure == ENOENT || failure == ENOTDIR;
      *error = missing ? kPathNotFound : internal::NameError(failure);
      return std::nullopt;
    }
    folder = path;
    folder_status = status;
    result.parts.push_back(part);
  }
  *error = kPathNotFound;  // the drive's own folder has gone
  return std::nullopt;
}

}  // namespace

std::optional<std::string> HostPathOf(std::string_view dos_path, int* error) {
  std::optional<internal::HostName> name =
      internal::Resolve(dos_path, error, 0, internal::Matching::kTypedName);
  if (!name) return std::nullopt;
  return std::move(name->path);
}

void ChangeDir(std::string_view dos_path) {
  int error = kOk;
  std::optional<DosName> name = ParseDosName(dos_path, &error);
  std::optional<Translation> found;
  if (name) found = Translate(*name, &error, 0, internal::Matching::kTypedName);
  if (found && (!found->host.exists || !S_ISDIR(found->host.status.st_mode))) {
    error = kPathNotFound;
  }
  if (error != kOk) {
    internal::Fail(error == kFileNotFound ? kPathNotFound : error);
    return;
  }
  current.drive = name->drive;
  current.parts = std::move(found->parts);
}

std::string CurrentDir() {
  return DosFormOf(current.drive, current.parts);
}

namespace internal {

std::optional<HostName> Resolve(std::string_view dos_path, int* error, int failure_as_written,
                                Matching matching) {
  NoticesTakenOnce notices;
  std::optional<DosName> name = ParseDosName(dos_path, error);
  if (!name) return std::nullopt;
  std::optional<Translation> found = Translate(*name, error, failure_as_written, matching);
  if (!found) return std::nullopt;
  return std::move(found->host);
}

std::optional<std::string> PathAsWritten(std::string_view dos_path, int* error) {
  NoticesTakenOnce notices;
  std::optional<DosName> name = ParseDosName(dos_path, error);
  if (!name) return std::nullopt;
  std::string target;
  return PathAsWritten(*name, &target, error);
}

std::optional<std::string> RealPathOf(const std::string& host_path) {
  char real[PATH_MAX];
  if (realpath(host_path.c_str(), real) != nullptr) return std::string(real);
  if (realpath(DirectoryOf(host_path).c_str(), real) == nullptr) return std::nullopt;
  return internal::PathIn(real, LastComponentOf(host_path));
}

std::string RealFileOf(const HostName& name) {
  struct stat status;
  if (!name.entry || lstat(name.path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
    return name.path;
  }
  return RealPathOf(name.path).value_or(name.path);
}

std::string DirectoryOf(const std::string& host_path) {
  std::size_t slash = host_path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : host_path.substr(0, slash);
}

std::string LastComponentOf(const std::string& host_path) {
  std::size_t slash = host_path.rfind('/');
  return slash == std::string::npos ? host_path : host_path.substr(slash + 1);
}

std::string PathIn(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

void ResetCurrentDir() {
  current = DosName{};
}

}  // namespace internal
}  // namespace dos
