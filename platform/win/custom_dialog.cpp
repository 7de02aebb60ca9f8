/*
 * Passes a dialog on to DialogBox, answering -1 for a null name or procedure.
 */
#include "platform/win/custom_dialog.h"

namespace win {

int CustomDialogBox(HINSTANCE instance, const char* template_name, HWND owner, DLGPROC procedure) {
  if (!template_name || !procedure) return -1;
  return DialogBox(instance, template_name, owner, procedure);
}

}  // namespace win
