// A small host of the library: opens a clip space, adds a few clips (one of
// them under a taken name, one replacing a clip of the same file), lists the
// timeline, finds and deletes a clip, and closes.
#include <cinttypes>
#include <cstdio>

#include <reelbin/reelbin.h>

namespace {

intptr_t OnDelete(intptr_t, void*, CMasterClip* clip) {
  std::printf("  (deleted %s)\n", clip->Record().pszClip != nullptr ? clip->Record().pszClip : "");
  return 0;
}

void List(void* space) {
  CMasterClip clip;
  std::printf("  %-8s  %-14s %10s %10s %10s %10s\n", "clip", "file", "src in", "src out", "tl in", "tl dur");
  for (uint32_t restart = 1; rbnGetClip(space, &clip, restart, 0) == RBN_OK; restart = 0) {
    std::printf("  %-8s  %-14s %10" PRIu32 " %10" PRIu32 " %10" PRIu32 " %10" PRIu32 "\n", clip.Record().pszClip,
                clip.Record().pszFile != nullptr ? clip.Record().pszFile : "", clip.Record().dwSrcIn, clip.Record().dwSrcOut, clip.Range().dwIn, clip.Range().dwDur);
  }
}

void Add(void* space, const char* name, const char* file, uint32_t in, uint32_t out) {
  CMasterClip clip;
  clip.SetClipName(name);
  clip.SetName(file);
  clip.Record().dwSrcIn = in;
  clip.Record().dwSrcOut = out;
  clip.Range().dwDur = out - in;  // the host's timeline length; the library only bounds it
  const uint32_t status = rbnAddClip(space, &clip);
  std::printf("add %-8s from %-14s -> 0x%08" PRIX32 ", stored as %s at %" PRIu32 "\n", name, file, status,
              clip.Record().pszClip, clip.Range().dwIn);
}

}  // namespace

int main() {
  void* space = rbnOpen(nullptr, nullptr, nullptr);
  if (space == nullptr) {
    std::fprintf(stderr, "rbnOpen failed\n");
    return 1;
  }
  rbnSetDelCallback(space, 0, &OnDelete);

  Add(space, "INTRO", "intro.mov", 0, 250);
  Add(space, "NEWS", "news.mov", 100, 1600);
  Add(space, "NEWS", "news-late.mov", 0, 900);  // taken by another file: renamed
  Add(space, "INTRO", "INTRO.MOV", 0, 200);     // the same file: replaced
  Add(space, "ADS", "ads.mov", 0, 750);         // sorts first: laid out again
  std::printf("timeline, spacing %" PRIu32 ":\n", rbnSetClipSpacing(space, RBN_SPACING_READ));
  List(space);

  char name[] = "NEWS";
  CMasterClip found;
  const uint32_t out = rbnFindClip(space, 0, name, &found);
  const uint32_t frame = rbnTranslate(space, 0, 2000);
  std::printf("find NEWS -> out point %" PRIu32 "; timeline 2000 shows %s frame %" PRIu32 "\n", out,
              frame == RBN_NOT_FOUND ? "no" : "source", frame == RBN_NOT_FOUND ? 0 : frame);
  std::printf("delete NEWS -> 0x%08" PRIX32 "\n", rbnDelClip(space, &found));
  List(space);

  std::printf("close -> 0x%08" PRIX32 "\n", rbnClose(space));
  return 0;
}
