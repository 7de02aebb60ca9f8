#pragma once

// The set index MIRRABEL.INX: two lines per set (description, balancing-file name), found in
// the current directory, which is the program's home whenever these run.

#include <vector>

#include "platform/dos/counted_string.h"
#include "platform/win/win.h"
#include "storage/home_files.h"
#include "storage/program_state.h"

// True when the index is there but cannot be read (a file the user may not read, a folder).
// That is no index without sets: no set is chosen from it, and nothing is written over it.
bool IndexUnreadable();
// Says so in a box owned by `owner`, naming the index.
void ShowIndexUnreadable(win::HWND owner);

// Writes nothing when the index is there but cannot be read.
void AppendSet(const CountedString& description, const CountedString& balancing_file_name);

enum class DeleteBalancingFile { kNo, kYes };
// Rewrites the index without every entry that matches both fields exactly, and deletes that
// balancing file when asked. Raises SetsChanged whether or not an entry matched. Does nothing
// when the index is there but cannot be read.
void RemoveSet(const CountedString& description, const CountedString& balancing_file_name,
               DeleteBalancingFile delete_file);

// "MRB<n>.MRB" for the smallest n from 1 that no entry of the index names exactly.
CountedString NewBalancingFileName();

// Every entry in index order, each field whole (up to 255 characters); none without an index,
// nor from one that cannot be read (IndexUnreadable tells the two apart).
// A file that ends after a description gives that entry an empty name. I/O errors are fatal.
// `index_name` names it elsewhere than in the current directory.
std::vector<SetEntry> ReadSetEntries(std::string_view index_name = kIndexFileName);
