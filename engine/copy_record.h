#pragma once

// What a copy leaves behind so that a copy cut short is never taken for the newer side: the copy
// record MIRRABEL.CPY in the program's home, which names the copies in progress, and the marker
// that a copy in place keeps beside its target, on the target's own volume, so that a Mirrabel
// of any home that finds the target there knows it. And the repair of what they name: at
// start-up, once a drive that was missing is back, and when a pair is balanced.

#include <cstdint>
#include <string_view>

#include "platform/dos/counted_string.h"
#include "platform/dos/dos.h"

// ---- Around one copy ----

// Before a copy in place begins to cut `to`: records it (flushed) in the home and, on a volume that
// can go to another machine, puts the marker beside `to`, both naming the size the copy is to
// reach and the moment it begins. The marker is flushed to the disk when `flush` asks for the
// copy to be. A home that cannot take the record does not stop the copy; only a crash during it
// then goes unrepaired. A folder that cannot take the marker (a stick full to the last block)
// does: false, and the copy must not cut `to`, since a copy cut short there by a pulled stick
// would carry a fresh stamp and no word of it to the other machine, which would take the
// fragment for the newer file.
bool RecordInPlaceCopy(const CountedString& to, std::int64_t size_to_reach, dos::Flush flush);
// Before the temporary file `temp_name` is made beside a target: records it, so that a crash does
// not leave it for good.
void RecordTemporaryFile(const CountedString& temp_name, std::int64_t size_to_reach);
// After the copy, whatever its end: the record no longer names it.
void ForgetCopy();
// `to` now holds a whole copy, or was never cut: its marker goes, the one this copy made or one
// that the run found beside it.
void DropMarker(const CountedString& to);

// A target that may hold a part of a copy gets the oldest stamp, so its pair shows "UnBalanced:"
// and the next run copies the good side over it again. The stamp is flushed to the disk.
void StampOldest(std::string_view path);
// Erases what a copy left, without a result.
void EraseQuietly(std::string_view path);

// ---- Balancing ----

// A balancing run begins: what waits in the record for a drive that was missing is repaired
// where the drive is back, and what the last run found beside its files is forgotten.
void StartBalancingRun();
// Removes the temporary files of the program's own pattern beside `file` (a stick pulled during
// a copy written beside keeps one), on a volume that can go to another machine.
void ClearLeftoversBeside(const CountedString& file);
// True when a marker beside `file` says that a copy in place onto it began and did not end, and
// the file is still as that copy could have left it: its bytes are not to be trusted, whatever
// its stamp says. A marker that says less, or that the file no longer fits, goes.
bool IsCutShort(const CountedString& file);

// ---- Start-up ----

// Repairs what MIRRABEL.CPY in the program's home still records of copies that were cut short
// (a target written in place gets the oldest stamp; a temporary file goes). What lies on a drive
// that is missing stays recorded, and the next balancing run repairs it once the drive is back.
// A record that does not read in full acts on nothing.
void RepairInterruptedCopies();
