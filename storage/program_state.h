#pragma once

// Program-wide values that start-up sets and the storage and dialogs share.

#include "platform/dos/counted_string.h"

// One balancing set: the name the user knows it by, and the bare name of its balancing file.
struct SetEntry {
  CountedString description;
  CountedString balancing_file_name;
};

// The executable's directory with exactly one trailing backslash (balancing files are opened
// as ProgramDir followed by their name), and the same directory without it (a drive root
// keeps it), which start-up makes current.
extern CountedString ProgramDir;
extern CountedString HomeDir;

// The set being worked on; both fields empty at start.
extern SetEntry CurrentSet;

// Raised when a set is deleted or renamed; cleared when the set selector opens.
extern bool SetsChanged;
