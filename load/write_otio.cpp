// Writing a clip space as an OpenTimelineIO timeline (.otio, its JSON form).
#include <reelbin/reelbin_load.h>

extern "C" RBL_API uint32_t rblWriteOtio(void* space, const EDLLISTSTRUCT*, RBLWRITEPROC write, RBLNOTICEPROC, void*) {
  if (space == nullptr || write == nullptr) return RBL_E_ARGUMENT;
  return RBL_E_NO_OTIO;
}
