#pragma once

// Copying the newer file of a link over the older one, after a space test.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/desktop_window.h"  // the owner of the copy's messages
#include "platform/dos/counted_string.h"
#include "platform/dos/dos.h"
#include "platform/win/win.h"

constexpr std::size_t COPY_BUFFER_SIZE = 32767;
constexpr std::size_t COPY_BLOCK_SIZE = 32000;
constexpr std::int64_t SPACE_RESERVE = 2048;

// True when the drive of `to` keeps more than SPACE_RESERVE bytes free after `from` has
// replaced `to`.
bool EnoughSpace(CountedString from, CountedString to);

// Copies `from` over `to` and gives the copy from's stamp; reports its own failures in
// message boxes owned by DesktopWnd. Never leaves a damaged `to` that a later run could take
// for the newer side. Returns what `to` holds after a whole copy, as read back in its place;
// nothing when the copy failed, or when `to` is to be looked at again (a copy renamed into its
// place, a stamp that the host moved).
std::optional<dos::FileVersion> CopyFileOver(CountedString from, CountedString to);

// Balances the link at 1-based `index` of the link table.
void BalancePair(int index);
