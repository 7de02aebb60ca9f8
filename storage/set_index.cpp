#include "storage/set_index.h"

#include <algorithm>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/file_helpers.h"
#include "platform/win/win.h"
#include "storage/home_files.h"
#include "storage/home_names.h"
#include "storage/program_state.h"

namespace {

constexpr char kEndOfFile = 26;  // Ctrl-Z
// An editor of old ended a text file with Ctrl-Z somewhere in its last record.
constexpr std::size_t kLastRecord = 128;

// The index's text as the new version of it starts: what the old one holds up to a Ctrl-Z in
// its last record, its last line ended. An index edited by hand without a last line end would
// otherwise have the new description glued onto that line, and every later entry shifted.
// Fatal on failure.
std::string IndexTextToKeep() {
  std::string text;
  if (!FileExists(kIndexFileName)) return text;
  dos::SetFileMode(dos::AccessMode::kReadOnly);
  dos::BlockFile index;
  index.Open(kIndexFileName, 1);
  dos::IoCheck();
  text.resize(static_cast<std::size_t>(index.Size()));
  text.resize(index.Read(text.data(), text.size()));
  dos::IoCheck();
  index.Close();
  dos::IoCheck();
  dos::SetFileMode(dos::AccessMode::kReadWrite);
  std::size_t end_mark = text.find(kEndOfFile, text.size() - std::min(text.size(), kLastRecord));
  if (end_mark != std::string::npos) text.resize(end_mark);
  if (!text.empty() && !text.ends_with('\r') && !text.ends_with("\r\n")) text += "\r\n";
  return text;
}

}  // namespace

bool IndexUnreadable() {
  return FileUnreadable(kIndexFileName);
}

void ShowIndexUnreadable(win::HWND owner) {
  std::string text = "The list of sets, " + std::string(ProgramDir) + kIndexFileName +
                     ", is there but cannot be read.\r\rNo set can be opened, made, renamed or "
                     "deleted until it can be read; Mirrabel writes nothing over it.";
  win::MessageBox(owner, text.c_str(), "Mirrabel", win::MB_OK | win::MB_ICONSTOP);
}

// The new entry goes into a new version of the index, which takes the old one's place whole: a
// full disk or a crash leaves the index as it was, never an entry cut short that the next
// start would list as a set of its own.
void AppendSet(const CountedString& description, const CountedString& balancing_file_name) {
  if (IndexUnreadable()) return;  // written anew, it would hold this one set: every other set gone
  std::string kept = IndexTextToKeep();
  dos::TextFile replacement;
  CountedString temp_name = CreateNewVersion(replacement, kIndexFileName, kTempFileName);
  if (!kept.empty()) replacement.Write(kept);
  replacement.WriteLine(description);
  replacement.WriteLine(balancing_file_name);
  CheckNewVersion(replacement, temp_name, kIndexFileName);
  ReplaceWhole(replacement, temp_name, kIndexFileName);
}

void RemoveSet(const CountedString& description, const CountedString& balancing_file_name,
               DeleteBalancingFile delete_file) {
  if (IndexUnreadable()) return;
  SetsChanged = true;
  dos::TextFile index;
  index.OpenForReading(kIndexFileName);
  dos::IoCheck();
  dos::TextFile replacement;
  CountedString temp_name = CreateNewVersion(replacement, kIndexFileName, kTempFileName);
  // A hand-edited index may give two sets the same balancing file, or one a symbolic link to
  // another's; deleting one of them must not take the other's links.
  CountedString balancing_file = ProgramDir + balancing_file_name.view();
  bool file_still_named = false;
  while (!index.Eof()) {
    CountedString entry_description = index.ReadLine();
    CountedString entry_file_name = index.ReadLine();
    CheckNewVersion(replacement, temp_name, kIndexFileName);
    if (entry_description == description && entry_file_name == balancing_file_name) continue;
    file_still_named =
        file_still_named || (delete_file == DeleteBalancingFile::kYes &&
                             (dos::SameName(entry_file_name, balancing_file_name) ||
                              LeadsTo(ProgramDir + entry_file_name.view(), balancing_file)));
    replacement.WriteLine(entry_description);
    replacement.WriteLine(entry_file_name);
    CheckNewVersion(replacement, temp_name, kIndexFileName);
  }
  index.Close();
  CheckNewVersion(replacement, temp_name, kIndexFileName);
  ReplaceWhole(replacement, temp_name, kIndexFileName);

  // No sets, no index: its absence is what tells the selector there are none.
  if (FileSizeOf(kIndexFileName) == 0) DeleteIfExists(kIndexFileName);

  // A name edited by hand into the index to lead out of the home, or onto one of the program's
  // own files, names no file of the set's own.
  if (delete_file == DeleteBalancingFile::kYes && IsPlainBalancingFileName(balancing_file_name) &&
      !file_still_named && FileExists(balancing_file)) {
    DeleteIfExists(balancing_file);
  }
}

CountedString NewBalancingFileName() {
  const std::vector<SetEntry> sets = ReadSetEntries();
  auto candidate = [](int n) { return CountedString("MRB" + std::to_string(n) + ".MRB"); };
  // A pass that moves n on may have passed names it matched earlier in the index, so passes
  // repeat until one moves nothing.
  int n = 1;
  bool changed = true;
  while (changed) {
    changed = false;
    for (const SetEntry& set : sets) {
      if (set.balancing_file_name == candidate(n)) {
        ++n;
        changed = true;
      }
    }
  }
  return candidate(n);
}

std::vector<SetEntry> ReadSetEntries(std::string_view index_name) {
  std::vector<SetEntry> sets;
  if (!FileExists(index_name)) return sets;
  dos::TextFile index;
  index.OpenForReading(index_name);
  dos::IoCheck();
  while (!index.Eof()) {
    SetEntry set;
    set.description = index.ReadLine();
    set.balancing_file_name = index.ReadLine();
    dos::IoCheck();
    sets.push_back(set);
  }
  index.Close();
  dos::IoCheck();
  return sets;
}
