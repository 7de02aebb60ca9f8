// Untyped files with a record size: the files a balancing run copies.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/internal.h"

namespace dos {
namespace {

// The program copies in blocks of 32000 bytes; the host is asked in pieces of 128 KiB, so a
// copy costs few system calls, and the pieces and the program's block still fit in the
// processor's cache together (larger pieces measured slower, not faster).
constexpr std::size_t kPieceSize = std::size_t{128} << 10;

template <typename Object>
Object* NewOrFatal() {
  Object* object = new (std::nothrow) Object;
  if (object == nullptr) RuntimeError(kOutOfMemory);
  return object;
}

// Page-aligned, so the kernel copies to and from whole pages (measured a fifth faster).
struct alignas(4096) Piece {
  char bytes[kPieceSize];
};

// Pieces given back by closed files, for the next ones: a run copies many files one after
// another, and fresh pieces would cost the first touch of their pages every time.
constexpr std::size_t kMostSparePieces = 4;
std::vector<std::unique_ptr<Piece>>& SparePieces() {
  static std::vector<std::unique_ptr<Piece>> spare;
  return spare;
}

std::unique_ptr<Piece> TakePiece() {
  std::vector<std::unique_ptr<Piece>>& spare = SparePieces();
  if (spare.empty()) return std::unique_ptr<Piece>(NewOrFatal<Piece>());
  std::unique_ptr<Piece> piece = std::move(spare.back());
  spare.pop_back();
  return piece;
}

void GiveBack(std::unique_ptr<Piece> piece) {
  std::vector<std::unique_ptr<Piece>>& spare = SparePieces();
  if (piece && spare.size() < kMostSparePieces) spare.push_back(std::move(piece));
}

// Both times are given: some FUSE drivers (exfat-fuse, fusefat) answer success to a change that
// leaves the access time out and keep the time of writing. The access time is now, as for any
// file just written: one before the stamp would have every later read of the copy write its
// inode again (relatime).
void StampTimes(PackedTime stamp, struct timespec (&times)[2]) {
  clock_gettime(CLOCK_REALTIME, &times[0]);
  times[1] = {UnpackTime(stamp), 0};
}

// Gives the unnamed file open as `fd` the name `host_path`. Recent kernels take the descriptor
// itself from the process that made the file; older ones answer ENOENT to that and take only the
// file's name under /proc, whose lookup made a run of 64 KiB copies 4% slower (measured).
bool LinkUnnamed(int fd, const std::string& host_path) {
  static bool by_descriptor = true;
  if (by_descriptor) {
    if (linkat(fd, "", AT_FDCWD, host_path.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno != ENOENT) return false;
  }
  std::string unnamed = "/proc/self/fd/" + std::to_string(fd);
  if (linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, host_path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    return false;
  }
  by_descriptor = false;
  return true;
}

}  // namespace

// Read-ahead holds the bytes of the file from `ahead_start`; write-behind holds bytes that
// belong at `behind_start` and are not yet handed to the host.
struct BlockFile::Buffers {
  std::unique_ptr<Piece> ahead;
  std::int64_t ahead_start = 0;
  std::size_t ahead_length = 0;
  std::unique_ptr<Piece> behind;
  std::int64_t behind_start = 0;
  std::size_t behind_length = 0;
};

BlockFile::BlockFile() = default;

BlockFile::~BlockFile() {
  CloseQuietly();
}

void BlockFile::CloseQuietly() {
  if (!IsOpen()) return;
  IoFailure kept = internal::TakeResult();
  Close();
  internal::RestoreResult(std::move(kept));
}

void BlockFile::Open(std::string_view dos_path, std::size_t record_size) {
  CloseQuietly();
  bool for_writing = FileMode() == AccessMode::kReadWrite;
  internal::Opened opened = internal::OpenRegular(dos_path, for_writing ? O_RDWR : O_RDONLY,
                                                  internal::Opening::kExistingAskedOnce);
  fd_ = opened.fd;
  kept_ = opened.kept;
  writable_ = for_writing && opened.writable;
  Begin(record_size, opened.status.st_size, opened.status.st_mtim.tv_sec);
  made_at_.clear();
}

void BlockFile::Create(std::string_view dos_path, std::size_t record_size,
                       std::string_view mode_of) {
  StartNew(dos_path, record_size, internal::Opening::kCreate, mode_of);
}

void BlockFile::CreateNew(std::string_view dos_path, std::size_t record_size,
                          std::string_view mode_of) {
  StartNew(dos_path, record_size, internal::Opening::kCreateNew, mode_of);
}

void BlockFile::StartNew(std::string_view dos_path, std::size_t record_size, internal::Opening how,
                         std::string_view mode_of) {
  CloseQuietly();
  internal::Opened opened = internal::OpenRegular(dos_path, O_RDWR, how);
  fd_ = opened.fd;
  writable_ = true;
  Begin(record_size, 0, opened.status.st_mtim.tv_sec);
  made_at_ = std::move(opened.made_at);
  if (fd_ >= 0 && !mode_of.empty()) internal::TakePermissionsOf(fd_, mode_of);
}

bool BlockFile::CreateBeside(std::string_view dos_path, std::size_t record_size, Flush flush) {
  CloseQuietly();
  // The new version is put in place through its descriptor, or on older kernels through its name
  // under /proc, which must be there.
  static const bool can_link = access("/proc/self/fd", X_OK) == 0;
  int error = kOk;
  std::optional<internal::HostName> name = internal::ResolveAskedOnce(dos_path, &error);
  if (!can_link || internal::UnnamedFilesRefused() || !name) return false;
  if (!internal::ReplaceableBeside(*name)) return false;
  const struct stat& old = name->status;
  std::string place = internal::RealFileOf(*name);
  mode_t mode = name->exists ? old.st_mode & 0777 : 0666;
  int fd = open(internal::DirectoryOf(place).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
  struct stat status;
  if (fd >= 0 && fstat(fd, &status) != 0) {
    close(fd);
    fd = -1;
  }
  if (fd < 0) return false;  // no unnamed files there, or a folder that takes no new file
  if (name->exists && (status.st_mode & 0777) != mode) fchmod(fd, mode);  // past the umask
  fd_ = fd;
  writable_ = true;
  Begin(record_size, 0, status.st_mtim.tv_sec);
  made_at_ = place;
  replaces_ = std::move(place);
  replaced_name_ = dos_path;
  replaces_existing_ = name->exists;
  replace_flush_ = flush;
  return true;
}

// A new file takes the missing name at once. An existing file is replaced by a rename, so
// the name holds the old version or the new one; for that the new version takes a fresh name
// beside it for the moment between the two calls. Within a pair, returns a second descriptor of
// the version put in place, for the name's answer; -1 otherwise.
int BlockFile::PutInPlace() {
  std::string place = std::move(replaces_);
  replaces_.clear();
  if (internal::PendingResult() != kOk) return -1;  // the new version goes with its descriptor
  bool placed = !replaces_existing_ && LinkUnnamed(fd_, place);
  if (!placed && (replaces_existing_ || errno == EEXIST)) {
    std::string for_the_moment = internal::MakeUnderTempName(
        internal::DirectoryOf(place), internal::LastComponentOf(place),
        [this](const std::string& host_path) { return LinkUnnamed(fd_, host_path); });
    placed = !for_the_moment.empty() && std::rename(for_the_moment.c_str(), place.c_str()) == 0;
    if (!placed && !for_the_moment.empty()) {
      int failure = errno;
      unlink(for_the_moment.c_str());
      errno = failure;
    }
  }
  if (!placed) {
    internal::Fail(internal::NameError(errno));
    return -1;
  }
  internal::ForgetAnswers(replaced_name_);
  if (replace_flush_ == Flush::kFolder) internal::FlushFolder(internal::DirectoryOf(place));
  return internal::PairScope() != 0 ? fcntl(fd_, F_DUPFD_CLOEXEC, 0) : -1;
}

// The stamp is taken as the file opens, as DOS keeps it with the open file; SetTime replaces it.
void BlockFile::Begin(std::size_t record_size, std::int64_t size, std::time_t mtime) {
  record_size_ = std::max<std::size_t>(record_size, 1);
  failed_read_ = false;
  position_ = 0;
  size_ = size;
  stamp_ = IsOpen() ? PackTime(mtime) : 0;
  has_pending_stamp_ = false;
  version_left_.reset();
}

bool BlockFile::IsUsable() {
  if (IsOpen()) return true;
  internal::Fail(kFileNotOpen);
  return false;
}

BlockFile::Buffers& BlockFile::BuffersForUse() {
  if (!buffers_) buffers_.reset(NewOrFatal<Buffers>());
  return *buffers_;
}

std::size_t BlockFile::Read(void* buffer, std::size_t records) {
  if (!IsUsable()) return 0;
  if (internal::NextReadFails()) {
    internal::Fail(kReadError);
    failed_read_ = true;
    return 0;
  }
  Buffers& buffers = BuffersForUse();
  WriteOut();  // what was written is read back
  if (!buffers.ahead) {
    buffers.ahead = TakePiece();
    posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  }
  char* into = static_cast<char*>(buffer);
  std::size_t wanted = records * record_size_;
  std::size_t got = 0;
  while (got < wanted) {
    std::int64_t offset = position_ - buffers.ahead_start;
    if (offset >= 0 && offset < static_cast<std::int64_t>(buffers.ahead_length)) {
      std::size_t taken =
          std::min(wanted - got, buffers.ahead_length - static_cast<std::size_t>(offset));
      std::memcpy(into + got, buffers.ahead->bytes + offset, taken);
      got += taken;
      position_ += static_cast<std::int64_t>(taken);
      continue;
    }
    ssize_t piece;
    do {
      piece = pread(fd_, buffers.ahead->bytes, kPieceSize, position_);
    } while (piece < 0 && errno == EINTR);
    buffers.ahead_start = position_;
    buffers.ahead_length = piece > 0 ? static_cast<std::size_t>(piece) : 0;
    if (piece < 0) {
      internal::Fail(kReadError);
      failed_read_ = true;
      break;
    }
    if (piece == 0) {
      size_ = position_;  // the file has become shorter: it ends here
      break;
    }
  }
  return got / record_size_;
}

std::size_t BlockFile::Write(const void* buffer, std::size_t records) {
  if (!IsUsable()) return 0;
  if (!writable_) {
    internal::Fail(kAccessDenied);
    return 0;
  }
  if (internal::NextWriteFails()) {
    internal::Fail(kWriteError);
    return 0;
  }
  Buffers& buffers = BuffersForUse();
  buffers.ahead_length = 0;
  if (!buffers.behind) buffers.behind = TakePiece();
  if (buffers.behind_start + static_cast<std::int64_t>(buffers.behind_length) != position_) {
    WriteOut();
  }
  const char* from = static_cast<const char*>(buffer);
  std::size_t left = records * record_size_;
  while (left > 0) {
    if (buffers.behind_length == 0) buffers.behind_start = position_;
    std::size_t taken = std::min(left, kPieceSize - buffers.behind_length);
    std::memcpy(buffers.behind->bytes + buffers.behind_length, from, taken);
    buffers.behind_length += taken;
    from += taken;
    left -= taken;
    position_ += static_cast<std::int64_t>(taken);
    if (buffers.behind_length == kPieceSize) WriteOut();
  }
  size_ = std::max(size_, position_);
  return records;
}

// Hands the write-behind bytes to the host. A disk that takes fewer (full, or gone) leaves 101;
// the bytes it did not take are dropped, as a direct write would have dropped them.
void BlockFile::WriteOut() {
  if (!buffers_ || buffers_->behind_length == 0) return;
  std::size_t held = buffers_->behind_length;
  buffers_->behind_length = 0;
  if (internal::WriteFully(fd_, buffers_->behind->bytes, held, buffers_->behind_start) != held) {
    internal::Fail(kWriteError);
  }
}

void BlockFile::CopyRestOf(BlockFile& source) {
  if (!IsOpen() || !source.IsOpen() || !writable_ || source.failed_read_ ||
      internal::ReadsOrWritesMayFail()) {
    return;
  }
  WriteOut();
  constexpr std::int64_t kMostAtOnce = std::int64_t{1} << 30;
  while (source.position_ < source.size_) {
    loff_t from = source.position_, to = position_;
    ssize_t moved = copy_file_range(
        source.fd_, &from, fd_, &to,
        static_cast<std::size_t>(std::min(source.size_ - source.position_, kMostAtOnce)), 0);
    if (moved < 0 && errno == EINTR) continue;
    // A refusal (files on different kinds of volume, a full disk, a failing disk) is left to
    // the block loop, which goes on from here and meets the error with its own message.
    if (moved < 0) return;
    if (moved == 0) {
      source.size_ = source.position_;  // the file has become shorter: it ends here
      break;
    }
    source.position_ += moved;
    position_ += moved;
    size_ = std::max(size_, position_);
  }
}

void BlockFile::Seek(std::int64_t record) {
  if (!IsUsable()) return;
  WriteOut();
  if (buffers_) buffers_->ahead_length = 0;
  position_ = record * static_cast<std::int64_t>(record_size_);
}

void BlockFile::Truncate() {
  if (!IsUsable()) return;
  if (!writable_) {
    internal::Fail(kAccessDenied);
    return;
  }
  WriteOut();
  if (ftruncate(fd_, position_) != 0) internal::Fail(kWriteError);
  size_ = position_;
}

bool BlockFile::Eof() {
  if (!IsUsable()) return true;
  return failed_read_ || position_ >= size_;
}

std::int64_t BlockFile::Size() {
  if (!IsUsable()) return 0;
  return size_ / static_cast<std::int64_t>(record_size_);
}

PackedTime BlockFile::GetTime() {
  return IsOpen() ? stamp_ : 0;
}

void BlockFile::SetTime(PackedTime stamp) {
  if (!IsOpen()) return;
  has_pending_stamp_ = true;
  stamp_ = stamp;
}

// The stamp goes on after the last bytes have gone to the host, so that no later write of the
// host's own moves it again; not after a failure, so that a file cut short keeps the time of its
// writing and never passes for a whole copy by its date. A failure of the stamp itself is not
// reported: the copy keeps the time of its writing. Both times are given: some FUSE drivers
// (exfat-fuse) answer success to a change that leaves the access time out, and keep the time of
// writing.
void BlockFile::ApplyPendingStamp() {
  if (!has_pending_stamp_ || internal::PendingResult() != kOk) return;
  struct timespec times[2];
  StampTimes(stamp_, times);
  futimens(fd_, times);
}

void BlockFile::Sync() {
  if (!IsUsable()) return;
  WriteOut();
  ApplyPendingStamp();
  if (internal::Fsync(fd_) != 0) internal::Fail(kWriteError);
}

void BlockFile::Close() {
  if (!IsUsable()) return;
  WriteOut();
  ApplyPendingStamp();
  int answer = replaces_.empty() ? -1 : PutInPlace();
  if (internal::CloseOpened(fd_, kept_) != 0 && writable_) internal::Fail(kWriteError);
  kept_ = false;
  fd_ = -1;
  // A stamp that the closing, or the putting in place, moved is set again, once the file is where
  // it stays; a file that failed is left as it is.
  if (has_pending_stamp_ && !made_at_.empty() && internal::PendingResult() == kOk) {
    struct timespec times[2];
    StampTimes(stamp_, times);
    std::optional<struct stat> found = internal::KeepTimesAt(made_at_, times);
    if (found) version_left_ = FileVersion{found->st_size, found->st_mtim.tv_sec};
    if (found && answer >= 0) {
      internal::KeepAsAnswer(replaced_name_, std::exchange(answer, -1), *found);
    }
  }
  if (answer >= 0) close(answer);
  made_at_.clear();
  if (buffers_) {
    GiveBack(std::move(buffers_->ahead));
    GiveBack(std::move(buffers_->behind));
    buffers_.reset();
  }
  has_pending_stamp_ = false;
}

}  // namespace dos
