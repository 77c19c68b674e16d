/* The C side of the Python binding's rate comparison: adds N clips in a
 * shuffled name order, then walks them all reading every field a Python Clip
 * carries, as bench/rates.py does through the package. One run, one line per
 * rate:  rates N  ->  "c add <clips/s>" and "c iterate <clips/s>". */
#define _POSIX_C_SOURCE 199309L /* clock_gettime */

#include <reelbin/reelbin.h>

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* The order of the names, the same xorshift shuffle as rates.py's. */
static void shuffle(unsigned* order, unsigned n) {
  unsigned long long state = 0x9E3779B97F4A7C15ull;
  for (unsigned i = 0; i < n; ++i) order[i] = i;
  for (unsigned i = n - 1; i > 0; --i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    const unsigned j = (unsigned)(state % (i + 1u));
    const unsigned kept = order[i];
    order[i] = order[j];
    order[j] = kept;
  }
}

int main(int argc, char** argv) {
  const unsigned n = argc > 1 ? (unsigned)strtoul(argv[1], NULL, 10) : 100000u;
  unsigned* order = malloc(sizeof *order * (n ? n : 1u));
  CMasterClip* clip = malloc(sizeof *clip);
  if (order == NULL || clip == NULL) return 1;
  shuffle(order, n);
  void* space = rbnOpen(NULL, NULL, NULL);
  if (space == NULL) return 1;

  double start = now();
  for (unsigned i = 0; i < n; ++i) {
    char name[16];
    char file[48];
    snprintf(name, sizeof name, "C%07u", order[i]);
    snprintf(file, sizeof file, "/media/bench/clip-%07u.mxf", order[i]);
    hxMasterClipInit(clip);
    if (hxClipSetClipName(clip, name) != 0 || hxClipSetName(clip, file) != 0) return 1;
    hxClipSetPoints(clip, 0, 250);
    if (rbnAddClip(space, clip) != RBN_OK) return 1;
    hxClipDestroy(clip);
  }
  const double added = now() - start;

  hxMasterClipInit(clip);
  unsigned long long sum = 0;
  unsigned seen = 0;
  start = now();
  for (uint32_t restart = 1; rbnGetClip(space, clip, restart, 0) == RBN_OK; restart = 0) {
    const HXCLIP* record = hxClipRecord(clip);
    const CTCRange* place = hxClipRange(clip);
    sum += (unsigned long long)hxClipGetClipName(clip)[0] + (unsigned long long)hxClipGetFileName(clip)[0] +
           record->dwSrcIn + record->dwSrcOut + place->dwIn + place->dwDur + (unsigned long long)record->llCreated +
           hxClipGetMark(clip) + record->dwUser1 + record->dwUser2;
    ++seen;
  }
  const double walked = now() - start;
  hxClipDestroy(clip);
  if (seen != n) return 1;
  printf("c add %.0f\nc iterate %.0f\n(checksum %llu)\n", n / added, n / walked, sum);
  /* The process ends instead of emptying the clip space (a millisecond a clip). */
  return 0;
}
