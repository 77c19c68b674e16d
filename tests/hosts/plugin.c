/* A host that is itself a DLL, a plug-in of the server: its own DllMain,
 * with the Windows SDK's signature, beside reelbin.h. The loader must call
 * the plug-in's DllMain for the plug-in and the library's for the library;
 * the plug-in then runs the round. */
#include <windows.h>

#include <reelbin/reelbin.h>

#include "round.h"

static int attaches;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) ++attaches;
  return TRUE;
}

__declspec(dllexport) int pluginAttaches(void) { return attaches; }

__declspec(dllexport) int pluginRound(const char* edlPath) { return hostRound(edlPath); }
