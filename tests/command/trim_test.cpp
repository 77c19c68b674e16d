// The trim edit (MC_CODE_TRIM): which clips it deletes, in which order, and
// when it stops.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <reelbin/hxutil.h>
#include <reelbin/reelbin.h>

#include "command/packet.h"
#include "support/clip_space.h"
#include "support/test_support.h"

using rbtest::CallbackLog;
using rbtest::ClipSpace;
using rbtest::LockIsFree;
using rbtest::LogCapture;
using rbtest::MakeClip;
using rbtest::Packet;
using Names = std::vector<std::string>;

namespace {

struct Aged {
  const char* name;
  int64_t created;
};

void AddAged(ClipSpace& space, const std::vector<Aged>& clips) {
  for (const Aged& a : clips) {
    CMasterClip clip = MakeClip(a.name, a.name, 0, 10);
    clip.Record().llCreated = a.created;
    ASSERT_EQ(rbnAddClip(space.Handle(), &clip), RBN_OK) << a.name;
  }
}

const std::vector<Aged> kFive = {
    {"CLIPA   ", 30}, {"CLIPB   ", 10}, {"CLIPC   ", 50}, {"CLIPD   ", 20}, {"CLIPE   ", 40},
};

}  // namespace

TEST(TrimEdit, DeletesTheOldestUntilCountAreLeft) {
  struct Case {
    const char* what;
    std::vector<Aged> clips;
    int32_t count;
    Names deleted;  // in the order the delete callback heard of them
  };
  const std::vector<Case> cases = {
      {"five, keep two", kFive, 2, {"CLIPB   ", "CLIPD   ", "CLIPA   "}},
      {"five, keep four", kFive, 4, {"CLIPB   "}},
      {"count 0 deletes nothing", kFive, 0, {}},
      {"count of all clips", kFive, 5, {}},
      {"count above all clips", kFive, 6, {}},
      {"count read as unsigned", kFive, -1, {}},
      {"empty store", {}, 1, {}},
      // A special clip first in name order that nobody is older than stops the trim.
      {"special clip oldest", {{"::BARS  ", 5}, {"CLIPA   ", 10}, {"CLIPB   ", 20}}, 1, {}},
      // Special clips are never candidates, however old.
      {"special clip oldest but not first", {{"0000    ", 10}, {"::BARS  ", 5}, {"CLIPB   ", 20}}, 2, {"0000    "}},
      // Unset creation times give way to the next clip examined.
      {"unset time", {{"CLIPA   ", -1}, {"CLIPB   ", 7}, {"CLIPC   ", 9}}, 2, {"CLIPB   "}},
      {"ties keep the first", {{"CLIPA   ", 7}, {"CLIPB   ", 7}, {"CLIPC   ", 7}}, 2, {"CLIPA   "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CallbackLog log;
    ClipSpace space;
    AddAged(space, c.clips);
    space.Watch(log);
    Packet packet(100, MC_SET, MC_CODE_TRIM);
    packet.Result(c.count);
    const auto before = packet.Bytes();
    EXPECT_EQ(rbnSetMode(space.Handle(), packet.Cmd()), RBN_OK);
    EXPECT_EQ(packet.Result(), 0);
    if (c.count != 0) {
      EXPECT_EQ(packet.ChangedSince(before), Names{"lResult"});
    }
    EXPECT_EQ(log.DeletedNames(), c.deleted);
    EXPECT_EQ(space.Names().size(), c.clips.size() - c.deleted.size());
    EXPECT_TRUE(LockIsFree(space.Handle()));
  }
}

TEST(TrimEdit, PassAfterDeletingTheLastClipFindsItAgain) {
  // The second pass starts from the clip the first scan ended on, the deleted
  // last clip, and nothing stored is older: that pass deletes nothing and
  // the one after starts from the clip that now sorts last.
  CallbackLog log;
  ClipSpace space;
  AddAged(space, {{"CLIPA   ", 20}, {"CLIPB   ", 30}, {"CLIPC   ", 10}});
  space.Watch(log);
  Packet packet(100, MC_SET, MC_CODE_TRIM);
  packet.Result(1);
  LogCapture capture;
  EXPECT_EQ(rbnSetMode(space.Handle(), packet.Cmd()), RBN_OK);
  EXPECT_EQ(log.DeletedNames(), (Names{"CLIPC   ", "CLIPA   "}));
  EXPECT_EQ(space.Names(), Names{"CLIPB   "});
  EXPECT_EQ(capture.Texts(), Names{"rbnDelClip(0xE809E01C)"});
}

TEST(TrimEdit, MovesTheHostsCursorZeroBackToTheFirstClip) {
  ClipSpace space;
  AddAged(space, kFive);
  CMasterClip clip;
  ASSERT_EQ(rbnGetClip(space.Handle(), &clip, 1, 0), RBN_OK);
  ASSERT_EQ(rbnGetClip(space.Handle(), &clip, 0, 0), RBN_OK);
  Packet packet(100, MC_SET, MC_CODE_TRIM);
  packet.Result(4);
  ASSERT_EQ(rbnSetMode(space.Handle(), packet.Cmd()), RBN_OK);
  ASSERT_EQ(rbnGetClip(space.Handle(), &clip, 0, 0), RBN_OK);
  EXPECT_EQ(rbtest::NameOf(clip), "CLIPA   ");
}
