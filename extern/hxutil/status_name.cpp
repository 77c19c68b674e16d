// hxStatusName: the names of reelbin.h's status codes, for hosts that cannot
// use the header's inline rbnStatusName. The cases are generated from the
// status lines of the header's table, so the header stays their one home.
#include <reelbin/hxutil.h>

extern "C" HXUTIL_API const char* hxStatusName(uint32_t status) {
  switch (status) {
#define RBN_STATUS(name, value) \
  case value:                   \
    return #name;
#include "status_names.inc"
#undef RBN_STATUS
    default:
      return nullptr;
  }
}
