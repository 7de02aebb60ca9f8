// The program's home, the drive table in its dosdevices/ folder, and the size of drives.

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/internal.h"
#include "platform/dos/mount_table.h"

namespace dos {
namespace {

constexpr int kDriveC = 3;
constexpr int kLastDrive = 26;
// How long a caller waits for a drive that does not answer (a network server that is gone)
// before it takes the drive as missing.
constexpr auto kDriveAnswerLimit = std::chrono::seconds(5);
// The longest name the program keeps in its home: MIRRABEL.INX, MIRRABEL.TMP, MIRRABEL.CPY and
// MIRRABEL.EXE have 12 bytes; the balancing files it names itself (MRB1000.MRB) at most 11.
constexpr std::size_t kLongestHomeName = 12;

std::optional<std::string> home;
std::optional<std::string> real_home;  // the home's real path, as paths on drives reach it
std::set<std::string> accepted_volumes;
std::map<int, std::int64_t> free_space_answers;
std::string system_disk = "/";  // the folder whose volume C:'s space and the system disk are

// ---- The home ----

std::string HomeFromEnvironment() {
  const char* data_home = std::getenv("XDG_DATA_HOME");
  std::string base = data_home != nullptr && data_home[0] == '/'
                         ? std::string(data_home)
                         : UserHomeHostDir() + "/.local/share";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return internal::PathIn(base, "mirrabel");
}

// Makes the folder and every missing folder above it, private to the user. Returns why the
// first of them that is not there could not be made (errno), or 0.
int MakeFolders(const std::string& path) {
  int why = 0;
  auto make = [&why](const std::string& folder) {
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST && why == 0) why = errno;
  };
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    make(path.substr(0, slash));
  }
  make(path);
  return why;
}

std::string DriveLinksFolder() {
  return HomeHostDir() + "/" + std::string(kDriveTableFolderName);
}

char LetterOf(int drive) {
  return static_cast<char>('a' + drive - 1);
}

// ---- Asking a drive, with a time limit ----

using Clock = std::chrono::steady_clock;

// While tests stall a drive's queries, its worker waits here before it asks. Never destroyed:
// a worker still waiting when the program ends must find it alive.
struct Stall {
  std::mutex mutex;
  std::condition_variable released;
  bool every_drive = false;
  std::set<int> drives;
};
Stall& TheStall() {
  static Stall* stall = new Stall;
  return *stall;
}

bool IsStalled(const Stall& stall, int drive) {
  return stall.every_drive || stall.drives.count(drive) != 0;
}

void WaitWhileStalled(int drive) {
  Stall& stall = TheStall();
  std::unique_lock lock(stall.mutex);
  stall.released.wait(lock, [&] { return !IsStalled(stall, drive); });
}

// A stalled drive stands for a network drive whose server has gone away.
bool IsStalled(int drive) {
  Stall& stall = TheStall();
  std::lock_guard lock(stall.mutex);
  return IsStalled(stall, drive);
}

// Each drive is asked through a worker thread of its own, started by the drive's first query and
// kept for the life of the program, so a query costs no thread start. A query that hangs (stat
// or statvfs on a mount whose server is gone) holds its drive's worker: the caller gives up at
// its deadline, and until the worker is free again that drive answers nothing at once. The
// other drives are not held up.
class DriveWorker {
 public:
  explicit DriveWorker(int drive) : drive_(drive) {}

  // Hands `job` to the worker; false when the worker is still held by an earlier job, or no
  // thread can be started for it.
  bool Start(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    if (busy_) return false;
    if (!serving_) {
      try {
        std::thread([this] { Serve(); }).detach();
      } catch (const std::system_error&) {
        return false;
      }
      serving_ = true;
    }
    job_ = std::move(job);
    busy_ = true;
    woken_.notify_one();
    return true;
  }

  // Waits for the job handed over last; false when it is not done by `deadline`.
  bool WaitUntil(Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    return done_.wait_until(lock, deadline, [this] { return !busy_; });
  }

