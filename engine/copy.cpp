#include "engine/copy.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/conflict.h"
#include "engine/drive_check.h"
#include "engine/status.h"
#include "platform/dos/dos.h"
#include "platform/dos/file_helpers.h"
#include "storage/home_files.h"
#include "storage/links.h"
#include "storage/program_state.h"

namespace {

constexpr int kDriveC = 3;

// An empty path names no drive at all.
std::int64_t FreeBytesFor(std::string_view path) {
  return path.empty() ? -1 : dos::DiskFree(DriveNumberOf(path));
}

// What the drive of `to` keeps free once `from` has replaced `to`, from the drive's free bytes.
std::int64_t RoomAfterCopy(std::int64_t free_bytes, const CountedString& from,
                           const CountedString& to) {
  std::int64_t room = free_bytes;
  room += FileSizeOf(to);
  room -= FileSizeOf(from);
  return room;
}

void Report(const CountedString& text, const char* caption) {
  win::MessageBeep(0);
  win::MessageBox(DesktopWnd, text.c_str(), caption, win::MB_OK | win::MB_ICONHAND);
}

// ---- The copy record ----

// MIRRABEL.CPY names, two lines each, the copies that a crash may have left unfinished: what
// kind of file was being written, and its path. A target written in place may be cut short;
// its first line also holds the size the copy was to reach and when it began, so a later
// repair can tell whether the file is still as the copy left it. A temporary file is left over.
// A new version that is written unnamed and linked into place leaves nothing to repair and is
// not recorded.
constexpr std::string_view kInPlaceTarget = "IN PLACE";
constexpr std::string_view kTemporaryFile = "TEMPORARY";

struct CopyEntry {
  CountedString kind;  // the record's first line, as written
  CountedString path;
  // For a target written in place, from its first line; a record of an earlier version of the
  // program holds "IN PLACE" alone.
  bool knows_the_copy = false;
  std::int64_t size_to_reach = 0;
  std::int64_t began = 0;  // UTC seconds
};

CopyEntry InPlaceEntry(std::string_view path, std::int64_t size_to_reach) {
  CopyEntry entry;
  entry.size_to_reach = size_to_reach;
  entry.began = std::time(nullptr);
  entry.knows_the_copy = true;
  entry.kind = std::string(kInPlaceTarget) + " " + std::to_string(size_to_reach) + " " +
               std::to_string(entry.began);
  entry.path = path;
  return entry;
}

// What the record's two lines say, or nothing when they name nothing to repair.
std::optional<CopyEntry> EntryOf(const CountedString& kind, const CountedString& path) {
  CopyEntry entry{kind, path};
  std::string_view line = kind.view();
  if (path.empty()) return std::nullopt;
  if (line == kTemporaryFile || line == kInPlaceTarget) return entry;
  if (!line.starts_with(std::string(kInPlaceTarget) + " ")) return std::nullopt;
  const char* end = line.data() + line.size();
  auto [after_size, size_error] =
      std::from_chars(line.data() + kInPlaceTarget.size() + 1, end, entry.size_to_reach);
  if (size_error != std::errc() || after_size == end || *after_size != ' ') return std::nullopt;
  auto [after_began, began_error] = std::from_chars(after_size + 1, end, entry.began);
  if (began_error != std::errc() || after_began != end) return std::nullopt;
  entry.knows_the_copy = true;
  return entry;
}

bool IsInPlace(const CopyEntry& entry) {
  return entry.kind.view().starts_with(kInPlaceTarget);
}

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
// A home that cannot take the record does not stop the copy: a failure is still handled below,
// only a crash during that copy goes unrepaired. Only a target written in place, and what waits
// for its drive, is worth a flush; a temporary file that a power cut leaves unrecorded costs
// nothing but its room.
void WriteRecord(const CopyEntry* in_progress) {
  std::string text;
  auto add = [&text](const CopyEntry& entry) {
    text.append(entry.kind.view()).append("\r\n").append(entry.path.view()).append("\r\n");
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
  bool in_place = in_progress != nullptr && IsInPlace(*in_progress);
  if (in_place || !put_off_on_disk) {
    record.file.Sync();
    put_off_on_disk = true;
  }
  record.length = text.size();
  if (dos::IoResult() != 0) Forget(record);  // opened afresh next time
}

void RecordCopy(const CopyEntry& entry) {
  WriteRecord(&entry);
}

void ForgetCopy() {
  WriteRecord(nullptr);
}

// A target that may hold a part of a copy gets the oldest stamp, so its pair shows
// "UnBalanced:" and the next run copies the good side over it again.
void StampOldest(std::string_view path) {
  dos::BlockFile file;
  file.Open(path, 1);
  file.SetTime(dos::kOldestStamp);
  file.Close();
  dos::IoResult();
}

void EraseQuietly(std::string_view path) {
  dos::Erase(path);
  dos::IoResult();
}

// When the repair happens: at start-up, or once a drive that was missing then is back.
enum class Moment { kStartUp, kDriveBack };

// A target is still as the cut-short copy left it when it is no longer than the copy was to
// reach and was last written no earlier than the copy began (within the 2-second grain of
// stamps). A file edited since on another machine is most often longer, or was saved with an
// older stamp; the rule cannot tell apart an edit after the copy began that leaves the file no
// longer than the copy would have made it. A record without those facts (from an earlier
// version) is trusted at start-up only: once its drive has been away, the file may have been
// worked on elsewhere.
bool IsAsTheCopyLeftIt(const CopyEntry& entry, Moment moment) {
  std::optional<dos::FileVersion> now = dos::VersionOf(entry.path);
  if (!now) return false;  // gone: nothing to stamp
  if (!entry.knows_the_copy) return moment == Moment::kStartUp;
  constexpr std::int64_t kGrain = 2;
  return now->size <= entry.size_to_reach && now->modified + kGrain >= entry.began;
}

void Repair(const CopyEntry& entry, Moment moment) {
  if (!IsInPlace(entry)) {
    EraseQuietly(entry.path);
  } else if (IsAsTheCopyLeftIt(entry, moment)) {
    StampOldest(entry.path);
  }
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
      Repair(entry, Moment::kDriveBack);
    }
  }
  if (waiting.size() == put_off.size()) return;
  put_off = std::move(waiting);
  put_off_on_disk = false;
  WriteRecord(nullptr);
}

