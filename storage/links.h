#pragma once

// The link table of the current set and its balancing file.

#include <cstdint>

#include "platform/dos/counted_string.h"

struct Link {
  CountedString source;
  CountedString destination;
};

constexpr int MAX_LINKS = 1000;

// The table of MAX_LINKS references to records obtained one by one at start-up, addressed by
// position 1 to MAX_LINKS (LinkTable[0] is position 1). Links in use: positions 1..LinkCount.
extern Link** LinkTable;
extern std::int16_t LinkCount;

// The link at 1-based `position`.
inline Link& LinkAt(int position) {
  return *LinkTable[position - 1];
}

// Obtains the table and its 1000 records. A record that cannot be obtained shows
// "Insufficient memory to start application!" and ends the program with 0; the table of
// references that cannot be obtained is runtime error 203.
void AllocateLinkTable();
void ReleaseLinkTable();

enum class LoadOutcome { kComplete, kCut };
// Replaces the table with the links of CurrentSet's balancing file (ProgramDir + its name).
// A file with more than MAX_LINKS links keeps the first MAX_LINKS and answers kCut.
LoadOutcome LoadLinks();
// Writes positions 1..LinkCount to the balancing file, replacing it whole, or deletes it when
// LinkCount is 0.
void SaveLinks();
// Removes the link at 1-based `position`, closes the gap, saves.
void RemoveLink(int position);
// Adds a link after the last one and saves. The caller keeps LinkCount below MAX_LINKS.
void AppendLink(const CountedString& source, const CountedString& destination);
