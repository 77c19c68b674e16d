// A thread that ends inside a callback or a log sink: by pthread_exit, or by
// a cancellation that it acts on there, as an interpreter ends its daemon
// threads at exit. The thread's end must go through the library (a catch-all
// that kept it would abort the process), release the clip space's lock on the
// way, and leave the clip space usable and closeable from another thread.
#if !defined(_WIN32)

#include <pthread.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <reelbin/hxutil.h>
#include <reelbin/reelbin.h>

#include "support/test_support.h"

namespace rbtest {
namespace {

enum class End { kExit, kCancel };

[[noreturn]] void EndThread(End how) {
  if (how == End::kCancel) {
    pthread_cancel(pthread_self());
    for (;;) pthread_testcancel();
  }
  pthread_exit(nullptr);
}

// What the ending thread does, and where in it the thread ends.
enum class Where { kAddCallback, kDeleteCallback, kLogSink };

struct Job {
  void* handle;
  Where where;
  End how;
  bool returned = false;  // set only when the call came back instead of the thread ending
};

intptr_t EndingCallback(intptr_t user, void*, CMasterClip*) {
  EndThread(static_cast<End>(user));
}

void EndingSink(void* user, uint32_t, const char*) { EndThread(*static_cast<End*>(user)); }

void* RunJob(void* argument) {
  auto* job = static_cast<Job*>(argument);
  // Deferred cancellation acts only where the thread tests for it: in the callback.
  pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, nullptr);
  pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, nullptr);
  switch (job->where) {
    case Where::kAddCallback: {
      CMasterClip clip = MakeClip("LATE", "/media/late.mxf");
      rbnAddClip(job->handle, &clip);
      break;
    }
    case Where::kDeleteCallback: {
      CMasterClip clip = MakeClip("FIRST");
      rbnDelClip(job->handle, &clip);
      break;
    }
    case Where::kLogSink: {
      // A handle that is not open: the refusal is logged without any lock held.
      CMasterClip clip = MakeClip("LATE");
      rbnAddClip(nullptr, &clip);
      break;
    }
  }
  job->returned = true;
  return nullptr;
}

std::vector<std::string> Names(void* handle) {
  std::vector<std::string> names;
  CMasterClip clip;
  for (uint32_t restart = 1; rbnGetClip(handle, &clip, restart, 1) == RBN_OK; restart = 0) {
    names.push_back(NameOf(clip));
  }
  return names;
}

TEST(ThreadExit, ThreadEndingInHostCodeLeavesTheClipSpaceUsable) {
  struct Case {
    const char* what;
    Where where;
    End how;
    std::vector<std::string> left;  // the clips after the thread's end
  };
  const std::vector<Case> cases = {
      {"pthread_exit in the add callback", Where::kAddCallback, End::kExit, {"FIRST"}},
      {"cancelled in the add callback", Where::kAddCallback, End::kCancel, {"FIRST"}},
      // The removal was under way: the clip is gone, the callback did not return.
      {"pthread_exit in the delete callback", Where::kDeleteCallback, End::kExit, {}},
      {"cancelled in the delete callback", Where::kDeleteCallback, End::kCancel, {}},
      {"pthread_exit in the log sink", Where::kLogSink, End::kExit, {"FIRST"}},
      {"cancelled in the log sink", Where::kLogSink, End::kCancel, {"FIRST"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    void* handle = rbnOpen(nullptr, nullptr, nullptr);
    ASSERT_NE(handle, nullptr);
    CMasterClip first = MakeClip("FIRST", "/media/first.mxf");
    ASSERT_EQ(rbnAddClip(handle, &first), RBN_OK);

    End how = c.how;
    const intptr_t user = static_cast<intptr_t>(c.how);
    if (c.where == Where::kAddCallback) rbnSetAddCallback(handle, user, &EndingCallback);
    if (c.where == Where::kDeleteCallback) rbnSetDelCallback(handle, user, &EndingCallback);
    if (c.where == Where::kLogSink) hxSetLogSink(&EndingSink, &how);

    Job job{handle, c.where, c.how};
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, nullptr, &RunJob, &job), 0);
    void* result = nullptr;
    ASSERT_EQ(pthread_join(thread, &result), 0);
    hxSetLogSink(nullptr, nullptr);
    EXPECT_FALSE(job.returned);
    EXPECT_EQ(result, c.how == End::kCancel ? PTHREAD_CANCELED : nullptr);

    // The lock was released on the way out: this thread changes the clip space.
    rbnSetAddCallback(handle, 0, nullptr);
    rbnSetDelCallback(handle, 0, nullptr);
    EXPECT_EQ(Names(handle), c.left);
    CMasterClip next = MakeClip("NEXT", "/media/next.mxf");
    EXPECT_EQ(rbnAddClip(handle, &next), RBN_OK);
    CMasterClip found;
    char key[] = "NEXT";
    EXPECT_NE(rbnFindClip(handle, RBN_SELECT_TIMELINE_IN, key, &found), RBN_NOT_FOUND);
    EXPECT_EQ(NameOf(found), "NEXT");
    EXPECT_EQ(rbnClose(handle), RBN_OK);
  }
}

}  // namespace
}  // namespace rbtest

#endif
