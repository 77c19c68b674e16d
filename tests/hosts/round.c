/* The round every host runs: adds with a collision rename written back into
 * the host's object, finds, both cursors, the command packet, the EDL file,
 * a delete, marking, and callbacks that read the library's own clips.
 *
 * The clip space, at a clip spacing of 300, after the four adds:
 *
 *   NEWS      news.mov       source 10..110   timeline    0 +100
 *   NEWSAAAA  news-late.mov  source  5..45    timeline  400 +40
 *   SPORT     sport.mov      source  0..30    timeline  740 +30   (by packet)
 *   WEATHER   weather.mov    source  0..50    timeline 1070 +50
 */
#include "round.h"

#include <reelbin/hxedlconv.h>
#include <reelbin/reelbin.h>

#include "hostlib.h"

static int failures;

static void Check(int ok, const char* what, int line) {
  if (!ok) {
    printf("round.c:%d: %s: failed: %s\n", line, kitWhat(), what);
    ++failures;
  }
}

static void CheckText(const char* got, const char* want, const char* what, int line) {
  if (got == NULL || strcmp(got, want) != 0) {
    printf("round.c:%d: %s: %s is \"%s\", not \"%s\"\n", line, kitWhat(), what, got != NULL ? got : "(null)", want);
    ++failures;
  }
}

static void CheckValue(uint32_t got, uint32_t want, const char* what, int line) {
  if (got != want) {
    printf("round.c:%d: %s: %s is 0x%X, not 0x%X\n", line, kitWhat(), what, got, want);
    ++failures;
  }
}

#define CHECK(cond) Check((cond), #cond, __LINE__)
#define CHECK_TEXT(got, want) CheckText((got), (want), #got, __LINE__)
#define CHECK_VALUE(got, want) CheckValue((uint32_t)(got), (uint32_t)(want), #got, __LINE__)

/* What a callback saw of the clip it was given. */
typedef struct Seen {
  char name[16];
  char file[32];
  uint32_t srcIn;
  uint32_t srcOut;
  uint32_t in;
} Seen;

typedef struct Calls {
  Seen seen[8];
  int count;
  intptr_t user;
} Calls;

static Calls adds;
static Calls dels;

static void CopyText(char* dst, size_t size, const char* src) {
  size_t n = src != NULL ? strlen(src) : 0;
  if (n >= size) n = size - 1;
  if (n > 0) memcpy(dst, src, n);
  dst[n] = '\0';
}

static intptr_t Record(Calls* calls, intptr_t user, const CMasterClip* clip) {
  calls->user = user;
  if (calls->count < 8) {
    Seen* seen = &calls->seen[calls->count];
    CopyText(seen->name, sizeof seen->name, kitName(clip));
    CopyText(seen->file, sizeof seen->file, kitFile(clip));
    seen->srcIn = kitSrcIn(clip);
    seen->srcOut = kitSrcOut(clip);
    seen->in = kitIn(clip);
  }
  ++calls->count;
  return 0;
}

static intptr_t OnAdd(intptr_t user, void* handle, CMasterClip* clip) {
  (void)handle;
  return Record(&adds, user, clip);
}

static intptr_t OnDelete(intptr_t user, void* handle, CMasterClip* clip) {
  (void)handle;
  return Record(&dels, user, clip);
}

static void CheckSeen(const Seen* seen, const char* name, const char* file, uint32_t srcIn, uint32_t srcOut, int line) {
  CheckText(seen->name, name, "the callback's clip name", line);
  CheckText(seen->file, file, "the callback's file name", line);
  CheckValue(seen->srcIn, srcIn, "the callback's source in point", line);
  CheckValue(seen->srcOut, srcOut, "the callback's source out point", line);
}

static void CheckClip(const void* clip, const char* name, const char* file, uint32_t in, uint32_t dur, int line) {
  CheckText(kitName(clip), name, "clip name", line);
  CheckText(kitFile(clip), file, "file name", line);
  CheckValue(kitIn(clip), in, "timeline in point", line);
  CheckValue(kitDur(clip), dur, "timeline duration", line);
}

