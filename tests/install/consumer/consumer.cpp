// Opens a clip space, adds a clip, loads a one-row list through the loading
// library, finds both and closes: prints "ok" when the installed libraries
// answered as they should.
#include <cstdio>

#include <reelbin/hxedlconv.h>
#include <reelbin/hxsync.h>
#include <reelbin/hxutil.h>
#include <reelbin/reelbin.h>
#include <reelbin/reelbin_load.h>

int main() {
  void* space = rbnOpen(nullptr, nullptr, nullptr);
  CMasterClip clip;
  clip.SetClipName("INSTALL");
  clip.SetName("install.mov");
  clip.Record().dwSrcOut = 25;
  const uint32_t added = rbnAddClip(space, &clip);
  char name[] = "INSTALL";
  CMasterClip found;
  const uint32_t out = rbnFindClip(space, 0, name, &found);
  const char list[] = "name,file,in,out\nLOADED,loaded.mov,0,50\n";
  RBLOPTIONS options{};
  options.dwSize = sizeof options;
  const uint32_t loaded = rblLoadBuffer(space, list, sizeof list - 1, &options, nullptr, nullptr, nullptr);
  char other[] = "LOADED";
  const uint32_t outLoaded = rbnFindClip(space, 0, other, &found);
  const uint32_t closed = rbnClose(space);
  const bool ok = added == RBN_OK && out == 25 && loaded == RBL_OK && outLoaded == 50 && closed == RBN_OK;
  std::puts(ok ? "ok" : "failed");
  return ok ? 0 : 1;
}
