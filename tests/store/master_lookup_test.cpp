// The store on its own: the operations the exported functions reach only in
// part (the next-clip find, the current clip, quiet deletes, emptying).
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <reelbin/reelbin.h>

#include "store/master_lookup.h"
#include "store/timeline.h"
#include "support/test_support.h"

using rbtest::MakeClip;
using rbtest::NameOf;
using Names = std::vector<std::string>;

namespace {

// A store with its callbacks, and what they saw.
class Store : public ::testing::Test {
protected:
  Store() {
    m_callbacks.del = {&OnDelete, reinterpret_cast<intptr_t>(this)};
    m_store.SetOwner(this, &m_callbacks);
  }

  void Add(const char* name, uint32_t in = 0, uint32_t out = 100) {
    CMasterClip clip = MakeClip(name, name, in, out);
    ASSERT_EQ(m_store.AddClip(&clip, StoreFlag::kNotify), 0u);
  }

  static intptr_t OnDelete(intptr_t user, void* handle, CMasterClip* clip) {
    auto* self = reinterpret_cast<Store*>(user);
    EXPECT_EQ(handle, self);
    self->m_deleted.push_back(NameOf(*clip));
    self->m_countDuringDelete.push_back(self->m_store.Count());
    return 42;
  }

  // Declared before the store, whose destruction still calls back.
  Names m_deleted;
  std::vector<size_t> m_countDuringDelete;
  ClipCallbacks m_callbacks;
  CMasterLookup m_store;
};

}  // namespace

TEST_F(Store, FindNextClipStepsByName) {
  Add("A", 0, 10);
  Add("B", 5, 50);
  Add("C", 7, 70);
  struct Case {
    const char* name;
    const char* next;  // "" for none
  };
  for (const Case& c : std::vector<Case>{{"", "A"}, {"A", "B"}, {"B", "C"}, {"C", ""}, {"BB", ""}, {"Q", ""}}) {
    SCOPED_TRACE(c.name);
    CMasterClip clip;
    const uint32_t result = m_store.FindNextClip(c.name, &clip, 0);
    if (*c.next == '\0') {
      EXPECT_EQ(result, CMasterLookup::kNotFound);
    } else {
      EXPECT_EQ(NameOf(clip), c.next);
      EXPECT_EQ(result, clip.Record().dwSrcOut);
    }
  }
  CMasterClip clip;
  EXPECT_EQ(m_store.FindNextClip("A", &clip, RBN_SELECT_LENGTH), 45u);  // the clip's duration
  EXPECT_EQ(m_store.FindNextClip("A", &clip, RBN_SELECT_TIMELINE_IN), clip.Range().dwIn);
}

TEST_F(Store, FindNextClipInAnEmptyStore) {
  CMasterClip clip;
  EXPECT_EQ(m_store.FindNextClip("", &clip, 0), CMasterLookup::kNotFound);
}

TEST_F(Store, CurrentClipIsTheLastFoundUntilItIsDeleted) {
  Add("ALPHA");
  Add("BETA");
  CMasterClip clip;
  EXPECT_EQ(m_store.GetCurrentClip(&clip), 0u);
  ASSERT_NE(m_store.FindClips("BETA", &clip, 0), CMasterLookup::kNotFound);
  EXPECT_EQ(m_store.FindClips("NONE", &clip, 0), CMasterLookup::kNotFound);  // leaves it
  CMasterClip current;
  EXPECT_EQ(m_store.GetCurrentClip(&current), 1u);
  EXPECT_EQ(NameOf(current), "BETA");

  CMasterClip other = MakeClip("ALPHA");
  m_store.DelClip(&other, StoreFlag::kNotify);  // another clip: the current one stays
  EXPECT_EQ(m_store.GetCurrentClip(&current), 1u);
  CMasterClip victim = MakeClip("BETA");
  m_store.DelClip(&victim, StoreFlag::kNotify);
  EXPECT_EQ(m_store.GetCurrentClip(&current), 0u);
}

