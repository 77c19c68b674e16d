// Opening, sharing and closing clip spaces by handle.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  include <windows.h>
#endif

#include <gtest/gtest.h>
#include <reelbin/hxutil.h>
#include <reelbin/reelbin.h>

#include "support/alloc_failure.h"
#include "frame/instance.h"
#include "frame/registry.h"
#include "support/clip_space.h"
#include "support/test_support.h"

using rbtest::CallbackLog;
using rbtest::LogCapture;
using rbtest::MakeClip;
using Names = std::vector<std::string>;

namespace {
// For open handles, since the result is a reference and cannot stand for a missing instance.
CReelbin& Instance(void* handle) {
  CReelbin* instance = rbnInstance(handle);
  EXPECT_NE(instance, nullptr);
  return *instance;
}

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

// Opening an open handle again returns the same handle and adds a hold, so the first of two closes
// deletes nothing and the second empties the space. The path given to the second open is ignored.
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
  // The clips were added as C, A, B but are deleted in the order of their names.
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
  // A closed handle counts as none here: the open makes a new, empty space and takes the path
  // given, where an open handle would have kept its first path.
  void* again = rbnOpen(handle, nullptr, "watched.txt");
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, handle);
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

// A path of 259 characters is kept and one of 260 is not. rbnOpen still succeeds with the long
// one, with a single warning and no watched file.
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
  // Called directly, the setter shows what rbnOpen does not pass on: -1 for a path that is too
  // long or null, 0 for one it took.
  CReelbin instance;
  LogCapture capture;
  EXPECT_EQ(instance.SetWatchedFile(tooLong.c_str()), -1);
  EXPECT_EQ(capture.Texts(), (Names{"WARNING(reelbinXMap): watched file path too long \n"}));
  EXPECT_EQ(instance.SetWatchedFile(nullptr), -1);
  EXPECT_EQ(instance.SetWatchedFile(longest.c_str()), 0);
}

namespace {
// Starts at 0, which is not the status expected, so a delete callback that never ran fails the
// test.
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
  // The one line comes from the callback's own lookup; the close that succeeds logs nothing.
  EXPECT_EQ(capture.Texts(), (Names{"rbnFind(0xE8090004)"}));
}

namespace {

// A log sink that looks an open clip space up for every line it gets, as a
// host's sink that reports to a clip space would.
struct CallingSink {
  void* handle;
  std::vector<std::string> lines;
  std::vector<uint32_t> found;
  bool inside = false;

  // The lookup may log a line itself, which would come back here. The flag stops that recursion: a
  // nested line is still recorded but starts no second lookup.
  static void Sink(void* user, uint32_t, const char* text) {
    auto* self = static_cast<CallingSink*>(user);
    self->lines.push_back(text);
    if (self->inside) return;
    self->inside = true;
    char name[] = "A";
    CMasterClip clip;
    self->found.push_back(rbnFindClip(self->handle, 0, name, &clip));
    self->inside = false;
  }
};

// Runs work on a thread of its own; false when it has not returned within
// ten seconds. A thread that stays blocked is left to itself.
struct Work {
  // The work and its completion signal sit together on the heap, because a blocked thread may go
  // on using them after the waiting function has returned.
  void (*run)(void*);
  void* arg;
#if defined(_WIN32)
  HANDLE done;
#else
  std::promise<void> done;
#endif
};

#if defined(_WIN32)
DWORD WINAPI RunWork(void* arg) {
  auto* work = static_cast<Work*>(arg);
  work->run(work->arg);
  SetEvent(work->done);
  return 0;
}
#endif

// On a time-out the Work is left allocated, since the blocked thread still holds a pointer to it.
// It is deleted only after completion was signalled.
bool ReturnsInTime(void (*run)(void*), void* arg) {
#if defined(_WIN32)
  // MinGW's std::thread cannot be left blocked safely; a Windows thread can.
  auto* work = new Work{run, arg, CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  HANDLE thread = work->done != nullptr ? CreateThread(nullptr, 0, &RunWork, work, 0, nullptr) : nullptr;
  if (thread == nullptr) return false;
  // This gives up only the handle; the thread itself runs on, and the event tells when its work is
  // done.
  CloseHandle(thread);
  if (WaitForSingleObject(work->done, 10000) != WAIT_OBJECT_0) return false;
  CloseHandle(work->done);
  delete work;
  return true;
#else
  auto* work = new Work{run, arg, {}};
  std::future<void> finished = work->done.get_future();
  // Detached, because joining a blocked thread would hang the test that is meant to report it.
  std::thread([work] {
    work->run(work->arg);
    work->done.set_value();
  }).detach();
  if (finished.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return false;
  delete work;
  return true;
#endif
}

// The thread's function returns nothing, so the status of the close is passed back here.
uint32_t g_closeResult = 0;

void CloseNotOpen(void* handle) { g_closeResult = rbnClose(handle); }

}  // namespace

// Closing a handle that is not open logs a line, and the sink answers that line with a lookup in
// another, open space. If the close logged while holding a lock the lookup needs, it would never
// return, so it runs on a thread of its own with a time limit.
TEST(Registry, ALogSinkMayCallInWhileAPointerThatIsNotOpenIsClosed) {
  void* open = rbnOpen(nullptr, nullptr, nullptr);
  CMasterClip clip = MakeClip("A", "a", 0, 40);
  ASSERT_EQ(rbnAddClip(open, &clip), RBN_OK);
  void* closed = rbnOpen(nullptr, nullptr, nullptr);
  ASSERT_EQ(rbnClose(closed), RBN_OK);
  CallingSink sink{open, {}, {}};
  hxSetLogSink(&CallingSink::Sink, &sink);
  if (!ReturnsInTime(&CloseNotOpen, closed)) {
    // The closing thread holds the log sink's lock for ever: nothing more
    // can be logged or restored in this process.
    ADD_FAILURE() << "rbnClose of a pointer that is not open never returned";
    // _Exit runs no destructors or exit handlers, which might log and block, and need not flush
    // the streams, so the failure message is flushed first.
    std::fflush(stdout);
    std::_Exit(1);
  }
  hxSetLogSink(nullptr, nullptr);
  EXPECT_EQ(g_closeResult, RBN_E_NULL_HANDLE);
  EXPECT_EQ(sink.lines, Names{"rbnClose(0xE8090004)"});
  EXPECT_EQ(sink.found, std::vector<uint32_t>{40u});  // the out point of A
  EXPECT_EQ(rbnClose(open), RBN_OK);
}

TEST(Registry, HostsOpenAndCloseFromSeveralThreads) {
  // This open holds the shared space for the whole test. Each round in a thread pairs one more
  // open with one close, so the space cannot close before the last lines below.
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
        // A step that fails skips the rest of its chain, and the round is counted as a failure.
        // The threads use no test macros, only the atomic counter, which is checked after they are
        // joined.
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
  // The 800 opens and closes of the threads cancel out, so this close ends the first open and the
  // next one finds the handle closed.
  EXPECT_EQ(rbnClose(shared), RBN_OK);
  EXPECT_EQ(rbnClose(shared), RBN_E_NULL_HANDLE);
}

TEST(Registry, OpenOutOfMemoryLeavesTheRegistryAlone) {
  // The size singles out the allocation of the instance. The failure is used up by the first open,
  // so the second shows that the registry still works.
  rbtest::FailNextAllocationOf(sizeof(CReelbin));
  EXPECT_EQ(rbnOpen(nullptr, nullptr, nullptr), nullptr);
  void* handle = rbnOpen(nullptr, nullptr, nullptr);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(rbnClose(handle), RBN_OK);
}
