#include "storage/set_index.h"

#include <cstring>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/file_helpers.h"
#include "platform/win/win.h"
#include "storage/home_files.h"
#include "storage/home_names.h"
#include "storage/program_state.h"

namespace {

// True when the file is empty or its last line is ended (CR, or CR LF). Fatal on failure.
bool EndsWithLineEnd(std::string_view name) {
  dos::SetFileMode(dos::AccessMode::kReadOnly);
  dos::BlockFile file;
  file.Open(name, 1);
  dos::IoCheck();
  char block[4096];
  char last[2] = {'\r', '\n'};
  while (!file.Eof()) {
    std::size_t count = file.Read(block, sizeof block);
    dos::IoCheck();
    if (count == 0) break;
    if (count == 1) {
      last[0] = last[1];
      last[1] = block[0];
    } else {
      std::memcpy(last, block + count - 2, 2);
    }
  }
  file.Close();
  dos::IoCheck();
  dos::SetFileMode(dos::AccessMode::kReadWrite);
  return last[1] == '\r' || (last[0] == '\r' && last[1] == '\n');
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

void AppendSet(const CountedString& description, const CountedString& balancing_file_name) {
  dos::TextFile index;
  if (FileExists(kIndexFileName)) {
    // Opening for append first cuts the file at a trailing Ctrl-Z, so the end is looked at
    // after that. An index whose last line has no line end (edited by hand) would otherwise
    // have the new description glued onto that line, and every later entry shifted.
    index.OpenForAppend(kIndexFileName);
    dos::IoCheck();
    if (!EndsWithLineEnd(kIndexFileName)) index.Write("\r\n");
  } else if (IndexUnreadable()) {
    return;  // created anew, it would hold this one set: every other set gone
  } else {
    index.Create(kIndexFileName);
  }
  dos::IoCheck();
  index.WriteLine(description);
  index.WriteLine(balancing_file_name);
  dos::IoCheck();
  index.Close();
  dos::IoCheck();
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
  // A hand-edited index may give two sets the same balancing file; deleting one of them must
  // not take the other's links.
  bool file_still_named = false;
  while (!index.Eof()) {
    CountedString entry_description = index.ReadLine();
    CountedString entry_file_name = index.ReadLine();
    CheckNewVersion(replacement, temp_name);
    if (entry_description == description && entry_file_name == balancing_file_name) continue;
    file_still_named = file_still_named || dos::SameName(entry_file_name, balancing_file_name);
    replacement.WriteLine(entry_description);
    replacement.WriteLine(entry_file_name);
    CheckNewVersion(replacement, temp_name);
  }
  index.Close();
  CheckNewVersion(replacement, temp_name);
  ReplaceWhole(replacement, temp_name, kIndexFileName);

  // No sets, no index: its absence is what tells the selector there are none.
  if (FileSizeOf(kIndexFileName) == 0) DeleteIfExists(kIndexFileName);

  // A name edited by hand into the index to lead out of the home, or onto one of the program's
  // own files, names no file of the set's own.
  CountedString balancing_file = ProgramDir + balancing_file_name.view();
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
