#pragma once

// The names of the program's own files in its home. A balancing file must never take one of
// them, or saving its links would overwrite the index or a copy in progress.

#include "platform/dos/dos.h"

constexpr const char* kIndexFileName = "MIRRABEL.INX";
// The new version of the index or of a balancing file while it is written, before it is
// renamed over the old one.
constexpr const char* kTempFileName = "MIRRABEL.TMP";
// The copy in progress (engine), so that start-up can repair what a crash left.
constexpr const char* kCopyRecordFileName = "MIRRABEL.CPY";
// The last balanced state of every pair balanced on this machine, so that a pair whose two
// sides both changed since is told from one that only one side changed.
constexpr const char* kBalanceRecordFileName = "MIRRABEL.BAL";
// The help file, looked for in the home before where the program is installed.
constexpr const char* kHelpFileName = "MIRRABEL.HLP";

// The program's own files are replaced whole: the new version is written beside the file, flushed
// and renamed over it, so that a failure or a crash leaves the old file or the new one, never a
// part or none. Every failure is fatal.

// Creates the new version of `name` (the index or a balancing file) for writing, with the old
// file's permission bits, where one rename can put it in the place of the file `name` names: as
// `home_temp_name` (MIRRABEL.TMP in the home) when that file is in the home, or under a fresh
// name beside it when `name` is a symbolic link into another folder, which may be on another
// volume. Returns the name it was created as.
CountedString CreateNewVersion(dos::TextFile& file, std::string_view name,
                               std::string_view home_temp_name);
// Fatal when an I/O error is pending while the new version `temp_name` of `name` is written,
// naming `name` as what failed; the unfinished new version is taken away first, so that it does
// not keep the room of a full disk.
void CheckNewVersion(dos::TextFile& file, std::string_view temp_name, std::string_view name);
// Ends writing `file`, the new version of `name` at `temp_name`, and puts it in the place of
// the file `name` names in one step (a link stays a link).
void ReplaceWhole(dos::TextFile& file, std::string_view temp_name, std::string_view name);
