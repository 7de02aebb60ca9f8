#include "engine/copy.h"

#include <optional>
#include <string>
#include <string_view>

#include "engine/conflict.h"
#include "engine/copy_record.h"
#include "engine/drive_check.h"
#include "engine/status.h"
#include "platform/dos/dos.h"
#include "platform/dos/file_helpers.h"
#include "storage/links.h"

namespace {

constexpr int kDriveC = 3;

// An empty path names no drive at all.
std::int64_t FreeBytesFor(std::string_view path) {
  return path.empty() ? -1 : dos::DiskFree(DriveNumberOf(path));
}

// Whether a drive with `free_bytes` free keeps more than SPACE_RESERVE of them once `added` more
// bytes are on it: the one space test, of the copy and of the room for it beside its target.
bool KeepsTheReserve(std::int64_t free_bytes, std::int64_t added) {
  return free_bytes - added > SPACE_RESERVE;
}

// The space test of a copy of `from` over `to`: the size of the file replaced counts as free, and
// is taken first.
bool EnoughSpaceWith(std::int64_t free_bytes, const CountedString& from, const CountedString& to) {
  std::int64_t room = free_bytes + FileSizeOf(to);
  return KeepsTheReserve(room, FileSizeOf(from));
}

void Report(const CountedString& text, const char* caption) {
  ShowCopyMessage(std::string(text.view()), caption);
}

// A new version of `to` beside it under a fresh temporary name, created only where nothing
// has that name yet; another name is tried when one is taken meanwhile. Returns the name, or
// an empty one when none could be had (the target is then written in place).
CountedString CreateTemporaryBeside(const CountedString& to, std::int64_t size_to_reach,
                                    dos::BlockFile& target) {
  return dos::CreateUnderNameBeside(to, [&](const CountedString& temp_name) {
    RecordTemporaryFile(temp_name, size_to_reach);
    target.CreateNew(temp_name, 1, to);
    if (target.IsOpen()) return true;
    dos::IoResult();
    return false;
  });
}

// A file that is there but cannot be read is not a missing one: its pair is copied neither way,
// and the user hears which file it is.
bool ReportedUnreadable(const CountedString& file) {
  if (!dos::CannotBeRead(file)) return false;
  Report("Error opening: " + file, "Aborting copy");
  return true;
}

// A side that a copy in place was cut short on is the oldest, whatever its stamp says: it is never
// copied from, and the other side is copied over it. Nothing is copied, and the user is told why,
// when the other side is not whole either (cut short too, or bearing the oldest stamp, which the
// repair gives a copy cut short there), or not there at all.
std::optional<PairState> WithCutShortSidesOldest(PairState state, const Link& link) {
  bool source_cut = IsCutShort(link.source), destination_cut = IsCutShort(link.destination);
  if (!source_cut && !destination_cut) return state;
  const CountedString& cut = source_cut ? link.source : link.destination;
  const CountedString& other = source_cut ? link.destination : link.source;
  dos::PackedTime other_stamp = FileTimeOf(other);
  if ((source_cut && destination_cut) || other_stamp == dos::kOldestStamp) {
    ShowCopyMessage("Neither " + link.source.str() + " nor " + link.destination.str() +
                        " is whole: copies onto them were cut short, so the pair was not copied.",
                    "Skipping file pair");
    return std::nullopt;
  }
  if (other_stamp == 0) {
    ShowCopyMessage(cut.str() + " was cut short by a copy that did not end, and " + other.str() +
                        " is not there to copy over it, so the pair was not copied.",
                    "Skipping file pair");
    return std::nullopt;
  }
  return source_cut ? PAIR_SECOND_NEWER : PAIR_FIRST_NEWER;
}

}  // namespace

// A copy of this many bytes takes longer than drawing the screen.
constexpr std::int64_t kLongCopySize = 1 << 20;

bool EnoughSpace(CountedString from, CountedString to) {
  return EnoughSpaceWith(FreeBytesFor(to), from, to);
}

