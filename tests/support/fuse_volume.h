#pragma once

// An exFAT stick as older systems serve it: an image on a loop device, mounted through
// exfat-fuse (the mount table says "fuseblk"). Only as root with mounts of its own
// (user_namespace.h): the loop device and the mount go away with the namespace's last process.
// No test framework here: the benchmark uses it too.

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

}  // namespace testing_support
