#pragma once

// The link table of the current set and its balancing file.

#include <cstdint>
#include <vector>

#include "platform/dos/counted_string.h"
#include "platform/win/win.h"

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

enum class LoadOutcome { kComplete, kCut, kUnreadable };
// Replaces the table with the links of CurrentSet's balancing file (ProgramDir + its name).
// A file with more than MAX_LINKS links keeps the first MAX_LINKS and answers kCut. A file that
// is there but cannot be read leaves the table empty and answers kUnreadable: until a load
// reads the file again, the table does not stand for it and no save writes over it.
LoadOutcome LoadLinks();
// Writes positions 1..LinkCount to the balancing file, replacing it whole, or deletes it when
// LinkCount is 0. When the table does not stand for the file, or the file is there but cannot be
// read, it writes nothing and says so (ShowSetFileUnreadable, owned by the active window).
void SaveLinks();

// True when CurrentSet's balancing file is there but cannot be read.
bool SetFileUnreadable();
// Says so in a box owned by `owner`, naming the set and its file.
void ShowSetFileUnreadable(win::HWND owner);
// Removes the link at 1-based `position`, closes the gap, saves.
void RemoveLink(int position);
// Adds a link after the last one and saves. The caller keeps LinkCount below MAX_LINKS.
void AppendLink(const CountedString& source, const CountedString& destination);
// Adds the links after the last one in their order and saves once. The caller keeps LinkCount
// plus their number within MAX_LINKS.
void AppendLinks(const std::vector<Link>& links);
