// Every exported function that takes a handle, called on one that is not
// open, with what it answers and logs then: the one table the tests of bad
// handles and of closed handles hold the library to.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <reelbin/reelbin.h>
#include <reelbin/reelbin_batch.h>

#include "command/packet.h"
#include "support/test_support.h"

namespace rbtest {

// One row of the table. Each function is wrapped in a lambda so that all of them share one
// signature; the other arguments are built inside the lambda, afresh on every call, so no row
// depends on what another left behind.
struct HandleCall {
  const char* what;
  // Answers the function's own result, except that rows with an extra check answer 0 when that
  // check fails. This works only where the expected status is not 0.
  std::function<uint32_t(void* handle)> call;
  // Not an error in every row: rbnSetChangeCallback and rbnWriteEdl are expected to answer RBN_OK
  // here.
  uint32_t status;                 // for a handle that is not open
  // In the order logged; empty when the call must log nothing. The name in a line can differ from
  // the function's: rbnFindClip logs as rbnFind, and rbnDeleteMarkedClips as rbnMarkAllClips.
  std::vector<std::string> lines;  // logged then
};

// Each with arguments that would change or read an open clip space holding
// a clip "A"; rbnWriteEdl writes to edl.
inline std::vector<HandleCall> NotOpenHandleCalls(const std::filesystem::path& edl) {
  // The rbnWriteEdl row captures edl by value, so the table stays usable after the caller's path
  // is gone.
  return {
      {"rbnClose", [](void* h) { return rbnClose(h); }, RBN_E_NULL_HANDLE, {"rbnClose(0xE8090004)"}},
      {"rbnAddClip", [](void* h) { CMasterClip c = MakeClip("A"); return rbnAddClip(h, &c); }, RBN_E_NULL_HANDLE,
       {"rbnAddClip(0xE8090004)"}},
      {"rbnDelClip", [](void* h) { CMasterClip c = MakeClip("A"); return rbnDelClip(h, &c); }, RBN_E_NULL_HANDLE,
       {"rbnDelClip(0xE8090004)"}},
      {"rbnFindClip", [](void* h) { char n[] = "A"; CMasterClip c; return rbnFindClip(h, 1, n, &c); },
       RBN_E_NULL_HANDLE, {"rbnFind(0xE8090004)"}},
      {"rbnGetClip", [](void* h) { CMasterClip c; return rbnGetClip(h, &c, 1, 0); }, RBN_E_NULL_HANDLE,
       {"rbnGetClip(0xE8090004)"}},
      {"rbnTranslate", [](void* h) { return rbnTranslate(h, 1, 0); }, RBN_E_NULL_HANDLE, {"rbnTranslate(0xE8090004)"}},
      {"rbnSetClipSpacing", [](void* h) { return rbnSetClipSpacing(h, 5); }, RBN_FAILED, {}},
      {"rbnSetAddCallback", [](void* h) { return rbnSetAddCallback(h, 0, nullptr); }, RBN_E_NULL_HANDLE,
       {"rbnSetAddCallback(0xE8090004)"}},
      {"rbnSetDelCallback", [](void* h) { return rbnSetDelCallback(h, 0, nullptr); }, RBN_E_NULL_HANDLE,
       {"rbnSetDelCallback(0xE8090004)"}},
      {"rbnSetChangeCallback", [](void* h) { return rbnSetChangeCallback(h, 0, nullptr); }, RBN_OK, {}},
      {"rbnMarkAllClips", [](void* h) { return rbnMarkAllClips(h); }, RBN_E_NULL_HANDLE, {"rbnMarkAllClips(0xE8090004)"}},
      {"rbnUnMarkClip", [](void* h) { return rbnUnMarkClip(h, "A"); }, RBN_E_NULL_HANDLE, {"rbnUnMarkClip(0xE8090004)"}},
      {"rbnDeleteMarkedClips", [](void* h) { return rbnDeleteMarkedClips(h); }, RBN_E_NULL_HANDLE,
       {"rbnMarkAllClips(0xE8090004)"}},
      {"rbnSetMode",
       [](void* h) {
         Packet packet(100, MC_ACK);
         const uint32_t status = rbnSetMode(h, packet.Cmd());
         // The refusal has to show in the packet too: a result other than -1, or a touched guard,
         // turns the answer into 0 and the row fails.
         return packet.Result() == -1 && packet.GuardIntact() ? status : 0u;
       },
       RBN_FAILED, {}},
      // The file is still written, without lines; the handle is logged twice.
      {"rbnWriteEdl", [edl](void* h) { return rbnWriteEdl(h, edl.string().c_str(), nullptr, nullptr); }, RBN_OK,
       {"rbnGetClip(0xE8090004)", "rbnGetClip(0xE8090004)"}},
      {"_rbnAddEdlLine", [](void* h) { HXCLIP r{}; return _rbnAddEdlLine(h, &r, nullptr); }, RBN_E_MISSING_ARG,
       {"rbnAddEdlLine(0xE8090005)"}},
      {"_rbnGetEdlLine", [](void* h) { HXCLIP r{}; return _rbnGetEdlLine(h, &r); }, RBN_E_EDL_LINE,
       {"Reelbin(0xA8092005)"}},
      {"rbnGetNumClips", [](void* h) { uint32_t n = 7; return rbnGetNumClips(h, &n); }, RBN_E_NULL_HANDLE,
       {"rbnGetNumClips(0xE8090004)"}},
      {"rbnAddClips",
       [](void* h) {
         RBNCLIPROW row{1, {'A'}, 0, 0, 0, 100, 0, 100, 0, -1, 0, 0};
         // 7 is a marker: a call refused for its handle must leave the status unwritten.
         uint32_t status = 7;
         const uint32_t result = rbnAddClips(h, &row, 1, "", 1, &status);
         // An overwritten marker gives 0 in place of the result, so one comparison with the
         // expected status covers both checks.
         return status == 7 ? result : 0u;
       },
       RBN_E_NULL_HANDLE, {"rbnAddClips(0xE8090004)"}},
      {"rbnAddClipsText",
       [](void* h) {
         RBNCLIPROW row{};
         uint32_t status = 7;
         // The literal holds two null-terminated strings, "A" and "/a". Its length is 2 + 3 = 5
         // bytes with the final null, and has to be passed because strlen would stop at 1.
         const uint32_t result = rbnAddClipsText(h, &row, 1, "A\0/a", 5, &status);
         return status == 7 ? result : 0u;
       },
       RBN_E_NULL_HANDLE, {"rbnAddClipsText(0xE8090004)"}},
      {"rbnGetClips",
       [](void* h) {
         RBNCLIPROW row{};
         char text[16];
         // Marked with 7 rather than 0, so that a call storing a count of 0 is noticed as well.
         uint32_t copied = 7;
         const uint32_t result = rbnGetClips(h, &row, 1, text, sizeof text, 1, 0, &copied);
         return copied == 7 ? result : 0u;
       },
       RBN_E_NULL_HANDLE, {"rbnGetClips(0xE8090004)"}},
      {"rbnGetClipsText",
       [](void* h) {
         RBNCLIPROW row{};
         char text[16];
         // Same marker as for rbnGetClips: the count must stay untouched.
         uint32_t copied = 7;
         const uint32_t result = rbnGetClipsText(h, &row, 1, text, sizeof text, 1, 0, &copied);
         return copied == 7 ? result : 0u;
       },
       RBN_E_NULL_HANDLE, {"rbnGetClipsText(0xE8090004)"}},
      {"rbnGetNamedClip",
       [](void* h) {
         RBNCLIPROW row{};
         char text[16];
         // There is no count to mark here, so only the status is compared; row and text are not
         // looked at.
         return rbnGetNamedClip(h, "A", &row, text, sizeof text);
       },
       RBN_E_NULL_HANDLE, {"rbnGetNamedClip(0xE8090004)"}},
  };
}

}  // namespace rbtest
