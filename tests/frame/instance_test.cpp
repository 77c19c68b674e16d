// The clip-space instance: the frame of its operations, the change stamps
// and the change poll on its watched file.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <reelbin/reelbin.h>

#include "support/alloc_failure.h"
#include "frame/instance.h"
#include "support/test_support.h"

using rbtest::DrivenClock;
using rbtest::LogCapture;
using rbtest::MakeClip;
using Names = std::vector<std::string>;

namespace {

// A watched file whose modification time the test moves.
class WatchedFile {
public:
  // The file is written before Touch sets its time, since a later write would replace that time
  // with the current one. The stream is a temporary and closes at the end of its statement.
  explicit WatchedFile(const std::string& test) : m_path(rbtest::ScratchDir(test) / "watched.txt") {
    std::ofstream(m_path) << "clips";
    Touch();
  }
  std::string Path() const { return m_path.string(); }
  void Touch() {
    // Steps from the last time set, not from the current time, so two touches in quick succession
    // still differ, by ten seconds, which a file system with coarse times can also tell apart.
    m_time += std::chrono::seconds(10);
    std::filesystem::last_write_time(m_path, m_time);
  }

private:
  std::filesystem::path m_path;
  std::filesystem::file_time_type m_time = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
};

// The out values start at 7, which no test expects, so a poll that leaves one unwritten doesn't
// pass for an answer of 0 or 1.
struct Poll {
  uint32_t changed = 7;
  uint32_t count = 7;
  int32_t stamp = 0;
};

Poll PollOf(CReelbin& instance) {
  Poll poll;
  poll.stamp = instance.PollChange(&poll.changed, &poll.count);
  return poll;
}

// A clip space watching a file of its own, on a driven clock at 1000.
class ChangePoll : public ::testing::Test {
protected:
  // The members are built in the order they are declared, so the driven clock is in place before
  // the file and the instance. The file's directory is named after the running test, which keeps
  // the tests apart.
  ChangePoll() : file(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
    EXPECT_EQ(instance.SetWatchedFile(file.Path().c_str()), 0);
  }

  DrivenClock clock{1000};
  WatchedFile file;
  CReelbin instance;
};

}  // namespace

TEST(Instance, StartsEmpty) {
  CReelbin instance;
  EXPECT_EQ(instance.GetNumClips(), 0u);
  EXPECT_EQ(instance.LastChange(), 0);
  EXPECT_EQ(instance.LastCheck(), 0);
  EXPECT_STREQ(instance.WatchedFile(), "");
  EXPECT_EQ(instance.SetClipSpacing(-1), 300u);
}

