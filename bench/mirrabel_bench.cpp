// The program's file work timed beside the plain tools that do the same work on the same
// files, on warm caches. The contestants of a figure take turns round by round, so a slow
// moment of the machine falls on all of them alike; each round gives one ratio of ours to the
// anchor, and a figure is the median of those ratios with their range. Figures (a) to (d) run
// on C: (the host file system) in a folder of its own; (e) copies onto a small tmpfs mounted as
// drive A:, as root or in a user namespace of its own; (f) onto an exFAT image on a loop device
// served through exfat-fuse as A:, as root only.
//
//   mirrabel_bench [--dir DIR] [--runs N] [--big-mib N] [--figures abcdef]
//
// Exit code 0 when every figure meets its target, 1 when one misses, 2 when the benchmark
// itself could not run.

#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/conflict.h"
#include "engine/copy.h"
#include "engine/status.h"
#include "platform/dos/dos.h"
#include "platform/win/display/scripted/scripted_display.h"
#include "storage/balance_record.h"
#include "storage/links.h"
#include "storage/program_state.h"
#include "tests/support/fuse_volume.h"
#include "tests/support/temp_home.h"
#include "tests/support/user_namespace.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testing_support::TempHome;

struct Options {
  std::string dir;  // where the files are made
  int runs = 0;     // timed runs per figure; 0: each its own
  std::int64_t big_file_bytes = std::int64_t{1} << 30;
  std::string figures = "abcdef";  // which figures to take
};

// The program home the figures work in; made by main.
TempHome* bench_home = nullptr;

// Ends the benchmark through main, which removes its folder.
[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what);
}

void Require(bool condition, const std::string& what) {
  if (!condition) Fail(what);
}

// ---- Files on the host side, for setting up a figure ----

constexpr int kLinks = 1000;
constexpr std::size_t kSmallFileBytes = 64 * 1024;
constexpr std::time_t kOlder = 1700000000;  // a moment in 2023, on an even second
constexpr std::time_t kNewer = kOlder + 10;

// Bytes that no file system can store as a hole or compress away.
std::string Noise(std::size_t size, std::uint64_t seed) {
  std::string bytes(size, '\0');
  std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
  for (char& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    byte = static_cast<char>(state);
  }
  return bytes;
}

void WriteBigFile(const std::string& path, std::int64_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  Require(fd >= 0, "cannot create " + path);
  std::string chunk = Noise(1 << 20, 1);
  for (std::int64_t written = 0; written < size;) {
    std::memcpy(chunk.data(), &written, sizeof written);  // every MiB its own
    std::size_t want = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(chunk.size()), size - written));
    ssize_t stored = ::write(fd, chunk.data(), want);
    Require(stored > 0, "cannot write " + path);
    written += stored;
  }
  Require(::close(fd) == 0, "cannot write " + path);
}

std::string Numbered(const std::string& dir, int number) {
  char name[16];
  std::snprintf(name, sizeof name, "/f%04d", number);
  return dir + name;
}

void EmptyFolder(const std::string& dir) {
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) fs::remove(entry.path());
}

bool SameSizeAndTime(const std::string& first, const std::string& second) {
  struct stat a {
  }, b{};
  return ::stat(first.c_str(), &a) == 0 && ::stat(second.c_str(), &b) == 0 &&
         a.st_size == b.st_size && a.st_mtime == b.st_mtime;
}

// Runs a tool and waits for it; a tool that cannot run or fails ends the benchmark.
void RunTool(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int error = ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  Require(error == 0, arguments[0] + " cannot be started: " + std::strerror(error) +
                          (arguments[0] == "rsync" ? " (apt-get install -y rsync)" : ""));
  int status = 0;
  Require(::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0,
          arguments[0] + " failed");
}

// ---- Timing ----

// One side of a figure: `prepare` puts the files back as the figure starts from and is not
// timed; `run` does the work and is timed; `check`, when given, looks at the result.
struct Contestant {
  std::function<void()> prepare;
  std::function<void()> run;
  std::function<void()> check;
};

