#include "storage/balance_record.h"

#include <charconv>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "storage/home_files.h"
#include "storage/program_state.h"

namespace {

constexpr std::string_view kEntryMark = "BALANCED ";

struct Entry {
  CountedString source;
  CountedString destination;
  BalancedState state;
};

// The entries in the file's order, so that the file changes only where a pair changed, and an
// index by both paths: a reload looks up every link of the set.
struct Record {
  std::vector<Entry> entries;
  std::unordered_map<std::string, std::size_t> by_pair;
  bool changed = false;     // noted since it was read
  bool unreadable = false;  // there, but not read: never written over
};

Record record;

// A path holds no line end (the program never stores one), so it parts the two paths.
std::string KeyOf(std::string_view source, std::string_view destination) {
  std::string key(source);
  key += '\n';
  key.append(destination);
  return key;
}

template <typename Number>
bool TakeNumber(std::string_view& text, Number& number, int base) {
  const char* end = text.data() + text.size();
  auto [after, error] = std::from_chars(text.data(), end, number, base);
  if (error != std::errc() || after == text.data()) return false;
  text.remove_prefix(static_cast<std::size_t>(after - text.data()));
  return true;
}

bool TakeBlank(std::string_view& text) {
  if (!text.starts_with(' ')) return false;
  text.remove_prefix(1);
  return true;
}

// A stamp is written with all its eight digits: one cut short is a damaged entry, not an
// older stamp.
bool TakeSide(std::string_view& text, SideState& side) {
  constexpr std::size_t kStampDigits = 8;
  std::size_t before = text.size();
  return TakeNumber(text, side.stamp, 16) && before - text.size() == kStampDigits &&
         TakeBlank(text) && TakeNumber(text, side.size, 10) && side.size >= 0;
}

bool ParseMark(std::string_view line, BalancedState& state) {
  if (!line.starts_with(kEntryMark)) return false;
  line.remove_prefix(kEntryMark.size());
  return TakeSide(line, state.source) && TakeBlank(line) && TakeSide(line, state.destination) &&
         line.empty();
}

std::string MarkOf(const BalancedState& state) {
  char text[96];
  std::snprintf(text, sizeof text, "%s%08X %lld %08X %lld", kEntryMark.data(),
                static_cast<unsigned>(state.source.stamp),
                static_cast<long long>(state.source.size),
                static_cast<unsigned>(state.destination.stamp),
                static_cast<long long>(state.destination.size));
  return text;
}

CountedString RecordPath() {
  return ProgramDir + kBalanceRecordFileName;
}

// Three lines an entry; a line that cannot begin one is passed over, so one damaged entry costs
// that entry alone and the next mark starts the next.
void TakeEntries(const std::vector<CountedString>& lines) {
  for (std::size_t i = 0; i < lines.size();) {
    BalancedState state;
    bool whole = i + 2 < lines.size() && ParseMark(lines[i], state) && !lines[i + 1].empty() &&
                 !lines[i + 2].empty() && !lines[i + 1].view().starts_with(kEntryMark) &&
                 !lines[i + 2].view().starts_with(kEntryMark);
    if (!whole) {
      ++i;
      continue;
    }
    RememberBalanced(lines[i + 1], lines[i + 2], state);
    i += 3;
  }
}

}  // namespace

void LoadBalanceRecord() {
  record = Record();
  dos::IoResult();
  dos::TextFile file;
  file.OpenForReading(RecordPath());
  int error = dos::IoResult();
  if (error != dos::kOk) {
    record.unreadable = error != dos::kFileNotFound && error != dos::kPathNotFound;
    return;
  }
  std::vector<CountedString> lines;
  while (!file.Eof()) lines.push_back(file.ReadLine());
  file.Close();
  if (dos::IoResult() != dos::kOk) {
    record.unreadable = true;
    return;
  }
  TakeEntries(lines);
  record.changed = false;
}

const BalancedState* LastBalanced(std::string_view source, std::string_view destination) {
  auto found = record.by_pair.find(KeyOf(source, destination));
  return found == record.by_pair.end() ? nullptr : &record.entries[found->second].state;
}

void RememberBalanced(std::string_view source, std::string_view destination,
                      const BalancedState& state) {
  auto [place, added] =
      record.by_pair.try_emplace(KeyOf(source, destination), record.entries.size());
  if (added) {
    record.entries.push_back(Entry{source, destination, state});
  } else if (record.entries[place->second].state == state) {
    return;
  } else {
    record.entries[place->second].state = state;
  }
  record.changed = true;
}

void SaveBalanceRecord() {
  if (!record.changed || record.unreadable) return;
  CountedString name = RecordPath();
  dos::TextFile file;
  CountedString temp_name = CreateNewVersion(file, name, ProgramDir + kTempFileName);
  for (const Entry& entry : record.entries) {
    file.WriteLine(MarkOf(entry.state));
    file.WriteLine(entry.source);
    file.WriteLine(entry.destination);
    CheckNewVersion(file, temp_name);
  }
  ReplaceWhole(file, temp_name, name);
  record.changed = false;
}
