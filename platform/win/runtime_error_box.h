#pragma once

namespace win {

// Makes the file services show a fatal runtime error in a system-modal message box with the
// error icon, before the program ends with the error number.
void InstallRuntimeErrorBox();

}  // namespace win