double Median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  std::size_t middle = samples.size() / 2;
  return samples.size() % 2 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2;
}

// Runs every contestant once to warm the caches, then `runs` rounds in which each runs once in
// turn. Returns each one's seconds, round by round.
using Rounds = std::vector<std::vector<double>>;
Rounds Race(int runs, const std::vector<Contestant>& contestants) {
  Rounds samples(contestants.size());
  for (int round = 0; round <= runs; ++round) {
    for (std::size_t i = 0; i < contestants.size(); ++i) {
      const Contestant& contestant = contestants[i];
      if (contestant.prepare) contestant.prepare();
      auto start = std::chrono::steady_clock::now();
      contestant.run();
      std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      if (contestant.check) contestant.check();
      if (round > 0) samples[i].push_back(took.count());
    }
  }
  return samples;
}

// Lets the disk finish what earlier runs left in the cache, so that it does not write back
// during the next timed run.
void Settle() {
  ::sync();
}

// ---- The figures ----

// How a figure's ratios must lie: their median at most the limit, or every one of them.
enum class Target { kMedianAtMost, kEveryRunAtMost };

struct Figure {
  std::string name;
  std::vector<double> seconds;  // ours, round by round
  std::string anchor;
  std::vector<double> anchor_seconds;
  Target target;
  double limit;

  std::vector<double> Ratios() const {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < seconds.size(); ++i)
      ratios.push_back(seconds[i] / anchor_seconds[i]);
    return ratios;
  }
  bool Met() const {
    std::vector<double> ratios = Ratios();
    return target == Target::kMedianAtMost
               ? Median(ratios) <= limit
               : *std::max_element(ratios.begin(), ratios.end()) <= limit;
  }
};

int Runs(const Options& options, int own) {
  return options.runs > 0 ? options.runs : own;
}

// The DOS path of a host file; each folder's DOS name is asked once, as naming a host path
// asks every drive of the table.
CountedString DosPathOf(const std::string& host_path, std::map<std::string, std::string>* folders) {
  std::size_t slash = host_path.rfind('/');
  std::string folder = host_path.substr(0, slash);
  auto known = folders->find(folder);
  if (known == folders->end()) known = folders->emplace(folder, dos::DosPathOf(folder)).first;
  return CountedString(known->second + "\\" + host_path.substr(slash + 1));
}

void SetLinks(const std::vector<std::string>& sources,
              const std::vector<std::string>& destinations) {
  std::map<std::string, std::string> folders;
  LinkCount = 0;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    ++LinkCount;
    LinkAt(LinkCount).source = DosPathOf(sources[i], &folders);
    LinkAt(LinkCount).destination = DosPathOf(destinations[i], &folders);
  }
}

void BalanceEveryLink() {
  for (int index = 1; index <= LinkCount; ++index) BalancePair(index);
}

// ---- The record of balanced pairs ----

// Figures (a), (c) and (d) are also taken with the record of balanced pairs beside the same work
// without it, in the same rounds: the record may cost 5% at most.
constexpr double kRecordLimit = 1.05;

SideState StateOf(const std::string& host_path) {
  struct stat status {};
  Require(::stat(host_path.c_str(), &status) == 0, "cannot stat " + host_path);
  return SideState{dos::PackTime(status.st_mtime), status.st_size};
}

// The record on the disk with one entry per link, `last(i)` for link i (from 0); its checks on.
void WriteRecordOfEveryLink(const std::function<BalancedState(int)>& last) {
  UseLastBalancedState(true);
  fs::remove(bench_home->Home() + "/MIRRABEL.BAL");
  LoadBalanceRecord();
  for (int i = 0; i < LinkCount; ++i) {
    RememberBalanced(LinkAt(i + 1).source, LinkAt(i + 1).destination, last(i));
  }
  SaveBalanceRecord();
}

