/*
 * Routes fatal runtime errors from the file services to a message box, once InstallRuntimeErrorBox
 * has registered the handler.
 */
#include "platform/win/runtime_error_box.h"

#include "platform/dos/dos.h"
#include "platform/win/win.h"

namespace win {
namespace {

void ShowRuntimeError(const char* text) {
  MessageBox(kNoWindow, text, "Error", MB_OK | MB_ICONHAND | MB_SYSTEMMODAL);
}

}  // namespace

void InstallRuntimeErrorBox() {
  dos::SetRuntimeErrorBox(ShowRuntimeError);
}

}  // namespace win
