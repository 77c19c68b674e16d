// hxStatusName: the names of reelbin.h's status codes, for hosts that cannot
// use the header's inline rbnStatusName. The cases are generated from the
// status lines of the header's table, so the header stays their one home.
#define RBN_OWN_CLIP_CLASSES
#include <reelbin/reelbin.h>

#include <reelbin/hxutil.h>

extern "C" HXUTIL_API const char* hxStatusName(uint32_t status) {
  switch (status) {
#define RBN_STATUS(name) \
  case name:             \
    return #name;
#include "status_names.inc"
#undef RBN_STATUS
    default:
      return nullptr;
  }
}