TEST_F(Store, AnEmptyFindAnswersTheFirstClipAndClearsTheCurrentName) {
  Add("ALPHA");
  Add("BETA");
  CMasterClip clip;
  m_store.FindClips("BETA", &clip, 0);
  ASSERT_NE(m_store.FindClips("", &clip, 0), CMasterLookup::kNotFound);
  EXPECT_EQ(NameOf(clip), "ALPHA");
  EXPECT_EQ(m_store.GetCurrentClip(&clip), 0u);
}

TEST_F(Store, DelClipResultsAndCallbacks) {
  Add("A");
  Add("ABAAAAAA");
  Add("B");
  CMasterClip quiet = MakeClip("A");
  EXPECT_EQ(m_store.DelClip(&quiet, StoreFlag::kQuiet), 0u);
  EXPECT_TRUE(m_deleted.empty());

  // AB finds ABAAAAAA, but the eight-character compare keeps it; the
  // timeline is still laid out.
  CMasterClip shortName = MakeClip("AB", "", 1, 2);
  EXPECT_EQ(m_store.DelClip(&shortName, StoreFlag::kNotify), 0u);
  EXPECT_EQ(NameOf(shortName), "AB");
  EXPECT_EQ(m_store.Count(), 2u);
  CMasterClip first;
  m_store.GetClip(&first, 1, 0);
  EXPECT_EQ(first.Range().dwIn, 0u);

  CMasterClip loud = MakeClip("B");
  EXPECT_EQ(m_store.DelClip(&loud, StoreFlag::kNotify), 42u);
  EXPECT_EQ(m_deleted, (Names{"B"}));

  CMasterClip missing = MakeClip("ZZ", "", 3, 4);
  EXPECT_EQ(m_store.DelClip(&missing, StoreFlag::kNotify), 0u);
  EXPECT_EQ(missing.Record().dwSrcOut, 4u);
}

TEST_F(Store, DestroyHandsEveryClipOverBeforeEmptying) {
  for (const char* name : {"C", "A", "B"}) Add(name);
  m_store.Destroy();
  EXPECT_EQ(m_deleted, (Names{"A", "B", "C"}));
  EXPECT_EQ(m_countDuringDelete, (std::vector<size_t>{3, 3, 3}));
  EXPECT_EQ(m_store.Count(), 0u);
  CMasterClip clip;
  EXPECT_EQ(m_store.GetClip(&clip, 0, 0), 0u);
  Add("D");  // the store is usable again, its cursors at the end
  EXPECT_EQ(m_store.GetClip(&clip, 0, 0), 0u);
  EXPECT_EQ(m_store.GetClip(&clip, 0, 0), 1u);
  EXPECT_EQ(NameOf(clip), "D");
}

TEST_F(Store, QuietAddAsksNoCallback) {
  int asked = 0;
  m_callbacks.add = {[](intptr_t user, void*, CMasterClip*) -> intptr_t {
                       ++*reinterpret_cast<int*>(user);
                       return 1;
                     },
                     reinterpret_cast<intptr_t>(&asked)};
  CMasterClip refused = MakeClip("A", "a");
  EXPECT_EQ(m_store.AddClip(&refused, StoreFlag::kNotify), 1u);
  CMasterClip quiet = MakeClip("A", "a");
  EXPECT_EQ(m_store.AddClip(&quiet, StoreFlag::kQuiet), 0u);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(m_store.Count(), 1u);
}

TEST_F(Store, AQuietAddStillReportsReplacements) {
  Add("::Bars");
  CMasterClip clip = MakeClip("::Bars", "other");
  EXPECT_EQ(m_store.AddClip(&clip, StoreFlag::kQuiet), 0u);
  EXPECT_EQ(m_deleted, (Names{"::Bars"}));
}

namespace {
// An add callback that breaks the rule and removes the clip the new one
// collides with, while the add is under way.
intptr_t RemoveOld(intptr_t user, void*, CMasterClip*) {
  CMasterClip old = MakeClip("OLD");
  reinterpret_cast<CMasterLookup*>(user)->DelClip(&old, StoreFlag::kQuiet);
  return 0;
}
}  // namespace

