// Finding a name without regard to case, with the folders' listings kept up to date by the
// kernel's change notices, so a name that is not there costs no reading of its folder.

#include <dirent.h>
#include <linux/magic.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <climits>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

#include "platform/dos/internal.h"

namespace dos::internal {
namespace {

// The changes that alter which names a folder holds, and the end of the folder itself. A folder
// that moves keeps its names, and its listing.
constexpr std::uint32_t kNameChanges =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_ONLYDIR;
constexpr std::size_t kMostListings = 256;

std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = FoldCase(c);
  return folded;
}

// The names of one folder, by their case-folded form; the names of one form in byte order.
using Listing = std::map<std::string, std::set<std::string>>;

// Reads a folder; when `expected` is given, only while it is still the folder that status
// describes (its path may have come to name another since the caller looked).
bool ReadListing(const std::string& folder, const struct stat* expected, Listing* listing) {
  DIR* entries = opendir(folder.c_str());
  if (entries == nullptr) return false;
  struct stat status;
  bool same = expected == nullptr ||
              (fstat(dirfd(entries), &status) == 0 && status.st_dev == expected->st_dev &&
               status.st_ino == expected->st_ino);
  while (const dirent* entry = same ? readdir(entries) : nullptr)
    (*listing)[Folded(entry->d_name)].insert(entry->d_name);
  closedir(entries);
  return same;
}

std::optional<std::string> Lookup(const Listing& listing, const std::string& name) {
  auto found = listing.find(Folded(name));
  if (found == listing.end()) return std::nullopt;
  return *found->second.begin();
}

// A process made by fork shares the notices with its parent; the child takes its own, so that
// neither reads the other's. The flag is set in the child as fork returns there.
bool forked = false;
void NoteFork() {
  forked = true;
}

// A folder is known by its device and inode, not by its path: a folder renamed with its parent
// keeps its watch and its names, and whatever takes its path is another folder. A watch holds
// its inode, and the folder's end is told before the watch lets it go: the notices applied after
// the caller's stat(2) take out a folder that has gone before its inode can name another.
using FolderId = std::pair<dev_t, ino_t>;

class Listings {
 public:
  // The kept listing of the folder `status` describes, read and watched on first use; nothing
  // where the notices cannot tell every change.
  const Listing* Kept(const std::string& folder, const struct stat& status) {
    static const bool fork_noted = pthread_atfork(nullptr, nullptr, NoteFork) == 0;
    if (!fork_noted) return nullptr;
    if (forked) {
      forked = false;
      Forget();
    }
    if (!Ready()) return nullptr;
    ApplyNotices();
    FolderId id{status.st_dev, status.st_ino};
    auto known = by_folder_.find(id);
    if (known != by_folder_.end()) return &by_watch_.at(known->second).listing;
    if (by_watch_.size() >= kMostListings) {
      Forget();
      if (!Ready()) return nullptr;
    }
    // The watch is set before the folder is read, so every change after the reading is told.
    int watch = inotify_add_watch(notices_, folder.c_str(), kNameChanges);
    if (watch < 0) return nullptr;
    if (by_watch_.count(watch) != 0) return nullptr;  // the path now names another known folder
    Listing listing;
    if (!IsOnThisMachine(folder) || !ReadListing(folder, &status, &listing)) {
      inotify_rm_watch(notices_, watch);
      return nullptr;
    }
    by_folder_.emplace(id, watch);
    return &by_watch_.emplace(watch, Watched{id, std::move(listing)}).first->second.listing;
  }

  void Forget() {
    if (notices_ >= 0) close(notices_);
    notices_ = -1;
    by_watch_.clear();
    by_folder_.clear();
  }

 private:
  struct Watched {
    FolderId folder;
    Listing listing;
  };

  bool Ready() {
    if (notices_ < 0) notices_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    return notices_ >= 0;
  }

  // A read gives as many whole notices as fit, so one that leaves room for the largest notice
  // has taken all there were.
  void ApplyNotices() {
    alignas(inotify_event) char buffer[16 * 1024];
    constexpr ssize_t kFull = sizeof buffer - (sizeof(inotify_event) + NAME_MAX + 1);
    for (ssize_t got = kFull; got >= kFull;) {
      got = read(notices_, buffer, sizeof buffer);
      if (got <= 0) return;
      for (char* place = buffer; place < buffer + got;) {
        const auto* notice = reinterpret_cast<const inotify_event*>(place);
        place += sizeof(inotify_event) + notice->len;
        if (notice->mask & IN_Q_OVERFLOW) {
          // Changes were lost: every folder is read again; the watches stay with the kernel.
          by_watch_.clear();
          by_folder_.clear();
          continue;
        }
        auto known = by_watch_.find(notice->wd);
        if (known == by_watch_.end()) continue;
        if (notice->mask & (IN_DELETE_SELF | IN_IGNORED)) {
          by_folder_.erase(known->second.folder);
          by_watch_.erase(known);
          continue;
        }
        if (notice->len == 0) continue;
        std::string name(notice->name);
        Listing& listing = known->second.listing;
        if (notice->mask & (IN_CREATE | IN_MOVED_TO)) listing[Folded(name)].insert(name);
        if (notice->mask & (IN_DELETE | IN_MOVED_FROM)) {
          auto form = listing.find(Folded(name));
          if (form == listing.end()) continue;
          form->second.erase(name);
          if (form->second.empty()) listing.erase(form);
        }
      }
    }
  }

  int notices_ = -1;
  std::unordered_map<int, Watched> by_watch_;
  std::map<FolderId, int> by_folder_;
};

Listings& TheListings() {
  static Listings listings;
  return listings;
}

}  // namespace

bool IsOnThisMachine(const std::string& folder) {
  struct statfs figures;
  if (statfs(folder.c_str(), &figures) != 0) return false;
  switch (static_cast<unsigned long>(figures.f_type)) {
    case EXT4_SUPER_MAGIC:  // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
    case MSDOS_SUPER_MAGIC:
    case EXFAT_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

std::optional<std::string> FindIgnoringCase(const std::string& folder,
                                            const struct stat& folder_status,
                                            const std::string& name) {
  if (const Listing* kept = TheListings().Kept(folder, folder_status)) return Lookup(*kept, name);
  Listing listing;
  if (!ReadListing(folder, nullptr, &listing)) return std::nullopt;
  return Lookup(listing, name);
}

bool ListingLacks(const std::string& folder, const struct stat& folder_status,
                  const std::string& name) {
  const Listing* kept = TheListings().Kept(folder, folder_status);
  return kept != nullptr && !Lookup(*kept, name);
}

void ResetListings() {
  TheListings().Forget();
}

}  // namespace dos::internal
