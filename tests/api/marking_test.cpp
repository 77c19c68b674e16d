// Marking as a host sees it: the mark flags of the clips handed back, the
// clips left after a delete of the marked ones, their timeline places, the
// callbacks (never called here) and the null-handle lines.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <reelbin/reelbin.h>

#include "support/clip_space.h"
#include "support/test_support.h"

using rbtest::CallbackLog;
using rbtest::ClipSpace;
using rbtest::LogCapture;
using rbtest::MakeClip;
using rbtest::NameOf;
using Names = std::vector<std::string>;

namespace {

std::vector<uint32_t> MarksOf(const ClipSpace& space) {
  std::vector<uint32_t> marks;
  for (const CMasterClip& clip : space.Clips()) marks.push_back(clip.dwMark);
  return marks;
}

std::vector<uint32_t> DurationsOf(const ClipSpace& space) {
  std::vector<uint32_t> durations;
  for (const CMasterClip& clip : space.Clips()) durations.push_back(clip.Range().dwDur);
  return durations;
}

// Adds a clip that the host marked itself.
void AddMarked(ClipSpace& space, const char* name, uint32_t mark) {
  CMasterClip clip = MakeClip(name, name);
  clip.dwMark = mark;
  ASSERT_EQ(rbnAddClip(space.Handle(), &clip), RBN_OK) << name;
}

}  // namespace

TEST(Marking, EmptyStoreStaysEmpty) {
  ClipSpace space;
  LogCapture capture;
  EXPECT_EQ(rbnMarkAllClips(space.Handle()), RBN_OK);
  EXPECT_EQ(rbnUnMarkClip(space.Handle(), "A"), RBN_OK);
  EXPECT_EQ(rbnDeleteMarkedClips(space.Handle()), RBN_OK);
  EXPECT_TRUE(space.Names().empty());
  EXPECT_TRUE(capture.Texts().empty());
}

TEST(Marking, MarkAllMarksEveryClipSpecialOnesIncludedWithoutCallbacks) {
  CallbackLog log;  // outlives the clip space, whose close calls it
  ClipSpace space;
  for (const char* name : {"B", "::Black", "A", "~~temp", "C"}) space.Add(name, name);
  AddMarked(space, "D", 2);
  space.Watch(log);
  EXPECT_EQ(rbnMarkAllClips(space.Handle()), RBN_OK);
  EXPECT_EQ(space.Names(), (Names{"::Black", "A", "B", "C", "D", "~~temp"}));
  EXPECT_EQ(MarksOf(space), (std::vector<uint32_t>{1, 1, 1, 1, 1, 1}));
  EXPECT_TRUE(log.added.empty());
  EXPECT_TRUE(log.deleted.empty());
}

TEST(Marking, MarkingNeverRenamesAClip) {
  // The second AB was renamed ABAAAAAA on its add; putting the first AB back
  // must not collide with it through the short-name lookup.
  ClipSpace space;
  space.Add("AB", "first.mov");
  EXPECT_EQ(NameOf(space.Add("AB", "second.mov")), "ABAAAAAA");
  space.Add("C", "c.mov");
  EXPECT_EQ(rbnMarkAllClips(space.Handle()), RBN_OK);
  EXPECT_EQ(space.Names(), (Names{"AB", "ABAAAAAA", "C"}));
  EXPECT_EQ(MarksOf(space), (std::vector<uint32_t>{1, 1, 1}));
  EXPECT_EQ(rbnUnMarkClip(space.Handle(), "AB"), RBN_OK);
  EXPECT_EQ(space.Names(), (Names{"AB", "ABAAAAAA", "C"}));
  EXPECT_EQ(MarksOf(space), (std::vector<uint32_t>{0, 1, 1}));
}

TEST(Marking, DeleteAfterMarkAllKeepsOnlySpecialClips) {
  CallbackLog log;
  ClipSpace space;
  for (const char* name : {"A", "::Bars", "B", "::Black", "::note", "C"}) space.Add(name, name);
  ASSERT_EQ(rbnMarkAllClips(space.Handle()), RBN_OK);
  space.Watch(log);
  EXPECT_EQ(rbnDeleteMarkedClips(space.Handle()), RBN_OK);
  // "::note" begins like a special name but is none.
  EXPECT_EQ(space.Names(), (Names{"::Bars", "::Black"}));
  EXPECT_EQ(space.InPoints(), (std::vector<uint32_t>{0, 400}));
  EXPECT_TRUE(log.added.empty());
  EXPECT_TRUE(log.deleted.empty());
}