std::optional<dos::FileVersion> CopyFileOver(CountedString from, CountedString to) {
  dos::PairAnswers answers;
  if (to.empty()) {
    Report("Error writing: " + to, "Aborting copy");
    return std::nullopt;
  }
  // One free-space query serves the space test and the choice below.
  std::int64_t free_bytes = FreeBytesFor(to);
  if (!EnoughSpaceWith(free_bytes, from, to)) {
    Report("There is not enough space to copy " + from + " over " + to.view(),
           "Skipping file pair");
    return std::nullopt;
  }
  dos::BlockFile source;
  source.Open(from, 1);
  if (dos::IoResult() != 0) {
    Report("Error opening: " + from, "Aborting copy");
    return std::nullopt;
  }
  dos::PackedTime stamp = source.GetTime();

  // With room for the whole new file beside the old one, the copy is written beside it and
  // put in its place in one step, so the target is always the old file or the new one:
  // unnamed where the file system can, else under a temporary name. Otherwise it is written in
  // place, which still lets a large file be replaced by a smaller one on a nearly full disk. A
  // target that the user could not write in place (read-only, another user's) is never replaced
  // beside either. "Balancing complete!" must mean that the data is on the stick or the share,
  // not in the host's cache; a copy on the host's own disk is left to the host's pace, as cp
  // leaves it.
  bool flush_to_disk = DriveNumberOf(to) != kDriveC;
  dos::Flush flush = flush_to_disk ? dos::Flush::kFolder : dos::Flush::kNothing;
  // Nothing is drawn while the bytes move. A copy that takes long (a large file, or one flushed
  // to a stick) has its pair on the screen before it begins; small copies on the host's own
  // disk go by faster than a drawing, which the message loop still makes every 30 ms.
  if (flush_to_disk || source.Size() >= kLongCopySize) win::DrawNow();
  bool may_write = dos::MayWrite(to);
  bool room_beside = may_write && KeepsTheReserve(free_bytes, source.Size());
  dos::BlockFile target;
  bool unnamed = room_beside && target.CreateBeside(to, 1, flush);
  CountedString temp_name;
  if (!unnamed && room_beside && dos::CanReplaceBeside(to)) {
    temp_name = CreateTemporaryBeside(to, source.Size(), target);
  }
  bool in_place = may_write && !unnamed && temp_name.empty();
  bool marked = !in_place || RecordInPlaceCopy(to, source.Size(), flush);
  if (in_place && marked) target.Create(to, 1);
  if (!may_write || !marked || dos::IoResult() != 0) {
    source.Close();
    dos::IoResult();
    if (in_place) {
      DropMarker(to);  // the target was not cut
      ForgetCopy();
    }
    Report("Error writing: " + to, "Aborting copy");
    return std::nullopt;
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
  if (error == 0) DropMarker(to);
  if (!unnamed) ForgetCopy();
  if (error != 0) {
    Report("An error occurred whilst copying: " + from + " to " + to.view(), "Aborting copy");
    return std::nullopt;
  }
  // A copy renamed into its place is looked at there again: some file systems stamp it anew.
  if (!temp_name.empty()) return std::nullopt;
  return target.VersionLeft();
}

void BalancePair(int index) {
  // A balancing run goes through the links from the first.
  if (index == 1) StartBalancingRun();
  // The two files of the pair are each opened once, whatever the steps ask of them.
  dos::PairAnswers answers;
  const Link& link = LinkAt(index);
  ClearLeftoversBeside(link.source);
  ClearLeftoversBeside(link.destination);
  PairState state = ComparePair(link.source, link.destination);
  // Asked after the comparison, which has opened both files for this pair.
  bool source_unreadable = ReportedUnreadable(link.source);
  if (ReportedUnreadable(link.destination) || source_unreadable) return;
  std::optional<PairState> to_copy = WithCutShortSidesOldest(state, link);
  if (!to_copy) return;
  state = *to_copy;
  if (!ClearToCopy(link, state)) return;
  std::optional<dos::FileVersion> copied;
  switch (state) {
    case PAIR_FIRST_NEWER:
      copied = CopyFileOver(link.source, link.destination);
      break;
    case PAIR_SECOND_NEWER:
      copied = CopyFileOver(link.destination, link.source);
      break;
    case PAIR_IDENTICAL:
      break;
  }
  RecordIfBalanced(link, state, copied);
}
