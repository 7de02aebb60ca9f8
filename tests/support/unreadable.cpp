/*
 * Puts a file into one of two unreadable states, tells what stands at its path, and undoes the
 * state. StandingThere and MakeReadable rely on the exact mode or folder that MakeUnreadable left.
 */
#include "tests/support/unreadable.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "tests/support/temp_home.h"
#include "tests/support/user_namespace.h"

namespace testing_support {

const char* Describe(Unreadable way) {
  return way == Unreadable::kFolderInItsPlace ? "a folder in its place"
                                              : "a file the user may not read";
}

void MakeUnreadable(const std::string& path, Unreadable way, const std::string& bytes) {
  if (way == Unreadable::kFolderInItsPlace) {
    // With no file there the rename fails, which is ignored: the folder is made either way.
    std::rename(path.c_str(), (path + ".aside").c_str());
    mkdir(path.c_str(), 0700);
    return;
  }
  if (!TempHome::Exists(path)) TempHome::WriteFile(path, bytes);
  chmod(path.c_str(), 0200);
}

void MakeReadable(const std::string& path, Unreadable way, const std::string& bytes) {
  if (way == Unreadable::kFolderInItsPlace) {
    // rmdir removes only an empty folder. The file moved aside stays there; the new one is written
    // from `bytes`.
    rmdir(path.c_str());
    TempHome::WriteFile(path, bytes);
    return;
  }
  chmod(path.c_str(), 0600);
}

std::string StandingThere(const std::string& path) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) return "(nothing)";
  if (S_ISDIR(status.st_mode)) return "(folder)";
  // Must come before the chmod below, which would hide a changed mode.
  if ((status.st_mode & 0777) != 0200) return "(mode changed)";
  chmod(path.c_str(), 0600);  // so that an ordinary user can read it back
  std::string bytes = TempHome::ReadFile(path);
  chmod(path.c_str(), 0200);
  return bytes;
}

std::string BecomeUserFor(Unreadable way, const std::string& tree) {
  if (way == Unreadable::kFolderInItsPlace) return {};
  return BecomeOrdinaryUser(tree);
}

}  // namespace testing_support
