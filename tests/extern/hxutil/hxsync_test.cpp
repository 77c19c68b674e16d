// The sync layer's clock: a driven clock replaces it for as long as it is
// set, and the real one is a wrapping millisecond count that never runs back.
#include <reelbin/hxsync.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace {

uint32_t g_driven = 0;
uint32_t DrivenRead() { return g_driven; }

// How far b lies after a on the wrapping clock.
uint32_t Elapsed(uint32_t a, uint32_t b) { return b - a; }

TEST(HxClock, DrivenClockReplacesTheRealOneUntilReset) {
  g_driven = 0xFFFFFFF0u;
  vsyncSetClock(&DrivenRead);
  EXPECT_EQ(vsyncGetCurMs(), 0xFFFFFFF0u);
  g_driven += 0x20u;  // wraps past 2^32
  EXPECT_EQ(vsyncGetCurMs(), 0x10u);
  vsyncSetClock(nullptr);

  // The real clock again: it moves with time.
  const uint32_t before = vsyncGetCurMs();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const uint32_t after = vsyncGetCurMs();
  EXPECT_GE(Elapsed(before, after), 25u);
  EXPECT_LT(Elapsed(before, after), 60000u);
}

TEST(HxClock, SharedDrivenClockDrivesAndRestores) {
  {
    rbtest::DrivenClock clock(5000);
    EXPECT_EQ(vsyncGetCurMs(), 5000u);
    clock.Advance(10001);
    EXPECT_EQ(vsyncGetCurMs(), 15001u);
  }
  const uint32_t real = vsyncGetCurMs();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_NE(vsyncGetCurMs(), real);
}

TEST(HxClock, RealClockNeverRunsBack) {
  vsyncSetClock(nullptr);
  const uint32_t start = vsyncGetCurMs();
  uint32_t previous = start;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
  bool done = false;
  while (!done) {
    // The deadline is read before the clock, so the last sample comes after
    // it even when the thread is paused in between.
    done = std::chrono::steady_clock::now() >= until;
    const uint32_t now = vsyncGetCurMs();
    // Compared on the wrapping scale: a step back shows as a jump past half of it.
    ASSERT_LT(Elapsed(previous, now), 0x80000000u);
    previous = now;
  }
  EXPECT_GE(Elapsed(start, previous), 15u);
}

}  // namespace
