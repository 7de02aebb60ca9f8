#pragma once

// The names of the program's own files in its home. A balancing file must never take one of
// them, or saving its links would overwrite the index or a copy in progress.

#include "platform/dos/dos.h"

constexpr const char* kIndexFileName = "MIRRABEL.INX";
// The new version of the index or of a balancing file while it is written, before it is
// renamed over the old one.
constexpr const char* kTempFileName = "MIRRABEL.TMP";
// The copy in progress (engine), so that start-up can repair what a crash left.
constexpr const char* kCopyRecordFileName = "MIRRABEL.CPY";

// Ends writing `file`, the new version of `name` at `temp_name`, and puts it in the place of
// `name` in one step, so that a failure or a crash leaves the old file or the new one. Every
// failure is fatal.
void ReplaceWhole(dos::TextFile& file, std::string_view temp_name, std::string_view name);
