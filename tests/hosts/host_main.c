/* A host program: runs the round and reports. */
#include "hostlib.h"
#include "round.h"

#ifndef HOST_EDL
#  define HOST_EDL "host_round.edl"
#endif

int main(void) {
  const int failures = hostRound(HOST_EDL);
  printf("%s: round %s (%d failed checks)\n", kitWhat(), failures == 0 ? "done" : "FAILED", failures);
  return failures == 0 ? 0 : 1;
}
