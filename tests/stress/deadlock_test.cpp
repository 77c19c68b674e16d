// Two threads whose callbacks and log sinks call into clip spaces: each case
// must finish; one that stalls past its bound fails the program at once
// rather than hang the suite.
//
// A log sink that calls into a clip space while another thread logs with
// that clip space's lock held must not deadlock: a line logged under a
// clip space's lock waits until the lock is let go. Add callbacks that read
// another clip space are safe only in one direction (the lock order the
// header gives): X's callback reads Y while Y's callbacks read only Y.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <reelbin/hxutil.h>
#include <reelbin/reelbin.h>

#include "support/clip_space.h"
#include "support/test_support.h"

using rbtest::ClipSpace;
using rbtest::MakeClip;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kBound = std::chrono::seconds(20);

// Runs body on a thread of its own; a body that has not returned within the
// bound is a deadlock: the program fails there, its threads stuck.
void Bounded(const char* what, const std::function<void()>& body) {
  std::packaged_task<void()> task(body);
  std::future<void> done = task.get_future();
  std::thread runner(std::move(task));
  if (done.wait_for(kBound) != std::future_status::ready) {
    std::fprintf(stderr, "FAILED: %s still stalled after %lld s: a deadlock\n", what,
                 static_cast<long long>(kBound.count()));
    std::fflush(stderr);
    std::_Exit(1);
  }
  runner.join();
  done.get();
}

