/* One round of the library driven by a host: every exported function that
 * takes a clip object, with clip objects the host makes and reads in its own
 * way. Each host supplies the kit below; the round is plain C. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The host's clip objects, in whatever form it builds them. */
void* kitNewClip(const char* name, const char* file, uint32_t in, uint32_t out);
void kitFreeClip(void* clip);
/* Reads any clip object: the host's own, or one the library hands to a
 * callback. */
const char* kitName(const void* clip);
const char* kitFile(const void* clip);
uint32_t kitSrcIn(const void* clip);
uint32_t kitSrcOut(const void* clip);
uint32_t kitIn(const void* clip);
uint32_t kitDur(const void* clip);
uint32_t kitMark(const void* clip);
/* What kind of host this is, for the report. */
const char* kitWhat(void);

/* Runs the round; the EDL is written at edlPath. The number of failed
 * checks, each reported on standard output. */
int hostRound(const char* edlPath);

#ifdef __cplusplus
}
#endif
