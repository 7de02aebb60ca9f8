// The program's home, the drive table in its dosdevices/ folder, and the size of drives.

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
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

namespace dos {
namespace {

constexpr int kDriveC = 3;
constexpr int kLastDrive = 26;
// How long a caller waits for a drive that does not answer (a network server that is gone)
// before it takes the drive as missing.
constexpr auto kDriveAnswerLimit = std::chrono::seconds(5);

std::optional<std::string> home;
std::set<std::string> accepted_volumes;
std::map<int, std::int64_t> free_space_answers;

// ---- The home ----

std::string HomeFromEnvironment() {
  std::string base;
  const char* data_home = std::getenv("XDG_DATA_HOME");
  if (data_home != nullptr && data_home[0] == '/') {
    base = data_home;
  } else {
    const char* user_home = std::getenv("HOME");
    if (user_home == nullptr || user_home[0] == '\0') {
      const passwd* user = getpwuid(getuid());
      user_home = user != nullptr ? user->pw_dir : "/";
    }
    base = std::string(user_home) + "/.local/share";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base == "/" ? "/mirrabel" : base + "/mirrabel";
}

// Makes the folder and every missing folder above it, private to the user.
void MakeFolders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    mkdir(path.substr(0, slash).c_str(), 0700);
  }
  mkdir(path.c_str(), 0700);
}

std::string DriveLinksFolder() {
  return HomeHostDir() + "/dosdevices";
}

char LetterOf(int drive) {
  return static_cast<char>('a' + drive - 1);
}

// ---- Asking a drive, with a time limit ----

// While tests stall the queries, workers wait here. Never destroyed: a worker still waiting
// when the program ends must find it alive.
struct Stall {
  std::mutex mutex;
  std::condition_variable released;
  bool stalled = false;
};
Stall& TheStall() {
  static Stall* stall = new Stall;
  return *stall;
}

void SetStall(bool stalled) {
  Stall& stall = TheStall();
  std::lock_guard lock(stall.mutex);
  stall.stalled = stalled;
  stall.released.notify_all();
}

void WaitWhileStalled() {
  Stall& stall = TheStall();
  std::unique_lock lock(stall.mutex);
  stall.released.wait(lock, [&] { return !stall.stalled; });
}

// Runs `query` on a worker thread and waits for its answer at most kDriveAnswerLimit. A query
// that hangs (stat or statvfs on a mount whose server is gone) keeps its worker; the caller
// goes on without an answer.
template <typename Answer, typename Query>
std::optional<Answer> AnswerWithinLimit(Query query) {
  struct Slot {
    std::mutex mutex;
    std::condition_variable answered;
    std::optional<Answer> answer;
  };
  auto slot = std::make_shared<Slot>();
  try {
    std::thread([slot, query = std::move(query)] {
      WaitWhileStalled();
      Answer answer = query();
      std::lock_guard lock(slot->mutex);
      slot->answer = std::move(answer);
      slot->answered.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return std::nullopt;  // no thread to ask with: the drive does not answer
  }
  std::unique_lock lock(slot->mutex);
  slot->answered.wait_for(lock, kDriveAnswerLimit, [&] { return slot->answer.has_value(); });
  return slot->answer;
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

// A drive's link is named by its lower-case letter, or the upper-case one.
std::array<std::string, 2> LinkNamesOf(const std::string& links_folder, int drive) {
  char letter = LetterOf(drive);
  return {links_folder + "/" + letter + ":",
          links_folder + "/" + static_cast<char>(letter - 'a' + 'A') + ":"};
}

// Whether the table has a link for the drive, wherever it leads: only the table is looked at.
bool HasLink(const std::string& links_folder, int drive) {
  struct stat status;
  for (const std::string& link : LinkNamesOf(links_folder, drive)) {
    if (lstat(link.c_str(), &status) == 0) return true;
  }
  return false;
}

// The real folder a drive's link names, links resolved; nothing for a missing or dangling
// link.
std::optional<std::string> LinkTargetOf(const std::string& links_folder, int drive) {
  for (const std::string& link : LinkNamesOf(links_folder, drive)) {
    char real[PATH_MAX];
    if (realpath(link.c_str(), real) != nullptr) return std::string(real);
  }
  return std::nullopt;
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

struct DriveAnswer {
  bool present = false;
  std::string target;
  Space space;
};

enum class Measure { kNo, kYes };

DriveAnswer QueryDrive(const std::string& links_folder, int drive,
                       const std::set<std::string>& accepted, Measure measure) {
  DriveAnswer answer;
  std::optional<std::string> target = LinkTargetOf(links_folder, drive);
  if (!target) return answer;
  struct stat status;
  if (stat(target->c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return answer;
  if (accepted.count(*target) == 0 && !IsMountPoint(*target, status)) return answer;
  if (measure == Measure::kYes) {
    answer.space = SpaceOf(*target);
    if (answer.space.total < 0) return answer;  // a volume that cannot be measured is missing
  }
  answer.present = true;
  answer.target = std::move(*target);
  return answer;
}

// What a drive other than C: answers, or a missing drive when it does not answer in time.
DriveAnswer AskDrive(int drive, Measure measure) {
  if (drive < 1 || drive > kLastDrive || drive == kDriveC) return {};
  if (!HasLink(DriveLinksFolder(), drive)) return {};
  return AnswerWithinLimit<DriveAnswer>(
             [links = DriveLinksFolder(), drive, accepted = accepted_volumes, measure] {
               return QueryDrive(links, drive, accepted, measure);
             })
      .value_or(DriveAnswer{});
}

Space SpaceOfDrive(int drive) {
  if (drive == kDriveC) return SpaceOf("/");
  return AskDrive(drive, Measure::kYes).space;
}

}  // namespace

const std::string& HomeHostDir() {
  if (!home) {
    home = HomeFromEnvironment();
    MakeFolders(*home);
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
  DriveAnswer answer = AskDrive(drive, Measure::kNo);
  if (!answer.present) return std::nullopt;
  return std::move(answer.target);
}

std::string DosPathOf(const std::string& host_path) {
  std::string real = internal::RealPathOf(host_path).value_or(host_path);
  using Targets = std::vector<std::pair<int, std::string>>;
  Targets targets;
  std::vector<int> linked = LinkedDrives(DriveLinksFolder());
  if (!linked.empty()) {
    // Resolving the links touches their targets, so it is asked with the time limit too; when
    // it does not answer, the file is named under C:.
    targets = AnswerWithinLimit<Targets>([links = DriveLinksFolder(), linked] {
                Targets found;
                for (int drive : linked) {
                  std::optional<std::string> target = LinkTargetOf(links, drive);
                  if (target && *target != "/") found.emplace_back(drive, *target);
                }
                return found;
              }).value_or(Targets{});
  }
  int drive = kDriveC;
  std::size_t prefix = 0;  // the length of the drive's target in `real`; "/" for C: is kept
  for (const auto& [candidate, target] : targets) {
    bool holds = real.compare(0, target.size(), target) == 0 &&
                 (real.size() == target.size() || real[target.size()] == '/');
    if (holds && target.size() > prefix) {
      drive = candidate;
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

namespace testing {

void AcceptAsVolume(const std::string& host_dir) {
  accepted_volumes.insert(internal::RealPathOf(host_dir).value_or(host_dir));
}

void SetDiskFree(int drive, std::int64_t bytes) {
  free_space_answers[drive] = bytes;
}

void StallDriveQueries() {
  SetStall(true);
}

void ResumeDriveQueries() {
  SetStall(false);
}

}  // namespace testing

namespace internal {

void ResetDrives() {
  home.reset();
  accepted_volumes.clear();
  free_space_answers.clear();
  testing::ResumeDriveQueries();
}

}  // namespace internal
std::vector<int> LinkedDrives() {
  return LinkedDrives(DriveLinksFolder());
}

}  // namespace dos