TEST(Marking, DeleteLaysTheTimelineOutAgain) {
  ClipSpace space;
  space.Add("A", "a");
  AddMarked(space, "B", 1);
  AddMarked(space, "C", 1);
  space.Add("D", "d");
  ASSERT_EQ(space.InPoints(), (std::vector<uint32_t>{0, 400, 800, 1200}));
  EXPECT_EQ(rbnDeleteMarkedClips(space.Handle()), RBN_OK);
  EXPECT_EQ(space.Names(), (Names{"A", "D"}));
  EXPECT_EQ(space.InPoints(), (std::vector<uint32_t>{0, 400}));
}

TEST(Marking, AnyNonzeroMarkIsDeletedButOnlyOneIsTakenOff) {
  struct Case { uint32_t mark; uint32_t afterUnmark; bool deleted; };
  for (const Case& c : std::vector<Case>{{0, 0, false}, {1, 0, false}, {2, 2, true}, {0xFFFFFFFFu, 0xFFFFFFFFu, true}}) {
    SCOPED_TRACE(c.mark);
    ClipSpace space;
    space.Add("A", "a");
    AddMarked(space, "B", c.mark);
    EXPECT_EQ(rbnUnMarkClip(space.Handle(), "B"), RBN_OK);
    EXPECT_EQ(MarksOf(space), (std::vector<uint32_t>{0, c.afterUnmark}));
    EXPECT_EQ(rbnDeleteMarkedClips(space.Handle()), RBN_OK);
    EXPECT_EQ(space.Names(), c.deleted ? Names{"A"} : (Names{"A", "B"}));
  }
}

TEST(Marking, UnmarkedClipSurvivesTheDelete) {
  CallbackLog log;
  ClipSpace space;
  for (const char* name : {"A", "B", "C"}) space.Add(name, name);
  ASSERT_EQ(rbnMarkAllClips(space.Handle()), RBN_OK);
  space.Watch(log);
  EXPECT_EQ(rbnUnMarkClip(space.Handle(), "B"), RBN_OK);
  EXPECT_EQ(MarksOf(space), (std::vector<uint32_t>{1, 0, 1}));
  EXPECT_EQ(rbnDeleteMarkedClips(space.Handle()), RBN_OK);
  EXPECT_EQ(space.Names(), (Names{"B"}));
  EXPECT_EQ(space.InPoints(), (std::vector<uint32_t>{0}));
  EXPECT_TRUE(log.added.empty());
  EXPECT_TRUE(log.deleted.empty());
}

TEST(Marking, UnmarkOfANameNotStoredOrNoNameChangesNothing) {
  ClipSpace space;
  for (const char* name : {"A", "B"}) space.Add(name, name);
  ASSERT_EQ(rbnMarkAllClips(space.Handle()), RBN_OK);
  LogCapture capture;
  for (const char* name : {"C", "B ", "BB", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(name != nullptr ? name : "(null)");
    EXPECT_EQ(rbnUnMarkClip(space.Handle(), name), RBN_OK);
    EXPECT_EQ(space.Names(), (Names{"A", "B"}));
    EXPECT_EQ(MarksOf(space), (std::vector<uint32_t>{1, 1}));
  }
  EXPECT_TRUE(capture.Texts().empty());
}

// A marked clip goes through the add again: placed after the last clip and
// clamped, so a timeline duration shorter than the clip becomes its length.
TEST(Marking, MarkedClipsArePlacedAndClampedAgain) {
  ClipSpace space;
  CMasterClip a = MakeClip("A", "a", 0, 100);
  a.Range().dwDur = 50;
  ASSERT_EQ(rbnAddClip(space.Handle(), &a), RBN_OK);
  space.Add("B", "b", 0, 100);
  ASSERT_EQ(space.InPoints(), (std::vector<uint32_t>{0, 350}));
  ASSERT_EQ(DurationsOf(space), (std::vector<uint32_t>{50, 100}));
  EXPECT_EQ(rbnMarkAllClips(space.Handle()), RBN_OK);
  EXPECT_EQ(space.InPoints(), (std::vector<uint32_t>{0, 400}));
  EXPECT_EQ(DurationsOf(space), (std::vector<uint32_t>{100, 100}));
}

TEST(Marking, MarksKeepTheRestOfTheClip) {
  ClipSpace space;
  CMasterClip clip = MakeClip("A", "/media/a.mov", 10, 90);
  clip.Record().llCreated = 1234;
  clip.Record().dwUser1 = 7;
  ASSERT_EQ(rbnAddClip(space.Handle(), &clip), RBN_OK);
  ASSERT_EQ(rbnMarkAllClips(space.Handle()), RBN_OK);
  ASSERT_EQ(rbnUnMarkClip(space.Handle(), "A"), RBN_OK);
  const std::vector<CMasterClip> clips = space.Clips();
  ASSERT_EQ(clips.size(), 1u);
  EXPECT_EQ(rbtest::FileOf(clips[0]), "/media/a.mov");
  EXPECT_EQ(clips[0].Record().dwSrcIn, 10u);
  EXPECT_EQ(clips[0].Record().dwSrcOut, 90u);
  const int64_t created = clips[0].Record().llCreated;  // unaligned in the record
  EXPECT_EQ(created, 1234);
  EXPECT_EQ(clips[0].Record().dwUser1, 7u);
  EXPECT_EQ(clips[0].dwMark, 0u);
}

TEST(Marking, NullAndClosedHandlesAreAnsweredAlike) {
  void* closed = rbnOpen(nullptr, nullptr, nullptr);
  ASSERT_EQ(rbnClose(closed), RBN_OK);
  int never = 0;
  struct Case { const char* line; uint32_t (*call)(void* handle); };
  const std::vector<Case> cases = {
      {"rbnMarkAllClips(0xE8090004)", [](void* h) { return rbnMarkAllClips(h); }},
      {"rbnUnMarkClip(0xE8090004)", [](void* h) { return rbnUnMarkClip(h, "A"); }},
      // The delete shares the mark's line.
      {"rbnMarkAllClips(0xE8090004)", [](void* h) { return rbnDeleteMarkedClips(h); }},
  };
  for (void* handle : {static_cast<void*>(nullptr), closed, static_cast<void*>(&never)}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.line);
      LogCapture capture;
      EXPECT_EQ(c.call(handle), RBN_E_NULL_HANDLE);
      EXPECT_EQ(capture.Texts(), (Names{c.line}));
    }
  }
}