// A balancing run as the program makes it with the record: read by the reload before the run,
// written once after it.
void BalanceEveryLinkWithTheRecord() {
  LoadBalanceRecord();
  BalanceEveryLink();
  SaveBalanceRecord();
}

Figure RecordFigure(const std::string& name, const std::vector<double>& with,
                    const std::vector<double>& without) {
  return {name + ", record",     with,        "the same without it", without,
          Target::kMedianAtMost, kRecordLimit};
}

// (a) What a reload costs on top of the bare system calls: StatusLabel opens each file of a
// link twice (the presence test, then the stamp), so the anchor opens, queries and closes
// every file twice.
std::vector<Figure> StatusPass(const Options& options, const std::string& root) {
  std::string dir = root + "/status";
  fs::create_directories(dir);
  std::vector<std::string> sources, destinations, files;
  for (int i = 0; i < kLinks; ++i) {
    sources.push_back(Numbered(dir, 2 * i));
    destinations.push_back(Numbered(dir, 2 * i + 1));
    TempHome::WriteFile(sources.back(), "source");
    TempHome::WriteFile(destinations.back(), "destination");
    TempHome::SetMtime(sources.back(), kNewer);
    TempHome::SetMtime(destinations.back(), i % 2 ? kNewer : kOlder);
    files.push_back(sources.back());
    files.push_back(destinations.back());
  }
  SetLinks(sources, destinations);

  int identical = 0;
  auto label_every_link = [&] {
    identical = 0;
    for (int position = 1; position <= LinkCount; ++position) {
      const Link& link = LinkAt(position);
      identical += StatusLabel(link.source, link.destination) == "Identical: ";
    }
  };
  auto labels_right = [&] { Require(identical == kLinks / 2, "StatusLabel gave wrong labels"); };
  Contestant ours{[] { UseLastBalancedState(false); }, label_every_link, labels_right};
  // The record knows every pair as it stands, as after a run.
  WriteRecordOfEveryLink([&](int i) {
    return BalancedState{StateOf(sources[i]), StateOf(destinations[i])};
  });
  Contestant with_record{[] { UseLastBalancedState(true); },
                         [&] {
                           LoadBalanceRecord();
                           label_every_link();
                         },
                         labels_right};
  Contestant anchor{{},
                    [&] {
                      for (const std::string& file : files) {
                        for (int twice = 0; twice < 2; ++twice) {
                          int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
                          struct stat status {};
                          Require(fd >= 0 && ::fstat(fd, &status) == 0, "cannot open " + file);
                          ::close(fd);
                        }
                      }
                    },
                    {}};
  Rounds rounds = Race(Runs(options, 21), {ours, anchor, with_record});
  return {{"(a) status of 1000 links", rounds[0], "open+fstat+close x2, 2000 files", rounds[1],
           Target::kMedianAtMost, 1.2},
          RecordFigure("(a) status", rounds[2], rounds[0])};
}

