#include "engine/copy_record.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/drive_check.h"
#include "platform/dos/file_helpers.h"
#include "storage/home_files.h"
#include "storage/program_state.h"

namespace {

// ---- What the record and the marker say ----

// MIRRABEL.CPY names, two lines each, every line ended by CR LF, the copies that a crash may
// have left unfinished. The first line says what kind of file was being written, the size in
// bytes the copy was to reach and the moment it began (UTC seconds), so that a repair can tell
// whether the file is still as the copy left it:
//   IN PLACE <size> <began>     a target written in place, which may be cut short
//   TEMPORARY <size> <began>    a temporary file beside a target, which would be left over
// The second line is the file's full DOS path. A new version that is written unnamed and linked
// into place leaves nothing to repair and is not recorded. A record that does not parse in full,
// every entry, names nothing: a damaged or hand-made record must not stamp or erase a user's file.
//
// The marker beside a target written in place is named "." + the target's name + ".mrb-unfinished"
// (a name that FAT and exFAT sticks keep, hidden in a Linux listing) and holds the first line of
// the target's entry alone: "IN PLACE <size> <began>" and CR LF. It is on the target's own volume,
// so that a Mirrabel of another home, on another machine, knows the target may be cut short.
constexpr std::string_view kInPlaceTarget = "IN PLACE";
constexpr std::string_view kTemporaryFile = "TEMPORARY";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kMarkerTail = ".mrb-unfinished";
// Far more than the entries a record holds at once; a longer file is not a record.
constexpr std::int64_t kLongestRecord = 64 * 1024;

enum class Kind { kInPlaceTarget, kTemporaryFile };

struct CopyEntry {
  Kind kind = Kind::kInPlaceTarget;
  std::int64_t size_to_reach = 0;
  std::int64_t began = 0;  // UTC seconds
  CountedString path;
};

std::string FirstLineOf(const CopyEntry& entry) {
  std::string_view kind = entry.kind == Kind::kInPlaceTarget ? kInPlaceTarget : kTemporaryFile;
  return std::string(kind) + " " + std::to_string(entry.size_to_reach) + " " +
         std::to_string(entry.began);
}

// Decimal digits alone: no sign, no blank, and few enough for 64 bits.
std::optional<std::int64_t> NumberOf(std::string_view digits) {
  constexpr std::size_t kMostDigits = 18;
  if (digits.empty() || digits.size() > kMostDigits ||
      digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  std::int64_t number = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), number);
  return number;
}

// The kind, size and moment of a first line that is in full one of the forms above.
std::optional<CopyEntry> FirstLineEntry(std::string_view line) {
  CopyEntry entry;
  auto take_kind = [&line](std::string_view kind) {
    if (line.size() <= kind.size() || !line.starts_with(kind) || line[kind.size()] != ' ') {
      return false;
    }
    line.remove_prefix(kind.size() + 1);
    return true;
  };
  if (take_kind(kInPlaceTarget)) {
    entry.kind = Kind::kInPlaceTarget;
  } else if (take_kind(kTemporaryFile)) {
    entry.kind = Kind::kTemporaryFile;
  } else {
    return std::nullopt;
  }
  std::size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  std::optional<std::int64_t> size = NumberOf(line.substr(0, blank));
  std::optional<std::int64_t> began = NumberOf(line.substr(blank + 1));
  if (!size || !began) return std::nullopt;
  entry.size_to_reach = *size;
  entry.began = *began;
  return entry;
}

// A path a copy records: a full DOS path on a drive A: to Z: without a control character; for a
// temporary file, a name of the form the copy gives its temporary files, never a user's file.
bool IsRecordedPath(const CopyEntry& entry) {
  std::string_view path = entry.path.view();
  int drive = path.size() > 3 ? DriveNumberOf(path) : 0;
  if (drive < 1 || drive > 26 || path[1] != ':' || path[2] != '\\') return false;
  bool plain = std::none_of(path.begin(), path.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
  });
  return plain && (entry.kind != Kind::kTemporaryFile || dos::IsTempNameBeside(path));
}

// Takes the next line and its CR LF off `text`; nothing when no CR LF ends it.
std::optional<std::string_view> TakeLine(std::string_view& text) {
  std::size_t end = text.find(kLineEnd);
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view line = text.substr(0, end);
  text.remove_prefix(end + kLineEnd.size());
  return line;
}