// A new version of `to` beside it under a fresh temporary name, created only where nothing
// has that name yet; another name is tried when one is taken meanwhile. Returns the name, or
// an empty one when none could be had (the target is then written in place).
CountedString CreateTemporaryBeside(const CountedString& to, dos::BlockFile& target) {
  return dos::CreateUnderNameBeside(to, [&](const CountedString& temp_name) {
    RecordCopy(CopyEntry{kTemporaryFile, temp_name});
    target.CreateNew(temp_name, 1, to);
    if (target.IsOpen()) return true;
    dos::IoResult();
    return false;
  });
}

}  // namespace

// A copy of this many bytes takes longer than drawing the screen.
constexpr std::int64_t kLongCopySize = 1 << 20;

bool EnoughSpace(CountedString from, CountedString to) {
  return RoomAfterCopy(FreeBytesFor(to), from, to) > SPACE_RESERVE;
}

void CopyFileOver(CountedString from, CountedString to) {
  dos::PairAnswers answers;
  if (to.empty()) {
    Report("Error writing: " + to, "Aborting copy");
    return;
  }
  // One free-space query serves the space test and the choice below.
  std::int64_t free_bytes = FreeBytesFor(to);
  if (RoomAfterCopy(free_bytes, from, to) <= SPACE_RESERVE) {
    Report("There is not enough space to copy " + from + " over " + to.view(),
           "Skipping file pair");
    return;
  }
  dos::BlockFile source;
  source.Open(from, 1);
  if (dos::IoResult() != 0) {
    Report("Error opening: " + from, "Aborting copy");
    return;
  }
  dos::PackedTime stamp = source.GetTime();

  // With room for the whole new file beside the old one, the copy is written beside it and
  // put in its place in one step, so the target is always the old file or the new one:
  // unnamed where the file system can, else under a temporary name. Otherwise it is written in
  // place, which still lets a large file be replaced by a smaller one on a nearly full disk. A
  // read-only target is never replaced beside: it refuses the copy in place. "Balancing
  // complete!" must mean that the data is on the stick or the share, not in the host's cache;
  // a copy on the host's own disk is left to the host's pace, as cp leaves it.
  bool flush_to_disk = DriveNumberOf(to) != kDriveC;
  dos::Flush flush = flush_to_disk ? dos::Flush::kFolder : dos::Flush::kNothing;
  // Nothing is drawn while the bytes move. A copy that takes long (a large file, or one flushed
  // to a stick) has its pair on the screen before it begins; small copies on the host's own
  // disk go by faster than a drawing, which the message loop still makes every 30 ms.
  if (flush_to_disk || source.Size() >= kLongCopySize) win::DrawNow();
  bool room_beside = free_bytes > source.Size() + SPACE_RESERVE;
  dos::BlockFile target;
  bool unnamed = room_beside && target.CreateBeside(to, 1, flush);
  CountedString temp_name;
  if (!unnamed && room_beside && dos::CanReplaceBeside(to)) {
    temp_name = CreateTemporaryBeside(to, target);
  }
  bool in_place = !unnamed && temp_name.empty();
  if (in_place) {
    RecordCopy(InPlaceEntry(to, source.Size()));
    target.Create(to, 1);
  }
  if (dos::IoResult() != 0) {
    source.Close();
    dos::IoResult();
    ForgetCopy();
    Report("Error writing: " + to, "Aborting copy");
    return;
  }

  void* buffer = dos::GetMem(COPY_BUFFER_SIZE);
  // The kernel moves the bytes where both files allow it; the blocks take whatever it leaves.
  // Errors stay pending and the loop reads on to the end of the source; one test below sees
  // the first of them.
  target.CopyRestOf(source);
  while (!source.Eof()) {
    std::size_t count = source.Read(buffer, COPY_BLOCK_SIZE);
    target.Write(buffer, count);
  }
  source.Close();
  target.SetTime(stamp);
  if (flush_to_disk) target.Sync();
  target.Close();  // an unnamed copy goes into its place here, when no error is pending
  dos::FreeMem(buffer);

  int error = dos::IoResult();
  if (!temp_name.empty()) {
    if (error == 0) {
      dos::RenameOver(temp_name, to, flush);
      error = dos::IoResult();
    }
    if (error != 0) EraseQuietly(temp_name);
  } else if (in_place && error != 0) {
    StampOldest(to);
  }
  if (!unnamed) ForgetCopy();
  if (error != 0) {
    Report("An error occurred whilst copying: " + from + " to " + to.view(), "Aborting copy");
  }
}