// (b) One large copy onto a missing target, beside the two tools a user would reach for.
std::vector<Figure> BigCopy(const Options& options, const std::string& root) {
  std::string dir = root + "/big";
  fs::create_directories(dir);
  std::string source = dir + "/source.bin";
  WriteBigFile(source, options.big_file_bytes);
  TempHome::SetMtime(source, kOlder);
  std::string ours_target = dir + "/ours.bin", cp_target = dir + "/cp.bin",
              rsync_target = dir + "/rsync.bin";
  CountedString from = dos::DosPathOf(source), to = dos::DosPathOf(ours_target);

  // Every run starts with no copy on the disk, so the figure needs room for two files only.
  auto remove_copies = [&] {
    for (const std::string& target : {ours_target, cp_target, rsync_target}) fs::remove(target);
    Settle();
  };
  auto same_as_source = [&source](const std::string& path) {
    return [&source, path] {
      Require(SameSizeAndTime(source, path), path + " is not a copy of the source");
    };
  };
  Contestant ours{remove_copies, [&] { CopyFileOver(from, to); }, same_as_source(ours_target)};
  Contestant cp{remove_copies,
                [&] {
                  RunTool({"cp", "--preserve=timestamps", source, cp_target});
                },
                same_as_source(cp_target)};
  Contestant rsync{remove_copies,
                   [&] {
                     RunTool({"rsync", "-t", source, rsync_target});
                   },
                   same_as_source(rsync_target)};
  Rounds rounds = Race(Runs(options, 5), {ours, cp, rsync});
  fs::remove_all(dir);

  char name[64];
  std::snprintf(name, sizeof name, "(b) copy %lld MiB onto a missing file",
                static_cast<long long>(options.big_file_bytes >> 20));
  return {{name, rounds[0], "cp --preserve=timestamps", rounds[1], Target::kMedianAtMost, 1.1},
          {name, rounds[0], "rsync -t", rounds[2], Target::kMedianAtMost, 1.0}};
}

// The plain tools' side of a figure of new copies: the commands that copy `sources`, the files
// of `source_dir`, into `cp_dir`, which is made before them or left for them to make.
struct CopyAnchor {
  std::string name;
  bool folder_made_first;
  std::function<std::vector<std::vector<std::string>>(const std::string& source_dir,
                                                      const std::vector<std::string>& sources,
                                                      const std::string& cp_dir)>
      commands;
};

// One cp that copies every file into the folder.
const CopyAnchor kOneCp{
    "one cp --preserve=timestamps", true,
    [](const std::string&, const std::vector<std::string>& sources, const std::string& cp_dir) {
      std::vector<std::string> command = {"cp", "--preserve=timestamps"};
      command.insert(command.end(), sources.begin(), sources.end());
      command.push_back(cp_dir);
      return std::vector<std::vector<std::string>>{command};
    }};

// A balancing run of `count` links that creates every destination in `target_root`, beside the
// plain tools doing the same, and, when asked, beside the same run with the record.
enum class WithRecord { kAlso, kNo };
std::vector<Figure> NewCopiesInto(const Options& options, const std::string& source_root,
                                  const std::string& target_root, int count,
                                  const CopyAnchor& anchor, const std::string& name, int runs,
                                  double limit, WithRecord with_record = WithRecord::kNo) {
  std::string source_dir = source_root + "/source", ours_dir = target_root + "/ours",
              cp_dir = target_root + "/cp";
  for (const std::string& dir : {source_dir, ours_dir}) fs::create_directories(dir);
  std::vector<std::string> sources, destinations;
  for (int i = 0; i < count; ++i) {
    sources.push_back(Numbered(source_dir, i));
    destinations.push_back(Numbered(ours_dir, i));
    TempHome::WriteFile(sources.back(), Noise(kSmallFileBytes, i));
    TempHome::SetMtime(sources.back(), kOlder);
  }
  std::vector<std::vector<std::string>> commands = anchor.commands(source_dir, sources, cp_dir);
  SetLinks(sources, destinations);

  auto copied = [&] {
    for (int i = 0; i < count; ++i) {
      Require(SameSizeAndTime(sources[i], destinations[i]),
              destinations[i] + " is not a copy of its source");
    }
  };
  Contestant ours{[&] {
                    UseLastBalancedState(false);
                    EmptyFolder(ours_dir);
                    Settle();
                  },
                  BalanceEveryLink, copied};
  Contestant cp{
      [&] {
        fs::remove_all(cp_dir);
        if (anchor.folder_made_first) fs::create_directories(cp_dir);
        Settle();
      },
      [&] {
        for (const std::vector<std::string>& command : commands) RunTool(command);
      },
      [&] {
        Require(SameSizeAndTime(sources.back(), cp_dir + sources.back().substr(source_dir.size())),
                "the tools did not copy " + sources.back());
      }};
  // The record knows the sources as they are and has the destinations as they were before,
  // so every entry is written anew.
  Contestant ours_with_record{[&] {
                                EmptyFolder(ours_dir);
                                WriteRecordOfEveryLink([&](int i) {
                                  return BalancedState{StateOf(sources[i]), SideState{}};
                                });
                                Settle();
                              },
                              BalanceEveryLinkWithTheRecord, copied};
  std::vector<Contestant> contestants = {ours, cp};
  if (with_record == WithRecord::kAlso) contestants.push_back(ours_with_record);
  Rounds rounds = Race(Runs(options, runs), contestants);
  fs::remove_all(source_dir);
  fs::remove_all(ours_dir);
  fs::remove_all(cp_dir);
  std::vector<Figure> figures = {
      {name, rounds[0], anchor.name, rounds[1], Target::kMedianAtMost, limit}};
  if (with_record == WithRecord::kAlso) {
    figures.push_back(RecordFigure(name.substr(0, 3) + " new copies", rounds[2], rounds[0]));
  }
  return figures;
}

