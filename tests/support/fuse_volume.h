#pragma once

// Sticks served through FUSE: an exFAT stick as older systems serve it, an image on a loop device
// mounted through exfat-fuse (the mount table says "fuseblk"), and a FAT stick served by Debian's
// fusefat. Only as root with mounts of its own (user_namespace.h): the mounts go away with the
// namespace's last process. No test framework here: the benchmark uses it too.

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace testing_support {

// Makes an exFAT image of `bytes` at `image`, puts it on a free loop device and mounts it on the
// folder `folder` through exfat-fuse; unmounts it again when it goes, however the case ends
// (the loop device lets its image go once the driver has ended).
class ExfatThroughFuse {
 public:
  ExfatThroughFuse(const std::string& image, const std::string& folder, std::int64_t bytes);
  ~ExfatThroughFuse();
  ExfatThroughFuse(const ExfatThroughFuse&) = delete;
  ExfatThroughFuse& operator=(const ExfatThroughFuse&) = delete;

  // Empty when the stick is mounted; otherwise why it could not be (what is missing on this
  // machine, and how to get it).
  const std::string& Refusal() const { return refusal_; }

 private:
  std::string folder_;
  std::string refusal_;
};

// Makes a FAT image of `bytes` at `image` and serves it, writable, on the folder `folder`
// through fusefat, as long as this lives; the server is a child of the caller's, and goes with it.
class FatThroughFuse {
 public:
  FatThroughFuse(const std::string& image, const std::string& folder, std::int64_t bytes);
  ~FatThroughFuse();
  FatThroughFuse(const FatThroughFuse&) = delete;
  FatThroughFuse& operator=(const FatThroughFuse&) = delete;

  // Empty when the stick is mounted; otherwise why it could not be.
  const std::string& Refusal() const { return refusal_; }

 private:
  std::string folder_;
  pid_t server_ = -1;
  std::string refusal_;
};

}  // namespace testing_support