TEST(Instance, ChangingOperationsRefreshTheStamps) {
  DrivenClock clock(5000);
  CReelbin instance;
  struct Case {
    const char* what;
    void (*op)(CReelbin&);
  };
  const std::vector<Case> cases = {
      {"reading the spacing", [](CReelbin& i) { i.SetClipSpacing(-1); }},
      {"add", [](CReelbin& i) { CMasterClip c = MakeClip("A", "a"); i.AddClip(&c, StoreFlag::kNotify); }},
      {"delete", [](CReelbin& i) { CMasterClip c = MakeClip("A"); i.DelClip(&c, StoreFlag::kNotify); }},
      {"destroy", [](CReelbin& i) { i.Destroy(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The clock moves before each operation, so a stamp left by the one before cannot pass: the
    // first case expects 6234, the second 7468.
    clock.Advance(1234);
    c.op(instance);
    EXPECT_EQ(instance.LastChange(), static_cast<int32_t>(clock.Now()));
    EXPECT_EQ(instance.LastCheck(), static_cast<int32_t>(clock.Now()));
  }
  // The lookups run a second after the last change and must leave the change stamp where it was.
  const int32_t before = instance.LastChange();
  clock.Advance(1000);
  CMasterClip clip;
  char name[] = "A";
  instance.FindClips(name, &clip, 0);
  instance.GetClip(&clip, 1, 0);
  instance.GetNumClips();
  EXPECT_EQ(instance.LastChange(), before);
}

TEST_F(ChangePoll, LooksAtTheFileOnlyAfterMoreThan10000ms) {
  instance.RefreshStamps();  // at 1000
  file.Touch();

  // 11000 - 1000 is 10000, and the poll looks only when the difference is greater. The touched
  // file goes unnoticed and both stamps stay at 1000.
  clock.Set(11000);  // exactly 10000 later: too early
  Poll poll = PollOf(instance);
  EXPECT_EQ(poll.changed, 0u);
  EXPECT_EQ(poll.stamp, 1000);
  EXPECT_EQ(instance.LastCheck(), 1000);

  clock.Set(11001);
  poll = PollOf(instance);
  EXPECT_EQ(poll.changed, 1u);
  EXPECT_EQ(poll.stamp, 11001);
  EXPECT_EQ(instance.LastCheck(), 11001);

  // The new time is not recorded: the next look reports the change again.
  clock.Set(21002);
  // 21002 is 10001 after the last look at 11001, just enough for another one.
  poll = PollOf(instance);
  EXPECT_EQ(poll.changed, 1u);
  EXPECT_EQ(poll.stamp, 21002);

  // A refresh records it; then nothing has changed until the file does.
  instance.RefreshStamps();
  clock.Advance(20000);
  EXPECT_EQ(PollOf(instance).changed, 0u);
}

// The file is touched before the add, yet the poll at 11001 reports no change, because the add
// took the file's new time as the known one. The stamp stays at 1000, the time of the add. Only
// the second touch is reported, at 21002.
TEST_F(ChangePoll, AnAddRecordsTheFilesTime) {
  file.Touch();
  CMasterClip clip = MakeClip("A", "a");
  ASSERT_EQ(instance.AddClip(&clip, StoreFlag::kNotify), CReelbin::Added::kTaken);
  clock.Advance(10001);
  Poll poll = PollOf(instance);
  EXPECT_EQ(poll.changed, 0u);
  EXPECT_EQ(poll.count, 1u);
  EXPECT_EQ(poll.stamp, 1000);
  file.Touch();
  clock.Advance(10001);
  EXPECT_EQ(PollOf(instance).changed, 1u);
}

// With both pointers null the poll still looks at the touched file, and the caller learns of the
// change only from the returned stamp.
TEST_F(ChangePoll, WithoutOutParametersOnlyMovesTheStamps) {
  file.Touch();
  clock.Set(20000);
  EXPECT_EQ(instance.PollChange(nullptr, nullptr), 20000);
  EXPECT_EQ(instance.LastCheck(), 20000);
}

// Each step of 20000 is long enough for a look, so it is the missing path, not the interval, that
// keeps the answer at 0. No operation ran on this instance, so its change stamp is still 0.
TEST_F(ChangePoll, WithoutAWatchedFileNeverReportsAChange) {
  CReelbin unwatched;
  for (int i = 0; i < 3; ++i) {
    clock.Advance(20000);
    EXPECT_EQ(PollOf(unwatched).changed, 0u);
  }
  EXPECT_EQ(unwatched.LastChange(), 0);
}

TEST_F(ChangePoll, ElapsedTimeIsAnAbsoluteWrappingDifference) {
  struct Case {
    uint32_t lastCheck, now;
    bool looks;
  };
  // The first row is 0x1000 - 0xFFFFF000, which wraps to 0x2000, or 8192. The last two need the
  // absolute value: 5000 is 15000 away from 20000 and looks, 12000 is 8000 away and does not,
  // though an unsigned 12000 - 20000 would be huge.
  const std::vector<Case> cases = {
      {0xFFFFF000u, 0x00001000u, false},  // 8192 ms across the wrap
      {0xFFFFF000u, 0x00002000u, true},   // 12288 ms across the wrap
      {20000, 5000, true},                // the clock behind the stamp
      {20000, 12000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now);
    instance.SetStamps(c.lastCheck);
    file.Touch();
    clock.Set(c.now);
    const Poll poll = PollOf(instance);
    EXPECT_EQ(poll.changed, c.looks ? 1u : 0u);
    // The check stamp moves only when the poll looked. The stamps are signed, hence the casts of
    // the unsigned clock values.
    EXPECT_EQ(instance.LastCheck(), static_cast<int32_t>(c.looks ? c.now : c.lastCheck));
  }
}

// The value has its top bit set, so it comes back negative with its bits unchanged. The file was
// not touched, so the poll returns the same stamp although the clock reads 50000.
TEST_F(ChangePoll, SetStampsMovesBothStamps) {
  clock.Set(50000);
  EXPECT_EQ(instance.SetStamps(0x80000010u), static_cast<int32_t>(0x80000010u));
  EXPECT_EQ(instance.LastCheck(), static_cast<int32_t>(0x80000010u));
  EXPECT_EQ(instance.PollChange(nullptr, nullptr), static_cast<int32_t>(0x80000010u));
}

TEST(InstanceFrame, AnAddThatFailsIsNotAnAdd) {
  CReelbin instance;
  LogCapture capture;
  CMasterClip clip = MakeClip("A", "a");
  // Armed last, once the capture and the clip are built, so that no allocation of theirs can use
  // up the single failure.
  rbtest::FailNextAllocationOf(ClipIndex::kFirstAllocation);  // where the stored copy goes
  EXPECT_EQ(instance.AddClip(&clip, StoreFlag::kNotify), CReelbin::Added::kFailed);
  EXPECT_EQ(capture.Texts(), (Names{"ERROR(reelbinXMap): exception-AddClip() \n"}));
  EXPECT_EQ(instance.GetNumClips(), 0u);
  // The lock was released: the next add goes through.
  EXPECT_EQ(instance.AddClip(&clip, StoreFlag::kNotify), CReelbin::Added::kTaken);
  EXPECT_EQ(instance.GetNumClips(), 1u);
}

TEST(InstanceFrame, rbnAddClipReportsAFailedAdd) {
  void* handle = rbnOpen(nullptr, nullptr, nullptr);
  LogCapture capture;
  CMasterClip clip = MakeClip("A", "a");
  rbtest::FailNextAllocationOf(ClipIndex::kFirstAllocation);  // where the stored copy goes
  EXPECT_EQ(rbnAddClip(handle, &clip), RBN_E_NOT_ADDED);
  // Two lines are expected, in this order: the instance reports the exception, then the exported
  // function logs its own error code.
  EXPECT_EQ(capture.Texts(), (Names{"ERROR(reelbinXMap): exception-AddClip() \n", "rbnAddClip(0xE809E01A)"}));
  rbnClose(handle);
}

TEST(InstanceLock, NestedHoldsKeepTheLockAndTheLinesUntilTheLast) {
  // However deeply one thread nests its holds, another thread waits until
  // the last is released, and a line logged meanwhile waits with it.
  for (int depth : {1, 2, 3}) {
    SCOPED_TRACE(depth);
    LogCapture capture;
    CReelbin instance;
    for (int k = 0; k < depth; ++k) instance.Lock();
    std::atomic<bool> taken{false};
    std::thread other([&] {
      instance.Lock();
      taken = true;
      instance.Unlock();
    });
    // Releases all holds but one: none at depth 1, two at depth 3. The lock must still be held
    // after this loop.
    for (int k = 1; k < depth; ++k) instance.Unlock();
    ErrFmtOut(HX_LEVEL_WARNING, 0, 0, "%s", "held");
    // Gives the other thread time to take the lock wrongly. If it starts late the check still
    // holds, so a slow machine causes no false failure.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(taken);
    EXPECT_EQ(capture.Texts(), Names{});
    instance.Unlock();
    other.join();
    EXPECT_TRUE(taken);
    EXPECT_EQ(capture.Texts(), Names{"held"});
  }
}