/* The names the cursor finds from its start, space-separated. */
static void Walk(void* handle, uint32_t selector, char* names, size_t size) {
  void* clip = kitNewClip(NULL, NULL, 0, 0);
  uint32_t restart = 1;
  size_t used = 0;
  names[0] = '\0';
  while (rbnGetClip(handle, (CMasterClip*)clip, restart, selector) == RBN_OK && used + 10 < size) {
    const char* name = kitName(clip);
    size_t n = strlen(name);
    if (used > 0) names[used++] = ' ';
    memcpy(names + used, name, n);
    used += n;
    names[used] = '\0';
    restart = 0;
  }
  kitFreeClip(clip);
}

static void CheckEdl(const char* path) {
  /* The title is the file's base name without its extension. */
  char title[64] = "TITLE: ";
  size_t n = strlen(path);
  size_t dot = n;
  while (dot > 0 && path[dot - 1] != '.') --dot;
  CopyText(title + 7, sizeof title - 7, path);
  if (dot > 0 && dot - 1 < sizeof title - 7) title[7 + dot - 1] = '\0';

  const char* const lines[] = {
      title,
      "FCM: NON-DROP FRAME",
      "",
      "001  NEWS     V     C        00:00:00:10 00:00:03:20 00:00:00:00 00:00:03:10",
      "* FROM CLIP NAME: NEWS",
      "* SOURCE FILE: news.mov",
      "",
      "002  NEWSAAAA V     C        00:00:00:05 00:00:01:15 00:00:13:10 00:00:14:20",
      "* FROM CLIP NAME: NEWSAAAA",
      "* SOURCE FILE: news-late.mov",
      "",
      "003  SPORT    V     C        00:00:00:00 00:00:01:00 00:00:24:20 00:00:25:20",
      "* FROM CLIP NAME: SPORT",
      "* SOURCE FILE: sport.mov",
      "",
      "004  WEATHER  V     C        00:00:00:00 00:00:01:20 00:00:35:20 00:00:37:10",
      "* FROM CLIP NAME: WEATHER",
      "* SOURCE FILE: weather.mov",
      "",
  };
  const int count = (int)(sizeof lines / sizeof lines[0]);
  FILE* file = fopen(path, "rb");
  CHECK(file != NULL);
  if (file == NULL) return;
  char line[256];
  int i = 0;
  while (fgets(line, (int)sizeof line, file) != NULL) {
    size_t end = strlen(line);
    while (end > 0 && (line[end - 1] == '\n' || line[end - 1] == '\r')) line[--end] = '\0';
    if (i < count) {
      CheckText(line, lines[i], "an EDL line", __LINE__);
    }
    ++i;
  }
  fclose(file);
  CHECK_VALUE(i, count);
  remove(path);
}

