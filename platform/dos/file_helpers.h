#pragma once

// Helpers every part of the program uses to ask about files by name.

#include <cstdint>
#include <string_view>

// True when `name` is not empty and names a file that opens for reading and closes again.
// Read-only files count as present; directories, FIFOs, names on a missing drive and the
// empty name as absent. Leaves no I/O result pending and the access mode at read/write.
bool FileExists(std::string_view name);

// True when `name` names something that is there and yet does not open for reading as a file
// (one the user may not read, a folder, a device, a drive that does not answer); a name
// that is not there, or on a drive that is missing, is not unreadable. FileExists
// takes it as absent, but the program's own files must never be: an index taken for missing
// would be written anew over every set it holds. Leaves no I/O result pending.
bool FileUnreadable(std::string_view name);

// True when `text` holds a byte that a line of the program's text files cannot keep or that a
// list cannot show: CR, LF, any other byte below 0x20, DEL.
bool HoldsControlCharacter(std::string_view text);

// Erases the file when FileExists(name); a failing erase is fatal.
void DeleteIfExists(std::string_view name);

// The size of the file in bytes, or 0 when FileExists(name) is false. The open, the size
// query and the close are fatal.
std::int64_t FileSizeOf(std::string_view name);

// True when the file `name` names (the entry itself: a symbolic link, not what it leads to) is
// the file `other` names, or one that `other` leads to through its symbolic links, followed to
// their end. Files are compared, not names: erasing `name` would then take `other`'s file away,
// or leave its link leading nowhere. False when either name names nothing.
bool LeadsTo(std::string_view other, std::string_view name);