 private:
  void Serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      woken_.wait(lock, [this] { return static_cast<bool>(job_); });
      std::function<void()> job = std::move(job_);
      job_ = nullptr;
      lock.unlock();
      WaitWhileStalled(drive_);
      job();
      lock.lock();
      busy_ = false;
      done_.notify_all();
    }
  }

  const int drive_;
  std::mutex mutex_;
  std::condition_variable woken_;
  std::condition_variable done_;
  std::function<void()> job_;
  bool busy_ = false;
  bool serving_ = false;
};

// What a kept drive depends on outside the drive: the mount table, whose changes the folder
// listings follow already (MountTableGeneration), and the links in the drive table's folder,
// whose changes the change notices report where that folder is on this machine's own disk.
class TableChanges {
 public:
  // A number that stays the same only while the mount table does, and, when *links_seen comes
  // back true, the links in `links_folder` do too. Where the mount table's changes cannot be had,
  // the number changes at every call.
  std::uint64_t Generation(const std::string& links_folder, bool* links_seen) {
    std::uint64_t mounts = internal::MountTableGeneration();
    if (mounts != mounts_seen_) {
      mounts_seen_ = mounts;
      ++generation_;
    }
    if (links_folder != watched_folder_) {
      WatchLinks(links_folder);
      ++generation_;
    }
    std::uint64_t scope = internal::NoticesScope();
    if (scope == 0 || scope != asked_in_) {
      pollfd watch = {notices_, POLLIN, 0};  // -1 is passed over
      bool asked = poll(&watch, 1, 0) >= 0;
      if (!asked) ++generation_;
      if (asked && watch.revents != 0) {
        TakeNotices();
        ++generation_;
      }
      asked_in_ = scope;
    }
    *links_seen = notices_ >= 0;
    return generation_;
  }

  // The open files are shared with a forked process, which would take the parent's notices.
  void Forget() { StopWatchingLinks(); }

 private:
  void WatchLinks(const std::string& links_folder) {
    StopWatchingLinks();
    watched_folder_ = links_folder;
    if (!internal::IsOnThisMachine(links_folder)) return;
    notices_ = internal::OpenNotices();
    constexpr std::uint32_t kLinkChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                           IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    if (notices_ >= 0 && inotify_add_watch(notices_, links_folder.c_str(), kLinkChanges) < 0) {
      StopWatchingLinks();
      watched_folder_ = links_folder;
    }
  }

  void StopWatchingLinks() {
    if (notices_ >= 0) internal::CloseNotices(notices_);
    notices_ = -1;
    watched_folder_.clear();
  }

  // Takes every pending notice; a folder that went or moved is watched afresh at the next call.
  void TakeNotices() {
    alignas(inotify_event) char buffer[4096];
    bool folder_gone = false;
    for (ssize_t got; (got = read(notices_, buffer, sizeof buffer)) > 0;) {
      for (char* place = buffer; place < buffer + got;) {
        const auto* notice = reinterpret_cast<const inotify_event*>(place);
        place += sizeof(inotify_event) + notice->len;
        folder_gone = folder_gone || (notice->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED));
      }
    }
    if (folder_gone) StopWatchingLinks();
  }

  std::uint64_t mounts_seen_ = 0;  // the mount table's number at the last call
  int notices_ = -1;
  std::string watched_folder_;
  std::uint64_t generation_ = 0;
  std::uint64_t asked_in_ = 0;  // the NoticesTakenOnce in which the links' notices were taken
};

// A drive's link as lstat(2) sees it: a link made again (ln -sf) is another inode or has another
// change time.
struct LinkStamp {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  timespec changed = {};
  bool operator==(const LinkStamp& other) const {
    return path == other.path && device == other.device && inode == other.inode &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
  }
};

// What a drive's link leads to, as the drive's worker found it.
struct LinkFacts {
  std::string target;  // the real folder, symbolic links resolved
  bool folder = false;
  // A drive: the root of a mounted volume, a folder in one, or a folder of this machine's own
  // disk that stands nowhere the system mounts a volume that is away (the empty folder of a
  // stick that is not plugged in is a missing drive, never a folder to copy onto).
  bool volume = false;
  bool on_this_machine = false;  // a folder whose questions never wait for a server
  // The link names the real folder itself, with no other link on its way: then what it leads to
  // stays while the folder `checked` does (the target on this machine's disks; its parent for a
  // share, whose mounted root only the mount table changes and whose questions may wait).
  bool direct = false;
  std::string checked;
  dev_t device = 0;
  ino_t inode = 0;
};

