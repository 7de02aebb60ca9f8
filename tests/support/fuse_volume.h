#pragma once

// An exFAT stick as older systems serve it: an image on a loop device, mounted through
// exfat-fuse (the mount table says "fuseblk"). Only as root with mounts of its own
// (user_namespace.h): the loop device and the mount go away with the namespace's last process.
// No test framework here: the benchmark uses it too.

#include <cstdint>
#include <string>

namespace testing_support {

// Makes an exFAT image of `bytes` at `image`, puts it on a free loop device and mounts it on the
// folder `folder` through exfat-fuse. Returns an empty string, or why it could not (what is
// missing on this machine, and how to get it).
std::string MountExfatThroughFuse(const std::string& image, const std::string& folder,
                                  std::int64_t bytes);

// Unmounts what is mounted on `folder`; the loop device lets its image go once the driver has
// ended.
void Unmount(const std::string& folder);

}  // namespace testing_support
