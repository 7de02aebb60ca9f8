#pragma once

// The last balanced state: for each pair that a balancing run on this machine left identical,
// the stamp and size each side had then. It tells a pair whose two sides both changed since
// (two edits, one of which a plain copy would lose) from a pair where only one side changed.
//
// MIRRABEL.BAL in the home holds it as text with CR LF, three lines a pair:
//
//   BALANCED <source stamp> <source size> <destination stamp> <destination size>
//   <source path>
//   <destination path>
//
// the stamps as eight hexadecimal digits of the packed DOS stamp, the sizes in decimal bytes.
// A pair that the file does not hold, or holds damaged, is one the record knows nothing of.

#include <cstdint>
#include <string_view>

#include "platform/dos/dos.h"

// One side of a pair as it stood.
struct SideState {
  dos::PackedTime stamp = 0;
  std::int64_t size = 0;
  friend bool operator==(const SideState&, const SideState&) = default;
};

struct BalancedState {
  SideState source;
  SideState destination;
  friend bool operator==(const BalancedState&, const BalancedState&) = default;
};

// Reads MIRRABEL.BAL whole into memory, in place of what was read before. A missing or
// unreadable file is an empty record; an entry that does not parse is left out.
void LoadBalanceRecord();

// What the record holds of the pair with exactly these paths, or nullptr.
const BalancedState* LastBalanced(std::string_view source, std::string_view destination);

// Notes in memory that the pair was left identical as `state`.
void RememberBalanced(std::string_view source, std::string_view destination,
                      const BalancedState& state);

// Writes MIRRABEL.BAL whole (replacing the old file in one step) when something was noted
// since it was read. A record that was there but could not be read is not written over.
void SaveBalanceRecord();
