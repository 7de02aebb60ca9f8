#pragma once

// The mount table, as the kernel keeps it for this process (/proc/self/mountinfo), and the places
// the system names for volumes that come and go (/etc/fstab, /media, /run/media). Only the file
// services use it; the tests read its parts here.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dos::internal {

enum class VolumeKind : std::uint8_t {
  // One of this machine's own disks, or its memory: every change to it passes through this
  // machine's kernel, so the change notices tell all, and asking it never waits for a server.
  // A FUSE file system on a local block device (ntfs-3g, exfat-fuse) is one of them.
  kThisMachine,
  // A share: it changes under other machines' hands, and a server that has gone away holds
  // every question. Every file system not known to be local is taken as one.
  kShare,
};

// The kind of volume that a file-system type of the mount table names ("ext4", "fuseblk",
// "fuse.sshfs").
VolumeKind KindOfFileSystem(std::string_view type);

struct MountEntry {
  std::string point;  // where it is mounted, as a host path
  dev_t device = 0;   // the device stat(2) gives for what lies on it
  std::string type;
};
// The entries of a table in the form of /proc/self/mountinfo, in its order (a later mount on
// the same place hides an earlier one). Lines that do not parse are passed over.
std::vector<MountEntry> ParseMountTable(std::string_view text);

// The kind of the volume that holds the folder at `path`, by the mount table's type of the
// file system stat(2) finds there; nothing when the folder cannot be asked. Safe on any thread.
std::optional<VolumeKind> KindOfVolumeAt(const std::string& path);

// True when the real folder `target` stands where the system mounts a volume that is not
// mounted now: at or below a mount point of /etc/fstab (other than the root) with no volume
// mounted there, or in /media or /run/media outside any volume mounted below them. Such a
// folder is the empty place of a stick or a share, not a drive. Safe on any thread.
bool IsPlaceOfUnmountedVolume(const std::string& target);

}  // namespace dos::internal
