#include "engine/conflict.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/copy.h"
#include "engine/desktop_window.h"
#include "engine/drive_check.h"
#include "storage/balance_record.h"

namespace {

constexpr int kDriveC = 3;
// How many numbered names a kept copy tries after its plain one.
constexpr int kKeptNames = 99;

std::time_t clock_for_testing = 0;
bool checks_in_use = true;

std::time_t Now() {
  return clock_for_testing != 0 ? clock_for_testing : std::time(nullptr);
}

// One side of a pair as it stands on the disk; absent when it does not open for reading.
struct Side {
  const CountedString& path;
  bool present = false;
  SideState state;
};

Side SideOf(const CountedString& path, const std::optional<dos::FileVersion>& version) {
  if (!version) return Side{path, false, {}};
  return Side{path, true, SideState{dos::PackTime(version->modified), version->size}};
}

Side Look(const CountedString& path) {
  return SideOf(path, path.empty() ? std::nullopt : dos::VersionOf(path));
}

struct Pair {
  Side source;
  Side destination;
};

Pair Look(const CountedString& source, const CountedString& destination) {
  return Pair{Look(source), Look(destination)};
}

// A stamp is more than the margin ahead of the clock when it is above the stamp of that moment
// (stamps grow with time, and a stamp's moment is an even second). A reload asks for every
// pair, so the stamp is made once per tick of the clock.
bool InFuture(const Side& side) {
  static std::time_t limit_made = -1;
  static dos::PackedTime limit = 0;
  std::time_t now_limit = Now() + kFutureMargin;
  if (now_limit != limit_made) {
    limit_made = now_limit;
    limit = dos::PackTime(now_limit);
  }
  return side.state.stamp > limit;
}

// Both files are read only when their sizes agree; one that cannot be read to its end is
// taken as different, so that nothing is recorded or overwritten on a guess.
bool SameBytes(const Pair& pair) {
  if (pair.source.state.size != pair.destination.state.size) return false;
  dos::SetFileMode(dos::AccessMode::kReadOnly);
  dos::BlockFile first, second;
  first.Open(pair.source.path, 1);
  second.Open(pair.destination.path, 1);
  dos::SetFileMode(dos::AccessMode::kReadWrite);
  bool same = dos::IoResult() == dos::kOk;
  std::vector<char> first_block(COPY_BLOCK_SIZE), second_block(COPY_BLOCK_SIZE);
  while (same && !first.Eof()) {
    std::size_t count = first.Read(first_block.data(), COPY_BLOCK_SIZE);
    same = second.Read(second_block.data(), count) == count &&
           std::memcmp(first_block.data(), second_block.data(), count) == 0 &&
           dos::IoResult() == dos::kOk;
  }
  if (first.IsOpen()) first.Close();
  if (second.IsOpen()) second.Close();
  return dos::IoResult() == dos::kOk && same;
}

// What the bytes of a pair were found to be while its sides stood as they do: every reload
// asks again about a pair whose two files both changed, and reading two large files at each
// one would hold up the window. A few pairs are remembered, the latest first.
struct Compared {
  std::string source, destination;
  BalancedState sides;
  bool same;
};
constexpr std::size_t kComparedKept = 16;

bool SameBytesAsLastFound(const Pair& pair) {
  static std::vector<Compared> compared;
  BalancedState sides{pair.source.state, pair.destination.state};
  for (const Compared& known : compared) {
    if (known.sides == sides && known.source == pair.source.path.view() &&
        known.destination == pair.destination.path.view()) {
      return known.same;
    }
  }
  bool same = SameBytes(pair);
  if (compared.size() == kComparedKept) compared.pop_back();
  compared.insert(compared.begin(),
                  Compared{pair.source.path.str(), pair.destination.path.str(), sides, same});
  return same;
}

// Which files of a pair changed since the record's entry of it (each in stamp or size).
struct Changes {
  bool source = false;
  bool destination = false;
};

// A conflict: the file that the newer would be copied over changed since the record's entry,
// and the two differ in bytes, so that the copy would lose an edit. Both files changed, or the
// older one alone (a clock behind the other machine's dates an edit before a file it did not
// touch). A missing side is no conflict: nothing of it could be lost; nor is a side with the
// oldest stamp, which the repair gives a copy cut short: it holds no edit of a user's.
std::optional<Changes> Conflict(const Pair& pair, PairState state) {
  if (!pair.source.present || !pair.destination.present) return std::nullopt;
  const BalancedState* last = LastBalanced(pair.source.path, pair.destination.path);
  if (last == nullptr) return std::nullopt;
  auto changed = [](const SideState& was, const Side& side) {
    return was != side.state && side.state.stamp != dos::kOldestStamp;
  };
  Changes changes{changed(last->source, pair.source), changed(last->destination, pair.destination)};
  bool older_changed = state == PAIR_FIRST_NEWER    ? changes.destination
                       : state == PAIR_SECOND_NEWER ? changes.source
                                                    : changes.source && changes.destination;
  if (!older_changed || SameBytesAsLastFound(pair)) return std::nullopt;
  return changes;
}

bool NewerInFuture(const Pair& pair, PairState state) {
  return (state == PAIR_FIRST_NEWER && InFuture(pair.source)) ||
         (state == PAIR_SECOND_NEWER && InFuture(pair.destination));
}

// A stamp as the user's clock shows it: "2026-12-25 09:30", and the form a kept name takes of
// it, "2026-12-25 0930", which is valid on FAT and sorts by date.
std::string LocalTime(dos::PackedTime stamp, const char* format) {
  std::time_t moment = dos::UnpackTime(stamp);
  std::tm fields{};
  localtime_r(&moment, &fields);
  char text[32];
  std::strftime(text, sizeof text, format, &fields);
  return text;
}

// Where the older file of a conflict is kept: beside it, under its own name with
// " (older 2026-12-25 0930)" before the extension, and a number after the date for the second
// and later names. A name that would not fit a path is shortened before the addition, never
// inside a UTF-8 character. Empty when even that does not fit.
CountedString KeptName(const Side& older, int number) {
  std::string_view path = older.path.view();
  std::size_t name_start = path.rfind('\\') + 1;  // npos + 1 is 0: a name alone
  std::size_t dot = path.rfind('.');
  std::size_t extension_start =
      dot != std::string_view::npos && dot > name_start ? dot : path.size();
  std::string addition = " (older ";
  addition += LocalTime(older.state.stamp, "%Y-%m-%d %H%M");
  if (number > 1) addition.append(" ").append(std::to_string(number));
  addition += ')';
  std::size_t extension_size = path.size() - extension_start;
  if (addition.size() + extension_size >= CountedString::kCapacity) return CountedString();
  std::size_t room = CountedString::kCapacity - addition.size() - extension_size;
  std::size_t stem_end = extension_start;
  if (stem_end > room) {
    stem_end = room;
    while (stem_end > name_start && (static_cast<unsigned char>(path[stem_end]) & 0xC0) == 0x80) {
      --stem_end;
    }
    if (stem_end <= name_start) return CountedString();
  }
  return CountedString(std::string(path.substr(0, stem_end)) + addition +
                       std::string(path.substr(extension_start)));
}

// The kept copy is made under a name that nothing has, never over a file (a name taken, also
// one that differs only in case on a FAT stick, makes the next number be tried); it gets the
// older file's stamp and, off the host's own disk, is on the disk before the copy over the
// older file begins. Returns the name made, or an empty one, with nothing left behind.
CountedString KeepCopyOf(const Side& older) {
  dos::BlockFile kept;
  CountedString kept_name;
  for (int number = 1; number <= kKeptNames && !kept.IsOpen(); ++number) {
    kept_name = KeptName(older, number);
    if (kept_name.empty()) return kept_name;
    kept.CreateNew(kept_name, 1, older.path);
    int error = dos::IoResult();
    if (error != dos::kOk && error != dos::kAccessDenied) return CountedString();
  }
  if (!kept.IsOpen()) return CountedString();
  dos::SetFileMode(dos::AccessMode::kReadOnly);
  dos::BlockFile original;
  original.Open(older.path, 1);
  dos::SetFileMode(dos::AccessMode::kReadWrite);
  if (original.IsOpen()) {
    kept.CopyRestOf(original);
    std::vector<char> block(COPY_BLOCK_SIZE);
    while (!original.Eof()) kept.Write(block.data(), original.Read(block.data(), block.size()));
    original.Close();
  }
  kept.SetTime(older.state.stamp);
  if (DriveNumberOf(kept_name) != kDriveC) kept.Sync();
  kept.Close();
  if (dos::IoResult() == dos::kOk) return kept_name;
  dos::Erase(kept_name);
  dos::IoResult();
  return CountedString();
}

std::string_view NameOf(const CountedString& path) {
  std::string_view text = path.view();
  return text.substr(text.rfind('\\') + 1);
}

constexpr const char* kSkipping = "Skipping file pair";
constexpr const char* kBothChanged = "Both files changed";
constexpr const char* kOlderChanged = "Older file changed";

// A conflict's older file is kept before the newer is copied over it. Where it cannot be kept,
// the pair is not copied: the edits stay where they are.
bool KeepOlder(const Pair& pair, PairState state, Changes changes) {
  if (state == PAIR_IDENTICAL) {
    ShowCopyMessage(
        "Both " + pair.source.path.str() + " and " + pair.destination.path.str() +
            " changed since they were last balanced, and neither is newer, so neither was "
            "copied.",
        kSkipping);
    return false;
  }
  bool source_newer = state == PAIR_FIRST_NEWER;
  const Side& newer = source_newer ? pair.source : pair.destination;
  const Side& older = source_newer ? pair.destination : pair.source;
  const std::string newer_path = newer.path.str(), older_path = older.path.str();
  bool both = changes.source && changes.destination;
  std::string what = both ? "Both " + newer_path + " and " + older_path +
                                " changed since they were last balanced.  "
                          : older_path + " changed since the pair was last balanced, but " +
                                newer_path + ", which did not change, is dated later.  ";
  std::string kept_one = both ? "older" : "changed";
  std::string not_copied = both ? "neither was copied." : "the pair was not copied.";
  // The older file stays as the kept copy, so the copy over it needs the newer's whole size.
  std::int64_t room = dos::DiskFree(DriveNumberOf(older.path)) - newer.state.size;
  if (room <= SPACE_RESERVE) {
    ShowCopyMessage(
        what + "There is not enough space to keep the " + kept_one + " one, so " + not_copied,
        kSkipping);
    return false;
  }
  CountedString kept = KeepCopyOf(older);
  if (kept.empty()) {
    ShowCopyMessage(what + "The " + kept_one + " one could not be kept, so " + not_copied,
                    kSkipping);
    return false;
  }
  std::string kept_name(NameOf(kept));
  if (both) {
    ShowCopyMessage("Both files changed since they were last balanced.  The older, " + older_path +
                        ", is kept beside it as " + kept_name + "; the newer, " + newer_path +
                        ", is copied over it.",
                    kBothChanged);
  } else {
    ShowCopyMessage(what + "The changed one is kept beside it as " + kept_name + "; " + newer_path +
                        " is copied over it.",
                    kOlderChanged);
  }
  return true;
}

}  // namespace

