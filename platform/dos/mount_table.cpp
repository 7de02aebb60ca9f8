// The mount table and the places the system names for volumes that come and go.

#include "platform/dos/mount_table.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/dos/dos.h"
#include "platform/dos/internal.h"

namespace dos::internal {
namespace {

// The file systems of this machine's own disks and memory. A FUSE file system on a block device
// is mounted as "fuseblk", or "fuseblk.<driver>" when the driver names itself.
constexpr std::array<std::string_view, 14> kLocalFileSystems = {
    "ext2", "ext3",  "ext4",  "xfs",  "btrfs", "f2fs",    "tmpfs",
    "vfat", "msdos", "exfat", "ntfs", "ntfs3", "overlay", "fuseblk"};

// The mount table writes a blank, a tab, a line end and a backslash in a path as \ and three
// octal digits.
std::string Unescaped(std::string_view field) {
  std::string text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    bool octal = field[i] == '\\' && i + 3 < field.size();
    for (std::size_t digit = 1; octal && digit <= 3; ++digit) {
      octal = field[i + digit] >= '0' && field[i + digit] <= '7';
    }
    if (octal) {
      text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                (field[i + 3] - '0'));
      i += 3;
    } else {
      text += field[i];
    }
  }
  return text;
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = line.find_first_not_of(" \t");
  while (start != std::string_view::npos) {
    std::size_t end = line.find_first_of(" \t", start);
    fields.push_back(line.substr(start, end == std::string_view::npos ? end : end - start));
    start = line.find_first_not_of(" \t", end);
  }
  return fields;
}

std::optional<MountEntry> EntryOf(std::string_view line) {
  // ID PARENT MAJOR:MINOR ROOT MOUNT-POINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPER-OPTIONS
  std::vector<std::string_view> fields = Fields(line);
  std::size_t separator = 6;
  while (separator < fields.size() && fields[separator] != "-") ++separator;
  if (fields.size() < 6 || separator + 1 >= fields.size()) return std::nullopt;
  std::string_view numbers = fields[2];
  std::size_t colon = numbers.find(':');
  unsigned major = 0, minor = 0;
  const char* end = numbers.data() + numbers.size();
  if (colon == std::string_view::npos ||
      std::from_chars(numbers.data(), numbers.data() + colon, major).ptr !=
          numbers.data() + colon ||
      std::from_chars(numbers.data() + colon + 1, end, minor).ptr != end) {
    return std::nullopt;
  }
  return MountEntry{Unescaped(fields[4]), makedev(major, minor),
                    std::string(fields[separator + 1])};
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

bool ReadAll(int fd, std::string* text) {
  text->clear();
  if (lseek(fd, 0, SEEK_SET) != 0) return false;
  char buffer[16 * 1024];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    text->append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

std::string FileText(const std::string& path) {
  std::string text;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ReadAll(fd, &text);
    close(fd);
  }
  return text;
}

// A process made by fork reads its own table, in the mount namespace it may enter next. The
// lock is held across the fork, so the child gets it unlocked.
std::mutex table_lock;
bool forked = false;
std::string table_for_testing;                // a file read in place of the kernel's table
std::vector<std::string> places_for_testing;  // taken as places of /etc/fstab

// The table as it is now, read again only when the kernel says it has changed; the kinds of
// the devices asked since. Used under table_lock only.
class MountTable {
 public:
  // Reads the table again when the kernel says it has changed. Comes first in every question.
  MountTable& Current() {
    Refresh();
    return *this;
  }

  const std::vector<MountEntry>& Entries() const { return entries_; }
  std::map<dev_t, VolumeKind>& Kinds() { return kinds_; }

  // The mount that holds the real path `path`: the latest of those on the longest prefix.
  const MountEntry* Holding(const std::string& path) const {
    const MountEntry* holding = nullptr;
    for (const MountEntry& entry : entries_) {
      if (IsAtOrBelow(path, entry.point) &&
          (holding == nullptr || entry.point.size() >= holding->point.size())) {
        holding = &entry;
      }
    }
    return holding;
  }

 private:
  void Refresh() {
    if (forked) {
      forked = false;
      if (fd_ >= 0) close(fd_);
      fd_ = -1;
    }
    if (!table_for_testing.empty()) {
      Take(FileText(table_for_testing));
      return;
    }
    bool stale = fd_ < 0;
    if (fd_ < 0) fd_ = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    // The kernel marks the table as changed for every reader at every mount and unmount; the
    // poll that sees the mark takes it.
    pollfd changed = {fd_, POLLPRI, 0};
    if (!stale && (poll(&changed, 1, 0) < 0 || (changed.revents & (POLLPRI | POLLERR)) != 0)) {
      stale = true;
    }
    if (!stale) return;
    std::string text;
    Take(fd_ >= 0 && ReadAll(fd_, &text) ? text : std::string());
  }

  void Take(std::string_view text) {
    entries_ = ParseMountTable(text);
    kinds_.clear();
  }

  int fd_ = -1;
  std::vector<MountEntry> entries_;
  std::map<dev_t, VolumeKind> kinds_;
};

MountTable& TheTable() {
  static MountTable* table = new MountTable;  // never destroyed: a worker may still ask
  return *table;
}

void NoteForks() {
  static const bool noted = pthread_atfork([] { table_lock.lock(); }, [] { table_lock.unlock(); },
                                           [] {
                                             table_lock.unlock();
                                             forked = true;
                                           }) == 0;
  static_cast<void>(noted);
}

// The mount points of /etc/fstab other than the root: where the system mounts volumes that may
// be away. Swap and other entries that name no folder are passed over.
std::vector<std::string> FstabPlaces() {
  std::vector<std::string> places;
  {
    std::lock_guard lock(table_lock);
    places = places_for_testing;
  }
  const std::string fstab = FileText("/etc/fstab");
  for (std::string_view line : Lines(fstab)) {
    std::vector<std::string_view> fields = Fields(line);
    if (fields.size() < 2 || fields[0].starts_with('#')) continue;
    std::string point = Unescaped(fields[1]);
    while (point.size() > 1 && point.back() == '/') point.pop_back();
    if (point.starts_with('/') && point != "/") places.push_back(std::move(point));
  }
  return places;
}

// Removable media are mounted in folders of their own inside these, never on them.
constexpr std::array<std::string_view, 2> kMediaPlaces = {"/media", "/run/media"};

}  // namespace

