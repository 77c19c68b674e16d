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

#include "support/handle_calls.h"
#include "support/clip_space.h"
#include "support/test_support.h"

using rbtest::ClipSpace;
using rbtest::LogCapture;
using rbtest::MakeClip;
using Names = std::vector<std::string>;

namespace {


// The directory is a static, so ScratchDir runs once and every call list names the same output
// file.
std::filesystem::path EdlPath() {
  static const std::filesystem::path dir = rbtest::ScratchDir("closed_handle");
  return dir / "out.edl";
}

std::vector<rbtest::HandleCall> Calls() { return rbtest::NotOpenHandleCalls(EdlPath()); }

// A clip space holding "A", with the spacing it was created with.
void ExpectUntouched(const ClipSpace& space) {
  EXPECT_EQ(space.Names(), Names{"A"});
  // A call on a closed handle that reached this space and changed its spacing would show here, as
  // a lost or added clip would in the names.
  EXPECT_EQ(rbnSetClipSpacing(space.Handle(), -1), 300u);
}

// Each call gets a capture of its own, so the lines compared are those of that call alone.
void ExpectAnsweredAsNotOpen(void* handle) {
  for (const rbtest::HandleCall& c : Calls()) {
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

// Opens once with null and once with the closed handle itself. Both new spaces stay open while the
// handles are compared, so the three must differ pairwise.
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

// Spaces opened before and after the closed one both hold a clip "A", so a call that strayed into
// either could find something to change. The same list is run with the closed handle and with
// null, against the same statuses and lines.
TEST(ClosedHandle, EveryFunctionAnswersItAsANullHandle) {
  ClipSpace before;
  before.Add("A", "a");
  void* closed = Closed();
  ClipSpace after;  // opened where the closed clip space was, if anywhere
  after.Add("A", "a");
  ExpectAnsweredAsNotOpen(closed);
  for (const rbtest::HandleCall& c : Calls()) {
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
  // The set finds a handle given out twice; the vector keeps the order of closing, so that the
  // first, the 500th and the last can be picked below.
  std::set<void*> handed;
  std::vector<void*> closed;
  for (int i = 0; i < 1000; ++i) {
    void* handle = Closed();
    ASSERT_TRUE(handed.insert(handle).second) << "handed out twice, at open " << i;
    closed.push_back(handle);
  }
  ClipSpace open;
  open.Add("A", "a");
  // The space opened after the thousand closes must have a new handle too.
  ASSERT_EQ(handed.count(open.Handle()), 0u);
  // The full list of calls runs on three handles; the loop after this one tries two calls on every
  // handle.
  for (void* handle : {closed.front(), closed[499], closed.back()}) {
    SCOPED_TRACE(handle);
    ExpectAnsweredAsNotOpen(handle);
  }
  for (void* handle : closed) {
    CMasterClip clip = MakeClip("A");
    // The open space holds an "A" as well, so a closed handle that led to it would delete that
    // clip.
    ASSERT_EQ(rbnDelClip(handle, &clip), RBN_E_NULL_HANDLE);
    ASSERT_EQ(rbnClose(handle), RBN_E_NULL_HANDLE);
  }
  ExpectUntouched(open);
}

namespace {
// The user value is the address of the test's vector, which must outlive the calls made with this
// callback set.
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
  // One add and one delete give two entries, both equal to the handle rbnOpen's caller uses.
  EXPECT_EQ(seen, (std::vector<void*>{space.Handle(), space.Handle()}));
}