bool NeedsAttention(const CountedString& source, const CountedString& destination,
                    PairState state) {
  if (!checks_in_use) return false;
  Pair pair = Look(source, destination);
  return NewerInFuture(pair, state) || Conflict(pair, state).has_value();
}

bool ClearToCopy(const Link& link, PairState state) {
  if (!checks_in_use) return true;
  Pair pair = Look(link.source, link.destination);
  if (NewerInFuture(pair, state)) {
    const Side& newer = state == PAIR_FIRST_NEWER ? pair.source : pair.destination;
    ShowCopyMessage("The date of " + newer.path.str() + ", " +
                        LocalTime(newer.state.stamp, "%Y-%m-%d %H:%M") +
                        ", is more than a day ahead of this machine's clock, so its pair was not "
                        "balanced.",
                    kSkipping);
    return false;
  }
  std::optional<Changes> changes = Conflict(pair, state);
  return !changes || KeepOlder(pair, state, *changes);
}

void RecordIfBalanced(const Link& link, PairState state,
                      const std::optional<dos::FileVersion>& copy_left) {
  if (!checks_in_use) return;
  // The side a whole copy went to is as the copy read it back; the other is looked at.
  bool onto_source = copy_left && state == PAIR_SECOND_NEWER;
  bool onto_destination = copy_left && state == PAIR_FIRST_NEWER;
  Pair pair{onto_source ? SideOf(link.source, copy_left) : Look(link.source),
            onto_destination ? SideOf(link.destination, copy_left) : Look(link.destination)};
  if (!pair.source.present || !pair.destination.present) return;
  if (pair.source.state != pair.destination.state) return;
  BalancedState now{pair.source.state, pair.destination.state};
  const BalancedState* last = LastBalanced(link.source, link.destination);
  if (last != nullptr && *last == now) return;
  bool copied = state != PAIR_IDENTICAL;
  if (!copied && !SameBytes(pair)) return;
  RememberBalanced(link.source, link.destination, now);
}

void UseLastBalancedState(bool use) {
  checks_in_use = use;
}

void SetClockForTesting(std::time_t now) {
  clock_for_testing = now;
}
