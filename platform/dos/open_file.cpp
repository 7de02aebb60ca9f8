// Opening regular files, the access mode for opening existing untyped files, and the answers
// kept for one pair.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/internal.h"

namespace dos {
namespace {

AccessMode access_mode = AccessMode::kReadWrite;

// What the first open of a name gave while a PairAnswers lives.
struct KeptAnswer {
  std::string dos_path;
  internal::Opened opened;  // fd -1 when the open failed
  int error = kOk;
  // What the open found under the name, there or not, for a later look-up of the same name.
  std::optional<internal::HostName> found;
  int users = 0;           // the open files that use its descriptor now
  bool forgotten = false;  // served no more; closed once its last user closes
};
int pair_scopes = 0;
std::uint64_t pair_number = 0;  // of the outermost PairAnswers, fresh for each
std::vector<KeptAnswer> kept_answers;

void (*flush_watcher)(int fd) = nullptr;
bool unnamed_files_refused = false;

}  // namespace

void SetFileMode(AccessMode mode) {
  access_mode = mode;
}

AccessMode FileMode() {
  return access_mode;
}

PairAnswers::PairAnswers() {
  if (pair_scopes++ == 0) ++pair_number;
}

PairAnswers::~PairAnswers() {
  if (--pair_scopes == 0) internal::ForgetAnswers();
}

namespace internal {

namespace {

int OpenNonBlocking(const std::string& host_path, int flags, mode_t permissions) {
  int fd;
  do {
    fd = open(host_path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, permissions);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The host refuses to open for writing a file on a read-only volume, another user's file, or a
// program that runs; the platform the program was written for opened such a file and failed
// only on a write.
bool RefusesWriting(int host_errno) {
  return host_errno == EACCES || host_errno == EPERM || host_errno == EROFS ||
         host_errno == ETXTBSY;
}

// An existing file is opened as its name is written, and only when that is not there is the
// name looked for without regard to case: the common case costs one look-up, as a plain open.
// Opening without blocking and refusing anything but a regular file afterwards keeps a FIFO or
// a device from holding the program. Returns the DOS error, or 0 with the file open.
int OpenExisting(std::string_view dos_path, int access, Opened* opened,
                 std::optional<HostName>* found = nullptr) {
  // The name as written and the look for it without regard to case are one translation.
  NoticesTakenOnce notices;
  int error = kOk;
  std::optional<std::string> path = PathAsWritten(dos_path, &error);
  if (!path) return error;
  // A name that the kept listing of its folder lacks is not asked for: on a FUSE volume every
  // look for a missing name reads through the whole folder.
  int fd = -1;
  if (KnownMissing(DirectoryOf(*path), LastComponentOf(*path))) {
    errno = ENOENT;
  } else {
    fd = OpenNonBlocking(*path, access, 0);
  }
  if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
    std::optional<HostName> name = Resolve(dos_path, &error, errno);
    if (!name) return error;
    if (found != nullptr) *found = name;
    if (!name->exists) return kFileNotFound;
    path = std::move(name->path);
    fd = OpenNonBlocking(*path, access, 0);
  }
  opened->writable = access != O_RDONLY;
  if (fd < 0 && access == O_RDWR && RefusesWriting(errno)) {
    fd = OpenNonBlocking(*path, O_RDONLY, 0);
    opened->writable = false;
  }
  if (fd < 0) return NameError(errno);
  // The read-only attribute refuses an open for writing as such, whatever the host allows.
  bool refused = fstat(fd, &opened->status) != 0 || !S_ISREG(opened->status.st_mode) ||
                 (access != O_RDONLY && IsReadOnly(opened->status));
  if (refused) {
    close(fd);
    return kAccessDenied;
  }
  opened->fd = fd;
  if (found != nullptr && !*found) {
    // As written, the name is there: the host's path and what the open file is.
    HostName name;
    name.path = std::move(*path);
    name.exists = name.entry = true;
    name.status = opened->status;
    *found = std::move(name);
  }
  return kOk;
}

// Within a pair, every name is opened once, for reading: the steps of a pair only read the
// files they open, and create the files they write. The descriptor is shared by every open of
// the name; reads go by position, so they do not disturb one another.
int OpenAskedOnce(std::string_view dos_path, int access, Opened* opened) {
  KeptAnswer* answer = nullptr;
  for (KeptAnswer& kept : kept_answers) {
    if (!kept.forgotten && kept.dos_path == dos_path) answer = &kept;
  }
  if (answer == nullptr) {
    answer = &kept_answers.emplace_back();
    answer->dos_path = dos_path;
    answer->error = OpenExisting(dos_path, O_RDONLY, &answer->opened, &answer->found);
    answer->opened.kept = true;
  }
  if (answer->error != kOk) return answer->error;
  if (access != O_RDONLY && IsReadOnly(answer->opened.status)) return kAccessDenied;
  ++answer->users;
  *opened = answer->opened;
  return kOk;
}

// A file to be created or truncated is looked at first: truncating cannot be undone, so a
// read-only file or something that is not a regular file is refused before the open. It is cut
// only once the open file is known to be a regular file, and only when it holds something: on
// some file systems (ext4) cutting a file to nothing makes its next close start writing it to
// the disk, which a copy record made empty and written again after every copy would wait for.
int CreateOrTruncate(std::string_view dos_path, int access, Opening how, Opened* opened) {
  ForgetAnswers(dos_path);
  int error = kOk;
  std::optional<HostName> name = Resolve(dos_path, &error);
  if (!name) return error;
  if (name->exists && (!S_ISREG(name->status.st_mode) || IsReadOnly(name->status))) {
    return kAccessDenied;
  }
  int exclusive = how == Opening::kCreateNew ? O_EXCL : 0;
  int fd = OpenNonBlocking(name->path, access | O_CREAT | exclusive, 0666);
  if (fd < 0) return NameError(errno);
  struct stat& status = opened->status;
  // The name may have been replaced between the look and the open.
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return kAccessDenied;
  }
  // As by an open that truncates, a file that was there and empty is marked as changed now.
  struct timespec changed_now[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
  bool cut =
      status.st_size > 0 ? ftruncate(fd, 0) == 0 : !name->exists || futimens(fd, changed_now) == 0;
  if (!cut) {
    error = NameError(errno);
    close(fd);
    return error;
  }
  status.st_size = 0;
  opened->fd = fd;
  opened->writable = true;
  opened->made_at = std::move(name->path);
  return kOk;
}

}  // namespace

Opened OpenRegular(std::string_view dos_path, int access, Opening how) {
  Opened opened;
  int error = kOk;
  switch (how) {
    case Opening::kExisting:
      error = OpenExisting(dos_path, access, &opened);
      break;
    case Opening::kExistingAskedOnce:
      error = pair_scopes > 0 ? OpenAskedOnce(dos_path, access, &opened)
                              : OpenExisting(dos_path, access, &opened);
      break;
    case Opening::kCreate:
    case Opening::kCreateNew:
      error = CreateOrTruncate(dos_path, access, how, &opened);
      break;
  }
  if (error != kOk) {
    Fail(error, dos_path);
    opened.fd = -1;
  }
  return opened;
}

void FlushFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  if (Fsync(fd) != 0 && errno != EINVAL) Fail(kWriteError);
  close(fd);
}

bool UnnamedFilesRefused() {
  return unnamed_files_refused;
}

int Fsync(int fd) {
  if (flush_watcher != nullptr) flush_watcher(fd);
  return fsync(fd);
}

std::uint64_t PairScope() {
  return pair_scopes > 0 ? pair_number : 0;
}

std::optional<int> KeptOpenResult(std::string_view dos_path) {
  for (const KeptAnswer& answer : kept_answers) {
    if (!answer.forgotten && answer.dos_path == dos_path) return answer.error;
  }
  return std::nullopt;
}

std::optional<HostName> ResolveAskedOnce(std::string_view dos_path, int* error) {
  for (const KeptAnswer& answer : kept_answers) {
    if (!answer.forgotten && answer.dos_path == dos_path && answer.found) return answer.found;
  }
  return Resolve(dos_path, error);
}

int CloseOpened(int fd, bool kept) {
  if (!kept) return close(fd);
  for (auto answer = kept_answers.begin(); answer != kept_answers.end(); ++answer) {
    if (answer->opened.fd != fd) continue;
    if (--answer->users == 0 && answer->forgotten) {
      close(fd);
      kept_answers.erase(answer);
    }
    break;
  }
  return 0;
}

void ForgetAnswers(std::string_view dos_path) {
  for (auto answer = kept_answers.begin(); answer != kept_answers.end();) {
    if (!dos_path.empty() && answer->dos_path != dos_path) {
      ++answer;
    } else if (answer->users > 0) {
      answer->forgotten = true;
      ++answer;
    } else {
      if (answer->opened.fd >= 0) close(answer->opened.fd);
      answer = kept_answers.erase(answer);
    }
  }
}

void KeepAsAnswer(std::string_view dos_path, int fd, const struct stat& found) {
  struct stat own;
  if (pair_scopes == 0 || fstat(fd, &own) != 0 || own.st_dev != found.st_dev ||
      own.st_ino != found.st_ino) {
    close(fd);
    return;
  }
  ForgetAnswers(dos_path);
  KeptAnswer& answer = kept_answers.emplace_back();
  answer.dos_path = dos_path;
  answer.opened.fd = fd;
  answer.opened.status = found;
  answer.opened.kept = true;
}

std::size_t WriteFully(int fd, const char* data, std::size_t size, off_t offset) {
  std::size_t stored = 0;
  while (stored < size) {
    ssize_t done =
        offset < 0 ? write(fd, data + stored, size - stored)
                   : pwrite(fd, data + stored, size - stored, offset + static_cast<off_t>(stored));
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) break;
    stored += static_cast<std::size_t>(done);
  }
  return stored;
}

// Also the test's watcher of flushes and what a PairAnswers kept.
void ResetFileMode() {
  access_mode = AccessMode::kReadWrite;
  flush_watcher = nullptr;
  unnamed_files_refused = false;
  ForgetAnswers();
}

}  // namespace internal

namespace testing {
void WatchFlushes(void (*watcher)(int fd)) {
  flush_watcher = watcher;
}
void RefuseUnnamedFiles(bool refuse) {
  unnamed_files_refused = refuse;
}
}  // namespace testing

std::optional<FileVersion> VersionOf(std::string_view dos_path) {
  IoFailure kept = internal::TakeResult();
  internal::Opened opened =
      internal::OpenRegular(dos_path, O_RDONLY, internal::Opening::kExistingAskedOnce);
  internal::RestoreResult(std::move(kept));
  if (opened.fd < 0) return std::nullopt;
  internal::CloseOpened(opened.fd, opened.kept);
  return FileVersion{opened.status.st_size, opened.status.st_mtim.tv_sec};
}

}  // namespace dos