// (c) New copies on C:.
std::vector<Figure> NewCopies(const Options& options, const std::string& root) {
  return NewCopiesInto(options, root + "/new", root + "/new", kLinks, kOneCp,
                       "(c) balance 1000 new 64 KiB copies", 7, 1.3, WithRecord::kAlso);
}

// (e) New copies onto a removable drive: a tmpfs mounted as A:, where every copy is flushed
// before it is renamed, as on a stick. The mount is made in a mount namespace of the
// benchmark's own (in a user namespace when not root), so nothing stays mounted after it.
std::vector<Figure> NewCopiesOnA(const Options& options, const std::string& root) {
  std::string stick = root + "/stick";
  fs::create_directories(stick);
  Require(::mount("mirrabel-bench", stick.c_str(), "tmpfs", 0, "size=256m") == 0,
          std::string("cannot mount a tmpfs as A: ") + std::strerror(errno));
  bench_home->LinkDrive('A', stick);  // the real mount-point check decides
  std::vector<Figure> figures = NewCopiesInto(options, root + "/to-stick", stick, kLinks, kOneCp,
                                              "(e) 1000 new 64 KiB copies onto A:", 7, 1.5);
  ::umount2(stick.c_str(), MNT_DETACH);
  return figures;
}

// cp copying the source folder whole, then sync flushing what it wrote, as a user would make
// sure the files are on the stick.
const CopyAnchor kCpTreeAndSync{
    "cp -p -r, then sync -f", false,
    [](const std::string& source_dir, const std::vector<std::string>&, const std::string& cp_dir) {
      return std::vector<std::vector<std::string>>{{"cp", "-p", "-r", source_dir, cp_dir},
                                                   {"sync", "-f", cp_dir}};
    }};

// (f) New copies onto an exFAT stick served through FUSE (exfat-fuse on a loop device, as older
// systems serve it), 300 and then 1000 of them: the cost of a copy must not grow with the
// folder. Left out, with the reason, where FUSE or loop devices are missing.
std::vector<Figure> NewCopiesOnFuse(const Options& options, const std::string& root) {
  std::string stick = root + "/exfat";
  fs::create_directories(stick);
  testing_support::ExfatThroughFuse mounted(root + "/exfat.img", stick, std::int64_t{512} << 20);
  if (!mounted.Refusal().empty()) {
    std::fprintf(stderr, "mirrabel_bench: figure (f) left out: %s\n", mounted.Refusal().c_str());
    return {};
  }
  bench_home->LinkDrive('A', stick);
  std::vector<Figure> figures;
  for (int count : {300, 1000}) {
    char name[64];
    std::snprintf(name, sizeof name, "(f) %d new 64 KiB copies, exFAT FUSE", count);
    std::vector<Figure> measured = NewCopiesInto(options, root + "/to-fuse", stick, count,
                                                 kCpTreeAndSync, name, count < kLinks ? 7 : 5, 1.5);
    figures.insert(figures.end(), measured.begin(), measured.end());
  }
  return figures;
}

