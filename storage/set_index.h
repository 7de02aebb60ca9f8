#pragma once

// The set index MIRRABEL.INX: two lines per set (description, balancing-file name), found in
// the current directory, which is the program's home whenever these run.

#include <vector>

#include "platform/dos/counted_string.h"
#include "storage/program_state.h"

void AppendSet(const CountedString& description, const CountedString& balancing_file_name);

enum class DeleteBalancingFile { kNo, kYes };
// Rewrites the index without every entry that matches both fields exactly, and deletes that
// balancing file when asked. Raises SetsChanged whether or not an entry matched.
void RemoveSet(const CountedString& description, const CountedString& balancing_file_name,
               DeleteBalancingFile delete_file);

// "MRB<n>.MRB" for the smallest n from 1 that no entry of the index names exactly.
CountedString NewBalancingFileName();

// Every entry in index order, each field whole (up to 255 characters); none without an index.
// A file that ends after a description gives that entry an empty name. I/O errors are fatal.
std::vector<SetEntry> ReadSetEntries();
