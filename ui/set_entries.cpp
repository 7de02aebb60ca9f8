/*
 * Reads the index as pairs of lines, description first and balancing-file name second.
 */
#include "ui/set_entries.h"

#include "platform/dos/dos.h"
#include "platform/dos/file_helpers.h"
#include "storage/home_files.h"

std::vector<SetEntry> ReadSetEntries() {
  std::vector<SetEntry> sets;
  // Tested before opening, since a failed open is fatal at the check below.
  if (!FileExists(kIndexFileName)) return sets;
  dos::TextFile index;
  index.OpenForReading(kIndexFileName);
  dos::IoCheck();
  while (!index.Eof()) {
    SetEntry set;
    set.description = index.ReadLine();
    set.balancing_file_name = index.ReadLine();
    // One check covers both reads, before the pair is stored.
    dos::IoCheck();
    sets.push_back(set);
  }
  index.Close();
  dos::IoCheck();
  return sets;
}
