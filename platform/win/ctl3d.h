#pragma once

// The 3-D look: raised buttons and shadows for the program's dialogs and message boxes. The
// calls only choose the look (win::SetNewDialogLook, win::SetLook); the display draws it.

#include "platform/win/win.h"

namespace win {

// Every kind of control, for Ctl3dSubclassDlg.
constexpr WORD CTL3D_ALL = 0xFFFF;

// Registers the program with the 3-D look; nothing changes until a subclassing call.
BOOL Ctl3dRegister(HINSTANCE instance);
// Every dialog and message box created from now on gets the 3-D look.
BOOL Ctl3dAutoSubclass(HINSTANCE instance);
// The dialog's controls of the kinds in `mask` get the 3-D look.
BOOL Ctl3dSubclassDlg(HWND dialog, WORD mask);
// The brush for a WM_CTLCOLOR message: white behind edit fields and lists, light grey behind
// the rest; 0 for another message or while the program is not registered.
HBRUSH Ctl3dCtlColorEx(UINT message, WPARAM wparam, LPARAM lparam);
// Dialogs created from now on are flat again.
BOOL Ctl3dUnregister(HINSTANCE instance);

}  // namespace win
