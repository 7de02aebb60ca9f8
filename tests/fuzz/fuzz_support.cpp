#include "tests/fuzz/fuzz_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "storage/program_state.h"

namespace fuzz {

namespace {

// Every input rewrites a file in place, which on ext4 waits for the disk each time; a memory
// file system, where there is one and no other folder was asked for, keeps the runs fast.
struct MemoryFolderForTemporaryFiles {
  MemoryFolderForTemporaryFiles() {
    struct stat shm {};
    if (std::getenv("TMPDIR") == nullptr && stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) &&
        access("/dev/shm", W_OK) == 0) {
      setenv("TMPDIR", "/dev/shm", 1);
    }
  }
};

// Destroyed when the process ends normally, which removes the folder; a crashing input
// leaves it for a look at what was written.
struct FuzzHome {
  FuzzHome() : dos_path(home.HomeDos()) {
    ProgramDir = CountedString(dos_path) + "\\";
    HomeDir = CountedString(dos_path);
  }
  MemoryFolderForTemporaryFiles memory_folder;
  testing_support::TempHome home;
  std::string dos_path;  // asked once: naming a host path asks every drive
};

const FuzzHome& TheHome() {
  static const FuzzHome fuzz_home;
  return fuzz_home;
}

}  // namespace

const testing_support::TempHome& Home() {
  return TheHome().home;
}
const std::string& HomeDos() {
  return TheHome().dos_path;
}

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

std::vector<LinePair> ReadLinePairs(std::string_view bytes, std::size_t limit, bool* cut) {
  std::vector<LinePair> pairs;
  TextModel text(bytes);
  while (!text.Eof() && pairs.size() < limit) {
    LinePair pair;
    pair.first = text.ReadLine(255);
    pair.second = text.ReadLine(255);
    pairs.push_back(std::move(pair));
  }
  *cut = !text.Eof();
  return pairs;
}

std::string WriteLinePairs(const std::vector<LinePair>& pairs) {
  std::string bytes;
  for (const LinePair& pair : pairs) bytes += pair.first + "\r\n" + pair.second + "\r\n";
  return bytes;
}

}  // namespace fuzz
