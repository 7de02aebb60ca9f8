#include "storage/balance_record.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "storage/home_files.h"
#include "storage/program_state.h"

namespace {

constexpr std::string_view kEntryMark = "BALANCED ";

struct Entry {
  std::string_view source;
  std::string_view destination;
  BalancedState state;
};

// A reload looks up every link of its set, and a run notes them in the set's order, so the
// entries are kept in the file's order and a look-up tries the entry after the one found last
// before it asks the index of sources, which is made only then.
struct Record {
  std::string text;               // the file as read; its entries' paths lie in it
  std::deque<std::string> added;  // the paths of pairs noted since, which stay where they are
  std::vector<Entry> entries;
  std::unordered_multimap<std::string_view, std::size_t> by_source;
  bool indexed = false;
  std::size_t next = 0;     // the entry the next look-up tries first
  bool changed = false;     // noted since it was read
  bool unreadable = false;  // there, but not read: never written over
};

Record record;

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

bool Holds(std::size_t i, std::string_view source, std::string_view destination) {
  return i < record.entries.size() && record.entries[i].source == source &&
         record.entries[i].destination == destination;
}

// The first entry of the pair, or kNone, from the index of sources, made at its first use.
std::size_t FirstEntryOf(std::string_view source, std::string_view destination) {
  if (!record.indexed) {
    for (std::size_t i = 0; i < record.entries.size(); ++i) {
      record.by_source.emplace(record.entries[i].source, i);
    }
    record.indexed = true;
  }
  std::size_t found = kNone;
  auto [first, last] = record.by_source.equal_range(source);
  for (auto place = first; place != last; ++place) {
    if (record.entries[place->second].destination == destination) {
      found = std::min(found, place->second);
    }
  }
  return found;
}

// The entry of the pair, or kNone. A pair is asked again right after it was found (a run
// looks up what it then notes). A pair that a hand edit lists twice may be found by either
// entry; only its first is written again.
std::size_t Find(std::string_view source, std::string_view destination) {
  std::size_t found = kNone;
  if (record.next > 0 && Holds(record.next - 1, source, destination)) {
    found = record.next - 1;
  } else if (Holds(record.next, source, destination)) {
    found = record.next;
  } else {
    found = FirstEntryOf(source, destination);
  }
  if (found != kNone) record.next = found + 1;
  return found;
}

void Add(std::string_view source, std::string_view destination, const BalancedState& state) {
  record.entries.push_back(Entry{source, destination, state});
  if (record.indexed) record.by_source.emplace(source, record.entries.size() - 1);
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

bool IsPath(std::string_view line) {
  return !line.empty() && line.size() <= CountedString::kCapacity && !line.starts_with(kEntryMark);
}

// Three lines an entry; a line that cannot begin one is passed over, so one damaged entry costs
// that entry alone and the next mark starts the next.
void TakeEntries(const std::vector<std::string_view>& lines) {
  for (std::size_t i = 0; i < lines.size();) {
    BalancedState state;
    bool whole = i + 2 < lines.size() && ParseMark(lines[i], state) && IsPath(lines[i + 1]) &&
                 IsPath(lines[i + 2]);
    if (!whole) {
      ++i;
      continue;
    }
    Add(lines[i + 1], lines[i + 2], state);
    i += 3;
  }
}

// The lines of a text as the program's text files have them: each ends at a CR, an LF right
// after it belongs to the line end, and a Ctrl-Z ends the text.
std::vector<std::string_view> LinesOf(std::string_view text) {
  text = text.substr(0, text.find('\x1A'));
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\r');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
    if (text.starts_with('\n')) text.remove_prefix(1);
  }
  return lines;
}

}  // namespace

// Read whole in one step: a reload looks up every link of the set in it.
void LoadBalanceRecord() {
  record = Record();
  dos::IoResult();
  dos::SetFileMode(dos::AccessMode::kReadOnly);
  dos::BlockFile file;
  file.Open(RecordPath(), 1);
  dos::SetFileMode(dos::AccessMode::kReadWrite);
  int error = dos::IoResult();
  if (error != dos::kOk) {
    record.unreadable = error != dos::kFileNotFound && error != dos::kPathNotFound;
    return;
  }
  record.text.resize(static_cast<std::size_t>(file.Size()));
  record.text.resize(file.Read(record.text.data(), record.text.size()));
  file.Close();
  if (dos::IoResult() != dos::kOk) {
    record = Record();
    record.unreadable = true;
    return;
  }
  std::vector<std::string_view> lines = LinesOf(record.text);
  record.entries.reserve(lines.size() / 3);
  TakeEntries(lines);
}

const BalancedState* LastBalanced(std::string_view source, std::string_view destination) {
  std::size_t found = Find(source, destination);
  return found == kNone ? nullptr : &record.entries[found].state;
}

void RememberBalanced(std::string_view source, std::string_view destination,
                      const BalancedState& state) {
  std::size_t found = Find(source, destination);
  if (found != kNone && record.entries[found].state == state) return;
  if (found != kNone) {
    record.entries[found].state = state;
  } else {
    std::string_view kept_source = record.added.emplace_back(source);
    Add(kept_source, record.added.emplace_back(destination), state);
  }
  record.changed = true;
}

void SaveBalanceRecord() {
  if (!record.changed || record.unreadable) return;
  CountedString name = RecordPath();
  dos::TextFile file;
  CountedString temp_name = CreateNewVersion(file, name, ProgramDir + kTempFileName);
  for (std::size_t i = 0; i < record.entries.size(); ++i) {
    const Entry& entry = record.entries[i];
    if (FirstEntryOf(entry.source, entry.destination) != i) continue;  // listed twice
    file.WriteLine(MarkOf(entry.state));
    file.WriteLine(entry.source);
    file.WriteLine(entry.destination);
    CheckNewVersion(file, temp_name, name);
  }
  ReplaceWhole(file, temp_name, name);
  record.changed = false;
}
