// The text reader, fed any bytes as a file: every line it gives is what the reading rules
// give, no longer than the capacity and free of CR and Ctrl-Z, and the reading ends.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dos/dos.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// The reader works through a 4096-byte buffer. A filler in front of the input puts the input
// byte that data[0] picks at the first place of the second buffer, so line ends, CR LF pairs
// and Ctrl-Z characters fall across the edge.
constexpr std::size_t kBufferSize = 4096;

std::string Filler(std::size_t length) {
  std::string filler;
  while (filler.size() < length) filler += std::string(62, 'f') + "\r\n";
  filler.resize(length);
  return filler;
}

void ReadToTheEnd(const std::string& bytes, std::size_t capacity) {
  const testing_support::TempHome& home = fuzz::Home();
  testing_support::TempHome::WriteFile(home.Home() + "/TEXT.TXT", bytes);

  dos::TextFile file;
  file.OpenForReading(fuzz::HomeDos() + "\\TEXT.TXT");
  fuzz::Check(dos::IoResult() == dos::kOk, "the file opens");

  fuzz::TextModel rules(bytes);
  std::size_t lines = 0;
  while (!file.Eof()) {
    fuzz::Check(!rules.Eof(), "the file does not end later than the rules say");
    fuzz::Check(lines <= bytes.size(), "every line read moves on");
    CountedString line = file.ReadLine(capacity);
    std::string expected = rules.ReadLine(capacity);
    fuzz::Check(line.size() <= capacity, "a line holds at most the capacity");
    fuzz::Check(
        line.view().find_first_of(std::string("\r") + fuzz::kCtrlZ) == std::string_view::npos,
        "a line holds no CR and no Ctrl-Z");
    fuzz::Check(line.view() == expected, "the line is the one the rules give");
    ++lines;
  }
  fuzz::Check(rules.Eof(), "the file does not end earlier than the rules say");
  fuzz::Check(file.ReadLine(capacity).empty(), "a read at the end gives an empty string");
  file.Close();
  fuzz::Check(dos::IoResult() == dos::kOk, "reading leaves no error");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes = fuzz::Bytes(data, size);
  // The capacity of a counted string, and the 100 characters the set selector's list takes.
  ReadToTheEnd(bytes, CountedString::kCapacity);
  ReadToTheEnd(bytes, 100);
  std::size_t edge = size == 0 ? 0 : data[0] % size;
  ReadToTheEnd(Filler(kBufferSize - edge) + bytes, CountedString::kCapacity);
  return 0;
}
