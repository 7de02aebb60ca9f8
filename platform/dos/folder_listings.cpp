// Finding a name without regard to case, with the folders' listings kept up to date by the
// kernel's change notices, so a name that is not there costs no reading of its folder.

#include <dirent.h>
#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <map>
#include <set>
#include <unordered_map>

#include "platform/dos/internal.h"

namespace dos::internal {
namespace {

// The changes that alter which names a folder holds, and the end of the folder itself.
constexpr std::uint32_t kNameChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                       IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr std::size_t kMostListings = 256;

char FoldCase(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = FoldCase(c);
  return folded;
}

// The names of one folder, by their case-folded form; the names of one form in byte order.
using Listing = std::map<std::string, std::set<std::string>>;

bool ReadListing(const std::string& folder, Listing* listing) {
  DIR* entries = opendir(folder.c_str());
  if (entries == nullptr) return false;
  while (const dirent* entry = readdir(entries))
    (*listing)[Folded(entry->d_name)].insert(entry->d_name);
  closedir(entries);
  return true;
}

std::optional<std::string> Lookup(const Listing& listing, const std::string& name) {
  auto found = listing.find(Folded(name));
  if (found == listing.end()) return std::nullopt;
  return *found->second.begin();
}

// Only where every change passes through this machine's kernel do the notices tell all; a
// network file system changes under other machines' hands.
bool ChangesAreAllSeenHere(const std::string& folder) {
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

class Listings {
 public:
  std::optional<std::string> Find(const std::string& folder, const std::string& name) {
    // A process made by fork shares the notices with its parent; it takes its own, so that
    // neither reads the other's.
    if (owner_ != getpid()) Forget();
    if (notices_ < 0) {
      notices_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      owner_ = getpid();
    }
    if (notices_ >= 0) ApplyNotices();
    // The watch is set before the folder is read, so every change after the reading is told.
    int watch = notices_ >= 0 ? inotify_add_watch(notices_, folder.c_str(), kNameChanges) : -1;
    if (watch < 0) return ReadAndLookup(folder, name);
    auto known = by_watch_.find(watch);
    if (known != by_watch_.end()) return Lookup(known->second, name);
    Listing listing;
    if (!ChangesAreAllSeenHere(folder) || !ReadListing(folder, &listing)) {
      inotify_rm_watch(notices_, watch);
      return ReadAndLookup(folder, name);
    }
    if (by_watch_.size() >= kMostListings) Forget();
    std::optional<std::string> found = Lookup(listing, name);
    if (notices_ >= 0) by_watch_.emplace(watch, std::move(listing));
    return found;
  }

  void Forget() {
    if (notices_ >= 0) close(notices_);
    notices_ = -1;
    by_watch_.clear();
  }

 private:
  static std::optional<std::string> ReadAndLookup(const std::string& folder,
                                                  const std::string& name) {
    Listing listing;
    if (!ReadListing(folder, &listing)) return std::nullopt;
    return Lookup(listing, name);
  }

  void ApplyNotices() {
    alignas(inotify_event) char buffer[16 * 1024];
    for (ssize_t got; (got = read(notices_, buffer, sizeof buffer)) > 0;) {
      for (char* place = buffer; place < buffer + got;) {
        const auto* notice = reinterpret_cast<const inotify_event*>(place);
        place += sizeof(inotify_event) + notice->len;
        if (notice->mask & IN_Q_OVERFLOW) {
          by_watch_.clear();  // changes were lost: every folder is read again
          continue;
        }
        auto known = by_watch_.find(notice->wd);
        if (known == by_watch_.end()) continue;
        if (notice->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
          by_watch_.erase(known);
          continue;
        }
        if (notice->len == 0) continue;
        std::string name(notice->name);
        Listing& listing = known->second;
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
  pid_t owner_ = 0;
  std::unordered_map<int, Listing> by_watch_;
};

Listings& TheListings() {
  static Listings listings;
  return listings;
}

}  // namespace

std::optional<std::string> FindIgnoringCase(const std::string& folder, const std::string& name) {
  return TheListings().Find(folder, name);
}

void ResetListings() {
  TheListings().Forget();
}

}  // namespace dos::internal
