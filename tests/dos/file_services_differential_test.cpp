// The file services keep answers (drive facts, folders seen once, folder listings) while the
// change notices and the mount table say they still hold. Here a random sequence of changes made
// behind the program's back is interleaved with the program's questions, and every answer is
// held against the one a fresh process gives, which has nothing kept: a kept answer that has gone
// stale would take a file for newer or older wrongly, or put a copy in the wrong place.

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/dos/dos.h"
#include "platform/dos/file_helpers.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_home.h"
#include "tests/support/user_namespace_gtest.h"

namespace {

using testing_support::TempHome;

constexpr int kDriveD = 4;
constexpr std::size_t kRandomLetters = 8;  // at the end of a temporary name

// The answer a question gets in a forked process: its file services have kept nothing.
std::string FreshAnswer(const std::function<std::string()>& ask) {
  return testing_support::RunInChild([&ask] {
           std::string answer = ask();
           ssize_t written = write(STDERR_FILENO, answer.data(), answer.size());
           return written == static_cast<ssize_t>(answer.size()) ? 0 : 1;
         })
      .error_output;
}

// The folders and names the changes and questions pick from, relative to the tree's root.
const char* const kFolders[] = {"mnt",          "mnt/Sub", "",    "Sub",  "sub",     "Sub/Deep",
                                "sub/deep",     "Other",   "vol", "vol2", "vol/Sub", "vol/sub",
                                "vol/Sub/Deep", "vol2/Sub"};
const char* const kNames[] = {"File.txt", "file.TXT", "b.dat", "Link", "Sub", "sub", "Deep"};

class Differential {
 public:
  // With `mounts`, tmpfs volumes are mounted and unmounted on the tree's folder "mnt", which the
  // drive may lead to, as sticks come and go at one mount folder.
  Differential(TempHome& home, unsigned seed, bool mounts)
      : home_(home), random_(seed), mounts_(mounts) {
    root_ = home.Root() + "/t";
    mkdir(root_.c_str(), 0755);
    for (const char* folder : {"Sub", "Sub/Deep", "Other", "vol", "vol2", "vol/Sub", "mnt"}) {
      mkdir(At(folder).c_str(), 0755);
    }
    TempHome::WriteFile(At("Sub/File.txt"), "one");
    TempHome::WriteFile(At("vol/Sub/b.dat"), "two");
    dos::testing::AcceptAsVolume(At("vol"));
    dos::testing::AcceptAsVolume(At("vol2"));
    Relink("vol", random_() % 2 == 0);
  }

  // The volumes still mounted in the tree go, wherever their folders were moved, so the tree can.
  ~Differential() {
    for (bool mounted = mounts_; mounted;) {
      mounted = false;
      std::ifstream table("/proc/self/mounts");
      std::string device, folder, rest;
      while (table >> device >> folder && std::getline(table, rest)) {
        if (folder.compare(0, root_.size() + 1, root_ + "/") != 0) continue;
        mounted = umount2(folder.c_str(), MNT_DETACH) == 0;
      }
    }
  }

  // One step: a change behind the program's back, or a question and its check.
  bool Step() {
    if (Pick(3) == 0) return Ask();
    Change();
    return true;
  }

  const std::string& Log() const { return log_; }

 private:
  std::string At(const std::string& relative) const {
    return relative.empty() ? root_ : root_ + "/" + relative;
  }
  unsigned Pick(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(random_); }
  template <typename T, std::size_t N>
  std::string Any(const T (&list)[N]) {
    return list[Pick(N)];
  }
  std::string AnyPath() {
    std::string folder = AnyFolder();
    std::string name = Any(kNames);
    return folder.empty() ? name : folder + "/" + name;
  }
  // With volumes coming and going, half the names are on them.
  std::string AnyFolder() {
    const char* const on_volumes[] = {"mnt", "mnt/Sub"};
    return mounts_ && Pick(2) == 0 ? Any(on_volumes) : Any(kFolders);
  }
  std::string AnyDriveFolder() {
    const char* const folders[] = {"vol", "vol2", "mnt"};
    return folders[Pick(mounts_ ? 3 : 2)];
  }
  void Note(const std::string& line) { log_ += "  " + line + "\n"; }

