#include "tests/campaign/steps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <tuple>

#include "platform/dos/dos.h"
#include "tests/campaign/versions.h"
#include "tests/campaign/world.h"
#include "tests/support/temp_home.h"

namespace campaign {
namespace {

using testing_support::TempHome;

constexpr std::time_t kFarFuture = 20 * 365 * 24 * 3600;
// The oldest stamp, 1980-01-01 00:00:00 UTC, that a target cut short is given.
constexpr std::time_t kOldestMoment = 315532800;
constexpr std::int64_t kSpaceReserve = 2048;
constexpr const char* kMarkerTail = ".mrb-unfinished";

// The sizes a linked file takes: three empty at first, then small, middling and large files.
std::int64_t SizeFor(int link, std::mt19937_64& random) {
  auto between = [&](std::int64_t low, std::int64_t high) {
    return std::uniform_int_distribution<std::int64_t>(low, high)(random);
  };
  if (link < 3) return between(kSmallestVersion, 64);
  if (link < 11) return between(kSmallestVersion, 4096);
  if (link < 17) return between(4096, 256 * 1024);
  return between(1024 * 1024, 3 * 1024 * 1024);
}

bool IsTemporaryName(const std::string& name) {
  std::size_t mark = name.rfind(".mrb-");
  return !name.empty() && name[0] == '.' && mark != std::string::npos &&
         name.size() == mark + 5 + 8;
}

bool IsMarkerName(const std::string& name) {
  return name.size() > std::string(kMarkerTail).size() &&
         name.compare(name.size() - std::string(kMarkerTail).size(), std::string::npos,
                      kMarkerTail) == 0;
}

using Look = std::array<std::array<Seen, 3>, kLinks>;

class Trial {
 public:
  Trial(World& world, Tally& tally) : world_(world), tally_(tally) {}

  std::optional<Failure> SetUp();
  std::optional<Failure> Take(const Step& step);

 private:
  std::optional<Failure> Edit(const Step& step);
  std::optional<Failure> Balance(const Step& step, int locked_link = -1);
  std::optional<Failure> RunAndCheck(const RunPlan& plan, int locked_link = -1);
  std::optional<Failure> Check(const Look& before, const Look& after, const RunPlan& plan,
                               const RunEnd& end, int locked_link);
  std::optional<Failure> FindKeptCopies(const RunEnd& end);
  void RemoveKeptCopies(Place place);
  bool LivesOn(int version, const std::array<Seen, 3>& copies) const;
  bool Told(int version) const;
  Look LookAtFiles();
  Failure Fail(const std::string& kind, const std::string& what, const RunEnd* end = nullptr);
  std::string FilesNow(const RunEnd* end);

