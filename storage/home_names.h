#pragma once

// Every name the program itself keeps in its home, where the balancing files live too. A set's
// balancing file must take none of them, in any case (names in the home are matched without
// regard to case): saving its links would overwrite the index, the copy record, the record of
// balanced pairs, the help, the drive table or the lock of the running copy.

#include <string_view>

#include "platform/win/single_instance.h"
#include "storage/home_files.h"

constexpr std::string_view kHomeOwnNames[] = {
    kIndexFileName,
    kTempFileName,
    kCopyRecordFileName,
    kBalanceRecordFileName,
    kHelpFileName,
    dos::kDriveTableFolderName,
    win::kLockFileName,
    win::kSocketFileName,
};

// True when `name` names a file of the home's own and nothing else: not empty, without a drive,
// a folder or a way up (the name is put after ProgramDir), without brackets (the selector's list
// shows the name in them) or control characters, and none of the program's own names. A set
// whose balancing file is named otherwise (an index edited by hand) would read, overwrite or
// erase a file that is not its own.
bool IsPlainBalancingFileName(std::string_view name);
