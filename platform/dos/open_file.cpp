// Opening regular files, and the access mode for opening existing untyped files.

#include <fcntl.h>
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

int OpenRegular(std::string_view dos_path, int access, Opening how, mode_t permissions) {
  int error = kOk;
  std::optional<HostName> name = Resolve(dos_path, &error);
  if (!name) {
    Fail(error);
    return -1;
  }
  if (name->exists) {
    // Looked at before opening: opening a device can act on it, and a FIFO can block.
    if (!S_ISREG(name->status.st_mode)) {
      Fail(kAccessDenied);
      return -1;
    }
    if (access != O_RDONLY && IsReadOnly(name->status)) {
      Fail(kAccessDenied);
      return -1;
    }
  } else if (how == Opening::kExisting) {
    Fail(kFileNotFound);
    return -1;
  }
  int flags = access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  if (how == Opening::kCreate) flags |= O_CREAT | O_TRUNC;
  int fd;
  do {
    fd = open(name->path.c_str(), flags, permissions);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    Fail(NameError(errno));
    return -1;
  }
  // The name may have been replaced between the look and the open.
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    Fail(kAccessDenied);
    return -1;
  }
  return fd;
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