// A drive's facts are kept until its link or the mount table changes, or a folder on the way to
// its target is renamed or replaced, so a path on the drive is translated without asking the
// drive again. A link through other links is asked again every time: a change along that chain
// sends no notice that is watched, and a copy would go to the folder the chain used to lead to.
struct KnownDrive {
  LinkStamp link;
  std::uint64_t tables = 0;  // TableChanges' number when the drive was asked
  LinkFacts facts;
};

struct DriveState {
  std::array<DriveWorker*, kLastDrive + 1> workers = {};
  std::array<std::optional<KnownDrive>, kLastDrive + 1> known;
  TableChanges tables;
};
DriveState drive_state;

// A process made by fork has none of its parent's threads: it leaves the parent's workers
// alone (one may be held by a query that never ends there) and starts its own. The flag is set
// in the child as fork returns there; the stall is held across the fork, so the child gets it
// unlocked.
bool forked = false;
std::vector<DriveWorker*> left_by_fork;  // kept reachable, never used again

void HoldStallForFork() {
  TheStall().mutex.lock();
}
void ReleaseStallAfterFork() {
  TheStall().mutex.unlock();
}
void ReleaseStallInChild() {
  TheStall().mutex.unlock();
  forked = true;
}

DriveState& Drives() {
  static const bool fork_noted =
      pthread_atfork(HoldStallForFork, ReleaseStallAfterFork, ReleaseStallInChild) == 0;
  static_cast<void>(fork_noted);
  if (forked) {
    forked = false;
    for (DriveWorker*& worker : drive_state.workers) {
      if (worker != nullptr) left_by_fork.push_back(worker);
      worker = nullptr;
    }
    drive_state.tables.Forget();
  }
  return drive_state;
}

DriveWorker& WorkerOf(int drive) {
  DriveWorker*& worker = Drives().workers[drive];
  if (worker == nullptr) worker = new DriveWorker(drive);
  return *worker;
}

// Asks `query` on the drive's worker: its answer, or nothing when the drive has not answered by
// `deadline` or is still held by a query that did not.
template <typename Answer>
std::optional<Answer> AskDrive(int drive, std::function<Answer()> query,
                               Clock::time_point deadline) {
  auto answer = std::make_shared<Answer>();
  DriveWorker& worker = WorkerOf(drive);
  if (!worker.Start([answer, query = std::move(query)] { *answer = query(); }) ||
      !worker.WaitUntil(deadline)) {
    return std::nullopt;
  }
  return std::move(*answer);
}

struct Space {
  std::int64_t total = -1;
  std::int64_t free = -1;
};

Space SpaceOf(const std::string& folder) {
  struct statvfs figures;
  if (statvfs(folder.c_str(), &figures) != 0) return {};
  auto unit = static_cast<std::int64_t>(figures.f_frsize);
  return {static_cast<std::int64_t>(figures.f_blocks) * unit,
          static_cast<std::int64_t>(figures.f_bavail) * unit};
}

