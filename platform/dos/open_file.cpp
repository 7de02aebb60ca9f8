// Opening regular files, and the access mode for opening existing untyped files.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/dos.h"
#include "platform/dos/internal.h"

namespace dos {
namespace {

AccessMode access_mode = AccessMode::kReadWrite;

}  // namespace

void SetFileMode(AccessMode mode) {
  access_mode = mode;
}

AccessMode FileMode() {
  return access_mode;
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

// An existing file is opened as its name is written, and only when that is not there is the
// name looked for without regard to case: the common case costs one look-up, as a plain open.
// Opening without blocking and refusing anything but a regular file afterwards keeps a FIFO or
// a device from holding the program.
int OpenExisting(std::string_view dos_path, int access, struct stat* status) {
  int error = kOk;
  std::optional<std::string> path = PathAsWritten(dos_path, &error);
  if (!path) {
    Fail(error);
    return -1;
  }
  int fd = OpenNonBlocking(*path, access, 0);
  if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
    std::optional<HostName> name = Resolve(dos_path, &error, errno);
    if (!name) {
      Fail(error);
      return -1;
    }
    if (!name->exists) {
      Fail(kFileNotFound);
      return -1;
    }
    fd = OpenNonBlocking(name->path, access, 0);
  }
  if (fd < 0) {
    Fail(NameError(errno));
    return -1;
  }
  bool refused = fstat(fd, status) != 0 || !S_ISREG(status->st_mode) ||
                 (access != O_RDONLY && IsReadOnly(*status));
  if (refused) {
    close(fd);
    Fail(kAccessDenied);
    return -1;
  }
  return fd;
}

// A file to be created or truncated is looked at first: truncating cannot be undone, so a
// read-only file or something that is not a regular file is refused before the open. It is cut
// only once the open file is known to be a regular file, and only when it holds something: on
// some file systems (ext4) cutting a file to nothing makes its next close start writing it to
// the disk, which a copy record made empty and written again after every copy would wait for.
int CreateOrTruncate(std::string_view dos_path, int access, struct stat* status) {
  int error = kOk;
  std::optional<HostName> name = Resolve(dos_path, &error);
  if (!name) {
    Fail(error);
    return -1;
  }
  if (name->exists && (!S_ISREG(name->status.st_mode) || IsReadOnly(name->status))) {
    Fail(kAccessDenied);
    return -1;
  }
  int fd = OpenNonBlocking(name->path, access | O_CREAT, 0666);
  if (fd < 0) {
    Fail(NameError(errno));
    return -1;
  }
  // The name may have been replaced between the look and the open.
  if (fstat(fd, status) != 0 || !S_ISREG(status->st_mode)) {
    close(fd);
    Fail(kAccessDenied);
    return -1;
  }
  // As by an open that truncates, a file that was there and empty is marked as changed now.
  struct timespec changed_now[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
  bool cut =
      status->st_size > 0 ? ftruncate(fd, 0) == 0 : !name->exists || futimens(fd, changed_now) == 0;
  if (!cut) {
    Fail(NameError(errno));
    close(fd);
    return -1;
  }
  status->st_size = 0;
  return fd;
}

}  // namespace

int OpenRegular(std::string_view dos_path, int access, Opening how, struct stat* status) {
  return how == Opening::kExisting ? OpenExisting(dos_path, access, status)
                                   : CreateOrTruncate(dos_path, access, status);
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

void ResetFileMode() {
  access_mode = AccessMode::kReadWrite;
}

}  // namespace internal
}  // namespace dos
