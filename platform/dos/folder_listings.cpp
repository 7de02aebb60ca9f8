// Finding a name without regard to case, with the folders' listings kept up to date by the
// kernel's change notices, so a name that is not there costs no reading of its folder.

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <climits>
#include <iterator>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/internal.h"
#include "platform/dos/mount_table.h"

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

std::vector<std::string> Lookup(const Listing& listing, const std::string& name) {
  auto found = listing.find(Folded(name));
  if (found == listing.end()) return {};
  return {found->second.begin(), found->second.end()};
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

// The changes watched in every folder: those to its names, to its own attributes and those of
// its entries (a folder made unreadable), and the end or move of the folder itself.
constexpr std::uint32_t kWatchedChanges = kNameChanges | IN_ATTRIB | IN_MOVE_SELF;

class Listings {
 public:
  // Takes the notices that have come since the last call; false where none can be had, and
  // nothing is kept. Within one NoticesTakenOnce, only the first call takes them.
  bool Current() {
    std::uint64_t scope = NoticesScope();
    if (scope != 0 && scope == taken_in_) return true;
    static const bool fork_noted = pthread_atfork(nullptr, nullptr, NoteFork) == 0;
    if (!fork_noted) return false;
    if (forked) {
      forked = false;
      Forget();
    }
    if (!Ready()) return false;
    ApplyNotices();
    taken_in_ = scope;
    return true;
  }

  // The kept listing of the folder `status` describes, read and watched on first use; nothing
  // where the notices cannot tell every change. Current() comes first.
  const Listing* Kept(const std::string& folder, const struct stat& status) {
    FolderId id{status.st_dev, status.st_ino};
    auto known = by_folder_.find(id);
    if (known != by_folder_.end()) return &*by_watch_.at(known->second).listing;
    if (by_watch_.size() >= kMostListings) {
      Forget();
      if (!Ready()) return nullptr;
    }
    // The watch is set before the folder is read, so every change after the reading is told.
    int watch = inotify_add_watch(notices_, folder.c_str(), kWatchedChanges);
    if (watch < 0) return nullptr;
    auto watched = by_watch_.find(watch);
    if (watched != by_watch_.end() && watched->second.listing) {
      return nullptr;  // the path now names another known folder
    }
    Listing listing;
    if (!IsOnThisMachine(folder) || !ReadListing(folder, &status, &listing)) {
      if (watched == by_watch_.end()) inotify_rm_watch(notices_, watch);
      return nullptr;
    }
    Watched& entry = by_watch_[watch];
    entry.folder = id;
    entry.listing = std::move(listing);
    by_folder_.emplace(id, watch);
    return &*entry.listing;
  }

  // What stat(2) said of the folder at `path` when it was seen there, while the notices of every
  // folder above it and the mount table say that the path still leads to it (its device, inode
  // and type hold; its times may not). Current() comes first, except to ask whether the folder
  // may be known at all.
  const struct stat* Bound(const std::string& path) const {
    auto bound = bound_.find(path);
    return bound != bound_.end() ? &bound->second : nullptr;
  }

  // Watches every folder above `path`, so that from now on a change on the way to it is told.
  // False where that cannot be: a folder above on another machine, or a symbolic link on the way.
  bool WatchAbove(const std::string& path) {
    if (mounts_ < 0 || path.empty() || path[0] != '/' || path == "/") return false;
    for (std::string folder = internal::DirectoryOf(path);;
         folder = internal::DirectoryOf(folder)) {
      if (places_.count(folder) == 0) {
        if (by_watch_.size() >= kMostListings || !IsOnThisMachine(folder)) return false;
        int watch = inotify_add_watch(notices_, folder.c_str(), kWatchedChanges | IN_DONT_FOLLOW);
        if (watch < 0) return false;
        by_watch_[watch].places.insert(folder);
        places_.emplace(folder, watch);
      }
      if (folder == "/") return true;
    }
  }

  // A number that stays the same only while the mount table does, as far as the notices taken
  // by the last Current() tell; where they cannot be had, it changes at every call.
  std::uint64_t MountChanges() {
    if (!Current()) ++mount_changes_;
    return mount_changes_;
  }

  // Keeps that `path`, whose folders above are watched, leads to the folder `status` describes.
  void Bind(const std::string& path, const struct stat& status) { bound_[path] = status; }

  // What lstat(2) said of the folder at `path` in the pair being balanced; nothing outside one.
  const struct stat* AskedInPair(const std::string& path) {
    std::uint64_t pair = PairScope();
    if (pair == 0 || pair != asked_in_pair_) return nullptr;
    auto asked = pair_folders_.find(path);
    return asked != pair_folders_.end() ? &asked->second : nullptr;
  }
  void KeepForPair(const std::string& path, const struct stat& status) {
    std::uint64_t pair = PairScope();
    if (pair == 0) return;
    if (pair != asked_in_pair_) pair_folders_.clear();
    asked_in_pair_ = pair;
    pair_folders_[path] = status;
  }

  void Forget() {
    if (notices_ >= 0) CloseNotices(notices_);
    if (mounts_ >= 0) close(mounts_);
    notices_ = mounts_ = -1;
    taken_in_ = 0;
    by_watch_.clear();
    by_folder_.clear();
    places_.clear();
    bound_.clear();
    pair_folders_.clear();
    asked_in_pair_ = 0;
  }

 private:
  struct Watched {
    FolderId folder;  // the folder, when it has a listing
    std::optional<Listing> listing;
    std::set<std::string> places;  // the paths it is watched by, as a folder above a bound one
  };

  bool Ready() {
    if (notices_ < 0) notices_ = OpenNotices();
    // A mount on a folder on the way to another changes where a path leads, and no change
    // notice tells it; the mount table's own notice does.
    if (mounts_ < 0) {
      mounts_ = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
      ++mount_changes_;  // what changed before it was opened is not told
    }
    return notices_ >= 0;
  }

  // Forgets the folders reached through `path`, and `path` itself as a folder watched on the way
  // (unless only what lies below it has changed).
  void Unbind(const std::string& path, bool itself) {
    for (auto bound = bound_.lower_bound(path);
         bound != bound_.end() && bound->first.compare(0, path.size(), path) == 0;) {
      bound = IsAtOrBelow(bound->first, path) ? bound_.erase(bound) : std::next(bound);
    }
    for (auto place = places_.lower_bound(path);
         place != places_.end() && place->first.compare(0, path.size(), path) == 0;) {
      if (!IsAtOrBelow(place->first, path) || (!itself && place->first == path)) {
        ++place;
        continue;
      }
      auto watched = by_watch_.find(place->second);
      if (watched != by_watch_.end()) {
        watched->second.places.erase(place->first);
        if (watched->second.places.empty() && !watched->second.listing) {
          inotify_rm_watch(notices_, watched->first);
          by_watch_.erase(watched);
        }
      }
      place = places_.erase(place);
    }
  }

  // One poll tells whether notices wait and whether the mount table has changed. A read gives
  // as many whole notices as fit, so one that leaves room for the largest notice has taken all
  // there were.
  void ApplyNotices() {
    pollfd waiting[2] = {{notices_, POLLIN, 0}, {mounts_, POLLPRI, 0}};  // -1 is passed over
    bool asked = poll(waiting, 2, 0) >= 0;
    if (mounts_ < 0 || !asked || (waiting[1].revents & (POLLPRI | POLLERR)) != 0) {
      ++mount_changes_;
      Unbind("/", true);
    }
    if (asked && waiting[0].revents == 0) return;
    alignas(inotify_event) char buffer[16 * 1024];
    constexpr ssize_t kFull = sizeof buffer - (sizeof(inotify_event) + NAME_MAX + 1);
    for (ssize_t got = kFull; got >= kFull;) {
      got = read(notices_, buffer, sizeof buffer);
      if (got <= 0) return;
      for (char* place = buffer; place < buffer + got;) {
        const auto* notice = reinterpret_cast<const inotify_event*>(place);
        place += sizeof(inotify_event) + notice->len;
        Apply(*notice);
      }
    }
  }

  void Apply(const inotify_event& notice) {
    if (notice.mask & IN_Q_OVERFLOW) {
      // Changes were lost: every folder is read again and every path followed again; the
      // watches stay with the kernel.
      Unbind("/", true);
      by_watch_.clear();
      by_folder_.clear();
      return;
    }
    auto known = by_watch_.find(notice.wd);
    if (known == by_watch_.end()) return;
    bool ended = (notice.mask & (IN_DELETE_SELF | IN_IGNORED)) != 0;
    bool moved = (notice.mask & IN_MOVE_SELF) != 0;
    // A change of a name on the way, or of the folder itself, sends the paths through it to be
    // followed again.
    std::vector<std::pair<std::string, bool>> changed;
    for (const std::string& folder : known->second.places) {
      if (notice.len > 0) {
        changed.emplace_back(PathIn(folder, notice.name), true);
      } else {
        changed.emplace_back(folder, ended || moved);
      }
    }
    for (const auto& [path, itself] : changed) Unbind(path, itself);
    known = by_watch_.find(notice.wd);
    if (known == by_watch_.end()) return;
    if (ended) {
      if (known->second.listing) by_folder_.erase(known->second.folder);
      for (const std::string& folder : known->second.places) places_.erase(folder);
      by_watch_.erase(known);
      return;
    }
    if (notice.len == 0 || !known->second.listing) return;
    std::string name(notice.name);
    Listing& listing = *known->second.listing;
    if (notice.mask & (IN_CREATE | IN_MOVED_TO)) listing[Folded(name)].insert(name);
    if (notice.mask & (IN_DELETE | IN_MOVED_FROM)) {
      auto form = listing.find(Folded(name));
      if (form == listing.end()) return;
      form->second.erase(name);
      if (form->second.empty()) listing.erase(form);
    }
  }

  int notices_ = -1;
  int mounts_ = -1;
  std::uint64_t mount_changes_ = 0;
  std::uint64_t taken_in_ = 0;  // the NoticesTakenOnce in which the notices were last taken
  std::unordered_map<int, Watched> by_watch_;
  std::map<FolderId, int> by_folder_;
  std::map<std::string, int> places_;         // folders watched on the way, by path
  std::map<std::string, struct stat> bound_;  // folders whose paths are followed, by path
  std::uint64_t asked_in_pair_ = 0;           // the PairAnswers that pair_folders_ serve
  std::map<std::string, struct stat> pair_folders_;
};

Listings& TheListings() {
  static Listings listings;
  return listings;
}

int notice_scopes = 0;           // the NoticesTakenOnce that live now
std::uint64_t notice_scope = 0;  // the number of the outermost one

}  // namespace

