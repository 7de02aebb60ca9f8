// Text files: the program's own index and balancing files.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dos/dos.h"
#include "platform/dos/internal.h"

namespace dos {
namespace {

// Reads and writes text through one buffer per open file, in one direction at a time. When
// reading, the bytes from start_ up to end_ are still to be taken, and Peek refills the buffer
// once the two meet. When writing, end_ counts the bytes held back until the buffer fills, Flush
// or Close. Failures are not returned but left as the pending I/O result, where the first one
// stays until it is taken.
constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kEndOfFile = 26;  // Ctrl-Z
// An editor of old ended a text file with Ctrl-Z somewhere in its last record.
constexpr off_t kLastRecord = 128;

}  // namespace

TextFile::~TextFile() {
  CloseQuietly();
}

// Close may record a failure of its own. Taking the pending result out first and putting it back
// afterwards leaves the caller's result as it was, and drops whatever closing reported.
void TextFile::CloseQuietly() {
  if (!IsOpen()) return;
  IoFailure kept = internal::TakeResult();
  Close();
  internal::RestoreResult(std::move(kept));
}

void TextFile::OpenForReading(std::string_view dos_path) {
  CloseQuietly();
  name_ = dos_path;
  fd_ = internal::OpenRegular(dos_path, O_RDONLY, internal::Opening::kExisting).fd;
  writing_ = false;
  ended_ = false;
  start_ = end_ = 0;
}

void TextFile::Create(std::string_view dos_path, std::string_view mode_of) {
  StartWriting(dos_path, internal::Opening::kCreate, mode_of);
}

void TextFile::CreateNew(std::string_view dos_path, std::string_view mode_of) {
  StartWriting(dos_path, internal::Opening::kCreateNew, mode_of);
}

void TextFile::StartWriting(std::string_view dos_path, internal::Opening how,
                            std::string_view mode_of) {
  CloseQuietly();
  name_ = dos_path;
  fd_ = internal::OpenRegular(dos_path, O_WRONLY, how).fd;
  writing_ = true;
  start_ = end_ = 0;
  if (fd_ >= 0 && !mode_of.empty()) internal::TakePermissionsOf(fd_, mode_of);
}

void TextFile::OpenForAppend(std::string_view dos_path) {
  CloseQuietly();
  name_ = dos_path;
  writing_ = true;
  start_ = end_ = 0;
  internal::Opened opened = internal::OpenRegular(dos_path, O_RDWR, internal::Opening::kExisting);
  fd_ = opened.fd;
  if (fd_ < 0) return;
  // The file can come back open without write access although O_RDWR was asked for, so that is
  // refused here rather than at the first write.
  if (!opened.writable) {
    CloseQuietly();
    internal::Fail(kAccessDenied, name_);  // appending writes at once
    return;
  }
  off_t size = opened.status.st_size;
  // For a file of 1000 bytes the search starts at 872; a Ctrl-Z found at index 100 cuts the file
  // to 972 bytes. A file shorter than 128 bytes is searched from its start.
  off_t from = std::max<off_t>(size - kLastRecord, 0);
  char last[kLastRecord];
  ssize_t got = pread(fd_, last, static_cast<std::size_t>(size - from), from);
  if (got < 0) internal::Fail(kReadError, name_);
  const char* end_mark =
      got > 0 ? static_cast<const char*>(std::memchr(last, kEndOfFile, got)) : nullptr;
  if (end_mark != nullptr) {
    size = from + (end_mark - last);
    if (ftruncate(fd_, size) != 0) internal::Fail(kWriteError, name_);
  }
  // pread leaves the file offset alone, so it is moved here to the end of the kept text.
  lseek(fd_, size, SEEK_SET);
}

bool TextFile::CanRead() {
  if (!IsOpen()) {
    internal::Fail(kFileNotOpen, name_);
    return false;
  }
  if (writing_) {
    internal::Fail(kFileNotOpenForInput, name_);
    return false;
  }
  return true;
}

bool TextFile::CanWrite() {
  if (!IsOpen()) {
    internal::Fail(kFileNotOpen, name_);
    return false;
  }
  if (!writing_) {
    internal::Fail(kFileNotOpenForOutput, name_);
    return false;
  }
  return true;
}

// False means either the end or a failed read. Only the failure sets ended_, which stops Peek from
// reading again.
bool TextFile::FillBuffer() {
  ssize_t got;
  do {
    got = read(fd_, buffer_, sizeof buffer_);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    internal::Fail(kReadError, name_);
    ended_ = true;
  }
  start_ = 0;
  end_ = got > 0 ? static_cast<std::size_t>(got) : 0;
  return end_ > 0;
}

int TextFile::Peek() {
  if (ended_) return -1;
  if (start_ == end_ && !FillBuffer()) return -1;
  // Without the cast a byte of 0xFF could come out as -1 and pass for the end.
  return static_cast<unsigned char>(buffer_[start_]);
}

// Bytes beyond the capacity are consumed but dropped: with capacity 3, "abcde" gives "abc" and the
// next call starts on the next line. A line feed without a carriage return before it does not end
// a line.
CountedString TextFile::ReadLine(std::size_t capacity) {
  CountedString line;
  if (!CanRead()) return line;
  if (internal::NextReadFails()) {
    internal::Fail(kReadError, name_);
    ended_ = true;
    return line;
  }
  for (;;) {
    int c = Peek();
    if (c < 0 || c == kEndOfFile) return line;  // Ctrl-Z stays: the file ends before it
    ++start_;
    if (c == kCarriageReturn) {
      // Peek refills the buffer if the carriage return was its last byte, so a split pair still
      // counts as one line end.
      if (Peek() == kLineFeed) ++start_;
      return line;
    }
    if (line.size() < capacity) line += static_cast<char>(c);
  }
}

bool TextFile::Eof() {
  if (!CanRead()) return true;
  int c = Peek();
  return c < 0 || c == kEndOfFile;
}

bool TextFile::FlushBuffer() {
  std::size_t held = end_;
  // Emptied before the write, so bytes that fail to go out are not tried again by a later flush or
  // Close.
  end_ = 0;
  if (held == 0) return true;
  if (internal::WriteFully(fd_, buffer_, held, -1) == held) return true;
  internal::Fail(kWriteError, name_);
  return false;
}

void TextFile::Put(std::string_view text) {
  while (!text.empty()) {
    std::size_t room = sizeof buffer_ - end_;
    std::size_t taken = std::min(room, text.size());
    std::memcpy(buffer_ + end_, text.data(), taken);
    end_ += taken;
    text.remove_prefix(taken);
    // With 10 bytes of room, a text of 25 fills them, is flushed, and goes on with the other 15.
    if (end_ == sizeof buffer_) FlushBuffer();
  }
}

void TextFile::Write(std::string_view text) {
  if (!CanWrite()) return;
  if (internal::NextWriteFails()) {
    internal::Fail(kWriteError, name_);
    return;
  }
  Put(text);
}

void TextFile::WriteLine(std::string_view text) {
  if (!CanWrite()) return;
  if (internal::NextWriteFails()) {
    internal::Fail(kWriteError, name_);
    return;
  }
  Put(text);
  Put("\r\n");
}

void TextFile::Flush() {
  if (!CanWrite()) return;
  if (FlushBuffer() && internal::Fsync(fd_) != 0) internal::Fail(kWriteError, name_);
}

void TextFile::Close() {
  if (!IsOpen()) {
    internal::Fail(kFileNotOpen, name_);
    return;
  }
  if (writing_) FlushBuffer();
  // After reading, a failed close loses nothing and goes unreported.
  if (close(fd_) != 0 && writing_) internal::Fail(kWriteError, name_);
  fd_ = -1;
  start_ = end_ = 0;
  ended_ = false;
}

}  // namespace dos