// (d) A balancing run over pairs that both exist, half of them newer on each side, beside
// rsync run once in each direction.
std::vector<Figure> BothWays(const Options& options, const std::string& root) {
  std::string a_dir = root + "/both/a", b_dir = root + "/both/b";
  for (const std::string& dir : {a_dir, b_dir}) fs::create_directories(dir);
  std::vector<std::string> a_files, b_files;
  for (int i = 0; i < kLinks; ++i) {
    a_files.push_back(Numbered(a_dir, i));
    b_files.push_back(Numbered(b_dir, i));
    TempHome::WriteFile(a_files.back(), Noise(kSmallFileBytes, 2 * i));
    TempHome::WriteFile(b_files.back(), Noise(kSmallFileBytes, 2 * i + 1));
  }
  SetLinks(a_files, b_files);

  auto age_half_each_side = [&] {
    for (int i = 0; i < kLinks; ++i) {
      TempHome::SetMtime(a_files[i], i % 2 ? kNewer : kOlder);
      TempHome::SetMtime(b_files[i], i % 2 ? kOlder : kNewer);
    }
    Settle();
  };
  auto balanced = [&] {
    for (int i = 0; i < kLinks; ++i) {
      Require(SameSizeAndTime(a_files[i], b_files[i]), a_files[i] + " was not balanced");
      Require(TempHome::Mtime(a_files[i]) == kNewer, a_files[i] + " got the older stamp");
    }
  };
  Contestant ours{[&] {
                    UseLastBalancedState(false);
                    age_half_each_side();
                  },
                  BalanceEveryLink, balanced};
  Contestant rsync{age_half_each_side,
                   [&] {
                     RunTool({"rsync", "-rt", "--update", a_dir + "/", b_dir + "/"});
                     RunTool({"rsync", "-rt", "--update", b_dir + "/", a_dir + "/"});
                   },
                   balanced};
  // Last balanced when both sides were older: one side of each pair changed since, as in daily
  // use, and every entry is written anew.
  Contestant ours_with_record{[&] {
                                age_half_each_side();
                                WriteRecordOfEveryLink([](int) {
                                  SideState older{dos::PackTime(kOlder), kSmallFileBytes};
                                  return BalancedState{older, older};
                                });
                                Settle();
                              },
                              BalanceEveryLinkWithTheRecord, balanced};
  Rounds rounds = Race(Runs(options, 7), {ours, rsync, ours_with_record});
  fs::remove_all(a_dir);
  fs::remove_all(b_dir);
  return {{"(d) balance 1000 pairs, both ways", rounds[0], "rsync -rt --update, each way",
           rounds[1], Target::kEveryRunAtMost, 0.85},
          RecordFigure("(d) both ways", rounds[2], rounds[0])};
}

// ---- Report ----

std::string Time(double seconds) {
  char text[32];
  if (seconds < 1) {
    std::snprintf(text, sizeof text, "%.1f ms", seconds * 1000);
  } else {
    std::snprintf(text, sizeof text, "%.2f s", seconds);
  }
  return text;
}

std::string TargetText(const Figure& figure) {
  char text[32];
  std::snprintf(text, sizeof text, "%s<= %.2fx",
                figure.target == Target::kEveryRunAtMost ? "each " : "", figure.limit);
  return text;
}

