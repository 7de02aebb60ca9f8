// The helpers the whole program uses to ask about files by name.

#include "platform/dos/file_helpers.h"

#include "platform/dos/dos.h"

namespace {

// The result of opening `name` for reading and closing it again; none is left pending.
int OpenResult(std::string_view name) {
  // The answer is about the file alone, not about an error left pending before.
  dos::IoResult();
  dos::SetFileMode(dos::AccessMode::kReadOnly);
  dos::BlockFile file;
  file.Open(name, 128);
  if (file.IsOpen()) file.Close();
  int result = dos::IoResult();
  dos::SetFileMode(dos::AccessMode::kReadWrite);
  return result;
}

}  // namespace

bool FileExists(std::string_view name) {
  return !name.empty() && OpenResult(name) == dos::kOk;
}

bool FileUnreadable(std::string_view name) {
  if (name.empty()) return false;
  int result = OpenResult(name);
  return result != dos::kOk && result != dos::kFileNotFound && result != dos::kPathNotFound &&
         result != dos::kInvalidDrive;
}

bool HoldsControlCharacter(std::string_view text) {
  for (unsigned char character : text) {
    if (character < ' ' || character == 0x7F) return true;
  }
  return false;
}

void DeleteIfExists(std::string_view name) {
  if (!FileExists(name)) return;
  dos::Erase(name);
  dos::IoCheck();
}

std::int64_t FileSizeOf(std::string_view name) {
  if (!FileExists(name)) return 0;
  dos::SetFileMode(dos::AccessMode::kReadOnly);
  dos::BlockFile file;
  file.Open(name, 1);
  dos::IoCheck();
  std::int64_t size = file.Size();
  dos::IoCheck();
  file.Close();
  dos::IoCheck();
  dos::SetFileMode(dos::AccessMode::kReadWrite);
  return size;
}