// Every entry the text of a record names, or nothing when any part of it does not parse in full.
std::optional<std::vector<CopyEntry>> EntriesOf(std::string_view text) {
  std::vector<CopyEntry> entries;
  while (!text.empty()) {
    std::optional<std::string_view> first = TakeLine(text);
    std::optional<std::string_view> path = first ? TakeLine(text) : std::nullopt;
    if (!path || path->size() > CountedString::kCapacity) return std::nullopt;
    std::optional<CopyEntry> entry = FirstLineEntry(*first);
    if (!entry) return std::nullopt;
    entry->path = *path;
    if (!IsRecordedPath(*entry)) return std::nullopt;
    entries.push_back(*entry);
  }
  return entries;
}

// The whole of a small file, or nothing when it does not read or is longer than `longest`.
// Clears the I/O result.
std::optional<std::string> ReadWhole(std::string_view path, std::int64_t longest) {
  dos::SetFileMode(dos::AccessMode::kReadOnly);
  dos::BlockFile file;
  file.Open(path, 1);
  dos::SetFileMode(dos::AccessMode::kReadWrite);
  std::string text;
  bool fits = file.IsOpen() && file.Size() <= longest;
  if (fits) {
    text.resize(static_cast<std::size_t>(file.Size()));
    text.resize(file.Read(text.data(), text.size()));
  }
  if (file.IsOpen()) file.Close();
  if (dos::IoResult() != 0 || !fits) return std::nullopt;
  return text;
}

// A file is still as the cut-short copy left it when it is no longer than the copy was to reach
// and was last written no earlier than the copy began (within the 2-second grain of stamps). A
// file edited since on another machine is most often longer, or was saved with an older stamp;
// the rule cannot tell apart an edit after the copy began that leaves the file no longer than the
// copy would have made it.
bool IsAsTheCopyLeftIt(const CopyEntry& entry) {
  std::optional<dos::FileVersion> now = dos::VersionOf(entry.path);
  if (!now) return false;  // gone: nothing to repair
  constexpr std::int64_t kGrain = 2;
  return now->size <= entry.size_to_reach && now->modified + kGrain >= entry.began;
}

void Repair(const CopyEntry& entry) {
  if (!IsAsTheCopyLeftIt(entry)) return;
  if (entry.kind == Kind::kTemporaryFile) {
    EraseQuietly(entry.path);
  } else {
    StampOldest(entry.path);
  }
}

// ---- The record in the home ----

// What the record names on a drive that was missing when it was to be repaired. It stays in the
// record ahead of the copy in progress, and its drive is asked again as the next balancing run
// begins: a cut-short target on a stick pulled after a crash must not pass for the newer side
// once the stick is back.
std::vector<CopyEntry> put_off;
bool put_off_on_disk = true;  // the record as flushed holds every put-off entry

// The record stays open from the first copy on and is rewritten in place, so a copy costs a
// write and a cut of the record, not a file made, written and closed.
struct KeptRecord {
  dos::BlockFile file;
  CountedString path;
  std::size_t length = 0;  // what the file holds
};
// Never destroyed: the program ends without unwinding, and the host closes the file.
KeptRecord& Record() {
  static KeptRecord* record = new KeptRecord;
  return *record;
}

CountedString CopyRecordPath() {
  return ProgramDir + kCopyRecordFileName;
}

void Forget(KeptRecord& record) {
  record.file.Close();
  record.path = CountedString();
  record.length = 0;
  dos::IoResult();
}

// Writes the record anew: what could not be repaired yet, then the copy in progress, if any.
// A home that cannot take the record does not stop the copy: a failure is still handled by the
// copy, only a crash during that copy goes unrepaired here. Only a target written in place, and
// what waits for its drive, is worth a flush; a temporary file that a power cut leaves unrecorded
// is removed when its pair is next balanced.
void WriteRecord(const CopyEntry* in_progress) {
  std::string text;
  auto add = [&text](const CopyEntry& entry) {
    text.append(FirstLineOf(entry)).append(kLineEnd).append(entry.path.view()).append(kLineEnd);
  };
  for (const CopyEntry& entry : put_off) add(entry);
  if (in_progress != nullptr) add(*in_progress);
  KeptRecord& record = Record();
  CountedString path = CopyRecordPath();
  if (record.path != path) {
    Forget(record);
    record.file.Create(path, 1);
    record.path = path;
  }
  if (text.empty() && record.length == 0) return;
  record.file.Seek(0);
  record.file.Write(text.data(), text.size());
  record.file.Truncate();
  bool in_place = in_progress != nullptr && in_progress->kind == Kind::kInPlaceTarget;
  if (in_place || !put_off_on_disk) {
    record.file.Sync();
    put_off_on_disk = true;
  }
  record.length = text.size();
  if (dos::IoResult() != 0) Forget(record);  // opened afresh next time
}