// A folder is a volume when it is the root of a mount. The kernel says so where it can (bind
// mounts included); otherwise a device that differs from the parent's marks it.
bool IsMountPoint(const std::string& folder, const struct stat& status) {
  struct statx extended;
  if (statx(AT_FDCWD, folder.c_str(), 0, STATX_BASIC_STATS, &extended) == 0 &&
      (extended.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
    return (extended.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  }
  struct stat parent;
  if (stat((folder + "/..").c_str(), &parent) != 0) return false;
  return parent.st_dev != status.st_dev || parent.st_ino == status.st_ino;
}

// The drive's link in the table, named by its lower-case letter or else the upper-case one, as
// it is now; nothing when the table has none. Only the table is looked at.
std::optional<LinkStamp> StampOfLink(const std::string& links_folder, int drive) {
  char letter = LetterOf(drive);
  for (char name : {letter, static_cast<char>(letter - 'a' + 'A')}) {
    LinkStamp link;
    link.path = links_folder + "/" + name + ":";
    struct stat status;
    if (lstat(link.path.c_str(), &status) != 0) continue;
    link.device = status.st_dev;
    link.inode = status.st_ino;
    link.changed = status.st_ctim;
    return link;
  }
  return std::nullopt;
}

// What a link leads to; nothing for a dangling link, whose target may yet appear. Touches the
// drive, so it runs on the drive's worker.
std::optional<LinkFacts> FactsOfLink(const std::string& link) {
  char real[PATH_MAX];
  if (realpath(link.c_str(), real) == nullptr) return std::nullopt;
  LinkFacts facts;
  facts.target = real;
  struct stat status;
  facts.folder = stat(real, &status) == 0 && S_ISDIR(status.st_mode);
  facts.volume = facts.folder && (IsMountPoint(facts.target, status) ||
                                  !internal::IsPlaceOfUnmountedVolume(facts.target));
  facts.on_this_machine = facts.folder && internal::IsOnThisMachine(facts.target);
  char text[PATH_MAX];
  ssize_t length = readlink(link.c_str(), text, sizeof text);
  facts.direct = length > 0 && facts.target == std::string_view(text, length);
  facts.checked = facts.on_this_machine ? facts.target : internal::DirectoryOf(facts.target);
  struct stat checked;
  if (facts.direct && lstat(facts.checked.c_str(), &checked) == 0) {
    facts.device = checked.st_dev;
    facts.inode = checked.st_ino;
  } else {
    facts.direct = false;
  }
  return facts;
}

// True while kept facts still tell where the drive's link leads.
bool StillHold(const LinkFacts& facts) {
  return facts.direct &&
         (!facts.folder || internal::FolderStillAt(facts.checked, facts.device, facts.inode));
}

// The facts of each of `drives` (other than C:), kept or asked; nothing for a drive without a
// link, with a dangling one, or that has not answered by `deadline`. Every drive not known is
// asked at once, each on its own worker, so the drives wait out one deadline together.
std::vector<std::optional<LinkFacts>> FactsOf(const std::string& links_folder,
                                              const std::vector<int>& drives,
                                              Clock::time_point deadline) {
  internal::NoticesTakenOnce notices;
  DriveState& state = Drives();
  bool links_seen = false;
  std::uint64_t tables = state.tables.Generation(links_folder, &links_seen);
  std::vector<std::optional<LinkFacts>> facts(drives.size());
  struct Asked {
    std::size_t index;
    LinkStamp link;
    std::shared_ptr<std::optional<LinkFacts>> answer;
  };
  std::vector<Asked> asked;
  for (std::size_t i = 0; i < drives.size(); ++i) {
    int drive = drives[i];
    std::optional<KnownDrive>& known = state.known[drive];
    if (known && !StillHold(known->facts)) known.reset();
    if (known && known->tables == tables && links_seen) {
      facts[i] = known->facts;
      continue;
    }
    std::optional<LinkStamp> link = StampOfLink(links_folder, drive);
    if (link && known && known->tables == tables && known->link == *link) {
      facts[i] = known->facts;
      continue;
    }
    known.reset();
    if (!link) continue;
    auto answer = std::make_shared<std::optional<LinkFacts>>();
    if (WorkerOf(drive).Start([answer, path = link->path] { *answer = FactsOfLink(path); })) {
      asked.push_back({i, std::move(*link), std::move(answer)});
    }
  }
  for (Asked& query : asked) {
    int drive = drives[query.index];
    if (!WorkerOf(drive).WaitUntil(deadline) || !*query.answer) continue;
    facts[query.index] = **query.answer;
    state.known[drive] = KnownDrive{std::move(query.link), tables, **query.answer};
  }
  return facts;
}

// The facts of a drive other than C: that is present: its link leads to a volume.
std::optional<LinkFacts> VolumeOf(int drive, Clock::time_point deadline) {
  if (drive < 1 || drive > kLastDrive || drive == kDriveC) return std::nullopt;
  std::optional<LinkFacts> facts = std::move(FactsOf(DriveLinksFolder(), {drive}, deadline)[0]);
  bool present =
      facts && facts->folder && (facts->volume || accepted_volumes.count(facts->target) != 0);
  if (!present) return std::nullopt;
  return facts;
}

Space SpaceOfDrive(int drive) {
  if (drive == kDriveC) return SpaceOf(system_disk);
  Clock::time_point deadline = Clock::now() + kDriveAnswerLimit;
  std::optional<LinkFacts> volume = VolumeOf(drive, deadline);
  if (!volume) return {};
  // A disk of this machine answers at once, as C: does; only a share waits on a server.
  if (volume->on_this_machine && !IsStalled(drive)) return SpaceOf(volume->target);
  return AskDrive<Space>(
             drive, [folder = volume->target] { return SpaceOf(folder); }, deadline)
      .value_or(Space{});
}

// The drives other than C: that have a link in the table, in drive order. Only the table is
// read, nothing the links lead to.
std::vector<int> LinkedDrives(const std::string& links_folder) {
  std::vector<int> drives;
  DIR* entries = opendir(links_folder.c_str());
  if (entries == nullptr) return drives;
  while (const dirent* entry = readdir(entries)) {
    const char* name = entry->d_name;
    bool letter = (name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z');
    if (!letter || name[1] != ':' || name[2] != '\0') continue;
    int drive = (name[0] | 0x20) - 'a' + 1;
    if (drive != kDriveC) drives.push_back(drive);
  }
  closedir(entries);
  std::sort(drives.begin(), drives.end());
  drives.erase(std::unique(drives.begin(), drives.end()), drives.end());
  return drives;
}

// The canonical DOS path of a host path under the drive table in `links_folder`: the drive
// whose target is the longest prefix of the real path. A drive that does not answer in time
// drops out; the others still name their files.
std::string DosPathUnder(const std::string& links_folder, const std::string& host_path) {
  std::string real = internal::RealPathOf(host_path).value_or(host_path);
  std::vector<int> linked = LinkedDrives(links_folder);
  std::vector<std::optional<LinkFacts>> facts =
      FactsOf(links_folder, linked, Clock::now() + kDriveAnswerLimit);
  int drive = kDriveC;
  std::size_t prefix = 0;  // the length of the drive's target in `real`; "/" for C: is kept
  for (std::size_t i = 0; i < linked.size(); ++i) {
    if (!facts[i] || facts[i]->target == "/") continue;
    const std::string& target = facts[i]->target;
    bool holds = real.compare(0, target.size(), target) == 0 &&
                 (real.size() == target.size() || real[target.size()] == '/');
    if (holds && target.size() > prefix) {
      drive = linked[i];
      prefix = target.size();
    }
  }
  std::string rest = real.substr(prefix);
  if (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
  for (char& c : rest) {
    if (c == '/') c = '\\';
  }
  return std::string(1, static_cast<char>('A' + drive - 1)) + ":\\" + rest;
}

// The real path a folder will have once it is made: the real path of the nearest folder above
// it that is there, followed by the names still to be made.
std::string PathOnceMade(const std::string& host_path) {
  std::string there = host_path, rest;
  char real[PATH_MAX];
  bool found = false;
  while (!(found = realpath(there.c_str(), real) != nullptr) && there != "/") {
    rest.insert(0, internal::LastComponentOf(there));
    rest.insert(0, 1, '/');
    there = internal::DirectoryOf(there);
  }
  std::string made = found ? std::string(real) : there;
  if (made == "/") return rest.empty() ? made : rest;
  return made + rest;
}

}  // namespace

std::string UserHomeHostDir() {
  const char* user_home = std::getenv("HOME");
  if (user_home == nullptr || user_home[0] == '\0') {
    const passwd* user = getpwuid(getuid());
    user_home = user != nullptr ? user->pw_dir : "/";
  }
  return user_home;
}

const std::string& HomeHostDir() {
  if (!home) {
    home = HomeFromEnvironment();
    MakeFolders(*home);
    // The drive table's folder is there from the first start, so a drive is given by one link.
    mkdir(DriveLinksFolder().c_str(), 0700);
  }
  return *home;
}

CountedString ExecutablePath() {
  return DosPathOf(HomeHostDir()) + "\\MIRRABEL.EXE";
}

std::int64_t DiskSize(int drive) {
  return SpaceOfDrive(drive).total;
}

std::int64_t DiskFree(int drive) {
  auto answer = free_space_answers.find(drive);
  if (answer != free_space_answers.end()) return answer->second;
  return SpaceOfDrive(drive).free;
}

std::optional<std::string> DriveTarget(int drive) {
  if (drive == kDriveC) return std::string("/");
  std::optional<LinkFacts> volume = VolumeOf(drive, Clock::now() + kDriveAnswerLimit);
  if (!volume) return std::nullopt;
  return std::move(volume->target);
}

std::string DosPathOf(const std::string& host_path) {
  return DosPathUnder(DriveLinksFolder(), host_path);
}

void CheckHomeFitsNames() {
  std::string host_home = HomeFromEnvironment();
  std::string dos_home =
      DosPathUnder(host_home + "/" + std::string(kDriveTableFolderName), PathOnceMade(host_home));
  if (dos_home.size() + 1 + kLongestHomeName <= CountedString::kCapacity) return;
  std::fprintf(stderr,
               "Mirrabel cannot keep its files in %s: the DOS path of that folder, %s, is %zu "
               "bytes long, which leaves no room for the names of its files within 255 bytes. "
               "Choose a folder with a shorter path by setting XDG_DATA_HOME (Mirrabel keeps its "
               "files in $XDG_DATA_HOME/mirrabel), for example XDG_DATA_HOME=$HOME/.mirrabel-data, "
               "and start Mirrabel again.\n",
               host_home.c_str(), dos_home.c_str(), dos_home.size());
  EndProgram(1);
}

void CheckHomeIsMade() {
  std::string host_home = HomeFromEnvironment();
  int why = MakeFolders(host_home);
  struct stat status {};
  if (stat(host_home.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return;
  if (why == 0) why = stat(host_home.c_str(), &status) == 0 ? EEXIST : errno;
  std::fprintf(stderr,
               "Mirrabel cannot make its folder %s: %s. Choose a folder it can make by setting "
               "XDG_DATA_HOME (Mirrabel keeps its files in $XDG_DATA_HOME/mirrabel), and start "
               "Mirrabel again.\n",
               host_home.c_str(), ReasonInWords(why).c_str());
  EndProgram(1);
}

namespace testing {

void AcceptAsVolume(const std::string& host_dir) {
  accepted_volumes.insert(internal::RealPathOf(host_dir).value_or(host_dir));
}

void TakeAsSystemDisk(const std::string& host_dir) {
  system_disk = host_dir;
}

void SetDiskFree(int drive, std::int64_t bytes) {
  free_space_answers[drive] = bytes;
}

void StallDriveQueries(int drive) {
  Stall& stall = TheStall();
  std::lock_guard lock(stall.mutex);
  if (drive == 0) {
    stall.every_drive = true;
  } else {
    stall.drives.insert(drive);
  }
}

// Waits until the drives that were held have answered, so that the next query finds their
// workers free.
void ResumeDriveQueries() {
  Stall& stall = TheStall();
  {
    std::lock_guard lock(stall.mutex);
    stall.every_drive = false;
    stall.drives.clear();
    stall.released.notify_all();
  }
  Clock::time_point deadline = Clock::now() + kDriveAnswerLimit;
  for (DriveWorker* worker : Drives().workers) {
    if (worker != nullptr) worker->WaitUntil(deadline);
  }
}

}  // namespace testing

namespace internal {

const std::string& SystemDisk() {
  return system_disk;
}

bool IsHomeFolder(const std::string& host_folder) {
  if (!home) return false;
  if (!real_home) {
    // Asked in the middle of a failing call, whose errno says why it failed.
    int failure = errno;
    real_home = RealPathOf(*home).value_or(*home);
    errno = failure;
  }
  return host_folder == *real_home;
}

void ResetDrives() {
  home.reset();
  real_home.reset();
  accepted_volumes.clear();
  free_space_answers.clear();
  system_disk = "/";
  testing::ResumeDriveQueries();
}

}  // namespace internal

std::vector<int> LinkedDrives() {
  return LinkedDrives(DriveLinksFolder());
}

}  // namespace dos
