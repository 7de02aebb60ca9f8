#pragma once

// Which file of a link is newer, by their packed DOS time stamps alone.

#include <cstdint>

#include "platform/dos/counted_string.h"
#include "platform/dos/dos.h"

enum PairState : std::int16_t {
  PAIR_IDENTICAL = 0,
  PAIR_FIRST_NEWER = 1,
  PAIR_SECOND_NEWER = 2,
};

// The packed time stamp of the named file, or 0 when FileExists is false for it.
dos::PackedTime FileTimeOf(CountedString name);

// Compares the stamps as unsigned 32-bit values, so a file of 2044 or later is newer than one
// of 1980-2043; a missing file (0) is the oldest.
PairState ComparePair(CountedString first, CountedString second);

// "Identical: " when ComparePair(source, destination) is PAIR_IDENTICAL, else "UnBalanced:";
// "Conflict:  " for a pair that the next run treats as a conflict or skips for its date.
CountedString StatusLabel(CountedString source, CountedString destination);
