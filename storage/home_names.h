#pragma once

// Every name the program itself keeps in its home, where the balancing files live too. A set's
// balancing file must take none of them, in any case (names in the home are matched without
// regard to case): saving its links would overwrite the index, the copy record, the record of
// balanced pairs, the help, the drive table or the lock of the running copy.

#include <string_view>

#include "platform/dos/dos.h"
#include "storage/home_files.h"

constexpr std::string_view kHomeOwnNames[] = {
    kIndexFileName,
    kTempFileName,
    kCopyRecordFileName,
    kBalanceRecordFileName,
    kHelpFileName,
    dos::kDriveTableFolderName,
    dos::kLockFileName,
    dos::kSocketFileName,
};

// True when `name` names a file of the home's own and nothing else: not empty, without a drive,
// a folder or a way up (the name is put after ProgramDir), without brackets (the selector's list
// shows the name in them) or control characters, and none of the program's own names. A set
// whose balancing file is named otherwise (an index edited by hand) would read, overwrite or
// erase a file that is not its own.
bool IsPlainBalancingFileName(std::string_view name);

// True when `path` names one of the program's own files: any file in its home (the index, the
// balancing files, the copy record, the lock and every name of its own there, in any case, and
// a file no set names yet, which a new set may take as its balancing file), or the file that one
// of those names leads to elsewhere (a balancing file kept in another folder through a symbolic
// link, a hard link). As a side of a link it would be overwritten by a balancing run: the index,
// or the open set's own links, replaced by a user's file.
bool IsHomeOwnFile(std::string_view path);
