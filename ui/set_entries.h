#pragma once

// The sets of the index MIRRABEL.INX as it holds them, for the selector's list and for the
// check that a new set's balancing file is a file of its own.

#include <vector>

#include "storage/program_state.h"

// Every entry in index order, each field whole (up to 255 characters); none without an index.
// A file that ends after a description gives that entry an empty name. I/O errors are fatal.
std::vector<SetEntry> ReadSetEntries();
