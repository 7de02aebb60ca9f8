#include "engine/copy.h"

#include <string_view>
#include <vector>

#include "engine/status.h"
#include "platform/dos/dos.h"
#include "platform/dos/file_helpers.h"
#include "storage/home_files.h"
#include "storage/links.h"
#include "storage/program_state.h"

win::HWND DesktopWnd = win::kNoWindow;

namespace {

constexpr int kDriveC = 3;

// The drive a path names by its first character (A = 1); a path that begins with a backslash
// or anything else that is not a letter gives a number no drive has.
int DriveNumberOf(std::string_view path) {
  unsigned char first = path[0];
  if (first >= 'a' && first <= 'z') first = static_cast<unsigned char>(first - 'a' + 'A');
  return first - 64;
}

// An empty path names no drive at all.
std::int64_t FreeBytesFor(std::string_view path) {
  return path.empty() ? -1 : dos::DiskFree(DriveNumberOf(path));
}

void Report(const CountedString& text, const char* caption) {
  win::MessageBeep(0);
  win::MessageBox(DesktopWnd, text.c_str(), caption, win::MB_OK | win::MB_ICONHAND);
}

// MIRRABEL.CPY holds the copy in progress as two lines: what kind of file is being written,
// and its path. A target written in place that is still recorded at start-up may be cut
// short; a temporary file still recorded is left over.
constexpr std::string_view kInPlaceTarget = "IN PLACE";
constexpr std::string_view kTemporaryFile = "TEMPORARY";

struct CopyEntry {
  CountedString kind;
  CountedString path;
};

// What the record names on a drive that was missing when it was to be repaired. It stays in the
// record ahead of the copy in progress, and it is repaired before the next pair is compared: a
// cut-short target on a stick pulled after a crash must not pass for the newer side once the
// stick is back.
std::vector<CopyEntry> unrepaired;

CountedString CopyRecordPath() {
  return ProgramDir + kCopyRecordFileName;
}

// Writes the record anew: what could not be repaired yet, then the copy in progress, if any.
// A home that cannot take the record does not stop the copy: a failure is still handled below,
// only a crash during that copy goes unrepaired. The record is emptied, not erased, so a
// balancing run makes no file of its own for each copy, which on some file systems costs more
// than the copy of a small file. Only a target written in place is worth a flush before every
// copy; a temporary file that a power cut leaves unrecorded costs nothing but its room.
void WriteRecord(const CopyEntry* in_progress) {
  dos::TextFile record;
  record.Create(CopyRecordPath());
  for (const CopyEntry& entry : unrepaired) {
    record.WriteLine(entry.kind);
    record.WriteLine(entry.path);
  }
  if (in_progress != nullptr) {
    record.WriteLine(in_progress->kind);
    record.WriteLine(in_progress->path);
  }
  if (!unrepaired.empty() || (in_progress != nullptr && in_progress->kind == kInPlaceTarget)) {
    record.Flush();
  }
  record.Close();
  dos::IoResult();
}

void RecordCopy(std::string_view kind, std::string_view path) {
  CopyEntry entry{kind, path};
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

// Only a name that TempNameBeside could have given is erased at start-up, whatever a damaged
// record says.
bool IsTemporaryName(std::string_view path) {
  std::string_view name = path.substr(path.find_last_of('\\') + 1);
  return name.starts_with('.') && name.find(".mrb-") != std::string_view::npos;
}

}  // namespace

bool EnoughSpace(CountedString from, CountedString to) {
  std::int64_t room = FreeBytesFor(to);
  room += FileSizeOf(to);
  room -= FileSizeOf(from);
  return room > SPACE_RESERVE;
}

void CopyFileOver(CountedString from, CountedString to) {
  if (to.empty()) {
    Report("Error writing: " + to, "Aborting copy");
    return;
  }
  if (!EnoughSpace(from, to)) {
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
  // renamed over it, so the target is always the old file or the new one. Otherwise it is
  // written in place, which still lets a large file be replaced by a smaller one on a nearly
  // full disk. A read-only target is never replaced beside: it refuses the copy in place.
  CountedString temp_name;
  if (FreeBytesFor(to) > source.Size() + SPACE_RESERVE && dos::CanReplaceBeside(to)) {
    temp_name = dos::TempNameBeside(to);
  }
  bool beside = !temp_name.empty();
  CountedString written = beside ? temp_name : to;

  RecordCopy(beside ? kTemporaryFile : kInPlaceTarget, written);
  dos::BlockFile target;
  target.Create(written, 1, beside ? to.view() : std::string_view());
  if (dos::IoResult() != 0) {
    source.Close();
    dos::IoResult();
    ForgetCopy();
    Report("Error writing: " + to, "Aborting copy");
    return;
  }

  void* buffer = dos::GetMem(COPY_BUFFER_SIZE);
  // Errors stay pending and the loop reads on to the end of the source; one test below sees
  // the first of them.
  while (!source.Eof()) {
    std::size_t count = source.Read(buffer, COPY_BLOCK_SIZE);
    target.Write(buffer, count);
  }
  source.Close();
  target.SetTime(stamp);
  // "Balancing complete!" must mean that the data is on the stick or the share, not in the
  // host's cache. A copy on the host's own disk is left to the host's pace, as cp leaves it.
  bool flush_to_disk = DriveNumberOf(to) != kDriveC;
  if (flush_to_disk) target.Sync();
  target.Close();
  dos::FreeMem(buffer);

  int error = dos::IoResult();
  if (beside) {
    if (error == 0) {
      dos::RenameOver(temp_name, to, flush_to_disk ? dos::Flush::kFolder : dos::Flush::kNothing);
      error = dos::IoResult();
    }
    if (error != 0) EraseQuietly(temp_name);
  } else if (error != 0) {
    StampOldest(to);
  }
  ForgetCopy();
  if (error != 0) {
    Report("An error occurred whilst copying: " + from + " to " + to.view(), "Aborting copy");
  }
}

void BalancePair(int index) {
  if (!unrepaired.empty()) RepairInterruptedCopies();
  const Link& link = LinkAt(index);
  switch (ComparePair(link.source, link.destination)) {
    case PAIR_FIRST_NEWER:
      CopyFileOver(link.source, link.destination);
      break;
    case PAIR_SECOND_NEWER:
      CopyFileOver(link.destination, link.source);
      break;
    case PAIR_IDENTICAL:
      break;
  }
}

void RepairInterruptedCopies() {
  CountedString record_path = CopyRecordPath();
  std::vector<CopyEntry> recorded;
  if (FileExists(record_path)) {
    dos::TextFile record;
    record.OpenForReading(record_path);
    while (!record.Eof()) {
      CountedString kind = record.ReadLine();
      CountedString path = record.ReadLine();
      recorded.push_back({kind, path});
    }
    record.Close();
    dos::IoResult();
  }
  unrepaired.clear();
  for (const CopyEntry& entry : recorded) {
    bool in_place = entry.kind == kInPlaceTarget && !entry.path.empty();
    bool temporary = entry.kind == kTemporaryFile && IsTemporaryName(entry.path);
    int drive = in_place || temporary ? DriveNumberOf(entry.path) : 0;
    if (drive < 1 || drive > 26) continue;  // a damaged record names nothing to repair
    if (dos::DiskSize(drive) == -1) {
      unrepaired.push_back(entry);
    } else if (in_place) {
      StampOldest(entry.path);
    } else {
      EraseQuietly(entry.path);
    }
  }
  if (!recorded.empty()) ForgetCopy();
}