TEST_F(Store, AnAddCallbackThatChangesTheStoreLeavesNoStalePosition) {
  Add("OLD");
  Add("ZZZ");
  m_callbacks.add = {&RemoveOld, reinterpret_cast<intptr_t>(&m_store)};
  CMasterClip clip = MakeClip("OLD", "other.mov");
  EXPECT_EQ(m_store.AddClip(&clip, StoreFlag::kNotify), 0u);
  // The clip it collided with is gone: nothing to rename it away from.
  EXPECT_EQ(NameOf(clip), "OLD");
  EXPECT_EQ(m_store.Count(), 2u);
  CMasterClip found;
  EXPECT_EQ(m_store.FindClips("OLD", &found, 0x10), 0u);
  EXPECT_EQ(rbtest::FileOf(found), "other.mov");
}

// The walks' step: by the whole name, so a null or empty name, or the name of
// a clip just removed, still leads on to the clip after it.
TEST_F(Store, StepAfterGoesByWholeNames) {
  CMasterClip nameless;  // no name: sorts first
  ASSERT_EQ(m_store.AddClip(&nameless, StoreFlag::kNotify), 0u);
  for (const char* name : {"A", "AB", "B"}) Add(name);
  Names walked;
  CMasterClip clip;
  CMasterClip visited;
  for (bool more = m_store.StepAfter(nullptr, &clip); more; more = m_store.StepAfter(&visited, &clip)) {
    walked.push_back(clip.Record().pszClip == nullptr ? "(null)" : NameOf(clip));
    visited.SetClipName(clip.Record().pszClip);
    ASSERT_LE(walked.size(), 4u);
  }
  EXPECT_EQ(walked, (Names{"(null)", "A", "AB", "B"}));

  const CMasterClip removed = MakeClip("AA");  // not stored: the step finds its place
  ASSERT_TRUE(m_store.StepAfter(&removed, &clip));
  EXPECT_EQ(NameOf(clip), "AB");
  const CMasterClip last = MakeClip("B");
  EXPECT_FALSE(m_store.StepAfter(&last, &clip));
}

namespace {

// Two stores of the same clips, one to take a clip in one step and one to
// find it and then delete it, with what their delete callbacks saw.
struct Twin {
  // Before the store, whose destruction still calls back.
  Names deleted;
  ClipCallbacks callbacks;
  CMasterLookup store;
  Twin() {
    callbacks.del = {&OnDelete, reinterpret_cast<intptr_t>(this)};
    store.SetOwner(this, &callbacks);
  }
  static intptr_t OnDelete(intptr_t user, void*, CMasterClip* clip) {
    auto* self = reinterpret_cast<Twin*>(user);
    self->deleted.push_back(NameOf(*clip));
    return 7;
  }
  // Every clip in order with its in point, then where cursor 0 stands and
  // what the current clip is: all the two ways must leave alike.
  std::string State() {
    std::string state;
    CMasterClip clip;
    for (std::string after; store.FindNextClip(after.c_str(), &clip, 0) != CMasterLookup::kNotFound;) {
      after = NameOf(clip);
      state += after + "@" + std::to_string(clip.Range().dwIn) + " ";
    }
    state += "| cursor " + std::string(store.PeekClip(&clip, 0) != 0 ? NameOf(clip) : "end");
    state += " | current " + std::string(store.GetCurrentClip(&clip) != 0 ? NameOf(clip) : "none");
    return state;
  }
};

void NoRefresh(void*) {}

}  // namespace

