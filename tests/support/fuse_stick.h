#pragma once

// A stick of a test's own: a fresh FAT image served through Debian's fusefat, or an exFAT one
// through exfat-fuse, as desktops serve sticks through FUSE. Only where a case has mounts of its
// own (RunAsRootWithOwnMounts): the mount and its server go with the case's namespace. No test
// framework here.

#include <sys/types.h>

#include <string>

namespace testing_support {

enum class StickFormat {
  kFat,    // through fusefat
  kExfat,  // through exfat-fuse, which serves only a block device: the image goes on a loop device
};
const char* NameOf(StickFormat format);

class FuseStick {
 public:
  // Makes an image of 16 MiB at `image` and mounts it, writable, on the folder `mount_point`.
  FuseStick(StickFormat format, const std::string& image, const std::string& mount_point);
  // Unmounts it, ends its server and gives its loop device back.
  ~FuseStick();
  FuseStick(const FuseStick&) = delete;
  FuseStick& operator=(const FuseStick&) = delete;

  // Empty once mounted; otherwise why there is no stick.
  const std::string& Failure() const { return failure_; }

 private:
  std::string mount_point_;
  std::string loop_device_;
  pid_t server_ = -1;
  std::string failure_;
};

}  // namespace testing_support
