/* The C side of the Python binding's rate comparison, the same calls
 * bench/rates.py makes through the package: N clips added in a shuffled name
 * order one by one (rbnAddClip) into one clip space and in batches
 * (rbnAddClips) into another and in batches of names in the text
 * (rbnAddClipsText) into a third, walks of all of them reading every field a
 * Python Clip carries, one by one (rbnGetClip) and in batches (rbnGetClips,
 * and rbnGetClipsText, which the package's walk calls),
 * and N finds in the shuffled order, by exact name (rbnGetNamedClip) and by
 * the library's lookup (rbnFindClip). One run, one line per rate in clips/s:
 * "c add", "c add_batch", "c add_text", "c iterate", "c iterate_batch",
 * "c iterate_text", "c find", "c lookup". */
#define _POSIX_C_SOURCE 199309L /* clock_gettime */

#include <reelbin/reelbin.h>
#include <reelbin/reelbin_batch.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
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

  /* The same clips in batches of BATCH rows into a second clip space. */
  enum { BATCH = 4096 };
  RBNCLIPROW* rows = malloc(sizeof *rows * BATCH);
  char* text = malloc((size_t)BATCH * 64u);
  uint32_t* statuses = malloc(sizeof *statuses * BATCH);
  void* batched = rbnOpen(NULL, NULL, NULL);
  if (rows == NULL || text == NULL || statuses == NULL || batched == NULL) return 1;
  start = now();
  for (unsigned first = 0; first < n; first += BATCH) {
    const unsigned count = n - first < BATCH ? n - first : BATCH;
    size_t used = 0;
    for (unsigned i = 0; i < count; ++i) {
      RBNCLIPROW* row = &rows[i];
      char name[16];
      memset(row, 0, sizeof *row);
      row->dwClipLength = (uint32_t)snprintf(name, sizeof name, "C%07u", order[first + i]);
      memcpy(row->szClip, name, row->dwClipLength);
      row->dwFileOffset = (uint32_t)used;
      row->dwFileLength = (uint32_t)snprintf(text + used, 48, "/media/bench/clip-%07u.mxf", order[first + i]);
      used += row->dwFileLength + 1u;
      row->dwSrcOut = 250;
      row->dwTimelineDur = 250;
      row->llCreated = -1;
    }
    if (rbnAddClips(batched, rows, count, text, used, statuses) != RBN_OK) return 1;
  }
  const double batchAdded = now() - start;

  /* The same clips in batches of names in the text into a third clip space. */
  void* texted = rbnOpen(NULL, NULL, NULL);
  if (texted == NULL) return 1;
  start = now();
  for (unsigned first = 0; first < n; first += BATCH) {
    const unsigned count = n - first < BATCH ? n - first : BATCH;
    size_t used = 0;
    for (unsigned i = 0; i < count; ++i) {
      RBNCLIPROW* row = &rows[i];
      memset(row, 0, sizeof *row);
      used += (size_t)snprintf(text + used, 16, "C%07u", order[first + i]) + 1u;
      used += (size_t)snprintf(text + used, 48, "/media/bench/clip-%07u.mxf", order[first + i]) + 1u;
      row->dwSrcOut = 250;
      row->dwTimelineDur = 250;
      row->llCreated = -1;
    }
    if (rbnAddClipsText(texted, rows, count, text, used, statuses) != RBN_OK) return 1;
  }
  const double textAdded = now() - start;

  unsigned long long batchSum = 0;
  unsigned batchSeen = 0;
  start = now();
  for (uint32_t restart = 1;; restart = 0) {
    uint32_t copied = 0;
    const uint32_t status = rbnGetClips(batched, rows, BATCH, text, (size_t)BATCH * 64u, restart, 0, &copied);
    for (uint32_t i = 0; i < copied; ++i) {
      const RBNCLIPROW* row = &rows[i];
      batchSum += (unsigned long long)row->szClip[0] + (unsigned long long)text[row->dwFileOffset] + row->dwSrcIn +
                  row->dwSrcOut + row->dwTimelineIn + row->dwTimelineDur + (unsigned long long)row->llCreated +
                  row->dwMark + row->dwUser1 + row->dwUser2;
    }
    batchSeen += copied;
    if (status != RBN_OK) break;
  }
  const double batchWalked = now() - start;
  if (batchSeen != n) return 1;

  /* The same walk with the names in the text, each just before its file. */
  unsigned textSeen = 0;
  start = now();
  for (uint32_t restart = 1;; restart = 0) {
    uint32_t copied = 0;
    const uint32_t status = rbnGetClipsText(batched, rows, BATCH, text, (size_t)BATCH * 64u, restart, 0, &copied);
    for (uint32_t i = 0; i < copied; ++i) {
      const RBNCLIPROW* row = &rows[i];
      batchSum += (unsigned long long)text[row->dwFileOffset - row->dwClipLength - 1u] +
                  (unsigned long long)text[row->dwFileOffset] + row->dwSrcIn + row->dwSrcOut + row->dwTimelineIn +
                  row->dwTimelineDur + (unsigned long long)row->llCreated + row->dwMark + row->dwUser1 +
                  row->dwUser2;
    }
    textSeen += copied;
    if (status != RBN_OK) break;
  }
  const double textWalked = now() - start;
  if (textSeen != n) return 1;

  /* Finds in the shuffled order, reading the fields as the walk does. */
  start = now();
  for (unsigned i = 0; i < n; ++i) {
    char name[16];
    snprintf(name, sizeof name, "C%07u", order[i]);
    if (rbnGetNamedClip(space, name, rows, text, 4096) != RBN_OK) return 1;
    sum += rows->dwSrcIn + rows->dwTimelineIn + (unsigned long long)text[rows->dwFileOffset];
  }
  const double found = now() - start;
  start = now();
  for (unsigned i = 0; i < n; ++i) {
    char name[16];
    snprintf(name, sizeof name, "C%07u", order[i]);
    if (rbnFindClip(space, RBN_SELECT_TIMELINE_IN, name, clip) == RBN_NOT_FOUND) return 1;
    sum += hxClipRecord(clip)->dwSrcIn + hxClipRange(clip)->dwIn + (unsigned long long)hxClipGetFileName(clip)[0];
  }
  const double looked = now() - start;
  hxClipDestroy(clip);
  if (seen != n) return 1;
  printf("c add %.0f\nc add_batch %.0f\nc add_text %.0f\nc iterate %.0f\nc iterate_batch %.0f\n"
         "c iterate_text %.0f\nc find %.0f\nc lookup %.0f\n(checksum %llu %llu)\n",
         n / added, n / batchAdded, n / textAdded, n / walked, n / batchWalked, n / textWalked, n / found,
         n / looked, sum, batchSum);
  /* The process ends instead of emptying the clip spaces (a millisecond a clip). */
  return 0;
}