TEST(StoreTakeNamed, DeletesWhatAFindAndADeleteOfTheClipFoundDelete) {
  struct Case {
    Names stored;
    const char* key;
    bool unnamedOnly;
    StoreFlag flag;
    int steps;  // of cursor 0 before the delete
  };
  const Names three{"ABAAAAAA", "ABCDEFGH", "CC"};
  for (const Case& c : std::vector<Case>{
           {three, "ABCDEFGH", false, StoreFlag::kNotify, 1},  // the clip cursor 0 stands on
           {three, "AB", false, StoreFlag::kNotify, 0},        // the candidate agrees over two
           {{"AA000001", "ABAAAAAA"}, "AB", false, StoreFlag::kNotify, 0},  // the candidate does not
           {three, "CC", false, StoreFlag::kQuiet, 2},
           {three, "ZZ", false, StoreFlag::kNotify, 0},  // missing
           {three, "", false, StoreFlag::kNotify, 0},    // the first clip
           {three, "", true, StoreFlag::kNotify, 0},     // no clip without a name
           {{"ONLY"}, "OTHER", false, StoreFlag::kNotify, 1},  // one clip: the candidate whatever the key
           {{"ONLY"}, "ON", false, StoreFlag::kNotify, 1},
       }) {
    SCOPED_TRACE(std::string(c.key) + (c.unnamedOnly ? " unnamed only" : "") + " in " + c.stored.front());
    Twin oneStep;
    Twin twoSteps;
    for (Twin* twin : {&oneStep, &twoSteps}) {
      for (size_t i = 0; i < c.stored.size(); ++i) {
        CMasterClip clip = MakeClip(c.stored[i].c_str(), "file.mov", 0, static_cast<uint32_t>(100 + 10 * i));
        ASSERT_EQ(twin->store.AddClip(&clip, StoreFlag::kNotify), 0u);
      }
      CMasterClip stepped;
      for (int k = 0; k < c.steps; ++k) twin->store.GetClip(&stepped, k == 0 ? 1 : 0, 0);
      // A current name of another clip, which only a delete of its own may clear.
      twin->store.FindClips(c.stored.back().c_str(), &stepped, 0);
    }
    CMasterClip taken = MakeClip("HOST", "host.mov", 1, 2);
    uint32_t result = 0;
    const bool removed = oneStep.store.DelNamed(c.key, &taken, c.flag, c.unnamedOnly, &NoRefresh, nullptr, &result);

    CMasterClip found = MakeClip("HOST", "host.mov", 1, 2);
    bool expected = twoSteps.store.Find(c.key, &found, 0).found;
    if (expected && c.unnamedOnly && *c.key == '\0' && !NameOf(found).empty()) {
      expected = false;
      found = MakeClip("HOST", "host.mov", 1, 2);
    }
    const uint32_t expectedResult = expected ? twoSteps.store.DelClip(&found, c.flag) : 0;

    EXPECT_EQ(removed, expected);
    EXPECT_EQ(result, expectedResult);
    EXPECT_EQ(NameOf(taken), NameOf(found));
    EXPECT_EQ(taken.Range().dwIn, found.Range().dwIn);
    EXPECT_EQ(taken.Record().dwSrcOut, found.Record().dwSrcOut);
    EXPECT_EQ(oneStep.deleted, twoSteps.deleted);
    EXPECT_EQ(oneStep.State(), twoSteps.State());
  }
}

TEST(StoreTakeNamed, UnmarksWhatAFindAndARemarkOfTheClipFoundUnmark) {
  struct Case {
    const char* key;
    uint32_t mark;  // of every stored clip
  };
  for (const Case& c : std::vector<Case>{{"ABCDEFGH", 1}, {"AB", 1}, {"CC", 1}, {"CC", 0}, {"CC", 2}, {"ZZ", 1}, {"", 1}}) {
    SCOPED_TRACE(std::string(c.key) + " mark " + std::to_string(c.mark));
    Twin oneStep;
    Twin twoSteps;
    for (Twin* twin : {&oneStep, &twoSteps}) {
      for (const char* name : {"ABAAAAAA", "ABCDEFGH", "CC"}) {
        CMasterClip clip = MakeClip(name, "file.mov", 0, 100);
        clip.dwMark = c.mark;
        ASSERT_EQ(twin->store.AddClip(&clip, StoreFlag::kNotify), 0u);
      }
      CMasterClip stepped;
      twin->store.GetClip(&stepped, 1, 0);
    }
    bool copied = false;
    const bool found = oneStep.store.UnmarkNamed(c.key, 1, 0, &NoRefresh, nullptr, &copied);
    CMasterClip clip;
    const bool expected = twoSteps.store.Find(c.key, &clip, 0).found;
    if (expected && clip.dwMark == 1) {
      ASSERT_TRUE(twoSteps.store.Remark(clip, 0));
    }
    EXPECT_EQ(found, expected);
    EXPECT_EQ(oneStep.State(), twoSteps.State());
    // The marks as they stand.
    for (const char* name : {"ABAAAAAA", "ABCDEFGH", "CC"}) {
      CMasterClip a;
      CMasterClip b;
      ASSERT_TRUE(oneStep.store.Find(name, &a, 0).found);
      ASSERT_TRUE(twoSteps.store.Find(name, &b, 0).found);
      EXPECT_EQ(a.dwMark, b.dwMark) << name;
    }
  }
}

