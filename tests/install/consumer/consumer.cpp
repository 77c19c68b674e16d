// Opens a clip space, adds a clip, finds it and closes: prints "ok" when the
// installed library answered as it should.
#include <cstdio>

#include <reelbin/hxedlconv.h>
#include <reelbin/hxsync.h>
#include <reelbin/hxutil.h>
#include <reelbin/reelbin.h>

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
  const uint32_t closed = rbnClose(space);
  const bool ok = added == RBN_OK && out == 25 && closed == RBN_OK;
  std::puts(ok ? "ok" : "failed");
  return ok ? 0 : 1;
}
