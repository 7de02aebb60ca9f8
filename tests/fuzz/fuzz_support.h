#pragma once

// What the fuzz targets share: the program home they work in, a check that stops the run
// loudly, and the text-file reading rules written out plainly over bytes in memory, so that
// what the file services read can be compared with what the rules say.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/temp_home.h"

namespace fuzz {

// The program home of this process, made on the first call and removed when the process
// ends; ProgramDir and HomeDir name it, and it is the current directory.
const testing_support::TempHome& Home();
const std::string& HomeDos();  // the home's DOS path, "C:\\...\\mirrabel"

// Stops the run with `what` when `condition` is false; libFuzzer keeps the input.
void Check(bool condition, const char* what);

// The bytes of a fuzz input as a string.
inline std::string Bytes(const std::uint8_t* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

constexpr char kCtrlZ = 26;

// A line ends at CR, and an LF right after it belongs to the line end; a lone LF is an
// ordinary character; Ctrl-Z ends the file.
class TextModel {
 public:
  explicit TextModel(std::string_view bytes) : bytes_(bytes) {}

  bool Eof() const { return position_ == bytes_.size() || bytes_[position_] == kCtrlZ; }

  // At most `capacity` bytes of the line, then the rest of the line and its CR LF skipped.
  std::string ReadLine(std::size_t capacity) {
    std::size_t start = position_;
    while (position_ < bytes_.size() && bytes_[position_] != '\r' && bytes_[position_] != kCtrlZ) {
      ++position_;
    }
    std::string line(bytes_.substr(start, std::min(position_ - start, capacity)));
    if (position_ < bytes_.size() && bytes_[position_] == '\r') {
      ++position_;
      if (position_ < bytes_.size() && bytes_[position_] == '\n') ++position_;
    }
    return line;
  }

 private:
  std::string_view bytes_;
  std::size_t position_ = 0;
};

// Two lines per record (a link's source and destination, a set's description and file
// name), taken while the file has not ended before a record's first line; a file that ends
// after a first line gives an empty second. At most `limit` records; `*cut` tells whether
// the file went on beyond them.
struct LinePair {
  std::string first;
  std::string second;
};
std::vector<LinePair> ReadLinePairs(std::string_view bytes, std::size_t limit, bool* cut);

// The file the program writes for these records: every field followed by CR LF.
std::string WriteLinePairs(const std::vector<LinePair>& pairs);

}  // namespace fuzz