  World& world_;
  Tally& tally_;
  Versions versions_;
  std::set<int> told_;               // versions a message named the kept copy of
  std::map<std::string, int> kept_;  // kept copies on the disks, by host path
  std::vector<std::string> outside_;
  // Each version's file, stamp slot (2 seconds) and size, as its edit made them.
  std::set<std::tuple<int, std::time_t, std::int64_t>> slots_taken_;
  // The copies that the last run killed left cut short, which its machine's start-up repairs.
  std::map<std::pair<int, Place>, Seen> cut_by_kill_;
  // The users' clock: a month behind the host's, three seconds on with every step, so that two
  // edits stamped now never share a 2-second slot, however quickly the steps run, and the
  // campaign's own stamps never come near the host's clock.
  std::time_t clock_ = std::time(nullptr) - 30 * 24 * 3600;
};

std::string JoinMessages(const std::vector<std::string>& messages) {
  std::string text;
  for (const std::string& message : messages) text += "    " + message + "\n";
  return text;
}

std::string Trial::FilesNow(const RunEnd* end) {
  std::string text;
  Look look = LookAtFiles();
  for (int link = 0; link < kLinks; ++link) {
    text += "  " + world_.FileName(link) + ":\n";
    for (Place place : kPlaces) {
      text += "    " + NameOf(place) + ": " +
              Describe(look[static_cast<std::size_t>(link)][static_cast<std::size_t>(place)]) +
              "\n";
    }
  }
  for (Place place : kPlaces) {
    text += "  other files in " + NameOf(place) + ":";
    for (const std::string& name : TempHome::NamesIn(world_.Folder(place))) {
      if (!IsLinkedName(name)) text += " " + name;
    }
    text += "\n";
  }
  text += std::string("  the stick is ") + (world_.Plugged() ? "plugged" : "pulled") +
          (world_.Filled(Place::kStick)
               ? ", filled to " + std::to_string(world_.FreeOn(Place::kStick)) + " bytes free"
               : "") +
          "\n";
  for (int side = 0; side < kSides; ++side) {
    Place work = WorkOf(side);
    if (world_.Filled(work)) {
      text += "  the disk of " + NameOf(work) + " is filled to " +
              std::to_string(world_.FreeOn(work)) + " bytes free\n";
    }
  }
  if (end != nullptr) {
    text += "  the last run: exit code " + std::to_string(end->exit_code) + ", signal " +
            std::to_string(end->signal) + ", " + std::to_string(end->moments) +
            " moments; it showed:\n" + JoinMessages(end->messages);
  }
  return text;
}

Failure Trial::Fail(const std::string& kind, const std::string& what, const RunEnd* end) {
  return Failure{0, kind, what, FilesNow(end)};
}

Look Trial::LookAtFiles() {
  Look look;
  for (int link = 0; link < kLinks; ++link) {
    for (Place place : kPlaces) {
      look[static_cast<std::size_t>(link)][static_cast<std::size_t>(place)] =
          versions_.Identify(link, world_.PathOf(place, link));
    }
  }
  return look;
}

std::optional<Failure> Trial::SetUp() {
  std::mt19937_64 random(12345);
  std::string index = "Campaign\r\nMRB1.MRB\r\n";
  for (int side = 0; side < kSides; ++side) {
    TempHome::WriteFile(world_.Home(side) + "/MIRRABEL.INX", index);
    std::string links;
    for (int link = 0; link < kLinks; ++link) {
      links += dos::DosPathOf(world_.PathOf(WorkOf(side), link)) + "\r\nA:\\DATA\\" +
               world_.FileName(link) + "\r\n";
    }
    TempHome::WriteFile(world_.Home(side) + "/MRB1.MRB", links);
  }
  std::time_t made = clock_ - 3600;
  for (int link = 0; link < kLinks; ++link) {
    int version = versions_.Add(link, kNoVersion, link < 3 ? 0 : SizeFor(link, random));
    std::string path = world_.PathOf(Place::kWorkA, link);
    TempHome::WriteFile(path, versions_.BytesOf(version));
    TempHome::SetMtime(path, made);
    slots_taken_.insert({link, made / 2, versions_[version].size});
  }
  outside_ = world_.Outside();
  // Each machine balances once before the first edit: A fills the stick, B takes it all.
  for (int side = 0; side < kSides; ++side) {
    RunPlan plan;
    plan.side = side;
    if (std::optional<Failure> failure = RunAndCheck(plan)) return failure;
  }
  Look look = LookAtFiles();
  for (int link = 0; link < kLinks; ++link) {
    const auto& row = look[static_cast<std::size_t>(link)];
    if (!(row[0] == row[1]) || !(row[1] == row[2]) || row[0].kind != Seen::kVersion) {
      return Fail("set-up", "the first balancing left " + world_.FileName(link) + " unbalanced");
    }
  }
  return std::nullopt;
}

std::optional<Failure> Trial::Take(const Step& step) {
  ++tally_.steps;
  ++tally_.by_kind[step.kind];
  clock_ += 3;
  std::optional<Failure> failure;
  switch (step.kind) {
    case Step::kEdit:
      failure = Edit(step);
      break;
    case Step::kBalance:
      failure = Balance(step);
      break;
    case Step::kPull:
      world_.Pull();
      break;
    case Step::kPlug:
      world_.Plug();
      break;
    case Step::kFill:
      world_.Fill(step.disk, 1024 + static_cast<std::int64_t>(step.seed % 12288));
      break;
    case Step::kEmpty:
      world_.Empty(step.disk);
      break;
    case Step::kLock: {
      std::string path = world_.PathOf(WorkOf(step.side), step.link);
      chmod(path.c_str(), static_cast<mode_t>(step.mode));
      failure = Balance(step, step.link);
      chmod(path.c_str(), 0644);
      break;
    }
    case Step::kTidy:
      // The user, told where each kept copy went, clears the stick and the machine's folder of
      // them.
      RemoveKeptCopies(Place::kStick);
      RemoveKeptCopies(WorkOf(step.side));
      break;
  }
  if (!failure && world_.Outside() != outside_) {
    failure =
        Fail("outside", "a file outside the homes, the working folders and the stick changed");
  }
  return failure;
}

void Trial::RemoveKeptCopies(Place place) {
  std::string folder = world_.Folder(place) + "/";
  for (auto copy = kept_.begin(); copy != kept_.end();) {
    if (copy->first.rfind(folder, 0) == 0) {
      unlink(copy->first.c_str());
      copy = kept_.erase(copy);
    } else {
      ++copy;
    }
  }
}

std::optional<Failure> Trial::Edit(const Step& step) {
  std::mt19937_64 random(step.seed);
  std::string path = world_.PathOf(WorkOf(step.side), step.link);
  Seen now = versions_.Identify(step.link, path);
  int parent = now.kind == Seen::kVersion || now.kind == Seen::kFragment ? now.version : kNoVersion;
  std::int64_t size = step.new_size || now.size == 0 ? SizeFor(step.link, random) : now.size;
  std::time_t moment = clock_;
  struct stat stick;
  if (step.stamp >= 1 && step.stamp <= 3) {
    // Ahead of the stick's copy as another machine's clock stamped it; not of the oldest stamp
    // that marks a copy cut short, which no user's clock gives.
    bool on_stick = stat(world_.PathOf(Place::kStick, step.link).c_str(), &stick) == 0 &&
                    stick.st_mtim.tv_sec > kOldestMoment + 2 * 24 * 3600;
    moment = (on_stick ? stick.st_mtim.tv_sec : moment) + step.stamp;
  } else if (step.stamp == 4) {
    moment = std::time(nullptr) + kFarFuture;
  }
  // Stamps and sizes are all the program compares: an edit that takes the stamp slot and the
  // size of any copy of the file, or of any earlier version of it (which a machine's record of
  // its last balance may hold), cannot be told from it by any balancing, so the user's edit
  // changes the size then.
  for (bool alike = true; alike;) {
    alike = slots_taken_.count({step.link, moment / 2, size}) > 0;
    for (Place place : kPlaces) {
      Seen copy = versions_.Identify(step.link, world_.PathOf(place, step.link));
      alike = alike ||
              (copy.kind != Seen::kMissing && moment / 2 == copy.mtime / 2 && size == copy.size);
    }
    if (alike) ++size;
  }
  // A user whose disk is full makes room before saving (the filler goes, then the kept copies),
  // and the disk is as full again after it.
  Place work = WorkOf(step.side);
  constexpr std::int64_t kRoomToSave = 8192;  // a page over the size, and its entry
  bool filled = world_.Filled(work);
  std::int64_t free_before = world_.FreeOn(work);
  world_.MakeRoom(work, size + kRoomToSave);
  if (world_.FreeOn(work) < size + kRoomToSave) RemoveKeptCopies(work);
  int version = versions_.Add(step.link, parent, size);
  TempHome::WriteFile(path, versions_.BytesOf(version));
  TempHome::SetMtime(path, moment);
  slots_taken_.insert({step.link, moment / 2, size});
  if (filled) world_.Fill(work, free_before);
  return std::nullopt;
}

std::optional<Failure> Trial::Balance(const Step& step, int locked_link) {
  RunPlan plan;
  plan.side = step.side;
  plan.fault = step.fault;
  plan.plug_at_prompt = step.plug_at_prompt;
  plan.at_moment = step.at_moment;
  plan.in_place_only = step.in_place_only;
  if (std::optional<Failure> failure = RunAndCheck(plan, locked_link)) return failure;
  if (step.fault != Fault::kKill && step.fault != Fault::kPowerCut) return std::nullopt;
  // Started again after the kill: the start-up repair runs.
  RunPlan again;
  again.side = step.side;
  again.balance = false;
  return RunAndCheck(again, locked_link);
}

std::optional<Failure> Trial::RunAndCheck(const RunPlan& plan, int locked_link) {
  Look before = LookAtFiles();
  std::array<bool, 3> filled;
  std::array<std::int64_t, 3> free_before;
  for (Place place : kPlaces) {
    filled[static_cast<std::size_t>(place)] = world_.Filled(place);
    free_before[static_cast<std::size_t>(place)] = world_.FreeOn(place);
  }
  RunEnd end = RunProgram(world_, plan);
  ++tally_.runs;
  std::size_t fault = static_cast<std::size_t>(plan.fault);
  if (plan.fault != Fault::kNone)
    ++(end.fault_struck ? tally_.faults_struck : tally_.faults_missed)[fault];
  Look after = LookAtFiles();
  std::map<std::pair<int, Place>, Seen> cut;
  bool killed = end.fault_struck && (plan.fault == Fault::kKill || plan.fault == Fault::kPowerCut);
  for (int link = 0; killed && link < kLinks; ++link) {
    for (Place place : kPlaces) {
      const Seen& now = after[static_cast<std::size_t>(link)][static_cast<std::size_t>(place)];
      if (now.kind == Seen::kFragment &&
          !(before[static_cast<std::size_t>(link)][static_cast<std::size_t>(place)] == now))
        cut[{link, place}] = now;
    }
  }
  // The kept copies first: a version replaced may be one the run kept and named.
  std::optional<Failure> failure = FindKeptCopies(end);
  if (!failure) failure = Check(before, after, plan, end, locked_link);
  cut_by_kill_ = std::move(cut);
  // A copy written in place, where its disk had room for the whole new file beside the old one
  // whatever the run had copied before it: room for every file of the set once more.
  std::int64_t room_for_all = kSpaceReserve + 65536;
  for (const auto& row : before) {
    std::int64_t largest = 0;
    for (const Seen& copy : row) largest = std::max(largest, copy.size);
    room_for_all += largest;
  }
  for (int link = 0; !failure && link < kLinks; ++link) {
    for (Place place : kPlaces) {
      std::size_t l = static_cast<std::size_t>(link), p = static_cast<std::size_t>(place);
      const Seen& now = after[l][p];
      bool new_fragment = now.kind == Seen::kFragment && !(before[l][p] == now);
      if (!new_fragment) continue;
      ++tally_.in_place_fragments[p];
      if (!filled[p] && free_before[p] > room_for_all) {
        failure = Fail("written in place",
                       world_.FileName(link) + " in " + NameOf(place) +
                           " was cut short by a copy in place although its disk had " +
                           std::to_string(free_before[p]) + " bytes free",
                       &end);
      }
    }
  }
  return failure;
}

// Whether `version` is still there after a run: held, or edited on, by a copy of its file on a
// disk. (An edit of a copy cut short begins a file anew, which may go over a version that its
// own machine has since edited on: nothing is lost while that edit is there.)
bool Trial::LivesOn(int version, const std::array<Seen, 3>& copies) const {
  for (const Seen& copy : copies) {
    if (copy.kind == Seen::kVersion && versions_.IsAncestorOrSelf(version, copy.version)) {
      return true;
    }
  }
  return false;
}

// Whether a message named a kept copy of `version` or of an edit of it. A user who edited a
// version on one machine, and was told where that edit was kept, has it in the edit: the
// version itself may then go, as when its edit replaces it.
bool Trial::Told(int version) const {
  return std::any_of(told_.begin(), told_.end(),
                     [&](int kept) { return versions_.IsAncestorOrSelf(version, kept); });
}

// Whether the cut-short copy `seen` at `place` carries what tells every Mirrabel not to trust
// it: the oldest stamp, or its marker beside it.
bool IsMarked(const World& world, Place place, int link, const Seen& seen) {
  if (seen.mtime < kOldestMoment + 2 * 24 * 3600) return true;
  return TempHome::Exists(world.Folder(place) + "/." + world.FileName(link) + kMarkerTail);
}

std::optional<Failure> Trial::Check(const Look& before, const Look& after, const RunPlan& plan,
                                    const RunEnd& end, int locked_link) {
  if (end.hung) return Fail("hang", "the program outlived its time limit and was killed", &end);
  for (const std::string& message : end.messages) {
    if (message.find("Runtime error") != std::string::npos) {
      return Fail("runtime error", "the program ended with \"" + message + "\"", &end);
    }
  }
  if (!end.waited_for.empty()) {
    return Fail("waited", "the program waited for what the user did not give: " + end.waited_for,
                &end);
  }
  bool killed = end.fault_struck && (plan.fault == Fault::kKill || plan.fault == Fault::kPowerCut);
  bool orderly = plan.balance ? IsOrderlyEnd(end.exit_code) : end.exit_code == 0;
  if (!killed && !orderly) {
    return Fail("exit code",
                "the program ended with exit code " + std::to_string(end.exit_code) +
                    (end.signal != 0 ? ", signal " + std::to_string(end.signal) : ""),
                &end);
  }
  for (int link = 0; link < kLinks; ++link) {
    for (Place place : kPlaces) {
      std::size_t l = static_cast<std::size_t>(link), p = static_cast<std::size_t>(place);
      const Seen& was = before[l][p];
      Seen now = after[l][p];
      std::string where = world_.FileName(link) + " in " + NameOf(place);
      if (now.kind == Seen::kVersion && now.size == 0 && !(was == now)) {
        now = Seen{Seen::kFragment, kNoVersion, 0, now.mtime};  // emptied, not written empty
      }
      if (was == now) continue;
      if (link == locked_link && place == WorkOf(plan.side)) {
        return Fail("locked file",
                    where + " had no write or read permission and changed from " + Describe(was) +
                        " to " + Describe(now),
                    &end);
      }
      std::string change = where + " went from " + Describe(was) + " to " + Describe(now);
      // A version replaced by one that does not descend from it, whole or begun by a copy cut
      // short, with no message naming a kept copy of it and no file holding it or an edit of it.
      bool lost =
          was.kind == Seen::kVersion &&
          !(now.version != kNoVersion && versions_.IsAncestorOrSelf(was.version, now.version)) &&
          !Told(was.version) && !LivesOn(was.version, after[l]);
      switch (now.kind) {
        case Seen::kStranger:
          return Fail("bytes no one wrote", change, &end);
        case Seen::kMissing:
          return Fail("removed", change, &end);
        case Seen::kFragment: {
          for (Place other : kPlaces) {
            if (other != place && before[l][static_cast<std::size_t>(other)] == now &&
                now.size > 0) {
              return Fail("cut copy spread",
                          change + ", copied from the cut-short copy in " + NameOf(other), &end);
            }
          }
          if (lost) {
            return Fail("lost",
                        change +
                            ": a copy that does not descend from it was begun over "
                            "it, no message named a kept copy of it, and no file holds it "
                            "or an edit of it",
                        &end);
          }
          break;
        }
        case Seen::kVersion:
          if (lost) {
            return Fail("lost",
                        change +
                            ", which does not descend from it; no message named a kept copy of "
                            "it, and no file holds it or an edit of it",
                        &end);
          }
          break;
      }
    }
  }
  // What a cut-short copy leaves must say so to every Mirrabel, and a start-up that finds its
  // record gives it the oldest stamp. (A run killed is started again at once: its repair
  // comes then.)
  for (int link = 0; !killed && link < kLinks; ++link) {
    for (Place place : kPlaces) {
      const Seen& now = after[static_cast<std::size_t>(link)][static_cast<std::size_t>(place)];
      if (now.kind != Seen::kFragment) continue;
      std::string where = world_.FileName(link) + " in " + NameOf(place);
      if (!IsMarked(world_, place, link, now)) {
        return Fail("cut copy unmarked",
                    where + " holds " + Describe(now) + " without the oldest stamp or a marker",
                    &end);
      }
      bool cut_by_the_kill =
          cut_by_kill_.count({link, place}) > 0 && cut_by_kill_[{link, place}] == now;
      bool repaired_here = !plan.balance && cut_by_the_kill &&
                           (place == Place::kStick ? world_.Plugged() : place == WorkOf(plan.side));
      if (repaired_here && now.mtime >= kOldestMoment + 2 * 24 * 3600) {
        return Fail("not repaired at start-up",
                    where + " holds " + Describe(now) + " and start-up did not stamp it oldest",
                    &end);
      }
    }
  }
  return std::nullopt;
}

// Files that appeared beside the linked files: a kept copy holds a whole version and must be
// named by one of the run's messages; the program's own leftovers and markers are left alone.
std::optional<Failure> Trial::FindKeptCopies(const RunEnd& end) {
  for (auto copy = kept_.begin(); copy != kept_.end(); ++copy) {
    Seen seen = versions_.Identify(versions_[copy->second].link, copy->first);
    if (seen.kind != Seen::kVersion || seen.version != copy->second) {
      return Fail("kept copy touched",
                  copy->first + " held version " + std::to_string(copy->second) +
                      " and now holds " + Describe(seen),
                  &end);
    }
  }
  for (Place place : kPlaces) {
    std::string folder = world_.Folder(place);
    for (const std::string& name : TempHome::NamesIn(folder)) {
      std::string path = folder + "/" + name;
      if (kept_.count(path) > 0 || IsTemporaryName(name) || IsMarkerName(name)) continue;
      if (IsLinkedName(name)) continue;
      for (int link = 0; link < kLinks; ++link) {
        Seen seen = versions_.Identify(link, path);
        if (seen.kind != Seen::kVersion) continue;
        bool named = false;
        for (const std::string& message : end.messages) {
          named = named || message.find(name) != std::string::npos;
        }
        if (named) {
          kept_[path] = seen.version;
          told_.insert(seen.version);
          ++tally_.kept_copies;
        }
        break;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

const char* KindName(Step::Kind kind) {
  static const char* kNames[] = {"edit", "balance", "pull", "plug",
                                 "fill", "empty",   "lock", "tidy"};
  return kNames[kind];
}

const char* FaultName(Fault fault) {
  static const char* kNames[] = {"none", "kill", "powercut", "pullduring"};
  return kNames[static_cast<int>(fault)];
}

std::string Describe(const Step& step) {
  std::string side = step.side == 0 ? "A" : "B";
  std::string file = "FILE" + std::string(step.link < 9 ? "0" : "") + std::to_string(step.link + 1);
  auto run = [&] {
    std::string text = "balance on " + side;
    if (step.fault != Fault::kNone) {
      text += ", " + NameOf(step.fault) + " at write or flush " + std::to_string(step.at_moment) +
              (step.in_place_only ? " of the copies in place" : "");
    }
    if (step.plug_at_prompt) text += ", waiting for the stick, which is plugged back";
    return text;
  };
  switch (step.kind) {
    case Step::kEdit: {
      static const char* kStamps[] = {"stamped now", "1 s ahead", "2 s ahead", "3 s ahead",
                                      "stamped far in the future"};
      return "edit " + file + " on " + side + (step.new_size ? ", new size, " : ", same size, ") +
             kStamps[step.stamp];
    }
    case Step::kBalance:
      return run();
    case Step::kPull:
      return "pull the stick";
    case Step::kPlug:
      return "plug the stick back";
    case Step::kFill:
      return step.disk == Place::kStick ? "fill the stick"
                                        : "fill the disk of " + NameOf(step.disk);
    case Step::kEmpty:
      return step.disk == Place::kStick ? "empty the stick"
                                        : "empty the disk of " + NameOf(step.disk);
    case Step::kLock:
      return "make " + file + " on " + side + (step.mode == 0 ? " unreadable" : " read-only") +
             ", " + run();
    case Step::kTidy:
      return "remove the kept copies from the stick and from " + NameOf(WorkOf(step.side));
  }
  return "?";
}

std::vector<Step> DrawSteps(std::uint64_t seed, std::size_t count,
                            const std::set<std::string>& left_out) {
  std::mt19937_64 random(seed);
  // How often each kind of step comes, in the order of Step::Kind.
  std::discrete_distribution<int> kinds({36, 30, 4, 7, 6, 3, 5, 2});
  std::discrete_distribution<int> faults({46, 16, 20, 18});
  std::discrete_distribution<int> stamps({45, 15, 15, 15, 4});
  std::uniform_real_distribution<double> share(0.0, 1.0);
  std::vector<Step> steps;
  int pulled_on = -1;  // the machine whose run the stick was last pulled during
  for (std::size_t i = 0; i < count; ++i) {
    Step step;
    step.kind = static_cast<Step::Kind>(kinds(random));
    step.side = static_cast<int>(random() % kSides);
    step.link = static_cast<int>(random() % kLinks);
    step.new_size = random() % 3 == 0;
    step.stamp = stamps(random);
    step.seed = random();
    step.fault = static_cast<Fault>(faults(random));
    // Most runs write little, a run that copies large files a few hundred times: the moments
    // come early more often than late.
    double at = share(random);
    step.at_moment = 1 + static_cast<long>(at * at * 240);
    step.plug_at_prompt = random() % 2 == 0;
    step.mode = random() % 2 == 0 ? 0444 : 0;
    // Half the disks that are filled or emptied are the machine's own.
    step.disk = random() % 2 == 0 ? WorkOf(step.side) : Place::kStick;
    // Half the faults strike in a copy in place, which a full disk makes.
    step.in_place_only = random() % 2 == 0 && step.fault != Fault::kNone;
    if (step.in_place_only) step.at_moment = 1 + step.at_moment % 4;
    if (step.kind == Step::kLock && step.fault == Fault::kPull) step.fault = Fault::kNone;
    // What is left out becomes the plainest step of its kind, so the rest draws as before.
    if (left_out.count("ahead") > 0 && step.stamp >= 1 && step.stamp <= 3) step.stamp = 0;
    if (left_out.count("future") > 0 && step.stamp == 4) step.stamp = 0;
    if (left_out.count(FaultName(step.fault)) > 0) step.fault = Fault::kNone;
    if (left_out.count(KindName(step.kind)) > 0) step.kind = Step::kEdit;
    // A stick pulled during a run goes to the other machine next, more often than not, as a
    // stick that travels does: there only the markers tell its copies cut short.
    bool runs = step.kind == Step::kBalance || step.kind == Step::kLock;
    if (runs && pulled_on >= 0) {
      if (random() % 4 != 0) step.side = 1 - pulled_on;
      pulled_on = -1;
    }
    if (runs && step.fault == Fault::kPull) pulled_on = step.side;
    steps.push_back(step);
  }
  return steps;
}

std::optional<Failure> RunTrial(const std::vector<Step>& steps, Tally& tally, std::string& error,
                                const std::function<bool()>& keep_going) {
  World world(error);
  if (!error.empty()) return std::nullopt;
  Trial trial(world, tally);
  if (std::optional<Failure> failure = trial.SetUp()) {
    failure->step = steps.size();
    return failure;
  }
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (keep_going && !keep_going()) break;
    if (std::optional<Failure> failure = trial.Take(steps[i])) {
      failure->step = i;
      return failure;
    }
  }
  return std::nullopt;
}

}  // namespace campaign