bool Report(const std::vector<Figure>& figures) {
  std::printf("%-38s %10s  %-32s %10s %7s %15s  %-12s %s\n", "figure", "median", "anchor", "median",
              "ratio", "ratio range", "target", "result");
  bool all_met = true;
  for (const Figure& figure : figures) {
    std::vector<double> ratios = figure.Ratios();
    auto [lowest, highest] = std::minmax_element(ratios.begin(), ratios.end());
    char range[32];
    std::snprintf(range, sizeof range, "%.2f-%.2fx", *lowest, *highest);
    std::printf("%-38s %10s  %-32s %10s %6.2fx %15s  %-12s %s\n", figure.name.c_str(),
                Time(Median(figure.seconds)).c_str(), figure.anchor.c_str(),
                Time(Median(figure.anchor_seconds)).c_str(), Median(ratios), range,
                TargetText(figure).c_str(), figure.Met() ? "pass" : "FAIL");
    all_met = all_met && figure.Met();
  }
  return all_met;
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  const char* tmpdir = std::getenv("TMPDIR");
  options.dir = tmpdir && *tmpdir ? tmpdir : "/tmp";
  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    bool has_value = i + 1 < argc;
    if (option == "--dir" && has_value) {
      options.dir = argv[++i];
    } else if (option == "--runs" && has_value) {
      options.runs = std::atoi(argv[++i]);
    } else if (option == "--figures" && has_value) {
      options.figures = argv[++i];
    } else if (option == "--big-mib" && has_value) {
      options.big_file_bytes = std::int64_t{std::atoi(argv[++i])} << 20;
    } else {
      std::fprintf(stderr,
                   "usage: mirrabel_bench [--dir DIR] [--runs N] [--big-mib N] [--figures abcdef]\n"
                   "  --dir DIR     folder on the host file system to work in (default "
                   "$TMPDIR or /tmp)\n"
                   "  --runs N      timed rounds per figure (default 21, 5, 7, 7, 7, 7 and 5)\n"
                   "  --big-mib N   size of the large copy (default 1024)\n"
                   "  --figures F   the figures to take, by letter (default abcdef)\n");
      std::exit(2);
    }
  }
  Require(options.big_file_bytes > 0, "--big-mib must be positive");
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  Options options = ParseOptions(argc, argv);
  if (options.figures.find_first_of("ef") != std::string::npos) {
    // A mount namespace of the benchmark's own (in a user namespace when not root), so that
    // the volumes of (e) and (f) stay nowhere after it.
    std::string refusal = testing_support::EnterOwnMounts();
    if (!refusal.empty()) {
      std::fprintf(stderr,
                   "mirrabel_bench: cannot mount for (e) and (f): %s (--figures abcd leaves them "
                   "out)\n",
                   refusal.c_str());
      return 2;
    }
  }
  std::string pattern = options.dir + "/mirrabel-bench.XXXXXX";
  Require(::mkdtemp(pattern.data()) != nullptr, "cannot make a folder in " + options.dir);
  const std::string root = pattern;

  // A message box would stop a real run for an answer; here it ends the benchmark.
  win::ScriptedDisplay display;
  win::SetDisplay(&display);
  int code = 2;
  try {
    TempHome home;
    bench_home = &home;
    ProgramDir = CountedString(home.HomeDos()) + "\\";
    HomeDir = CountedString(home.HomeDos());
    CurrentSet = {"Benchmark", "BENCH.MRB"};
    AllocateLinkTable();

    std::printf(
        "Mirrabel speed figures in %s: median and range of the per-round ratios, warm caches\n\n",
        root.c_str());
    std::vector<Figure> figures;
    const std::pair<char, std::vector<Figure> (*)(const Options&, const std::string&)> kFigures[] =
        {{'a', StatusPass}, {'b', BigCopy},      {'c', NewCopies},
         {'d', BothWays},   {'e', NewCopiesOnA}, {'f', NewCopiesOnFuse}};
    for (const auto& [letter, figure] : kFigures) {
      if (options.figures.find(letter) == std::string::npos) continue;
      std::vector<Figure> measured = figure(options, root);
      figures.insert(figures.end(), measured.begin(), measured.end());
    }
    code = Report(figures) ? 0 : 1;
    ReleaseLinkTable();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "mirrabel_bench: %s\n", error.what());
  }
  fs::remove_all(root);
  return code;
}
