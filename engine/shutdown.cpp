#include "engine/shutdown.h"

#include "platform/dos/dos.h"
#include "platform/win/ctl3d.h"
#include "platform/win/win.h"
#include "storage/links.h"

void Shutdown(int exit_code) {
  ReleaseLinkTable();
  win::UnregisterClass(kProgramClassName, win::kProgramInstance);
  win::Ctl3dUnregister(win::kProgramInstance);
  dos::EndProgram(exit_code);
}