NoticesTakenOnce::NoticesTakenOnce() {
  if (notice_scopes++ == 0) ++notice_scope;
}

NoticesTakenOnce::~NoticesTakenOnce() {
  --notice_scopes;
}

std::uint64_t NoticesScope() {
  return notice_scopes > 0 ? notice_scope : 0;
}

bool IsOnThisMachine(const std::string& folder) {
  return KindOfVolumeAt(folder) == VolumeKind::kThisMachine;
}

std::vector<std::string> FindIgnoringCase(const std::string& folder,
                                          const struct stat& folder_status,
                                          const std::string& name) {
  Listings& listings = TheListings();
  if (const Listing* kept = listings.Current() ? listings.Kept(folder, folder_status) : nullptr) {
    return Lookup(*kept, name);
  }
  Listing listing;
  if (!ReadListing(folder, nullptr, &listing)) return {};
  return Lookup(listing, name);
}

bool ListingLacks(const std::string& folder, const struct stat& folder_status,
                  const std::string& name) {
  Listings& listings = TheListings();
  const Listing* kept = listings.Current() ? listings.Kept(folder, folder_status) : nullptr;
  return kept != nullptr && Lookup(*kept, name).empty();
}

bool KnownMissing(const std::string& folder, const std::string& name) {
  Listings& listings = TheListings();
  // Only a folder seen before is worth the notices' poll; a name in any other is looked up.
  if (!listings.Bound(folder) || !listings.Current()) return false;
  const struct stat* bound = listings.Bound(folder);
  if (bound == nullptr) return false;
  struct stat status = *bound;  // Kept may forget every folder to make room
  const Listing* kept = listings.Kept(folder, status);
  return kept != nullptr && Lookup(*kept, name).empty();
}

