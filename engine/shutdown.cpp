#include "engine/shutdown.h"

#include "platform/dos/dos.h"
#include "platform/win/ctl3d.h"
#include "platform/win/win.h"
#include "storage/links.h"

int ShutdownCode = 0;

void Shutdown() {
  ReleaseLinkTable();
  win::UnregisterClass(kProgramClassName, win::kProgramInstance);
  win::Ctl3dUnregister(win::kProgramInstance);
  dos::EndProgram(ShutdownCode);
}
