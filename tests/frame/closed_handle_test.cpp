// A closed handle is never handed out again, and every function answers it as
// it answers a null handle, however many clip spaces were opened since.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <reelbin/reelbin.h>

#include "command/packet.h"
#include "support/clip_space.h"
#include "support/test_support.h"

using rbtest::ClipSpace;
using rbtest::LogCapture;
using rbtest::MakeClip;
using rbtest::Packet;
using Names = std::vector<std::string>;

namespace {

struct Call {
  const char* what;
  std::function<uint32_t(void* handle)> call;
  uint32_t status;  // for a handle that is not open
  Names lines;      // logged then
};

std::filesystem::path EdlPath() {
  static const std::filesystem::path dir = rbtest::ScratchDir("closed_handle");
  return dir / "out.edl";
}

// Every function that takes a handle, each with arguments that would change
// or read an open clip space holding a clip "A".
std::vector<Call> Calls() {
  return {
      {"rbnAddClip", [](void* h) { CMasterClip c = MakeClip("B", "b"); return rbnAddClip(h, &c); },
       RBN_E_NULL_HANDLE, {"rbnAddClip(0xE8090004)"}},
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
      {"rbnMarkAllClips", [](void* h) { return rbnMarkAllClips(h); }, RBN_E_NULL_HANDLE, {"rbnMarkAllClips(0xE8090004)"}},
      {"rbnUnMarkClip", [](void* h) { return rbnUnMarkClip(h, "A"); }, RBN_E_NULL_HANDLE, {"rbnUnMarkClip(0xE8090004)"}},
      {"rbnDeleteMarkedClips", [](void* h) { return rbnDeleteMarkedClips(h); }, RBN_E_NULL_HANDLE,
       {"rbnMarkAllClips(0xE8090004)"}},
      {"rbnSetMode",
       [](void* h) {
         Packet packet(100, MC_ACK);
         const uint32_t status = rbnSetMode(h, packet.Cmd());
         return packet.Result() == -1 ? status : 0u;
       },
       RBN_FAILED, {}},
      // The file is written without lines.
      {"rbnWriteEdl", [](void* h) { return rbnWriteEdl(h, EdlPath().string().c_str(), nullptr, nullptr); }, RBN_OK,
       {"rbnGetClip(0xE8090004)", "rbnGetClip(0xE8090004)"}},
      {"rbnClose", [](void* h) { return rbnClose(h); }, RBN_E_NULL_HANDLE, {"rbnClose(0xE8090004)"}},
  };
}

// A clip space holding "A", with the spacing it was created with.
void ExpectUntouched(const ClipSpace& space) {
  EXPECT_EQ(space.Names(), Names{"A"});
  EXPECT_EQ(rbnSetClipSpacing(space.Handle(), -1), 300u);
}

void ExpectAnsweredAsNotOpen(void* handle) {
  for (const Call& c : Calls()) {
    SCOPED_TRACE(c.what);
    LogCapture capture;
    EXPECT_EQ(c.call(handle), c.status);
    EXPECT_EQ(capture.Texts(), c.lines);
  }
}

// A clip space that held "A", closed.
void* Closed() {
  void* handle = rbnOpen(nullptr, nullptr, nullptr);
  EXPECT_NE(handle, nullptr);
  CMasterClip clip = MakeClip("A", "a");
  EXPECT_EQ(rbnAddClip(handle, &clip), RBN_OK);
  EXPECT_EQ(rbnClose(handle), RBN_OK);
  return handle;
}

}  // namespace

TEST(ClosedHandle, IsNotHandedOutAgain) {
  void* closed = Closed();
  void* next = rbnOpen(nullptr, nullptr, nullptr);
  void* fromClosed = rbnOpen(closed, nullptr, nullptr);
  ASSERT_NE(next, nullptr);
  ASSERT_NE(fromClosed, nullptr);
  EXPECT_NE(next, closed);
  EXPECT_NE(fromClosed, closed);
  EXPECT_NE(fromClosed, next);
  EXPECT_EQ(rbnClose(next), RBN_OK);
  EXPECT_EQ(rbnClose(fromClosed), RBN_OK);
}

TEST(ClosedHandle, EveryFunctionAnswersItAsANullHandle) {
  ClipSpace before;
  before.Add("A", "a");
  void* closed = Closed();
  ClipSpace after;  // opened where the closed clip space was, if anywhere
  after.Add("A", "a");
  ExpectAnsweredAsNotOpen(closed);
  for (const Call& c : Calls()) {
    if (std::string(c.what) == "rbnClose") continue;  // closing null is a harmless no-op
    SCOPED_TRACE(c.what);
    LogCapture capture;
    EXPECT_EQ(c.call(nullptr), c.status);
    EXPECT_EQ(capture.Texts(), c.lines);
  }
  ExpectUntouched(before);
  ExpectUntouched(after);
}

TEST(ClosedHandle, StaysClosedThroughAThousandOpensAndCloses) {
  std::set<void*> handed;
  std::vector<void*> closed;
  for (int i = 0; i < 1000; ++i) {
    void* handle = Closed();
    ASSERT_TRUE(handed.insert(handle).second) << "handed out twice, at open " << i;
    closed.push_back(handle);
  }
  ClipSpace open;
  open.Add("A", "a");
  ASSERT_EQ(handed.count(open.Handle()), 0u);
  for (void* handle : {closed.front(), closed[499], closed.back()}) {
    SCOPED_TRACE(handle);
    ExpectAnsweredAsNotOpen(handle);
  }
  for (void* handle : closed) {
    CMasterClip clip = MakeClip("A");
    ASSERT_EQ(rbnDelClip(handle, &clip), RBN_E_NULL_HANDLE);
    ASSERT_EQ(rbnClose(handle), RBN_E_NULL_HANDLE);
  }
  ExpectUntouched(open);
}

namespace {
intptr_t RecordHandle(intptr_t user, void* handle, CMasterClip*) {
  reinterpret_cast<std::vector<void*>*>(user)->push_back(handle);
  return 0;
}
}  // namespace

TEST(ClosedHandle, CallbacksGetTheHandleTheHostHolds) {
  ClipSpace space;
  std::vector<void*> seen;
  rbnSetAddCallback(space.Handle(), reinterpret_cast<intptr_t>(&seen), &RecordHandle);
  rbnSetDelCallback(space.Handle(), reinterpret_cast<intptr_t>(&seen), &RecordHandle);
  space.Add("A", "a");
  CMasterClip clip = MakeClip("A");
  ASSERT_EQ(rbnDelClip(space.Handle(), &clip), RBN_OK);
  EXPECT_EQ(seen, (std::vector<void*>{space.Handle(), space.Handle()}));
}
