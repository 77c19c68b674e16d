// The exported clip operations as a host sees them: statuses, log lines,
// the clip objects handed back, and the callbacks.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <reelbin/hxutil.h>
#include <reelbin/reelbin.h>

#include "support/clip_space.h"
#include "support/test_support.h"

using rbtest::CallbackLog;
using rbtest::ClipSpace;
using rbtest::FileOf;
using rbtest::LogCapture;
using rbtest::LogLine;
using rbtest::MakeClip;
using rbtest::NameOf;
using Names = std::vector<std::string>;

namespace {

constexpr uint32_t kError = HX_LEVEL_ERROR;
constexpr uint32_t kWarning = HX_LEVEL_WARNING;

}  // namespace

TEST(ClipOrder, NamesSortByUnsignedBytes) {
  ClipSpace space;
  // AB first: added after ABAAAAAA it would collide with it.
  for (const char* name : {"a", "AB", "Ab", "ABAAAAAA", "\xE9t\xE9", "Zz"}) space.Add(name, name);
  EXPECT_EQ(space.Names(), (Names{"AB", "ABAAAAAA", "Ab", "Zz", "a", "\xE9t\xE9"}));
}

TEST(ClipLookup, TakesOnlyItsCandidate) {
  struct Case {
    std::vector<const char*> stored;
    const char* key;
    const char* found;  // "" for none
  };
  const std::vector<Case> cases = {
      {{"ABAAAAAA", "CC"}, "AB", "ABAAAAAA"},
      {{"AA000001", "ABAAAAAA"}, "AB", ""},
      {{"ABCDEFGH", "ZZ"}, "ABCDEFGHX", "ABCDEFGH"},
      {{"ABCDEFGH", "ZZ"}, "ABCDEFGH", "ABCDEFGH"},
      {{"XYZ"}, "Q", ""},
      {{"XYZ"}, "XY", "XYZ"},
      {{"XYZ"}, "", "XYZ"},
      {{"B", "C"}, "", "B"},
      {{"B", "C"}, "A", ""},
      {{"B", "C"}, "Cat", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    ClipSpace space;
    for (const char* name : c.stored) space.Add(name, name);
    char key[32];
    std::strcpy(key, c.key);
    CMasterClip clip;
    const uint32_t result = rbnFindClip(space.Handle(), 0, key, &clip);
    if (*c.found == '\0') {
      EXPECT_EQ(result, RBN_NOT_FOUND);
      EXPECT_TRUE(clip.Record().pszClip == nullptr);  // a packed member: compared, not bound
    } else {
      EXPECT_EQ(result, 100u);
      EXPECT_EQ(NameOf(clip), c.found);
    }
  }
}

TEST(ClipLookup, EmptyStoreFindsNothing) {
  ClipSpace space;
  char key[] = "";
  CMasterClip clip;
  EXPECT_EQ(rbnFindClip(space.Handle(), 0, key, &clip), RBN_NOT_FOUND);
}

TEST(FindClip, FlagsSelectTheValue) {
  ClipSpace space;
  space.Add("FIRST", "f", 0, 10);
  space.Add("SECOND", "s", 100, 250);  // laid out at 10 + 300
  struct Case {
    uint32_t flags;
    uint32_t value;
  };
  // Only the selector bits count: 0x08 and 0x80 select as 0 does.
  for (const Case& c : std::vector<Case>{{RBN_SELECT_SOURCE_OUT, 250}, {RBN_SELECT_SOURCE_IN, 100},
                                         {RBN_SELECT_OUT_PLUS_ONE, 251}, {RBN_SELECT_LENGTH, 150},
                                         {RBN_SELECT_SOURCE_IN_TOO, 100}, {RBN_SELECT_TIMELINE_IN, 310},
                                         {0x60, 310}, {0x70, 310}, {0x08, 250}, {0x80, 250}}) {
    SCOPED_TRACE(c.flags);
    char key[] = "SECOND";
    CMasterClip clip;
    EXPECT_EQ(rbnFindClip(space.Handle(), c.flags, key, &clip), c.value);
    EXPECT_EQ(NameOf(clip), "SECOND");
  }
}

TEST(FindClip, OutPointPlusOneWraps) {
  ClipSpace space;
  space.Add("MAX", "m", 0xFFFFFF00u, 0xFFFFFFFFu);
  char key[] = "MAX";
  CMasterClip clip;
  EXPECT_EQ(rbnFindClip(space.Handle(), RBN_SELECT_OUT_PLUS_ONE, key, &clip), 0u);
}

TEST(FindClip, MissingNameResetsTheHostClip) {
  ClipSpace space;
  space.Add("ONE", "one", 5, 50);
  space.Add("TWO", "two", 7, 70);
  CMasterClip clip = MakeClip("HOST", "host.mov", 1, 2);
  char key[] = "NONE";
  EXPECT_EQ(rbnFindClip(space.Handle(), 0, key, &clip), RBN_NOT_FOUND);
  EXPECT_TRUE(clip.Record().pszClip == nullptr);  // a packed member: compared, not bound
  EXPECT_EQ(clip.Record().dwSrcOut, 0u);
}

TEST(FindClip, FallbackAnswersTheFirstClipAndMovesCursorZero) {
  ClipSpace space;
  space.Add("ONE", "one", 5, 50);
  space.Add("TWO", "two", 7, 70);
  char key[] = "NONE";
  CMasterClip clip;
  EXPECT_EQ(rbnFindClip(space.Handle(), RBN_FIND_FIRST_IF_MISSING, key, &clip), 1u);
  EXPECT_EQ(NameOf(clip), "ONE");
  // Cursor 0 now stands on the second clip.
  ASSERT_EQ(rbnGetClip(space.Handle(), &clip, 0, 0), RBN_OK);
  EXPECT_EQ(NameOf(clip), "TWO");

  ClipSpace empty;
  EXPECT_EQ(rbnFindClip(empty.Handle(), RBN_FIND_FIRST_IF_MISSING, key, &clip), 0u);
}

TEST(FindClip, StripsTrailingBlanksOnlyInsideTheString) {
  ClipSpace space;
  space.Add("AB", "ab");
  char key[16];
  std::memset(key, '#', sizeof key);
  std::memcpy(key, "AB   ", 6);  // trailing blanks, then the terminator
  key[8] = ' ';                   // beyond the terminator: not the host's string
  CMasterClip clip;
  EXPECT_EQ(rbnFindClip(space.Handle(), 0, key, &clip), 100u);
  EXPECT_STREQ(key, "AB");
  EXPECT_EQ(key[8], ' ');
  EXPECT_EQ(key[9], '#');
}

TEST(GetClip, WalksThenStartsOver) {
  ClipSpace space;
  for (const char* name : {"C", "A", "B"}) space.Add(name, name);
  CMasterClip clip;
  Names seen;
  const std::vector<uint32_t> restarts = {1, 0, 0, 0, 0};
  std::vector<uint32_t> results;
  for (uint32_t restart : restarts) {
    const uint32_t result = rbnGetClip(space.Handle(), &clip, restart, 0);
    results.push_back(result);
    seen.push_back(result == RBN_OK ? NameOf(clip) : "-");
  }
  EXPECT_EQ(results, (std::vector<uint32_t>{RBN_OK, RBN_OK, RBN_OK, RBN_NO_MORE_CLIPS, RBN_OK}));
  EXPECT_EQ(seen, (Names{"A", "B", "C", "-", "A"}));
}

TEST(GetClip, EmptyStoreHasNoClip) {
  ClipSpace space;
  CMasterClip clip;
  EXPECT_EQ(rbnGetClip(space.Handle(), &clip, 1, 0), RBN_NO_MORE_CLIPS);
  EXPECT_EQ(rbnGetClip(space.Handle(), &clip, 0, 0), RBN_NO_MORE_CLIPS);
}

TEST(GetClip, TwoCursorsAreIndependent) {
  ClipSpace space;
  for (const char* name : {"A", "B", "C"}) space.Add(name, name);
  CMasterClip clip;
  rbnGetClip(space.Handle(), &clip, 1, 0);
  rbnGetClip(space.Handle(), &clip, 0, 0);  // cursor 0 now on C
  rbnGetClip(space.Handle(), &clip, 1, 7);  // any nonzero selector is cursor 1
  EXPECT_EQ(NameOf(clip), "A");
  rbnGetClip(space.Handle(), &clip, 0, 0);
  EXPECT_EQ(NameOf(clip), "C");
  rbnGetClip(space.Handle(), &clip, 0, 1);
  EXPECT_EQ(NameOf(clip), "B");
}

TEST(Cursors, FollowTheirClipThroughDeletesAndLayouts) {
  ClipSpace space;
  for (const char* name : {"A", "B", "C", "D"}) space.Add(name, name);
  CMasterClip clip;
  rbnGetClip(space.Handle(), &clip, 1, 0);  // answers A; cursor 0 on B

  CMasterClip victim = MakeClip("B");
  ASSERT_EQ(rbnDelClip(space.Handle(), &victim), RBN_OK);  // the cursor's clip: moves on to C
  ASSERT_EQ(rbnGetClip(space.Handle(), &clip, 0, 0), RBN_OK);
  EXPECT_EQ(NameOf(clip), "C");

  victim = MakeClip("C");  // the clip just answered: the cursor stays on D
  ASSERT_EQ(rbnDelClip(space.Handle(), &victim), RBN_OK);
  rbnSetClipSpacing(space.Handle(), 1000);  // a layout moves D; the cursor follows it
  space.Add("0", "zero");                   // sorts first: another layout
  ASSERT_EQ(rbnGetClip(space.Handle(), &clip, 0, 0), RBN_OK);
  EXPECT_EQ(NameOf(clip), "D");
  EXPECT_EQ(clip.Range().dwIn, 2200u);  // 0 (100) A (100) D
  EXPECT_EQ(rbnGetClip(space.Handle(), &clip, 0, 0), RBN_NO_MORE_CLIPS);
}

TEST(AddClip, RenamesACollidingNameOfAnotherFile) {
  struct Case {
    std::vector<const char*> stored;  // each under its own file
    const char* name;
    const char* storedAs;
  };
  const std::vector<Case> cases = {
      {{"AB"}, "AB", "ABAAAAAA"},
      {{"AB CD"}, "AB CD", "AB_CDAAA"},
      {{"ABCDEFG "}, "ABCDEFG ", "ABCDEFG_"},
      {{"ABCDEFGH"}, "ABCDEFGH", "ABCDEFGA"},
      {{"ABCDEFGH", "ABCDEFGA"}, "ABCDEFGH", "ABCDEFGB"},
      {{"AB", "ABAAAAAA"}, "AB", "ABAAAAAB"},
      {{"ABCDEFGHIJ"}, "ABCDEFGH", "ABCDEFGA"},  // the stored name was cut to eight
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClipSpace space;
    for (const char* name : c.stored) space.Add(name, name);
    CMasterClip clip = space.Add(c.name, "new.mov");
    EXPECT_EQ(NameOf(clip), c.storedAs);
    char key[16];
    std::strcpy(key, c.storedAs);
    CMasterClip found;
    ASSERT_NE(rbnFindClip(space.Handle(), 0, key, &found), RBN_NOT_FOUND);
    EXPECT_EQ(FileOf(found), "new.mov");
    EXPECT_EQ(space.Clips().size(), c.stored.size() + 1);
  }
}

TEST(AddClip, CountersRunThroughDigitsAndColon) {
  ClipSpace space;
  rbnSetClipSpacing(space.Handle(), RBN_SPACING_OFF);
  space.Add("ABCDEFGH", "first");
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (char c : letters) {
    if (c != 'H') space.Add(("ABCDEFG" + std::string(1, c)).c_str(), "taken");
  }
  EXPECT_EQ(NameOf(space.Add("ABCDEFGH", "new")), "ABCDEFG:");
  EXPECT_EQ(NameOf(space.Add("ABCDEFGH", "newer")), "ABCDEFA:");
  EXPECT_EQ(NameOf(space.Add("ABCDEFGH", "newest")), "ABCDEFAA");
}

TEST(AddClip, RenameEndsWhenEveryNameIsTaken) {
  // Every name the counters can reach is taken: the add must still end, and
  // replaces the clip bearing the last name tried.
  CallbackLog log;  // outlives the clip space, whose last close calls it
  ClipSpace space;
  rbnSetClipSpacing(space.Handle(), RBN_SPACING_OFF);
  const std::string chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789:";
  size_t stored = 0;
  for (char a : chars)
    for (char b : chars)
      for (char c : chars) {
        CMasterClip clip = MakeClip(("ABCDE" + std::string{a, b, c}).c_str(), "taken");
        ASSERT_EQ(rbnAddClip(space.Handle(), &clip), RBN_OK);
        ++stored;
      }
  space.Watch(log);
  CMasterClip clip = space.Add("ABCDEFGH", "new");
  ASSERT_EQ(log.deleted.size(), 1u);
  EXPECT_EQ(NameOf(log.deleted[0]), NameOf(clip));
  char key[16];
  std::strcpy(key, NameOf(clip).c_str());
  CMasterClip found;
  ASSERT_NE(rbnFindClip(space.Handle(), 0, key, &found), RBN_NOT_FOUND);
  EXPECT_EQ(FileOf(found), "new");
  // Emptied without the one-millisecond pause per clip of the last close.
  rbnSetDelCallback(space.Handle(), 0, nullptr);
  size_t count = 0;
  for (CMasterClip next; rbnGetClip(space.Handle(), &next, 1, 0) == RBN_OK; ++count) {
    ASSERT_EQ(rbnDelClip(space.Handle(), &next), RBN_OK);
  }
  EXPECT_EQ(count, stored);
}

TEST(AddClip, SameFileReplacesTheStoredClip) {
  struct Case {
    const char* storedFile;
    const char* newFile;
  };
  for (const Case& c : std::vector<Case>{{"a/Clip.MOV", "A/clip.mov"}, {"", ""}}) {
    SCOPED_TRACE(c.storedFile);
    CallbackLog log;
    ClipSpace space;
    space.Add("AAA", "aaa", 0, 50);
    space.Add("CLIP", c.storedFile, 0, 100);
    space.Add("ZZZ", "zzz", 0, 50);
    space.Watch(log);
    CMasterClip clip = space.Add("CLIP", c.newFile, 10, 40);
    EXPECT_EQ(NameOf(clip), "CLIP");
    ASSERT_EQ(log.deleted.size(), 1u);
    EXPECT_EQ(log.deleted[0].Record().dwSrcOut, 100u);  // the old clip
    EXPECT_EQ(space.Names(), (Names{"AAA", "CLIP", "ZZZ"}));
    // Laid out again: CLIP (30 frames) now sits between the others.
    EXPECT_EQ(space.InPoints(), (std::vector<uint32_t>{0, 350, 680}));
  }
}

TEST(AddClip, SpecialNameReplacesWhateverTheFile) {
  CallbackLog log;  // outlives the clip space, whose last close calls it
  ClipSpace space;
  space.Add("::Black", "one.mov", 0, 10);
  space.Watch(log);
  CMasterClip clip = space.Add("::Black", "other.mov", 0, 20);
  EXPECT_EQ(NameOf(clip), "::Black");
  EXPECT_EQ(log.DeletedNames(), (Names{"::Black"}));
  ASSERT_EQ(space.Clips().size(), 1u);
  EXPECT_EQ(FileOf(space.Clips()[0]), "other.mov");
}

TEST(AddClip, ShortSpecialNameBesideALongerOneIsAdded) {
  // The lookup matches ::Bars against ::Bars12 on six characters, but the
  // delete compares eight and keeps ::Bars12: the add goes on under ::Bars.
  CallbackLog log;  // outlives the clip space, whose last close calls it
  ClipSpace space;
  space.Add("::Bars12", "one.mov");
  space.Watch(log);
  CMasterClip clip = space.Add("::Bars", "two.mov");
  EXPECT_EQ(NameOf(clip), "::Bars");
  EXPECT_TRUE(log.deleted.empty());
  EXPECT_EQ(space.Names(), (Names{"::Bars", "::Bars12"}));
}

TEST(AddClip, LongNamesAreStoredUnderTheirFirstEightCharacters) {
  ClipSpace space;
  CMasterClip clip = space.Add("LONGNAME-ONE", "a");
  EXPECT_EQ(NameOf(clip), "LONGNAME");
  EXPECT_EQ(NameOf(space.Add("LONGNAME-TWO", "b")), "LONGNAMA");
  CMasterClip victim = MakeClip("LONGNAME-XYZ");
  EXPECT_EQ(rbnDelClip(space.Handle(), &victim), RBN_OK);
  EXPECT_EQ(FileOf(victim), "a");
  EXPECT_EQ(space.Names(), (Names{"LONGNAMA"}));
}

TEST(AddClip, PlacesAfterTheLastClipOrLaysOut) {
  ClipSpace space;
  CMasterClip first = space.Add("B", "b", 0, 100);
  EXPECT_EQ(first.Range().dwIn, 0u);
  EXPECT_EQ(first.Range().dwDur, 100u);
  CMasterClip last = space.Add("C", "c", 0, 200);
  EXPECT_EQ(last.Range().dwIn, 400u);
  EXPECT_EQ(last.Range().dwDur, 200u);
  space.Add("A", "a", 0, 50);  // sorts first: everything is laid out again
  EXPECT_EQ(space.InPoints(), (std::vector<uint32_t>{0, 350, 750}));
}

TEST(AddClip, ClampsTheTimelineValues) {
  struct Case {
    const char* what;
    uint32_t srcIn, srcOut, dur;  // the new clip; the store is empty
    uint32_t expectIn, expectDur;
  };
  const std::vector<Case> cases = {
      {"duration 0 takes the length", 0, 100, 0, 0, 100},
      {"duration 1 takes the length", 0, 100, 1, 0, 100},
      {"a short duration is kept", 0, 100, 50, 0, 50},
      {"a duration past the length is cut", 0, 100, 200, 0, 100},
      {"length 10692000 is kept", 0, 10692000, 0, 0, 10692000},
      {"a longer length stops at 10692001", 0, 10692005, 0, 0, 10692001},
      {"a wrapped length", 10, 5, 0, 0, 10692001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClipSpace space;
    CMasterClip clip = MakeClip("CLIP", "f", c.srcIn, c.srcOut);
    clip.Range().dwIn = 12345;
    clip.Range().dwDur = c.dur;
    ASSERT_EQ(rbnAddClip(space.Handle(), &clip), RBN_OK);
    EXPECT_EQ(clip.Range().dwIn, c.expectIn);
    EXPECT_EQ(clip.Range().dwDur, c.expectDur);
  }
}

TEST(AddClip, ClampsAClipPlacedPastTheTimeline) {
  struct Case {
    uint32_t length;
    uint32_t expectDur;
  };
  for (const Case& c : std::vector<Case>{{100, 1}, {0, 0}, {10692000, 10692000}}) {
    SCOPED_TRACE(c.length);
    ClipSpace space;
    space.Add("A", "a", 0, 100);
    rbnSetClipSpacing(space.Handle(), RBN_SPACING_OFF);  // places the next clip at 100 + 10692000
    CMasterClip clip = space.Add("B", "b", 0, c.length);
    EXPECT_EQ(clip.Range().dwIn, 10692000u);
    EXPECT_EQ(clip.Range().dwDur, c.expectDur);
  }
}

TEST(ClipSpacing, LaysTheTimelineOut) {
  struct Case {
    int32_t spacing;
    std::vector<uint32_t> ins;
  };
  const std::vector<Case> cases = {
      {300, {0, 400, 900}},
      {0, {0, 100, 300}},
      {-50, {0, 50, 200}},
      {-1000, {0, 0xFFFFFC7Cu, 0xFFFFF95Cu}},  // wraps below zero
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spacing);
    ClipSpace space;
    space.Add("A", "a", 0, 100);
    space.Add("B", "b", 0, 200);
    space.Add("C", "c", 0, 50);
    EXPECT_EQ(rbnSetClipSpacing(space.Handle(), c.spacing), 0u);
    EXPECT_EQ(space.InPoints(), c.ins);
    EXPECT_EQ(rbnSetClipSpacing(space.Handle(), -1), static_cast<uint32_t>(c.spacing));
  }
}

TEST(ClipSpacing, LayoutOffLeavesClipsUntilSwitchedBackOn) {
  ClipSpace space;
  EXPECT_EQ(rbnSetClipSpacing(space.Handle(), -1), 300u);
  space.Add("B", "b", 0, 100);
  space.Add("C", "c", 0, 200);
  EXPECT_EQ(rbnSetClipSpacing(space.Handle(), RBN_SPACING_OFF), 0u);
  EXPECT_EQ(space.InPoints(), (std::vector<uint32_t>{0, 400}));
  space.Add("A", "a", 0, 50);  // sorts first, placed after C; nothing else moves
  EXPECT_EQ(space.InPoints(), (std::vector<uint32_t>{10692000, 0, 400}));
  CMasterClip victim = MakeClip("B");
  rbnDelClip(space.Handle(), &victim);
  EXPECT_EQ(space.InPoints(), (std::vector<uint32_t>{10692000, 400}));
  EXPECT_EQ(rbnSetClipSpacing(space.Handle(), 500), 0u);
  // A kept the duration its clamp gave it at 10692000.
  EXPECT_EQ(space.InPoints(), (std::vector<uint32_t>{0, 501}));
}

TEST(DelClip, RemovesTheClipTheNameFinds) {
  CallbackLog log;  // outlives the clip space, whose last close calls it
  ClipSpace space;
  space.Add("ABAAAAAA", "ab", 7, 70);
  space.Add("B", "b", 0, 100);
  space.Add("C", "c", 0, 100);
  space.Watch(log);
  CMasterClip clip = MakeClip("AB");  // every name sorts after AB: the candidate is ABAAAAAA
  EXPECT_EQ(rbnDelClip(space.Handle(), &clip), RBN_OK);
  EXPECT_EQ(NameOf(clip), "ABAAAAAA");
  EXPECT_EQ(clip.Record().dwSrcOut, 70u);
  EXPECT_EQ(log.DeletedNames(), (Names{"ABAAAAAA"}));
  EXPECT_EQ(space.Names(), (Names{"B", "C"}));
  EXPECT_EQ(space.InPoints(), (std::vector<uint32_t>{0, 400}));
}

TEST(DelClip, MissingAndSpecialNames) {
  CallbackLog log;  // outlives the clip space, whose last close calls it
  ClipSpace space;
  space.Add("::Test1", "gen");
  space.Add("KEEP", "k");
  space.Watch(log);
  LogCapture capture;
  CMasterClip special = MakeClip("::TEST1");
  EXPECT_EQ(rbnDelClip(space.Handle(), &special), RBN_OK);
  CMasterClip missing = MakeClip("GONE");
  EXPECT_EQ(rbnDelClip(space.Handle(), &missing), RBN_E_DELETE_NOT_FOUND);
  EXPECT_EQ(capture.Lines(), (std::vector<LogLine>{{kError, "rbnDelClip(0xE809E01C)"}}));
  EXPECT_TRUE(log.deleted.empty());
  EXPECT_EQ(space.Names(), (Names{"::Test1", "KEEP"}));
}

TEST(Translate, AnswersTheSourceFrameAtATimelinePosition) {
  ClipSpace space;
  space.Add("A", "a", 100, 200);    // timeline 0..100
  space.Add("B", "b", 1000, 1200);  // timeline 400..600
  struct Case {
    uint32_t flags, position, value;
  };
  const std::vector<Case> cases = {
      {0, 0, 100},     {0, 99, 199},    {0, 100, RBN_NOT_FOUND}, {0, 400, 1000},
      {0, 599, 1199},  {0, 600, RBN_NOT_FOUND},
      {RBN_FIND_FIRST_IF_MISSING, 250, 200},  // in the gap: the first clip's out point
      {RBN_FIND_FIRST_IF_MISSING | RBN_SELECT_SOURCE_IN, 250, 100},  // the first clip's in point
      {RBN_FIND_FIRST_IF_MISSING, 450, 1050},  // found: no fallback
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    EXPECT_EQ(rbnTranslate(space.Handle(), c.flags, c.position), c.value);
  }
  ClipSpace empty;
  EXPECT_EQ(rbnTranslate(empty.Handle(), RBN_FIND_FIRST_IF_MISSING, 0), RBN_NOT_FOUND);
}

TEST(Callbacks, AddCallbackRefusesOrApproves) {
  CallbackLog log;  // outlives the clip space, whose last close calls it
  ClipSpace space;
  space.Add("B", "b");
  space.Watch(log);
  log.addAnswer = 5;
  LogCapture capture;
  CMasterClip clip = MakeClip("B", "other");  // would be renamed if taken
  clip.Range().dwIn = 77;
  EXPECT_EQ(rbnAddClip(space.Handle(), &clip), RBN_E_NOT_ADDED);
  EXPECT_EQ(NameOf(clip), "B");
  EXPECT_EQ(clip.Range().dwIn, 77u);
  EXPECT_EQ(capture.Texts(), (Names{"rbnAddClip(0xE809E01A)"}));
  ASSERT_EQ(log.added.size(), 1u);
  EXPECT_EQ(NameOf(log.added[0]), "B");
  EXPECT_EQ(space.Names(), (Names{"B"}));

  log.addAnswer = intptr_t{1} << 32;  // only the low 32 bits count
  EXPECT_EQ(rbnAddClip(space.Handle(), &clip), RBN_OK);
  EXPECT_EQ(space.Names(), (Names{"B", "BAAAAAAA"}));
}

namespace {
// An add callback that renames the host's clip to the name in user.
intptr_t RenameTo(intptr_t user, void*, CMasterClip* clip) {
  clip->SetClipName(reinterpret_cast<const char*>(user));
  return 0;
}
}  // namespace

TEST(Callbacks, AnAddCallbackThatRenamesMeetsTheCollisionOfTheGivenName) {
  // The collision is looked up under the name the host gave, before its
  // callback renamed the clip; the rename then starts from the new name.
  struct Case {
    const char* storedFile;  // of the stored OLD
    const char* newFile;
    const char* storedAs;
    Names names;
    Names deleted;
  };
  const std::vector<Case> cases = {
      {"old.mov", "other.mov", "NEWAAAAA", {"NEWAAAAA", "OLD"}, {}},
      {"same.mov", "same.mov", "NEW", {"NEW"}, {"OLD"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.newFile);
    CallbackLog log;  // outlives the clip space, whose last close calls it
    ClipSpace space;
    space.Add("OLD", c.storedFile);
    space.Watch(log);
    char renamed[] = "NEW";
    rbnSetAddCallback(space.Handle(), reinterpret_cast<intptr_t>(renamed), &RenameTo);
    CMasterClip clip = space.Add("OLD", c.newFile);
    EXPECT_EQ(NameOf(clip), c.storedAs);
    EXPECT_EQ(space.Names(), c.names);
    EXPECT_EQ(log.DeletedNames(), c.deleted);
  }
  // Without a collision under the given name the new name stands as it is.
  ClipSpace space;
  space.Add("X", "x");
  char renamed[] = "NEW";
  rbnSetAddCallback(space.Handle(), reinterpret_cast<intptr_t>(renamed), &RenameTo);
  EXPECT_EQ(NameOf(space.Add("OLD", "other.mov")), "NEW");
  EXPECT_EQ(space.Names(), (Names{"NEW", "X"}));
}

TEST(Callbacks, ThrowingCallbacksAreLoggedAndIgnored) {
  CallbackLog log;  // outlives the clip space, whose last close calls it
  ClipSpace space;
  log.addThrows = log.delThrows = true;
  space.Watch(log);
  LogCapture capture;
  CMasterClip clip = MakeClip("A", "a");
  EXPECT_EQ(rbnAddClip(space.Handle(), &clip), RBN_OK);
  EXPECT_EQ(rbnDelClip(space.Handle(), &clip), RBN_OK);
  EXPECT_EQ(capture.Lines(), (std::vector<LogLine>{{kWarning, "WARNING(reelbinXMap): exception-AddClipCallback() \n"},
                                                   {kWarning, "WARNING(reelbinXMap): exception-DelClipCallback() \n"}}));
  EXPECT_TRUE(space.Names().empty());
}

TEST(Callbacks, QuietCallbacksAreSwitchedOffByANullFunction) {
  CallbackLog log;  // outlives the clip space, whose last close calls it
  ClipSpace space;
  space.Watch(log);
  rbnSetAddCallback(space.Handle(), reinterpret_cast<intptr_t>(&log), nullptr);
  rbnSetDelCallback(space.Handle(), reinterpret_cast<intptr_t>(&log), nullptr);
  CMasterClip clip = space.Add("A", "a");
  rbnDelClip(space.Handle(), &clip);
  EXPECT_TRUE(log.added.empty());
  EXPECT_TRUE(log.deleted.empty());
}

TEST(AddClip, RefusesNamelessClips) {
  ClipSpace space;
  LogCapture capture;
  CMasterClip unnamed;
  EXPECT_EQ(rbnAddClip(space.Handle(), &unnamed), RBN_FAILED);
  EXPECT_TRUE(capture.Lines().empty());
  for (const char* name : {"", " LEADING"}) {
    SCOPED_TRACE(name);
    capture.Clear();
    CMasterClip clip = MakeClip(name, "f");
    EXPECT_EQ(rbnAddClip(space.Handle(), &clip), RBN_E_NOT_ADDED);
    EXPECT_EQ(capture.Lines(), (std::vector<LogLine>{{kError, "ERROR(reelbin): Attempting to add clip with no name\n"},
                                                     {kError, "rbnAddClip(0xE809E01A)"}}));
  }
  EXPECT_TRUE(space.Names().empty());
}

namespace {
// Each exported function of this group called with one handle.
struct HandleCase {
  const char* what;
  uint32_t (*call)(void* handle);
  uint32_t result;
  const char* line;  // "" for none
};

const std::vector<HandleCase>& HandleCases() {
  static const std::vector<HandleCase> cases = {
      {"rbnAddClip", [](void* h) { CMasterClip c = MakeClip("A"); return rbnAddClip(h, &c); }, RBN_E_NULL_HANDLE, "rbnAddClip(0xE8090004)"},
      {"rbnDelClip", [](void* h) { CMasterClip c = MakeClip("A"); return rbnDelClip(h, &c); }, RBN_E_NULL_HANDLE, "rbnDelClip(0xE8090004)"},
      {"rbnFindClip", [](void* h) { char n[] = "A"; CMasterClip c; return rbnFindClip(h, 0, n, &c); }, RBN_E_NULL_HANDLE, "rbnFind(0xE8090004)"},
      {"rbnGetClip", [](void* h) { CMasterClip c; return rbnGetClip(h, &c, 1, 0); }, RBN_E_NULL_HANDLE, "rbnGetClip(0xE8090004)"},
      {"rbnTranslate", [](void* h) { return rbnTranslate(h, RBN_FIND_FIRST_IF_MISSING, 0); }, RBN_E_NULL_HANDLE, "rbnTranslate(0xE8090004)"},
      {"rbnSetClipSpacing", [](void* h) { return rbnSetClipSpacing(h, -1); }, RBN_FAILED, ""},
      {"rbnSetAddCallback", [](void* h) { return rbnSetAddCallback(h, 0, nullptr); }, RBN_E_NULL_HANDLE, "rbnSetAddCallback(0xE8090004)"},
      {"rbnSetDelCallback", [](void* h) { return rbnSetDelCallback(h, 0, nullptr); }, RBN_E_NULL_HANDLE, "rbnSetDelCallback(0xE8090004)"},
      {"rbnSetChangeCallback", [](void* h) { return rbnSetChangeCallback(h, 0, nullptr); }, RBN_OK, ""},
  };
  return cases;
}
}  // namespace

TEST(Handles, NullAndClosedHandlesAreAnsweredAlike) {
  void* closed = rbnOpen(nullptr, nullptr, nullptr);
  ASSERT_EQ(rbnClose(closed), RBN_OK);
  int never = 0;
  for (void* handle : {static_cast<void*>(nullptr), closed, static_cast<void*>(&never)}) {
    for (const HandleCase& c : HandleCases()) {
      SCOPED_TRACE(c.what);
      LogCapture capture;
      EXPECT_EQ(c.call(handle), c.result);
      const Names expected = *c.line != '\0' ? Names{c.line} : Names{};
      EXPECT_EQ(capture.Texts(), expected);
    }
  }
}

TEST(Handles, NullClipObjectsAreMissingArguments) {
  ClipSpace space;
  space.Add("A", "a");
  struct Case {
    const char* line;
    uint32_t (*call)(void* handle);
  };
  const std::vector<Case> cases = {
      {"rbnAddClip(0xE8090005)", [](void* h) { return rbnAddClip(h, nullptr); }},
      {"rbnDelClip(0xE8090005)", [](void* h) { return rbnDelClip(h, nullptr); }},
      {"rbnFind(0xE8090005)", [](void* h) { char n[] = "A"; return rbnFindClip(h, 0, n, nullptr); }},
      {"rbnFind(0xE8090005)", [](void* h) { CMasterClip c; return rbnFindClip(h, 0, nullptr, &c); }},
      {"rbnGetClip(0xE8090005)", [](void* h) { return rbnGetClip(h, nullptr, 1, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    LogCapture capture;
    EXPECT_EQ(c.call(space.Handle()), RBN_E_MISSING_ARG);
    EXPECT_EQ(capture.Texts(), (Names{c.line}));
  }
  EXPECT_EQ(space.Names(), (Names{"A"}));
}

// A clip can hold the not-found value 0x80000001 as its out point, or a
// timeline position can translate to it. The host is handed that value as
// it stands, but the library must not take it for "no such clip": the clip
// is deleted, found without the fallback, and translated without it.
TEST(NotFoundValue, AClipThatHoldsItIsStillFound) {
  ClipSpace space;
  space.Add("A", "a", 0, 100);
  space.Add("B", "b", 0, RBN_NOT_FOUND);
  space.Add("C", "c", RBN_NOT_FOUND - 5, RBN_NOT_FOUND + 5);  // timeline 0x80000401..: see below

  char key[] = "B";
  CMasterClip found;
  EXPECT_EQ(rbnFindClip(space.Handle(), 1, key, &found), RBN_NOT_FOUND);  // its out point, not the fallback's 1
  EXPECT_EQ(NameOf(found), "B");

  const CMasterClip c = space.Clips()[2];
  EXPECT_EQ(rbnTranslate(space.Handle(), 1, c.Range().dwIn + 5), RBN_NOT_FOUND);  // C's frame, not A's out point

  CMasterClip victim = MakeClip("B");
  EXPECT_EQ(rbnDelClip(space.Handle(), &victim), RBN_OK);
  EXPECT_EQ(space.Names(), (Names{"A", "C"}));
}

// A name is read for eight characters at most: a host's fixed field of
// eight without a zero names the clip.
TEST(FindClip, ReadsNoMoreThanEightCharactersOfTheName) {
  ClipSpace space;
  space.Add("ABCDEFGH", "a", 3, 30);
  const std::unique_ptr<char[]> field(new char[8]);
  std::memcpy(field.get(), "ABCDEFGH", 8);
  CMasterClip found;
  EXPECT_EQ(rbnFindClip(space.Handle(), 0, field.get(), &found), 30u);
  EXPECT_EQ(NameOf(found), "ABCDEFGH");
}

// The empty key finds the first clip whatever its name, so a clip object
// without a name deleted the first stored clip. It deletes only a stored
// clip without a name (an EDL line can store one).
TEST(DelClip, ANamelessClipDeletesOnlyANamelessOne) {
  CMasterClip nameless;
  {
    ClipSpace space;
    space.Add("FIRST", "f");
    LogCapture capture;
    EXPECT_EQ(rbnDelClip(space.Handle(), &nameless), RBN_E_DELETE_NOT_FOUND);
    EXPECT_EQ(capture.Texts(), (Names{"rbnDelClip(0xE809E01C)"}));
    EXPECT_EQ(space.Names(), (Names{"FIRST"}));
  }
  ClipSpace space;
  char empty[] = "";
  HXCLIP record{};
  record.pszClip = empty;
  ASSERT_EQ(_rbnAddEdlLine(space.Handle(), &record, nullptr), RBN_OK);
  space.Add("FIRST", "f");
  ASSERT_EQ(space.Names(), (Names{"", "FIRST"}));
  EXPECT_EQ(rbnDelClip(space.Handle(), &nameless), RBN_OK);
  EXPECT_EQ(space.Names(), (Names{"FIRST"}));
}
