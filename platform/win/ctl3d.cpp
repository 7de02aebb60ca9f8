/*
 * Keeps one flag that gates everything else: until Ctl3dRegister has run, the other calls return 0
 * or FALSE and change no look.
 */
#include "platform/win/ctl3d.h"

namespace win {
namespace {
bool registered = false;
}  // namespace

BOOL Ctl3dRegister(HINSTANCE) {
  registered = true;
  return TRUE;
}

BOOL Ctl3dAutoSubclass(HINSTANCE) {
  if (!registered) return FALSE;
  SetNewDialogLook(Look::kThreeD);
  return TRUE;
}

BOOL Ctl3dSubclassDlg(HWND dialog, WORD mask) {
  if (!registered || mask == 0 || !IsWindow(dialog)) return FALSE;
  SetLook(dialog, Look::kThreeD);
  return TRUE;
}

HBRUSH Ctl3dCtlColorEx(UINT message, WPARAM, LPARAM lparam) {
  if (!registered || message != WM_CTLCOLOR) return 0;
  // WM_CTLCOLOR carries the kind of control in the high word of lparam, above the control's
  // handle.
  WORD kind = HIWORD(lparam);
  bool white = kind == CTLCOLOR_EDIT || kind == CTLCOLOR_LISTBOX;
  return GetStockObject(white ? WHITE_BRUSH : LTGRAY_BRUSH);
}

BOOL Ctl3dUnregister(HINSTANCE) {
  if (!registered) return FALSE;
  registered = false;
  SetNewDialogLook(Look::kFlat);
  return TRUE;
}

}  // namespace win
