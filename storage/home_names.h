#pragma once

// Every name the program itself keeps in its home, where the balancing files live too. A new
// set's balancing file must take none of them, in any case (names in the home are matched
// without regard to case): saving its links would overwrite the index, the copy record, the
// help, the drive table or the lock of the running copy.

#include <string_view>

#include "platform/win/single_instance.h"
#include "storage/home_files.h"

// The folder of drive links (dosdevices/<letter>:).
constexpr std::string_view kDriveTableFolderName = "dosdevices";

constexpr std::string_view kHomeOwnNames[] = {
    kIndexFileName,        kTempFileName,      kCopyRecordFileName,  kHelpFileName,
    kDriveTableFolderName, win::kLockFileName, win::kSocketFileName,
};
