#include "tests/fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>

#include "storage/program_state.h"

namespace fuzz {

namespace {
// Destroyed when the process ends normally, which removes the folder; a crashing input
// leaves it for a look at what was written.
struct FuzzHome {
  FuzzHome() {
    ProgramDir = CountedString(home.HomeDos()) + "\\";
    HomeDir = CountedString(home.HomeDos());
  }
  testing_support::TempHome home;
};
}  // namespace

const testing_support::TempHome& Home() {
  static const FuzzHome fuzz_home;
  return fuzz_home.home;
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