// The entries whose drive is back are repaired; each drive is asked once.
void RepairPutOffCopies() {
  std::vector<CopyEntry> waiting;
  std::vector<int> asked, missing;
  for (const CopyEntry& entry : put_off) {
    int drive = DriveNumberOf(entry.path);
    bool known = std::find(asked.begin(), asked.end(), drive) != asked.end();
    if (!known) {
      asked.push_back(drive);
      if (dos::DiskSize(drive) == -1) missing.push_back(drive);
    }
    if (std::find(missing.begin(), missing.end(), drive) != missing.end()) {
      waiting.push_back(entry);
    } else {
      Repair(entry);
    }
  }
  if (waiting.size() == put_off.size()) return;
  put_off = std::move(waiting);
  put_off_on_disk = false;
  WriteRecord(nullptr);
}

// ---- Beside the files of a run's pairs ----

// A file's DOS folder, its trailing backslash kept, and its name; nothing for a path without one.
struct Place {
  std::string_view folder;
  std::string_view name;
};
std::optional<Place> PlaceOf(std::string_view file) {
  std::size_t slash = file.rfind('\\');
  if (slash == std::string_view::npos || slash + 1 == file.size()) return std::nullopt;
  return Place{file.substr(0, slash + 1), file.substr(slash + 1)};
}

// The name of the marker beside `place`'s file, in its folder; nothing when its path would pass
// 255 bytes, so that no marker can be had there.
std::optional<std::string> MarkerNameOf(const Place& place) {
  std::string name = "." + std::string(place.name) + std::string(kMarkerTail);
  if (place.folder.size() + name.size() > CountedString::kCapacity) return std::nullopt;
  return name;
}

constexpr int kDriveC = 3;

// Whether a copy in place in `folder` is marked, and what copies left there is looked for: on a
// volume that can go to another machine (a stick, a share, a disk of its own), whose Mirrabel has
// no record of the copy. The machine's own system disk is the home record's to repair, and a run
// reads none of its folders for it.
bool Travels(std::string_view folder) {
  return DriveNumberOf(folder) != kDriveC || !dos::OnTheSystemDisk(folder);
}

// What copies left in each folder of the run's pairs, as the run found it when it came to the
// folder first: a folder is read once a run, not once for each file in it.
std::map<std::string, std::vector<std::string>, std::less<>> left_in_folders;

const std::vector<std::string>& LeftIn(std::string_view folder) {
  auto found = left_in_folders.find(folder);
  if (found == left_in_folders.end()) {
    std::vector<std::string> left;
    if (Travels(folder)) left = dos::NamesLeftByCopiesIn(folder);
    found = left_in_folders.emplace(std::string(folder), std::move(left)).first;
  }
  return found->second;
}

// The place of `file` when copies left something in its folder; nothing in the common case of a
// folder that holds nothing of theirs, which is answered without a name being made.
std::optional<Place> PlaceWithLeftovers(std::string_view file) {
  std::optional<Place> place = PlaceOf(file);
  if (!place || LeftIn(place->folder).empty()) return std::nullopt;
  return place;
}

// The target whose marker the copy in progress put beside it.
CountedString marked_by_this_copy;

}  // namespace

bool RecordInPlaceCopy(const CountedString& to, std::int64_t size_to_reach, dos::Flush flush) {
  // A target that an earlier copy cut short is known as such by that copy's marker, which this
  // copy's replaces with a later start: the target takes the oldest stamp first, so that it never
  // passes for a whole file should this copy end before it cuts the target again.
  if (IsCutShort(to)) StampOldest(to);
  CopyEntry entry{Kind::kInPlaceTarget, size_to_reach, std::time(nullptr), to};
  WriteRecord(&entry);
  std::optional<Place> place = PlaceOf(to);
  std::optional<std::string> marker_name = place ? MarkerNameOf(*place) : std::nullopt;
  if (!marker_name || !Travels(place->folder)) return true;
  std::string marker = std::string(place->folder) + *marker_name;
  dos::TextFile file;
  file.Create(marker);
  file.WriteLine(FirstLineOf(entry));
  // The marker must be on the disk before the target is cut. On the file systems of sticks, the
  // flush of a new file also writes its entry in the folder.
  if (flush == dos::Flush::kFolder) file.Flush();
  if (file.IsOpen()) file.Close();
  if (dos::IoResult() == 0) {
    marked_by_this_copy = to;
    return true;
  }
  EraseQuietly(marker);  // a marker cut short would say nothing
  return false;
}

