/* The C host's clip kit: clip objects made and read through the C interface
 * of the clip-control layer. */
#include <reelbin/hxclipctl.h>

#include "hostlib.h"
#include "round.h"

void* kitNewClip(const char* name, const char* file, uint32_t in, uint32_t out) {
  CMasterClip* clip = (CMasterClip*)malloc(sizeof *clip);
  if (clip == NULL) return NULL;
  /* malloc leaves the bytes indeterminate, so this must run before the setters work on the object. */
  hxMasterClipInit(clip);
  hxClipSetClipName(clip, name);
  /* Despite its name, this sets the file name; the clip name has its own setter above. */
  hxClipSetName(clip, file);
  hxClipSetPoints(clip, in, out);
  return clip;
}

void kitFreeClip(void* clip) {
  /* Must come before free, which returns only the block that malloc gave. */
  hxClipDestroy(clip);
  free(clip);
}

const char* kitName(const void* clip) { return hxClipRecord(clip)->pszClip; }
const char* kitFile(const void* clip) { return hxClipRecord(clip)->pszFile; }

uint32_t kitSrcIn(const void* clip) {
  /* Starts at 0 so the result is defined even if the call stores nothing. */
  uint32_t in = 0;
  hxClipGetPoints(clip, &in, NULL);
  return in;
}

uint32_t kitSrcOut(const void* clip) {
  uint32_t out = 0;
  hxClipGetPoints(clip, NULL, &out);
  return out;
}

uint32_t kitIn(const void* clip) { return hxClipRange(clip)->dwIn; }

/* Timeline length, not a source point: NEWS with source 10..110 reads 100 once added. */
uint32_t kitDur(const void* clip) {
  uint32_t dur = 0;
  hxClipGetPlace(clip, NULL, &dur);
  return dur;
}

uint32_t kitMark(const void* clip) { return hxClipGetMark(clip); }

const char* kitWhat(void) { return "C host"; }