TEST(StoreTakeNamed, ChangesWhatAFindAndAChangeOfTheClipFoundChange) {
  struct Case {
    const char* key;
    uint32_t newOut;  // 0: the edit keeps the stored clip
  };
  for (const Case& c : std::vector<Case>{{"ABCDEFGH", 900}, {"ABAAAAAA", 900}, {"CC", 0}, {"ZZZZZZZZ", 900}}) {
    SCOPED_TRACE(c.key);
    Twin oneStep;
    Twin twoSteps;
    for (Twin* twin : {&oneStep, &twoSteps}) {
      for (const char* name : {"ABAAAAAA", "ABCDEFGH", "CC"}) {
        CMasterClip clip = MakeClip(name, "file.mov", 0, 100);
        ASSERT_EQ(twin->store.AddClip(&clip, StoreFlag::kNotify), 0u);
      }
      CMasterClip stepped;
      twin->store.GetClip(&stepped, 1, 0);
      twin->store.GetClip(&stepped, 0, 0);  // cursor 0 on the second clip
    }
    struct Edit {
      uint32_t out;
      const char* key;
    } edit{c.newOut, c.key};
    const auto change = [](void* context, CMasterClip* work) {
      const Edit& e = *static_cast<const Edit*>(context);
      if (e.out == 0) return false;
      work->SetClipName(e.key);
      work->Record().dwSrcOut = e.out;
      return true;
    };
    CMasterClip work;
    bool found = false;
    bool copied = false;
    const uint32_t result =
        oneStep.store.ChangeNamed(c.key, &work, StoreFlag::kNotify, change, &edit, &NoRefresh, nullptr, &found, &copied);

    CMasterClip expectedWork;
    const bool expectedFound = twoSteps.store.Find(c.key, &expectedWork, 0).found;
    uint32_t expectedResult = 0;
    if (expectedFound && change(&edit, &expectedWork)) {
      expectedResult = twoSteps.store.ChangeClip(c.key, &expectedWork, StoreFlag::kNotify);
    }
    EXPECT_EQ(found, expectedFound);
    EXPECT_EQ(result, expectedResult);
    EXPECT_EQ(NameOf(work), NameOf(expectedWork));
    EXPECT_EQ(work.Range().dwIn, expectedWork.Range().dwIn);
    EXPECT_EQ(oneStep.deleted, twoSteps.deleted);
    EXPECT_EQ(oneStep.State(), twoSteps.State());
    CMasterClip a;
    CMasterClip b;
    if (expectedFound) {
      ASSERT_TRUE(oneStep.store.Find(c.key, &a, 0).found);
      ASSERT_TRUE(twoSteps.store.Find(c.key, &b, 0).found);
      EXPECT_EQ(a.Record().dwSrcOut, b.Record().dwSrcOut);
    }
  }
}

TEST(NameLength, CountsNoFurtherThanItsBound) {
  // The names come in buffers of exactly their bytes, without a zero where
  // the bound stops first: a read past the bound is a read past the buffer.
  struct Case {
    const char* bytes;
    size_t size;  // bytes of the buffer, its zero included when it has one
    size_t bound;
    size_t length;
  };
  for (const Case& c : std::vector<Case>{
           {"", 1, 8, 0},
           {"ABC", 4, 8, 3},
           {"ABCDEFGH", 8, 8, 8},   // eight characters and no zero
           {"ABCDEFGHI", 9, 9, 9},  // the bound of a whole-tag test
           {"ABCDEFGH", 9, 9, 8},
       }) {
    SCOPED_TRACE(c.bytes);
    const auto buffer = std::make_unique<char[]>(c.size);
    std::memcpy(buffer.get(), c.bytes, c.size);
    EXPECT_EQ(timeline::BoundedLength(buffer.get(), c.bound), c.length);
  }
}