namespace {

// A clip without a name, as an EDL line without one stores it.
void AddNameless(ClipSpace& space, char* name, uint32_t out) {
  HXCLIP record{};
  record.pszClip = name;
  record.dwSrcOut = out;
  record.llCreated = -1;
  ASSERT_EQ(_rbnAddEdlLine(space.Handle(), &record, nullptr), RBN_OK);
}

}  // namespace

// A stored clip with an empty or null name made both walks ask for the first
// clip again and again: they never ended.
TEST(Marking, WalksVisitEveryClipOnceWhateverTheNames) {
  char empty[] = "";
  for (char* name : {static_cast<char*>(nullptr), empty}) {
    SCOPED_TRACE(name == nullptr ? "null name" : "empty name");
    ClipSpace space;
    AddNameless(space, name, 100);
    for (const char* stored : {"A", "::Black", "B"}) space.Add(stored, stored);
    ASSERT_EQ(space.Clips().size(), 4u);
    EXPECT_EQ(rbnMarkAllClips(space.Handle()), RBN_OK);
    EXPECT_EQ(MarksOf(space), (std::vector<uint32_t>{1, 1, 1, 1}));
    EXPECT_EQ(rbnDeleteMarkedClips(space.Handle()), RBN_OK);
    EXPECT_EQ(space.Names(), (Names{"::Black"}));
  }
}

// A clip whose out point is the not-found value 0x80000001 read as the end of
// the walk: the clips after it were neither marked nor deleted.
TEST(Marking, AnOutPointOfTheNotFoundValueIsAClipLikeAnyOther) {
  ClipSpace space;
  space.Add("A", "a");
  space.Add("B", "b", 0, RBN_NOT_FOUND);
  space.Add("C", "c");
  EXPECT_EQ(rbnMarkAllClips(space.Handle()), RBN_OK);
  EXPECT_EQ(MarksOf(space), (std::vector<uint32_t>{1, 1, 1}));
  EXPECT_EQ(rbnUnMarkClip(space.Handle(), "B"), RBN_OK);
  EXPECT_EQ(MarksOf(space), (std::vector<uint32_t>{1, 0, 1}));
  EXPECT_EQ(rbnDeleteMarkedClips(space.Handle()), RBN_OK);
  EXPECT_EQ(space.Names(), (Names{"B"}));
}

// A name is read for eight characters at most: a host's fixed field of
// eight without a zero names the clip.
TEST(Marking, UnmarkReadsNoMoreThanEightCharacters) {
  ClipSpace space;
  space.Add("ABCDEFGH", "a");
  ASSERT_EQ(rbnMarkAllClips(space.Handle()), RBN_OK);
  const std::unique_ptr<char[]> field(new char[8]);
  std::memcpy(field.get(), "ABCDEFGH", 8);
  EXPECT_EQ(rbnUnMarkClip(space.Handle(), field.get()), RBN_OK);
  EXPECT_EQ(MarksOf(space), (std::vector<uint32_t>{0}));
}
