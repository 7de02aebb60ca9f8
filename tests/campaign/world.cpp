/*
 * Builds a throwaway world of two machines, each with its working folder on a small disk of its
 * own, and a stick that can be pulled and plugged. The stick's file system stays mounted at
 * `store_` throughout; Plug binds it onto the folder that both machines' drive links point to, and
 * Pull detaches just that bind, so the stick's files can be inspected either way. Fill, MakeRoom
 * and Empty work through one filler file per disk. The constructor reports its first failure in
 * `error`, and the destructor takes down whatever was set up by then.
 */
#include "tests/campaign/world.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "tests/campaign/versions.h"
#include "tests/support/temp_home.h"

namespace campaign {
namespace {

using testing_support::TempHome;

constexpr const char* kStickFolder = "DATA";
constexpr const char* kFiller = "FILLER.BIN";
// The same 24 MiB as kStickBytes below, once as a mount option and once as a number for the exFAT
// image; change both together.
constexpr const char* kStickSize = "size=24m,mode=0755";
constexpr std::int64_t kStickBytes = std::int64_t{24} << 20;
// Read by the constructor, so UseStick affects only worlds made after it.
Stick stick_made = Stick::kTmpfs;
// Room for the set's files and a few kept copies of them.
constexpr const char* kMachineDiskSize = "size=48m,mode=0755";

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  remove(path);
  return 0;
}

// Does nothing once `error` is set but still returns the path, so the constructor can chain calls
// and the first error is the one that survives.
std::string MadeFolder(const std::string& path, std::string& error) {
  if (error.empty() && mkdir(path.c_str(), 0755) != 0) {
    error = "cannot make " + path + ": " + std::strerror(errno);
  }
  return path;
}

// One line per entry under `folder`, in name order, leaving out the folders in `skipped`.
void ListInto(const std::string& folder, const std::vector<std::string>& skipped,
              std::vector<std::string>& lines) {
  std::set<std::string> names = TempHome::NamesIn(folder);
  for (const std::string& name : names) {
    std::string path = folder + "/" + name;
    if (std::find(skipped.begin(), skipped.end(), path) != skipped.end()) continue;
    struct stat status;
    if (lstat(path.c_str(), &status) != 0) continue;
    // lstat describes a link itself instead of what it points to. The hash shows a change of
    // contents that leaves size and time as they were.
    std::string line = path + " mode " + std::to_string(status.st_mode) + " mtime " +
                       std::to_string(static_cast<long long>(status.st_mtim.tv_sec));
    if (S_ISREG(status.st_mode)) {
      line += " size " + std::to_string(static_cast<long long>(status.st_size)) + " hash " +
              std::to_string(HashOf(TempHome::ReadFile(path)));
    }
    lines.push_back(line);
    if (S_ISDIR(status.st_mode)) ListInto(path, skipped, lines);
  }
}

}  // namespace

std::string NameOf(Place place) {
  static const char* kNames[] = {"A's working folder", "the stick", "B's working folder"};
  return kNames[static_cast<int>(place)];
}

Place WorkOf(int side) {
  return side == 0 ? Place::kWorkA : Place::kWorkB;
}

// Accepts FILE00.DAT to FILE99.DAT. FileName counts from one, so link 0 is FILE01.DAT and link 98
// is FILE99.DAT; link 99 would give 11 characters and be refused here.
bool IsLinkedName(const std::string& name) {
  return name.size() == 10 && name.rfind("FILE", 0) == 0 && name.compare(6, 4, ".DAT") == 0 &&
         std::isdigit(static_cast<unsigned char>(name[4])) &&
         std::isdigit(static_cast<unsigned char>(name[5]));
}

void UseStick(Stick stick) {
  stick_made = stick;
}

World::World(std::string& error) {
  char root[] = "/tmp/mirrabel-campaign-XXXXXX";
  char store[] = "/tmp/mirrabel-campaign-stick-XXXXXX";
  if (mkdtemp(root) == nullptr || mkdtemp(store) == nullptr) {
    error = std::string("cannot make a temporary folder: ") + std::strerror(errno);
    return;
  }
  root_ = root;
  store_ = store;
  if (stick_made == Stick::kExfat) {
    // Set before the image is made, so that the destructor removes it even after a refusal.
    image_ = store_ + ".img";
    exfat_ = std::make_unique<testing_support::ExfatThroughFuse>(image_, store_, kStickBytes);
    if (!exfat_->Refusal().empty()) {
      error = "no exFAT stick: " + exfat_->Refusal();
      return;
    }
  } else if (mount("campaign-stick", store, "tmpfs", 0, kStickSize) != 0) {
    error = std::string("cannot mount a tmpfs for the stick: ") + std::strerror(errno);
    return;
  }
  MadeFolder(store_ + "/" + kStickFolder, error);
  stick_mount_ = MadeFolder(root_ + "/stick", error);
  for (int side = 0; side < kSides; ++side) {
    std::string machine = MadeFolder(root_ + (side == 0 ? "/A" : "/B"), error);
    std::string disk = MadeFolder(Disk(WorkOf(side)), error);
    // A tmpfs for each machine lets one disk fill up without touching the other. It has to be
    // mounted before the working folder is made, or the mount would hide that folder.
    if (error.empty() && mount("campaign-disk", disk.c_str(), "tmpfs", 0, kMachineDiskSize) != 0) {
      error = std::string("cannot mount a tmpfs for a machine's disk: ") + std::strerror(errno);
    }
    MadeFolder(Folder(WorkOf(side)), error);
    MadeFolder(DataHome(side), error);
    MadeFolder(Home(side), error);
    MadeFolder(Home(side) + "/dosdevices", error);
    // The drive leads to the mount folder and not to `store_`, so a program that goes through it
    // finds an empty folder while the stick is pulled.
    if (error.empty() &&
        symlink(stick_mount_.c_str(), (Home(side) + "/dosdevices/a:").c_str()) != 0) {
      error = std::string("cannot link the stick's drive: ") + std::strerror(errno);
    }
    if (error.empty()) TempHome::WriteFile(machine + "/notes.txt", "the machine's own notes\n");
  }
  MadeFolder(root_ + "/outside", error);
  if (!error.empty()) return;
  TempHome::WriteFile(root_ + "/outside/letter.txt", "a file no balancing touches\n");
  if (!Plug()) error = std::string("cannot bind the stick: ") + std::strerror(errno);
}