int hostRound(const char* edlPath) {
  failures = 0;
  memset(&adds, 0, sizeof adds);
  memset(&dels, 0, sizeof dels);

  void* space = rbnOpen(NULL, NULL, NULL);
  CHECK(space != NULL);
  if (space == NULL) return failures;
  CHECK_VALUE(rbnSetAddCallback(space, 11, OnAdd), RBN_OK);
  CHECK_VALUE(rbnSetDelCallback(space, 22, OnDelete), RBN_OK);
  CHECK_VALUE(rbnSetClipSpacing(space, RBN_SPACING_READ), RBN_SPACING_DEFAULT);

  /* Adds: the host's objects carry back where they were stored, and the
   * colliding clip of another file its new name. */
  void* news = kitNewClip("NEWS", "news.mov", 10, 110);
  void* weather = kitNewClip("WEATHER", "weather.mov", 0, 50);
  void* late = kitNewClip("NEWS", "news-late.mov", 5, 45);
  CHECK_VALUE(rbnAddClip(space, (CMasterClip*)news), RBN_OK);
  CheckClip(news, "NEWS", "news.mov", 0, 100, __LINE__);
  CHECK_VALUE(rbnAddClip(space, (CMasterClip*)weather), RBN_OK);
  CheckClip(weather, "WEATHER", "weather.mov", 400, 50, __LINE__);
  /* Placed after the last clip (400 + 50 + 300) and then, sorting before
   * WEATHER, laid out again in the store: the object keeps its placement. */
  CHECK_VALUE(rbnAddClip(space, (CMasterClip*)late), RBN_OK);
  CheckClip(late, "NEWSAAAA", "news-late.mov", 750, 40, __LINE__);
  CHECK_VALUE(adds.count, 3);
  CHECK_VALUE(adds.user, 11);
  CheckSeen(&adds.seen[0], "NEWS", "news.mov", 10, 110, __LINE__);
  CheckSeen(&adds.seen[2], "NEWS", "news-late.mov", 5, 45, __LINE__);

  /* A find copies the stored clip, laid out again after the rename, into the
   * host's object and answers the value the selector asks for. */
  void* found = kitNewClip(NULL, NULL, 0, 0);
  char key[] = "WEATHER";
  CHECK_VALUE(rbnFindClip(space, RBN_SELECT_OUT_PLUS_ONE, key, (CMasterClip*)found), 51);
  CheckClip(found, "WEATHER", "weather.mov", 740, 50, __LINE__);
  CHECK_VALUE(kitSrcOut(found), 50);
  char missing[] = "NOSUCH";
  CHECK_VALUE(rbnFindClip(space, RBN_SELECT_SOURCE_IN, missing, (CMasterClip*)found), RBN_NOT_FOUND);

  /* Both cursors walk in name order, each on its own. */
  void* step = kitNewClip(NULL, NULL, 0, 0);
  CHECK_VALUE(rbnGetClip(space, (CMasterClip*)step, 1, 0), RBN_OK);
  CHECK_TEXT(kitName(step), "NEWS");
  CHECK_VALUE(rbnGetClip(space, (CMasterClip*)step, 1, 1), RBN_OK);
  CHECK_VALUE(rbnGetClip(space, (CMasterClip*)step, 0, 1), RBN_OK);
  CHECK_TEXT(kitName(step), "NEWSAAAA");
  CHECK_VALUE(rbnGetClip(space, (CMasterClip*)step, 0, 0), RBN_OK);
  CheckClip(step, "NEWSAAAA", "news-late.mov", 400, 40, __LINE__);
  CHECK_VALUE(rbnGetClip(space, (CMasterClip*)step, 0, 0), RBN_OK);
  CHECK_TEXT(kitName(step), "WEATHER");
  CHECK_VALUE(rbnGetClip(space, (CMasterClip*)step, 0, 0), RBN_NO_MORE_CLIPS);
  CHECK_VALUE(rbnGetClip(space, (CMasterClip*)step, 0, 1), RBN_OK);
  CHECK_TEXT(kitName(step), "WEATHER");

  /* The command packet: a query, and an add whose clip the library builds
   * and shows to the add callback. */
  union {
    MODECMD cmd;
    uint8_t bytes[300];
  } packet;
  memset(&packet, 0, sizeof packet);
  packet.cmd.dwTag = MODECMD_TAG;
  packet.cmd.dwSize = sizeof packet;
  packet.cmd.dwClass = MC_GET;
  packet.cmd.dwCode = MC_CODE_FIRST;
  CHECK_VALUE(rbnSetMode(space, &packet.cmd), 1);
  CHECK_TEXT(packet.cmd.szClip, "NEWS    ");
  CHECK_VALUE(packet.cmd.lResult, 1);
  CHECK_VALUE(packet.cmd.dwOut, 100);

  memset(&packet, 0, sizeof packet);
  packet.cmd.dwTag = MODECMD_TAG;
  packet.cmd.dwSize = sizeof packet;
  packet.cmd.dwClass = MC_ADD;
  packet.cmd.dwFlags = MCF_NAME | MCF_POS | MCF_IN | MCF_OUT;
  memcpy(packet.cmd.szClip, "SPORT", 6);
  memcpy(packet.cmd.szFile, "sport.mov", 10);
  packet.cmd.dwIn = 0;
  packet.cmd.dwOut = 30;
  CHECK_VALUE(rbnSetMode(space, &packet.cmd), RBN_OK);
  CHECK_VALUE(adds.count, 4);
  CheckSeen(&adds.seen[3], "SPORT   ", "sport.mov", 0, 30, __LINE__);

  /* Packet names are padded to eight characters: a query finds the clip the
   * packet added, not WEATHER, which rbnAddClip stored unpadded. */
  memset(&packet, 0, sizeof packet);
  packet.cmd.dwTag = MODECMD_TAG;
  packet.cmd.dwSize = sizeof packet;
  packet.cmd.dwClass = MC_GET;
  packet.cmd.dwCode = MC_CODE_POINTS;
  memcpy(packet.cmd.szClip, "SPORT", 6);
  CHECK_VALUE(rbnSetMode(space, &packet.cmd), 1);
  CHECK_VALUE(packet.cmd.dwOut, 30);
  memcpy(packet.cmd.szClip, "WEATHER", 8);
  CHECK_VALUE(rbnSetMode(space, &packet.cmd), RBN_FAILED);

  /* The EDL: one event a clip, in name order, at its timeline place. */
  CHECK_VALUE(rbnWriteEdl(space, edlPath, NULL, NULL), RBN_OK);
  CheckEdl(edlPath);

  /* A delete: the host's object receives the stored clip, and the delete
   * callback reads the library's copy. */
  void* gone = kitNewClip("NEWSAAAA", NULL, 0, 0);
  CHECK_VALUE(rbnDelClip(space, (CMasterClip*)gone), RBN_OK);
  CheckClip(gone, "NEWSAAAA", "news-late.mov", 400, 40, __LINE__);
  CHECK_VALUE(dels.count, 1);
  CHECK_VALUE(dels.user, 22);
  CheckSeen(&dels.seen[0], "NEWSAAAA", "news-late.mov", 5, 45, __LINE__);
  CHECK_VALUE(dels.seen[0].in, 400);
  CHECK_VALUE(rbnDelClip(space, (CMasterClip*)gone), RBN_E_DELETE_NOT_FOUND);
  /* Status names come from the utility layer, exported for every host. */
  CHECK_TEXT(rbnStatusName(RBN_E_DELETE_NOT_FOUND), "RBN_E_DELETE_NOT_FOUND");
  CHECK(hxStatusName(0x12345678u) == NULL);

  /* Marking: every clip marked, one unmarked, the marked ones deleted. */
  CHECK_VALUE(rbnMarkAllClips(space), RBN_OK);
  uint32_t restart = 1;
  int marked = 0;
  while (rbnGetClip(space, (CMasterClip*)step, restart, 0) == RBN_OK) {
    marked += kitMark(step) == 1;
    restart = 0;
  }
  CHECK_VALUE(marked, 3);
  CHECK_VALUE(rbnUnMarkClip(space, "WEATHER"), RBN_OK);
  CHECK_VALUE(rbnDeleteMarkedClips(space), RBN_OK);
  char names[128];
  Walk(space, 0, names, sizeof names);
  CHECK_TEXT(names, "WEATHER");
  CHECK_VALUE(rbnGetClip(space, (CMasterClip*)step, 1, 0), RBN_OK);
  CheckClip(step, "WEATHER", "weather.mov", 0, 50, __LINE__);
  CHECK_VALUE(kitMark(step), 0);
  CHECK_VALUE(dels.count, 1);

  /* The last close removes what is left through the delete callback. */
  CHECK_VALUE(rbnClose(space), RBN_OK);
  CHECK_VALUE(dels.count, 2);
  CheckSeen(&dels.seen[1], "WEATHER", "weather.mov", 0, 50, __LINE__);

  kitFreeClip(news);
  kitFreeClip(weather);
  kitFreeClip(late);
  kitFreeClip(found);
  kitFreeClip(step);
  kitFreeClip(gone);
  return failures;
}