VolumeKind KindOfFileSystem(std::string_view type) {
  std::string_view family = type.substr(0, type.find('.'));
  for (std::string_view local : kLocalFileSystems) {
    if (type == local || (local == "fuseblk" && family == local)) return VolumeKind::kThisMachine;
  }
  return VolumeKind::kShare;
}

std::vector<MountEntry> ParseMountTable(std::string_view text) {
  std::vector<MountEntry> entries;
  for (std::string_view line : Lines(text)) {
    if (std::optional<MountEntry> entry = EntryOf(line)) entries.push_back(std::move(*entry));
  }
  return entries;
}

std::optional<VolumeKind> KindOfVolumeAt(const std::string& path) {
  NoteForks();
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return std::nullopt;
  {
    std::lock_guard lock(table_lock);
    MountTable& table = TheTable().Current();
    if (auto known = table.Kinds().find(status.st_dev); known != table.Kinds().end()) {
      return known->second;
    }
    for (const MountEntry& entry : table.Entries()) {
      if (entry.device != status.st_dev) continue;
      VolumeKind kind = KindOfFileSystem(entry.type);
      table.Kinds()[status.st_dev] = kind;
      return kind;
    }
  }
  // A device the table does not list (a btrfs subvolume gives its own): the mount that holds
  // the folder's real path tells.
  char real[PATH_MAX];
  if (realpath(path.c_str(), real) == nullptr) return std::nullopt;
  std::lock_guard lock(table_lock);
  MountTable& table = TheTable().Current();
  const MountEntry* holding = table.Holding(real);
  if (holding == nullptr) return std::nullopt;
  VolumeKind kind = KindOfFileSystem(holding->type);
  table.Kinds()[status.st_dev] = kind;
  return kind;
}

bool IsPlaceOfUnmountedVolume(const std::string& target) {
  NoteForks();
  std::string mounted_at;
  {
    std::lock_guard lock(table_lock);
    const MountEntry* holding = TheTable().Current().Holding(target);
    mounted_at = holding != nullptr ? holding->point : "/";
  }
  for (const std::string& place : FstabPlaces()) {
    if (IsAtOrBelow(target, place) && !IsAtOrBelow(mounted_at, place)) return true;
  }
  for (std::string_view media : kMediaPlaces) {
    std::string place(media);
    bool inside_a_volume = IsAtOrBelow(mounted_at, place) && mounted_at != place;
    if (IsAtOrBelow(target, place) && !inside_a_volume) return true;
  }
  return false;
}

void ResetMountTable() {
  std::lock_guard lock(table_lock);
  table_for_testing.clear();
  places_for_testing.clear();
}

}  // namespace dos::internal

namespace dos::testing {
void ReadMountTableFrom(const std::string& path) {
  std::lock_guard lock(internal::table_lock);
  internal::table_for_testing = path;
}

void NameAsMountPlace(const std::string& host_dir) {
  std::string place = internal::RealPathOf(host_dir).value_or(host_dir);
  std::lock_guard lock(internal::table_lock);
  internal::places_for_testing.push_back(std::move(place));
}
}  // namespace dos::testing