// Mounts go first and the tree last, so the walk does not descend into a stick or disk that is
// still mounted. FTW_DEPTH removes a folder's entries before the folder, and FTW_PHYS keeps the
// walk from following the drive links.
World::~World() {
  if (!stick_mount_.empty()) umount2(stick_mount_.c_str(), MNT_DETACH);
  if (!root_.empty()) {
    for (int side = 0; side < kSides; ++side) umount2(Disk(WorkOf(side)).c_str(), MNT_DETACH);
  }
  if (!store_.empty()) {
    if (exfat_) {
      exfat_.reset();
    } else {
      umount2(store_.c_str(), MNT_DETACH);
    }
    rmdir(store_.c_str());
  }
  if (!image_.empty()) std::remove(image_.c_str());
  if (!root_.empty()) nftw(root_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string World::DataHome(int side) const {
  return root_ + (side == 0 ? "/A" : "/B") + "/xdg";
}

std::string World::Home(int side) const {
  return DataHome(side) + "/mirrabel";
}

std::string World::Folder(Place place) const {
  switch (place) {
    case Place::kWorkA:
    case Place::kWorkB:
      return Disk(place) + "/work";
    case Place::kStick:
      return store_ + "/" + kStickFolder;  // reachable whether the stick is plugged or not
  }
  return {};
}

std::string World::Disk(Place place) const {
  switch (place) {
    case Place::kWorkA:
      return root_ + "/A/disk";
    case Place::kWorkB:
      return root_ + "/B/disk";
    case Place::kStick:
      return store_;
  }
  return {};
}

std::string World::FileName(int link) const {
  char name[32];
  std::snprintf(name, sizeof name, "FILE%02d.DAT", link + 1);
  return name;
}

std::string World::PathOf(Place place, int link) const {
  return Folder(place) + "/" + FileName(link);
}

// A mounted folder lies on another device than its parent; while the stick is pulled, both device
// numbers are the same.
bool World::Plugged() const {
  struct stat mount_folder, parent;
  return stat(stick_mount_.c_str(), &mount_folder) == 0 && stat(root_.c_str(), &parent) == 0 &&
         mount_folder.st_dev != parent.st_dev;
}

// MNT_DETACH takes the folder out of the tree at once even if files on it are open; those stay
// usable until closed.
bool World::Pull() {
  return umount2(stick_mount_.c_str(), MNT_DETACH) == 0;
}

// Binding twice would stack two mounts, and one Pull would then uncover the other, so a plugged
// stick is left as it is.
bool World::Plug() {
  return Plugged() || mount(store_.c_str(), stick_mount_.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

// Counts the blocks open to ordinary users, in bytes, or gives -1 when the volume cannot be asked.
std::int64_t World::FreeOn(Place place) const {
  struct statvfs volume;
  if (statvfs(Disk(place).c_str(), &volume) != 0) return -1;
  return static_cast<std::int64_t>(volume.f_bavail) * static_cast<std::int64_t>(volume.f_frsize);
}

void World::Fill(Place place, std::int64_t keep) {
  std::string filler = Disk(place) + "/" + kFiller;
  int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  static const std::string block(4096, 'f');
  // Free space is asked for anew before each piece, since a file system hands it out in its own
  // blocks and not byte by byte. With 10000 bytes above `keep`, the first piece is 4096.
  for (std::int64_t left = FreeOn(place) - keep; left > 0; left = FreeOn(place) - keep) {
    std::size_t piece = static_cast<std::size_t>(std::min<std::int64_t>(left, 4096));
    if (write(fd, block.data(), piece) <= 0) break;
  }
  close(fd);
}

void World::Empty(Place place) {
  unlink((Disk(place) + "/" + kFiller).c_str());
}

// Shortens the filler by just what is lacking. To have 20000 bytes with 12000 free, 8000 are cut,
// so a filler of 50000 becomes 42000; one of 8000 or less is removed whole. Without a filler
// nothing changes.
void World::MakeRoom(Place place, std::int64_t bytes) {
  std::string filler = Disk(place) + "/" + kFiller;
  struct stat status;
  std::int64_t wanted = bytes - FreeOn(place);
  if (wanted <= 0 || stat(filler.c_str(), &status) != 0) return;
  if (wanted >= status.st_size || truncate(filler.c_str(), status.st_size - wanted) != 0)
    Empty(place);
}

bool World::Filled(Place place) const {
  return TempHome::Exists(Disk(place) + "/" + kFiller);
}

// Lists what lies outside the homes, the disks and the stick, so that listings taken before and
// after a run can be compared. The folder that holds each home is still listed, which brings out
// anything new beside it.
std::vector<std::string> World::Outside() const {
  std::vector<std::string> lines;
  ListInto(root_, {Home(0), Home(1), Disk(Place::kWorkA), Disk(Place::kWorkB), stick_mount_},
           lines);
  // A pulled stick leaves its empty mount folder, which nothing may be copied into.
  if (!Plugged()) ListInto(stick_mount_, {}, lines);
  return lines;
}

}  // namespace campaign
