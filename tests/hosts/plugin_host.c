/* Loads the plug-in DLL as a server loads one and runs its round: the
 * plug-in's own DllMain ran once at its attach, and the library it links
 * works (its own DllMain attached it). */
#include <windows.h>

#include <stdio.h>
#include <string.h>

typedef int (*AttachesFn)(void);
typedef int (*RoundFn)(const char* edlPath);

/* A function of the DLL by name, without converting between object and
 * function pointers. */
static FARPROC Function(HMODULE module, const char* name) {
  FARPROC function = GetProcAddress(module, name);
  if (function == NULL) printf("plugin_host: the plug-in exports no %s\n", name);
  return function;
}

int main(void) {
  HMODULE plugin = LoadLibraryA("reelbin_plugin.dll");
  if (plugin == NULL) {
    printf("plugin_host: reelbin_plugin.dll does not load (error %lu)\n", GetLastError());
    return 1;
  }
  FARPROC attachesAt = Function(plugin, "pluginAttaches");
  FARPROC roundAt = Function(plugin, "pluginRound");
  if (attachesAt == NULL || roundAt == NULL) return 1;
  AttachesFn attaches;
  RoundFn round;
  memcpy(&attaches, &attachesAt, sizeof attaches);
  memcpy(&round, &roundAt, sizeof round);

  int failures = 0;
  if (attaches() != 1) {
    printf("plugin_host: the plug-in's DllMain saw %d attaches, not 1\n", attaches());
    ++failures;
  }
  failures += round("plugin_round.edl");
  if (!FreeLibrary(plugin)) {
    printf("plugin_host: the plug-in does not unload\n");
    ++failures;
  }
  printf("plugin_host: %d failures\n", failures);
  return failures != 0;
}
