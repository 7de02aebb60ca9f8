// What the user may do with a file: the host's own answer, so that permission bits, the user's
// groups and a volume that refuses all count, and root keeps its powers.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/dos.h"
#include "platform/dos/internal.h"

namespace dos {

bool CannotBeRead(std::string_view dos_path) {
  // A name that the pair has opened already answers at once: only a refusal is worth a look.
  std::optional<int> opened = internal::KeptOpenResult(dos_path);
  if (opened && *opened != kAccessDenied) return false;
  int error = kOk;
  std::optional<internal::HostName> name = internal::ResolveAskedOnce(dos_path, &error);
  if (!name || !name->exists || !S_ISREG(name->status.st_mode)) return false;
  int fd = open(name->path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) {
    close(fd);
    return false;
  }
  return errno == EACCES || errno == EPERM;
}

bool MayWrite(std::string_view dos_path) {
  int error = kOk;
  std::optional<internal::HostName> name = internal::ResolveAskedOnce(dos_path, &error);
  return !name || internal::MayWrite(*name);
}

namespace internal {

bool MayWrite(const HostName& name) {
  if (!name.exists) return true;
  if (!S_ISREG(name.status.st_mode) || IsReadOnly(name.status)) return false;
  // The owner's write bit is the read-only attribute, already looked at; only another user's file
  // is worth asking the host about.
  return name.status.st_uid == geteuid() ||
         faccessat(AT_FDCWD, name.path.c_str(), W_OK, AT_EACCESS) == 0;
}

}  // namespace internal
}  // namespace dos