void RecordTemporaryFile(const CountedString& temp_name, std::int64_t size_to_reach) {
  CopyEntry entry{Kind::kTemporaryFile, size_to_reach, std::time(nullptr), temp_name};
  WriteRecord(&entry);
}

void ForgetCopy() {
  WriteRecord(nullptr);
}

void DropMarker(const CountedString& to) {
  bool made = !marked_by_this_copy.empty() && marked_by_this_copy == to;
  marked_by_this_copy = CountedString();
  std::optional<Place> place = PlaceOf(to);
  if (!place) return;
  auto seen = left_in_folders.find(place->folder);
  bool anything_seen = seen != left_in_folders.end() && !seen->second.empty();
  if (!made && !anything_seen) return;
  std::optional<std::string> marker_name = MarkerNameOf(*place);
  if (!marker_name) return;
  bool found = anything_seen && std::find(seen->second.begin(), seen->second.end(), *marker_name) !=
                                    seen->second.end();
  if (made || found) EraseQuietly(std::string(place->folder) + *marker_name);
}

void StampOldest(std::string_view path) {
  dos::BlockFile file;
  file.Open(path, 1);
  file.SetTime(dos::kOldestStamp);
  // On the disk before the record lets the copy go, which that record does not flush.
  file.Sync();
  file.Close();
  dos::IoResult();
}

void EraseQuietly(std::string_view path) {
  dos::Erase(path);
  dos::IoResult();
}

void StartBalancingRun() {
  left_in_folders.clear();
  if (!put_off.empty()) RepairPutOffCopies();
}

void ClearLeftoversBeside(const CountedString& file) {
  std::optional<Place> place = PlaceWithLeftovers(file);
  if (!place) return;
  // The temporary names of this file: its name's stem and the random tail alone. A name whose tail
  // holds the mark again belongs to another file, whose own name ends in the mark and more.
  std::string stem = "." + std::string(place->name) + ".mrb-";
  for (const std::string& left : LeftIn(place->folder)) {
    if (left.starts_with(stem) && left.find(".mrb-", stem.size()) == std::string::npos &&
        dos::IsTempNameBeside(left)) {
      EraseQuietly(std::string(place->folder) + left);
    }
  }
}

bool IsCutShort(const CountedString& file) {
  std::optional<Place> place = PlaceWithLeftovers(file);
  std::optional<std::string> marker_name = place ? MarkerNameOf(*place) : std::nullopt;
  if (!marker_name) return false;
  const std::vector<std::string>& left = LeftIn(place->folder);
  if (std::find(left.begin(), left.end(), *marker_name) == left.end()) return false;
  constexpr std::int64_t kLongestMarker = 64;
  const std::string marker = std::string(place->folder) + *marker_name;
  std::optional<std::string> text = ReadWhole(marker, kLongestMarker);
  if (!text) return false;  // kept for a later look: it may still say something
  std::string_view line = *text;
  std::optional<CopyEntry> entry;
  if (line.ends_with(kLineEnd)) {
    entry = FirstLineEntry(line.substr(0, line.size() - kLineEnd.size()));
  }
  if (entry && entry->kind == Kind::kInPlaceTarget) {
    entry->path = file;
    if (IsAsTheCopyLeftIt(*entry)) return true;
  }
  // A marker that says nothing in full was cut short itself, before its target was; one that
  // the file has outgrown (edited since, or never cut) would only mistake a later edit for a
  // cut-short copy.
  EraseQuietly(marker);
  return false;
}

void RepairInterruptedCopies() {
  KeptRecord& record = Record();
  Forget(record);  // what was written through it may have been replaced since
  CountedString record_path = CopyRecordPath();
  std::vector<CopyEntry> recorded;
  bool record_there = FileExists(record_path);
  if (record_there) {
    std::optional<std::string> text = ReadWhole(record_path, kLongestRecord);
    std::optional<std::vector<CopyEntry>> entries = text ? EntriesOf(*text) : std::nullopt;
    if (entries) recorded = std::move(*entries);
  }
  put_off.clear();
  for (const CopyEntry& entry : recorded) {
    if (dos::DiskSize(DriveNumberOf(entry.path)) == -1) {
      put_off.push_back(entry);
    } else {
      Repair(entry);
    }
  }
  put_off_on_disk = put_off.empty();
  if (record_there) ForgetCopy();
}
