// The helpers the whole program uses to ask about files by name.

#include "platform/dos/file_helpers.h"

#include "platform/dos/dos.h"

bool FileExists(std::string_view name) {
  if (name.empty()) return false;
  // The answer is about the file alone, not about an error left pending before.
  dos::IoResult();
  dos::SetFileMode(dos::AccessMode::kReadOnly);
  dos::BlockFile file;
  file.Open(name, 128);
  if (file.IsOpen()) file.Close();
  bool present = dos::IoResult() == dos::kOk;
  dos::SetFileMode(dos::AccessMode::kReadWrite);
  return present;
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
