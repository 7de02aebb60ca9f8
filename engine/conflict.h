#pragma once

// Two cases in which the newer stamp must not simply win, since a plain copy would lose an
// edit: the older file of a pair changed since this machine last balanced it, with the newer
// or alone (the older edit is first kept beside its file), and a file dated in the future by a
// wrong clock (it would win every run from then on, so its pair is skipped with a message).

#include <ctime>
#include <optional>
#include <string_view>

#include "engine/status.h"
#include "platform/dos/counted_string.h"
#include "platform/dos/dos.h"
#include "storage/links.h"

// The label of a pair that the next run treats as a conflict or skips for its date, as wide
// as "Identical: " and "UnBalanced:".
inline constexpr std::string_view kConflictLabel = "Conflict:  ";

// A file dated more than this after the machine's clock is taken to have a wrong date.
constexpr std::time_t kFutureMargin = 24 * 60 * 60;

// True when the next run would treat the pair, whose stamps compare as `state`, as a conflict
// or skip it for a stamp in the future. Reads both files only when both changed.
bool NeedsAttention(const CountedString& source, const CountedString& destination, PairState state);

// Before BalancePair copies the link's newer side over its older one: false, after the
// message, when the pair must not be copied (a stamp in the future; a conflict whose older
// file cannot be kept, or with no newer side); true otherwise, once a conflict's older file
// is kept beside it and the message says where. Shows nothing in the common case.
bool ClearToCopy(const Link& link, PairState state);

// After BalancePair: notes in the last balanced state a pair that is now identical (same
// stamp and size on both sides, and, where nothing was copied and the record knew otherwise,
// the same bytes). `state` is what the pair's stamps compared as before; `copy_left`, what the
// copy that followed left at the older side, when it read that back.
void RecordIfBalanced(const Link& link, PairState state,
                      const std::optional<dos::FileVersion>& copy_left);

// Benchmark support: without the checks (false) the three calls above do nothing, as before
// the record existed, so that one run can time a balance with and without them.
void UseLastBalancedState(bool use);

// Test support: the machine's clock as the future-stamp rule sees it, `now`; 0 gives back the
// real clock.
void SetClockForTesting(std::time_t now);
