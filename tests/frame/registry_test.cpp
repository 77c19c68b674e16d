// Opening, sharing and closing clip spaces by handle.
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <reelbin/reelbin.h>

#include "support/alloc_failure.h"
#include "frame/instance.h"
#include "support/clip_space.h"
#include "support/test_support.h"

using rbtest::CallbackLog;
using rbtest::LogCapture;
using rbtest::MakeClip;
using Names = std::vector<std::string>;

namespace {
CReelbin& Instance(void* handle) { return *static_cast<CReelbin*>(handle); }

uint32_t Count(void* handle) { return Instance(handle).GetNumClips(); }
}  // namespace

TEST(Registry, NullHandlesOpenIndependentClipSpaces) {
  void* first = rbnOpen(nullptr, nullptr, nullptr);
  void* second = rbnOpen(nullptr, nullptr, nullptr);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  CMasterClip clip = MakeClip("A", "a");
  ASSERT_EQ(rbnAddClip(first, &clip), RBN_OK);
  EXPECT_EQ(Count(first), 1u);
  EXPECT_EQ(Count(second), 0u);
  EXPECT_EQ(rbnClose(first), RBN_OK);
  EXPECT_EQ(rbnClose(second), RBN_OK);
}

TEST(Registry, ASharedHandleClosesOnItsLastClose) {
  CallbackLog log;
  void* handle = rbnOpen(nullptr, nullptr, "first.txt");
  ASSERT_EQ(rbnOpen(handle, nullptr, "second.txt"), handle);
  EXPECT_STREQ(Instance(handle).WatchedFile(), "first.txt");
  rbnSetDelCallback(handle, reinterpret_cast<intptr_t>(&log), &CallbackLog::OnDel);
  for (const char* name : {"C", "A", "B"}) {
    CMasterClip clip = MakeClip(name, name);
    ASSERT_EQ(rbnAddClip(handle, &clip), RBN_OK);
  }
  EXPECT_EQ(rbnClose(handle), RBN_OK);
  EXPECT_TRUE(log.deleted.empty());
  EXPECT_EQ(Count(handle), 3u);
  EXPECT_EQ(rbnClose(handle), RBN_OK);
  EXPECT_EQ(log.DeletedNames(), (Names{"A", "B", "C"}));
  LogCapture capture;
  EXPECT_EQ(rbnClose(handle), RBN_E_NULL_HANDLE);
  EXPECT_EQ(capture.Texts(), (Names{"rbnClose(0xE8090004)"}));
}

TEST(Registry, AClosedHandleIsNotRevived) {
  void* handle = rbnOpen(nullptr, nullptr, nullptr);
  CMasterClip clip = MakeClip("A", "a");
  rbnAddClip(handle, &clip);
  rbnClose(handle);
  // The allocator may hand out the same address again; the clip space is new.
  void* again = rbnOpen(handle, nullptr, "watched.txt");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Count(again), 0u);
  EXPECT_STREQ(Instance(again).WatchedFile(), "watched.txt");
  EXPECT_EQ(rbnClose(again), RBN_OK);
  EXPECT_EQ(rbnClose(again), RBN_E_NULL_HANDLE);
}

TEST(Registry, CloseOfNullIsQuiet) {
  LogCapture capture;
  EXPECT_EQ(rbnClose(nullptr), RBN_OK);
  EXPECT_TRUE(capture.Lines().empty());
}

TEST(Registry, WatchedFilePath) {
  const std::string longest(259, 'p');
  const std::string tooLong(260, 'p');
  struct Case {
    const char* path;
    const char* watched;
    size_t warnings;
  };
  for (const Case& c : std::vector<Case>{{nullptr, "", 0}, {longest.c_str(), longest.c_str(), 0}, {tooLong.c_str(), "", 1}}) {
    SCOPED_TRACE(c.path == nullptr ? 0 : std::string(c.path).size());
    LogCapture capture;
    void* handle = rbnOpen(nullptr, nullptr, c.path);
    ASSERT_NE(handle, nullptr);
    EXPECT_STREQ(Instance(handle).WatchedFile(), c.watched);
    EXPECT_EQ(capture.Lines().size(), c.warnings);
    rbnClose(handle);
  }
  CReelbin instance;
  LogCapture capture;
  EXPECT_EQ(instance.SetWatchedFile(tooLong.c_str()), -1);
  EXPECT_EQ(capture.Texts(), (Names{"WARNING(reelbinXMap): watched file path too long \n"}));
  EXPECT_EQ(instance.SetWatchedFile(nullptr), -1);
  EXPECT_EQ(instance.SetWatchedFile(longest.c_str()), 0);
}

namespace {
std::atomic<uint32_t> g_reentryResult{0};

// A delete callback that calls back into the library during the last close.
intptr_t FindDuringClose(intptr_t, void* handle, CMasterClip*) {
  char name[] = "A";
  CMasterClip found;
  g_reentryResult = rbnFindClip(handle, 0, name, &found);
  return 0;
}
}  // namespace

TEST(Registry, ACallbackDuringTheLastCloseFindsTheHandleClosed) {
  void* handle = rbnOpen(nullptr, nullptr, nullptr);
  CMasterClip clip = MakeClip("A", "a");
  rbnAddClip(handle, &clip);
  rbnSetDelCallback(handle, 0, &FindDuringClose);
  LogCapture capture;
  EXPECT_EQ(rbnClose(handle), RBN_OK);
  EXPECT_EQ(g_reentryResult, RBN_E_NULL_HANDLE);
  EXPECT_EQ(capture.Texts(), (Names{"rbnFind(0xE8090004)"}));
}

TEST(Registry, HostsOpenAndCloseFromSeveralThreads) {
  void* shared = rbnOpen(nullptr, nullptr, nullptr);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 100; ++i) {
        void* own = rbnOpen(nullptr, nullptr, nullptr);
        char name[16];
        std::snprintf(name, sizeof name, "T%d%04d", t, i);  // one length: no renames
        CMasterClip clip = MakeClip(name, "f");
        if (own == nullptr || rbnAddClip(own, &clip) != RBN_OK || rbnClose(own) != RBN_OK) ++failures;
        if (rbnOpen(shared, nullptr, nullptr) != shared || rbnAddClip(shared, &clip) != RBN_OK) ++failures;
        if (rbnClose(shared) != RBN_OK) ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  // Every thread's clip went into the shared space under a name of its own.
  EXPECT_EQ(Count(shared), 8u * 100u);
  EXPECT_EQ(rbnClose(shared), RBN_OK);
  EXPECT_EQ(rbnClose(shared), RBN_E_NULL_HANDLE);
}

TEST(Registry, OpenOutOfMemoryLeavesTheRegistryAlone) {
  rbtest::FailNextAllocationOf(sizeof(CReelbin));
  EXPECT_EQ(rbnOpen(nullptr, nullptr, nullptr), nullptr);
  void* handle = rbnOpen(nullptr, nullptr, nullptr);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(rbnClose(handle), RBN_OK);
}
