#pragma once

// The custom-control library's modal dialog call, through which the program runs every one
// of its dialogs.

#include "platform/win/win.h"

namespace win {

// Takes DialogBox's arguments (instance, template name, owner or kNoWindow, dialog
// procedure) and returns the value the dialog gave EndDialog, or -1 when the template does
// not exist or the dialog cannot be created.
int CustomDialogBox(HINSTANCE instance, const char* template_name, HWND owner, DLGPROC procedure);

}  // namespace win