namespace {

// What lstat(2) says of `path`; for a folder seen there before, what it said then, while the
// change notices of every folder on the way and the mount table say the path still leads to it.
bool LstatKept(const std::string& path, struct stat* status) {
  Listings& listings = TheListings();
  bool followed = listings.Current();
  if (followed) {
    if (const struct stat* bound = listings.Bound(path)) {
      *status = *bound;
      return true;
    }
  }
  // A folder that no notice follows (on a share) is asked once for each pair: the steps of a
  // pair make and remove files, never folders.
  if (const struct stat* asked = listings.AskedInPair(path)) {
    *status = *asked;
    return true;
  }
  followed = followed && listings.WatchAbove(path);
  if (lstat(path.c_str(), status) != 0) return false;
  if (S_ISDIR(status->st_mode)) {
    if (followed) {
      listings.Bind(path, *status);
    } else {
      listings.KeepForPair(path, *status);
    }
  }
  return true;
}

}  // namespace

bool FolderAt(const std::string& path, struct stat* status) {
  if (!LstatKept(path, status)) return false;
  if (S_ISLNK(status->st_mode)) {
    // Where a link leads can change without a notice on the way to it.
    return stat(path.c_str(), status) == 0 && S_ISDIR(status->st_mode);
  }
  return S_ISDIR(status->st_mode);
}

bool FolderStillAt(const std::string& path, dev_t device, ino_t inode) {
  struct stat status;
  return LstatKept(path, &status) && S_ISDIR(status.st_mode) && status.st_dev == device &&
         status.st_ino == inode;
}

std::uint64_t MountTableGeneration() {
  return TheListings().MountChanges();
}

void ResetListings() {
  TheListings().Forget();
}

}  // namespace dos::internal