// Waits, bounded, until flag holds at least value.
bool WaitFor(const std::atomic<int>& flag, int value) {
  const auto until = Clock::now() + std::chrono::seconds(5);
  while (flag.load() < value) {
    if (Clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

struct SinkCase {
  void* space = nullptr;
  std::atomic<int> phase{0};
  std::atomic<std::thread::id> reader{};
  std::atomic<int> readAnswer{-1};
  std::atomic<int> lines{0};
  std::atomic<int> warnings{0};
};

}  // namespace

TEST(Deadlock, SinkThatReadsAClipSpaceWhileItsLockHolderLogs) {
  ClipSpace space;
  space.Add("ALPHA");
  SinkCase c;
  c.space = space.Handle();
  // The sink, on the reader's thread: it holds the log lock, lets the adder
  // take the clip space's lock and log, then reads the clip space.
  hxSetLogSink(
      [](void* user, uint32_t, const char* text) {
        auto* s = static_cast<SinkCase*>(user);
        ++s->lines;
        if (std::string(text).find("exception-AddClipCallback()") != std::string::npos) ++s->warnings;
        if (std::this_thread::get_id() != s->reader.load() || s->phase.load() != 0) return;
        s->phase = 1;
        WaitFor(s->phase, 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the adder now logs under its lock
        CMasterClip clip;
        s->readAnswer = static_cast<int>(rbnGetClip(s->space, &clip, 1, 0));
      },
      &c);
  // The add callback, on the adder's thread with the lock held: it throws
  // once the sink runs, and the library logs that with the lock held.
  rbnSetAddCallback(space.Handle(), reinterpret_cast<intptr_t>(&c), [](intptr_t user, void*, CMasterClip*) -> intptr_t {
    auto* s = reinterpret_cast<SinkCase*>(user);
    WaitFor(s->phase, 1);
    s->phase = 2;
    throw std::runtime_error("refused by throwing");
  });

  uint32_t added = 0;
  Bounded("a sink reading a clip space while its lock holder logs", [&] {
    std::thread reader([&] {
      c.reader = std::this_thread::get_id();
      ErrFmtOut(HX_LEVEL_WARNING, 0, 0, "%s", "the reader's own line");
    });
    std::thread adder([&] {
      CMasterClip clip = MakeClip("BRAVO");
      added = rbnAddClip(space.Handle(), &clip);
    });
    reader.join();
    adder.join();
  });
  hxSetLogSink(nullptr, nullptr);
  rbnSetAddCallback(space.Handle(), 0, nullptr);

  EXPECT_EQ(c.phase.load(), 2);
  EXPECT_EQ(c.readAnswer.load(), static_cast<int>(RBN_OK));
  EXPECT_EQ(added, RBN_OK);  // a callback that throws counts as approval
  EXPECT_EQ(c.warnings.load(), 1);  // the adder's line, delivered once its lock was free
  EXPECT_EQ(space.Names(), (std::vector<std::string>{"ALPHA", "BRAVO"}));
}

TEST(Deadlock, LineLoggedUnderALockWaitsForItsRelease) {
  // The order of one thread's lines is kept when some of them wait.
  rbtest::LogCapture capture;
  ClipSpace space;
  rbnSetAddCallback(space.Handle(), 0, [](intptr_t, void*, CMasterClip*) -> intptr_t {
    ErrFmtOut(HX_LEVEL_WARNING, 0, 0, "%s", "first, from the callback");
    throw std::runtime_error("second");
  });
  CMasterClip clip = MakeClip("ALPHA");
  EXPECT_EQ(rbnAddClip(space.Handle(), &clip), RBN_OK);
  ErrFmtOut(HX_LEVEL_WARNING, 0, 0, "%s", "third, after the call");
  EXPECT_EQ(capture.Texts(), (std::vector<std::string>{"first, from the callback",
                                                       "WARNING(reelbinXMap): exception-AddClipCallback() \n",
                                                       "third, after the call"}));
  rbnSetAddCallback(space.Handle(), 0, nullptr);
}

namespace {

struct Reading {
  void* other = nullptr;  // the clip space the callback reads; its own when null
  void* own = nullptr;
  std::atomic<int> calls{0};
  std::atomic<int> found{0};
};

intptr_t ReadOnAdd(intptr_t user, void*, CMasterClip*) {
  auto* r = reinterpret_cast<Reading*>(user);
  char name[9] = "SEED";
  CMasterClip clip;
  if (rbnFindClip(r->other != nullptr ? r->other : r->own, 0, name, &clip) != RBN_NOT_FOUND) ++r->found;
  ++r->calls;
  return 0;
}

}  // namespace

TEST(Deadlock, CallbacksReadingAnotherClipSpaceInOneDirection) {
  // X's add callback reads Y; Y's reads only Y: the lock order X before Y,
  // kept by every thread, so two threads adding at once cannot deadlock.
  ClipSpace x;
  ClipSpace y;
  x.Add("SEED");
  y.Add("SEED");
  Reading onX{y.Handle(), x.Handle()};
  Reading onY{nullptr, y.Handle()};
  rbnSetAddCallback(x.Handle(), reinterpret_cast<intptr_t>(&onX), &ReadOnAdd);
  rbnSetAddCallback(y.Handle(), reinterpret_cast<intptr_t>(&onY), &ReadOnAdd);
  constexpr int kAdds = 300;
  Bounded("callbacks reading another clip space in one direction", [&] {
    auto adds = [](void* handle, char letter) {
      for (int i = 0; i < kAdds; ++i) {
        const std::string name = std::string(1, letter) + std::to_string(i);
        CMasterClip clip = MakeClip(name.c_str());
        rbnAddClip(handle, &clip);
      }
    };
    std::thread toX(adds, x.Handle(), 'X');
    std::thread toY(adds, y.Handle(), 'Y');
    toX.join();
    toY.join();
  });
  rbnSetAddCallback(x.Handle(), 0, nullptr);
  rbnSetAddCallback(y.Handle(), 0, nullptr);
  EXPECT_EQ(onX.calls.load(), kAdds);
  EXPECT_EQ(onX.found.load(), kAdds);
  EXPECT_EQ(onY.calls.load(), kAdds);
  EXPECT_EQ(onY.found.load(), kAdds);
  EXPECT_EQ(x.Names().size(), static_cast<size_t>(kAdds + 1));
  EXPECT_EQ(y.Names().size(), static_cast<size_t>(kAdds + 1));
}