  // Writes `size` bytes to the file at `path`, when it can be written; nothing blocks.
  static void Write(const std::string& path, unsigned size) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK, 0644);
    if (fd < 0) return;
    std::string bytes(size, 'x');
    if (write(fd, bytes.data(), bytes.size()) < 0) ADD_FAILURE() << "cannot write " << path;
    close(fd);
  }

  // Links `link` to `target` in one step, as ln -sfn does through a new link renamed over it.
  static void LinkOver(const std::string& link, const std::string& target) {
    std::string temp = link + ".new";
    unlink(temp.c_str());
    if (symlink(target.c_str(), temp.c_str()) == 0) rename(temp.c_str(), link.c_str());
  }

  // Links the drive to a folder of the tree, directly or through the tree's link "via".
  void Relink(const std::string& folder, bool through_via) {
    std::string link = home_.Home() + "/dosdevices/d:";
    if (through_via) {
      LinkOver(At("via"), At(folder));
      LinkOver(link, At("via"));
    } else {
      LinkOver(link, At(folder));
    }
    drive_folder_ = folder;
    through_via_ = through_via;
  }

  void Change() {
    std::string path = AnyPath();
    std::string other = AnyPath();
    switch (Pick(11)) {
      case 0:
        Note("write " + path);
        Write(At(path), Pick(5));
        break;
      case 1:
        Note("utimes " + path);
        {
          timespec times[2] = {{400000000 + 2 * static_cast<std::time_t>(Pick(1000)), 0}, {}};
          times[1] = times[0];
          utimensat(AT_FDCWD, At(path).c_str(), times, 0);
        }
        break;
      case 2:
        Note("chmod " + path);
        chmod(At(path).c_str(), Pick(2) == 0 ? 0444 : 0644);
        break;
      case 3:
        Note("rename " + path + " " + other);
        rename(At(path).c_str(), At(other).c_str());
        break;
      case 4: {
        std::string from = AnyFolder(), to = AnyFolder();
        Note("rename folder " + from + " " + to);
        rename(At(from).c_str(), At(to).c_str());
        break;
      }
      case 5: {
        std::string folder = AnyFolder(), target = AnyFolder();
        if (folder.empty()) break;
        Note("replace folder " + folder + " by a link to " + target);
        std::string aside = At(folder) + ".old";
        rename(At(folder).c_str(), aside.c_str());
        symlink(At(target).c_str(), At(folder).c_str());
        break;
      }
      case 6:
        Note("unlink " + path);
        if (unlink(At(path).c_str()) != 0) rmdir(At(path).c_str());
        break;
      case 7: {
        std::string target = Pick(2) == 0 ? AnyFolder() : AnyPath();
        Note("symlink " + path + " -> " + target);
        symlink(At(target).c_str(), At(path).c_str());
        break;
      }
      case 8: {
        std::string folder = Pick(2) == 0 ? "vol" : "vol2";
        bool through_via = Pick(2) == 0;
        Note("relink d: " + std::string(through_via ? "through via " : "") + folder);
        Relink(folder, through_via);
        break;
      }
      case 9:
        if (Pick(2) == 0) {
          std::string folder = AnyDriveFolder();
          Note("link via " + folder);
          LinkOver(At("via"), At(folder));
          if (through_via_) drive_folder_ = folder;
          break;
        }
        Note("mkdir " + path);
        mkdir(At(path).c_str(), 0755);
        break;
      default: {
        if (mounts_ && Pick(2) == 0) {
          if (Pick(2) == 0) {
            Note("mount a tmpfs at mnt");
            // A stick of its own: the same names as the last one, other contents.
            if (mount("mirrabel-test", At("mnt").c_str(), "tmpfs", 0, "size=1m") == 0) {
              mkdir(At("mnt/Sub").c_str(), 0755);
              const char* const files[] = {"File.txt", "file.TXT", "b.dat"};
              Write(At("mnt/Sub/" + Any(files)), ++sticks_);
              Write(At("mnt/" + Any(files)), sticks_);
            }
          } else {
            Note("unmount mnt");
            umount2(At("mnt").c_str(), MNT_DETACH);
          }
          break;
        }
        std::string folder = AnyFolder();
        Note("mkdir " + folder);
        mkdir(At(folder).c_str(), 0755);
        break;
      }
    }
  }

  // A DOS name for a host path of the tree: under C:, or under D: when the drive's folder is on
  // its way; each letter's case changed at random.
  std::string DosNameOf(const std::string& relative) {
    std::string dos;
    if (Pick(2) == 0 && relative.compare(0, drive_folder_.size() + 1, drive_folder_ + "/") == 0) {
      dos = "D:\\" + relative.substr(drive_folder_.size() + 1);
    } else if (Pick(4) == 0) {
      dos = "D:\\" + relative;  // on the drive, by another folder's names
    } else {
      dos = "C:" + At(relative);
    }
    for (char& c : dos) {
      if (c == '/') c = '\\';
      if (((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && Pick(6) == 0) c ^= 0x20;
    }
    return dos;
  }

  static std::string Result(const std::optional<std::string>& answer, int error) {
    return answer ? "path " + *answer : "error " + std::to_string(error);
  }

  bool Ask() {
    std::string relative = Pick(4) == 0 ? AnyFolder() : AnyPath();
    std::string dos = DosNameOf(relative);
    std::string host = At(relative);
    std::string what;
    std::function<std::string()> ask;
    switch (Pick(6)) {
      case 0:
        what = "HostPathOf " + dos;
        ask = [dos] {
          int error = 0;
          std::optional<std::string> path = dos::HostPathOf(dos, &error);
          return Result(path, error);
        };
        break;
      case 1:
        what = "DosPathOf " + host;
        ask = [host] { return dos::DosPathOf(host); };
        break;
      case 2:
        what = "FileExists and VersionOf " + dos;
        ask = [dos] {
          std::optional<dos::FileVersion> version = dos::VersionOf(dos);
          std::string answer = FileExists(dos) ? "there" : "missing";
          if (version) {
            answer += " " + std::to_string(version->size) + " " + std::to_string(version->modified);
          }
          return answer;
        };
        break;
      case 3:
        what = "CanReplaceBeside " + dos;
        ask = [dos] { return std::string(dos::CanReplaceBeside(dos) ? "yes" : "no"); };
        break;
      case 4:
        what = "TempNameBeside " + dos;
        ask = [dos] {
          std::string name(dos::TempNameBeside(dos));
          // The random letters differ from call to call; the folder and the form do not.
          return name.size() > kRandomLetters ? name.substr(0, name.size() - kRandomLetters) : name;
        };
        break;
      default:
        what = "DiskSize and DriveTarget of D:";
        ask = [] {
          std::optional<std::string> target = dos::DriveTarget(kDriveD);
          return std::to_string(dos::DiskSize(kDriveD) > 0) + " " + target.value_or("missing");
        };
        break;
    }
    std::string kept = ask();
    std::string fresh = FreshAnswer(ask);
    Note(what + ": " + kept);
    if (kept == fresh) return true;
    log_ += "  ** a process with nothing kept answers: " + fresh + "\n";
    return false;
  }

  TempHome& home_;
  std::mt19937 random_;
  bool mounts_;
  int sticks_ = 0;
  std::string root_;
  std::string drive_folder_;
  bool through_via_ = false;
  std::string log_;
};

void RunCases(bool mounts) {
  unsigned first_seed = static_cast<unsigned>(std::time(nullptr));
  if (const char* given = std::getenv("MIRRABEL_DIFFERENTIAL_SEED")) {
    first_seed = static_cast<unsigned>(std::strtoul(given, nullptr, 10));
  }
  constexpr int kRuns = 8, kSteps = 120;
  for (int run = 0; run < kRuns; ++run) {
    unsigned seed = first_seed + run;
    TempHome home;
    Differential case_run(home, seed, mounts);
    bool agreed = true;
    for (int step = 0; step < kSteps && agreed; ++step) agreed = case_run.Step();
    ASSERT_TRUE(agreed) << "seed " << seed << " (MIRRABEL_DIFFERENTIAL_SEED=" << seed
                        << "), the steps:\n"
                        << case_run.Log();
  }
}

TEST(FileServicesDifferential, KeptAnswersMatchAFreshProcessAfterEveryChange) {
  RunCases(false);
}

TEST(FileServicesDifferential, KeptAnswersMatchAFreshProcessAsVolumesComeAndGo) {
  testing_support::RunAsRootWithOwnMounts("mounting tmpfs volumes at the drive's folder",
                                          [] { RunCases(true); });
}

// An overlay, a container's or a live system's root, is taken as this machine's own disk: what
// its change notices say is kept as on any other.
TEST(FileServicesDifferential, KeptAnswersMatchAFreshProcessOnAnOverlay) {
  testing_support::RunAsRootWithOwnMounts("mounting an overlay for the tree", [] {
    TempHome layers;
    std::string at = layers.Root();
    for (const char* folder : {"/lower", "/upper", "/work", "/merged"}) {
      mkdir((at + folder).c_str(), 0755);
    }
    std::string options =
        "lowerdir=" + at + "/lower,upperdir=" + at + "/upper,workdir=" + at + "/work";
    if (mount("overlay", (at + "/merged").c_str(), "overlay", 0, options.c_str()) != 0) {
      GTEST_SKIP() << "the kernel mounts no overlay here: " << std::strerror(errno);
    }
    setenv("TMPDIR", (at + "/merged").c_str(), 1);
    RunCases(false);
  });
}

}  // namespace
