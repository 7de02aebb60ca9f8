// Files by name: erase, rename, and replacing a file by a new version written beside it.

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>

#include "platform/dos/dos.h"
#include "platform/dos/internal.h"

namespace dos {
namespace {

// The host name a DOS name gives; or nothing, with the I/O result left.
std::optional<internal::HostName> Translated(std::string_view dos_path) {
  int error = kOk;
  std::optional<internal::HostName> name = internal::Resolve(dos_path, &error);
  if (!name) internal::Fail(error);
  return name;
}

// The file a name gives, which must be there and be a regular file; or nothing, with the I/O
// result left.
std::optional<internal::HostName> ExistingFile(std::string_view dos_path) {
  std::optional<internal::HostName> name = Translated(dos_path);
  if (!name) return std::nullopt;
  if (!name->exists) {
    internal::Fail(kFileNotFound);
    return std::nullopt;
  }
  if (!S_ISREG(name->status.st_mode)) {
    internal::Fail(kAccessDenied);
    return std::nullopt;
  }
  return name;
}

// What a temporary name holds after the dot and the file's name: the mark, then
// kTempRandomLength of these.
constexpr std::string_view kTempMark = ".mrb-";
constexpr std::size_t kTempRandomLength = 8;
constexpr std::string_view kTempDigits = "abcdefghijklmnopqrstuvwxyz0123456789";
int temp_names_to_take = 0;  // tests: names another program takes as they are picked

// The kept listing of the folder answers first, so a fresh name costs no look at the disk.
bool IsThere(const std::string& host_path) {
  struct stat status;
  return !internal::KnownMissing(internal::DirectoryOf(host_path),
                                 internal::LastComponentOf(host_path)) &&
         lstat(host_path.c_str(), &status) == 0;
}

}  // namespace

void Erase(std::string_view dos_path) {
  std::optional<internal::HostName> name = Translated(dos_path);
  if (!name) return;
  if (!name->exists) {
    // A link whose file is gone can still be erased; anything else is not there.
    if (!name->entry) {
      internal::Fail(kFileNotFound);
      return;
    }
  } else if (!S_ISREG(name->status.st_mode) || internal::IsReadOnly(name->status)) {
    internal::Fail(kAccessDenied);
    return;
  }
  if (unlink(name->path.c_str()) != 0) internal::Fail(internal::NameError(errno));
}

void Rename(std::string_view from, std::string_view to) {
  std::optional<internal::HostName> source = ExistingFile(from);
  if (!source) return;
  std::optional<internal::HostName> target = Translated(to);
  if (!target) return;
  if (target->entry) {
    internal::Fail(kAccessDenied);
    return;
  }
  // Both names now stand for something else than what a pair's kept answers found.
  internal::ForgetAnswers(from);
  internal::ForgetAnswers(to);
  if (renameat2(AT_FDCWD, source->path.c_str(), AT_FDCWD, target->path.c_str(), RENAME_NOREPLACE) ==
      0) {
    return;
  }
  // Some file systems cannot refuse an existing target themselves; it was not there above.
  if ((errno == EINVAL || errno == ENOSYS) &&
      std::rename(source->path.c_str(), target->path.c_str()) == 0) {
    return;
  }
  internal::Fail(internal::NameError(errno));
}

void RenameOver(std::string_view from, std::string_view to, Flush flush) {
  std::optional<internal::HostName> source = ExistingFile(from);
  if (!source) return;
  std::optional<internal::HostName> target = Translated(to);
  if (!target) return;
  std::string place = target->path;
  if (target->exists) {
    if (!S_ISREG(target->status.st_mode) || internal::IsReadOnly(target->status)) {
      internal::Fail(kAccessDenied);
      return;
    }
    place = internal::RealFileOf(*target);  // the linked file, not the link
  }
  internal::ForgetAnswers(from);
  internal::ForgetAnswers(to);
  if (std::rename(source->path.c_str(), place.c_str()) != 0) {
    internal::Fail(internal::NameError(errno));
    return;
  }
  internal::KeepTimesAt(place, {source->status.st_atim, source->status.st_mtim});
  if (flush == Flush::kFolder) internal::FlushFolder(internal::DirectoryOf(place));
}

bool CanReplaceBeside(std::string_view dos_path) {
  int error = kOk;
  std::optional<internal::HostName> name = internal::Resolve(dos_path, &error);
  if (!name) return false;
  if (!internal::ReplaceableBeside(*name)) return false;
  std::string folder = internal::DirectoryOf(internal::RealFileOf(*name));
  return access(folder.c_str(), W_OK | X_OK) == 0;
}

CountedString TempNameBeside(std::string_view dos_path) {
  int error = kOk;
  std::optional<internal::HostName> name = internal::Resolve(dos_path, &error);
  if (!name) return {};
  std::string real = internal::RealFileOf(*name);
  std::string file_name = internal::LastComponentOf(real);
  if (file_name.size() + sizeof ". .mrb-" + kTempRandomLength > NAME_MAX) return {};
  // The name is only given: one that is there already gives way to another.
  std::string candidate = internal::MakeUnderTempName(internal::DirectoryOf(real), file_name,
                                                      [](const std::string& host_path) {
                                                        if (!IsThere(host_path)) return true;
                                                        errno = EEXIST;
                                                        return false;
                                                      });
  if (candidate.empty()) return {};
  // Beside the file as named, its DOS folder is the name's own; beside a linked file, the
  // folder is wherever the link leads.
  std::string dos = real == name->path ? name->dos_path.substr(0, name->dos_path.rfind('\\') + 1) +
                                             internal::LastComponentOf(candidate)
                                       : DosPathOf(candidate);
  if (dos.size() > CountedString::kCapacity) return {};
  if (temp_names_to_take > 0) {
    --temp_names_to_take;
    close(open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  }
  return CountedString(dos);
}

CountedString CreateUnderNameBeside(std::string_view dos_path,
                                    const std::function<bool(const CountedString&)>& create) {
  constexpr int kAttempts = 3;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    CountedString name = TempNameBeside(dos_path);
    if (name.empty()) break;
    if (create(name)) return name;
  }
  return {};
}

bool IsTempNameBeside(std::string_view dos_path) {
  std::string_view name = dos_path.substr(dos_path.find_last_of('\\') + 1);
  constexpr std::size_t kTail = kTempMark.size() + kTempRandomLength;
  if (name.size() < 2 + kTail || name[0] != '.') return false;
  if (name.substr(name.size() - kTail, kTempMark.size()) != kTempMark) return false;
  std::string_view random = name.substr(name.size() - kTempRandomLength);
  return random.find_first_not_of(kTempDigits) == std::string_view::npos;
}

namespace testing {
void TakeTempNamesAsPicked(int count) {
  temp_names_to_take = count;
}
}  // namespace testing

namespace internal {

void ResetTempNames() {
  temp_names_to_take = 0;
}

std::string MakeUnderTempName(const std::string& folder, const std::string& file_name,
                              const std::function<bool(const std::string& host_path)>& make) {
  const std::string stem = PathIn(folder, "." + file_name + std::string(kTempMark));
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[kTempRandomLength];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return {};
    std::string candidate = stem;
    for (unsigned char byte : random) candidate += kTempDigits[byte % kTempDigits.size()];
    if (make(candidate)) return candidate;
    if (errno != EEXIST) return {};
  }
  return {};
}

}  // namespace internal
}  // namespace dos
