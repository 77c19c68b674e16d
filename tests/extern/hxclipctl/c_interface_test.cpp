// The one rule of the C interface for null arguments: nothing crashes, a call
// that changes or fills anything answers -1 and changes nothing, a getter
// answers null or 0.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <reelbin/hxclipctl.h>

#include "support/test_support.h"

// The calls are kept as functions and run one by one in the loop, so a failure is reported under
// the name of its call. The lambdas that capture by reference share the locals above, which
// outlive them.
TEST(ClipInterface, EveryCallRefusesANullClipWithMinusOne) {
  HXCLIP record{};
  uint32_t in = 7;
  uint32_t out = 9;
  // A valid clip for the calls that take a second one, so that the null target is the only reason
  // for a refusal.
  CMasterClip other = rbtest::MakeClip("OTHER", "other.mov", 1, 2);
  struct Case {
    const char* call;
    std::function<int()> run;
  };
  const std::vector<Case> cases = {
      {"hxClipInit", [] { return hxClipInit(nullptr); }},
      {"hxClipInitRecord", [&] { return hxClipInitRecord(nullptr, &record, 1, 2, nullptr); }},
      {"hxMasterClipInit", [] { return hxMasterClipInit(nullptr); }},
      {"hxMasterClipInitKey", [] { return hxMasterClipInitKey(nullptr, "KEY"); }},
      {"hxMasterClipInitFrom", [&] { return hxMasterClipInitFrom(nullptr, &other); }},
      {"hxClipDestroy", [] { return hxClipDestroy(nullptr); }},
      {"hxClipCopy", [&] { return hxClipCopy(nullptr, &other); }},
      {"hxClipSetClipName", [] { return hxClipSetClipName(nullptr, "A"); }},
      {"hxClipSetName", [] { return hxClipSetName(nullptr, "a.mov"); }},
      {"hxClipSetCreationTime", [] { return hxClipSetCreationTime(nullptr, 5); }},
      {"hxClipResetIn", [] { return hxClipResetIn(nullptr, 5); }},
      {"hxClipGetPoints", [&] { return hxClipGetPoints(nullptr, &in, &out); }},
      {"hxClipSetPoints", [] { return hxClipSetPoints(nullptr, 1, 2); }},
      {"hxClipGetPlace", [&] { return hxClipGetPlace(nullptr, &in, &out); }},
      {"hxClipSetPlace", [] { return hxClipSetPlace(nullptr, 1, 2); }},
      {"hxClipSetMark", [] { return hxClipSetMark(nullptr, 1); }},
      {"hxClipGetClip", [&] { return hxClipGetClip(nullptr, &record); }},
      {"hxClipSetRecord", [&] { return hxClipSetRecord(nullptr, &record); }},
      {"hxClipGetString", [] { return hxClipGetString(nullptr, "AB", 3); }},
      {"padClip", [] { return padClip(static_cast<char*>(nullptr), 8); }},
      {"termClip", [] { return termClip(nullptr, 8); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(c.run(), -1);
  }
  // The outputs of a refused getter are left alone.
  EXPECT_EQ(in, 7u);
  EXPECT_EQ(out, 9u);
  // Getters answer null or 0, the part accessors null.
  EXPECT_EQ(hxClipGetMark(nullptr), 0u);
  EXPECT_EQ(hxClipGetClipName(nullptr), nullptr);
  EXPECT_EQ(hxClipGetFileName(nullptr), nullptr);
  EXPECT_EQ(hxClipRange(nullptr), nullptr);
  EXPECT_EQ(hxClipRecord(nullptr), nullptr);
  EXPECT_EQ(IsSpecialClip(static_cast<const char*>(nullptr)), 0);
  EXPECT_EQ(strcmpClip(nullptr, ""), 0);
}

TEST(ClipInterface, ARefusedCallChangesNothing) {
  CMasterClip clip = rbtest::MakeClip("KEEP", "keep.mov", 3, 30);
  // Set by hand to a value unlike the source points 3 and 30, so that a change to the range and a
  // change to the record can be told apart.
  clip.Range().dwIn = 40;
  struct Case {
    const char* call;
    std::function<int()> run;
  };
  // Here the clip is valid and the other argument is null. All cases share one clip, so damage
  // done by one of them would also show in the checks of those after it.
  const std::vector<Case> cases = {
      {"hxClipCopy from null", [&] { return hxClipCopy(&clip, nullptr); }},
      {"hxClipSetRecord of null", [&] { return hxClipSetRecord(&clip, nullptr); }},
      {"hxClipGetClip into null", [&] { return hxClipGetClip(&clip, nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(c.run(), -1);
    EXPECT_EQ(rbtest::NameOf(clip), "KEEP");
    EXPECT_EQ(rbtest::FileOf(clip), "keep.mov");
    EXPECT_EQ(clip.Record().dwSrcIn, 3u);
    EXPECT_EQ(clip.Record().dwSrcOut, 30u);
    EXPECT_EQ(clip.Range().dwIn, 40u);
  }
}

TEST(ClipInterface, CallsThatAreDoneAnswerZero) {
  CMasterClip clip;
  uint32_t in = 0;
  uint32_t out = 0;
  EXPECT_EQ(hxClipSetPoints(&clip, 5, 50), 0);
  // Either output may be null when only the other point is wanted. That is still a call that is
  // done and answers 0; only a null clip is refused.
  EXPECT_EQ(hxClipGetPoints(&clip, &in, nullptr), 0);
  EXPECT_EQ(hxClipGetPoints(&clip, nullptr, &out), 0);
  EXPECT_EQ(in, 5u);
  EXPECT_EQ(out, 50u);
  EXPECT_EQ(hxClipSetPlace(&clip, 100, 45), 0);
  // Moves only the first value of the place from 100 to 200. The second stays at 45, as the next
  // read shows.
  EXPECT_EQ(hxClipResetIn(&clip, 200), 0);
  EXPECT_EQ(hxClipGetPlace(&clip, &in, &out), 0);
  EXPECT_EQ(in, 200u);
  EXPECT_EQ(out, 45u);
  EXPECT_EQ(hxClipSetMark(&clip, 1), 0);
  EXPECT_EQ(hxClipGetMark(&clip), 1u);
  // Nine bytes: the eight characters padClip fills up to and the terminator behind them.
  char name[9] = "AB";
  EXPECT_EQ(padClip(name, 8), 0);
  EXPECT_STREQ(name, "AB      ");
  // Cuts the padded name back to its first two characters, undoing the padding in the same buffer.
  EXPECT_EQ(termClip(name, 2), 0);
  EXPECT_STREQ(name, "AB");
  // With a size of 0 there is nothing to write, so a null target is accepted. The same call with a
  // size of 3 is refused with -1 in the first test.
  EXPECT_EQ(hxClipGetString(nullptr, "AB", 0), 0);
  EXPECT_EQ(hxClipDestroy(&clip), 0);
}