void BalancePair(int index) {
  // A balancing run goes through the links from the first, so what waits for a missing drive
  // is asked about once a run, as it begins.
  if (index == 1 && !put_off.empty()) RepairPutOffCopies();
  // The two files of the pair are each opened once, whatever the steps ask of them.
  dos::PairAnswers answers;
  const Link& link = LinkAt(index);
  PairState state = ComparePair(link.source, link.destination);
  if (!ClearToCopy(link, state)) return;
  switch (state) {
    case PAIR_FIRST_NEWER:
      CopyFileOver(link.source, link.destination);
      break;
    case PAIR_SECOND_NEWER:
      CopyFileOver(link.destination, link.source);
      break;
    case PAIR_IDENTICAL:
      break;
  }
  RecordIfBalanced(link, state);
}

void RepairInterruptedCopies() {
  KeptRecord& record = Record();
  Forget(record);  // what was written through it may have been replaced since
  CountedString record_path = CopyRecordPath();
  std::vector<CopyEntry> recorded;
  bool record_there = FileExists(record_path);
  if (record_there) {
    dos::TextFile file;
    file.OpenForReading(record_path);
    while (!file.Eof()) {
      CountedString kind = file.ReadLine();
      CountedString path = file.ReadLine();
      if (std::optional<CopyEntry> entry = EntryOf(kind, path)) recorded.push_back(*entry);
    }
    file.Close();
    dos::IoResult();
  }
  put_off.clear();
  for (const CopyEntry& entry : recorded) {
    bool temporary = !IsInPlace(entry);
    if (temporary && !dos::IsTempNameBeside(entry.path)) continue;  // never a file of the user's
    int drive = DriveNumberOf(entry.path);
    if (drive < 1 || drive > 26) continue;  // a damaged record names nothing to repair
    if (dos::DiskSize(drive) == -1) {
      put_off.push_back(entry);
    } else {
      Repair(entry, Moment::kStartUp);
    }
  }
  put_off_on_disk = put_off.empty();
  if (record_there) ForgetCopy();
}
