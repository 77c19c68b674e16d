// Translate against the reference store on the timelines the store's adds,
// layouts and spacings can build, where in points do not simply rise: piled
// up by the clamp past the timeline's end, repeated by zero durations at
// spacing 0, wrapped past 2^32, overlapping under a negative spacing, out of
// name order with the layout off. Both stores get the same operations; every
// probe near a clip's edges must show the same clip and frame in both.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <reelbin/reelbin.h>

#include "store/clip_index_impl.h"
#include "store/master_lookup_add.h"
#include "store/master_lookup.h"
#include "store/master_lookup_impl.h"
#include "store/reference_index.h"
#include "support/test_support.h"

using rbtest::MakeClip;
using rbtest::NameOf;

namespace {

using ReferenceStore = BasicMasterLookup<ReferenceIndex>;

// Padded to six digits so that name order is number order: 42 gives T000042. Names the cases
// prefix with "U" sort after all of these.
std::string Numbered(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "T%06d", i);
  return name;
}

// Drives both stores the same way.
struct Both {
  CMasterLookup store;
  ReferenceStore reference;

  // Emptied quietly: a store destroyed full pauses a millisecond per clip.
  ~Both() {
    // The destructor's body runs before the members are destroyed, so both stores are emptied by
    // then.
    Empty(store);
    Empty(reference);
  }
  template <typename Store>
  static void Empty(Store& s) {
    s.SetClipSpacing(RBN_SPACING_OFF);
    // Each pass searches afresh and deletes the clip the search filled in, so no position has to
    // survive a delete.
    CMasterClip clip;
    while (s.FindNextClip("", &clip, 0) != Store::kNotFound) s.DelClip(&clip, StoreFlag::kQuiet);
  }

  // The two results are compared with each other, not with success: an add both stores turn down
  // alike passes.
  void Add(const std::string& name, uint32_t frames) {
    CMasterClip a = MakeClip(name.c_str(), "f.mov", 0, frames);
    // Set before the copy, so both stores get the same duration. Each add then works on its own
    // object, and whatever one writes into its clip cannot reach the other.
    a.Range().dwDur = frames;
    CMasterClip b = a;
    ASSERT_EQ(store.AddClip(&a, StoreFlag::kNotify), reference.AddClip(&b, StoreFlag::kNotify));
  }
  void Delete(const std::string& name) {
    CMasterClip a = MakeClip(name.c_str());
    CMasterClip b = MakeClip(name.c_str());
    ASSERT_EQ(store.DelClip(&a, StoreFlag::kNotify), reference.DelClip(&b, StoreFlag::kNotify));
  }
  // Nothing is compared here; a difference in the resulting layouts shows only in the later
  // probes.
  void Spacing(int32_t spacing) {
    store.SetClipSpacing(spacing);
    reference.SetClipSpacing(spacing);
  }
};

// Every clip's edges in the reference, and the timeline's own, a sample of
// them where there are many (the reference walks every clip per probe).
std::vector<uint32_t> Probes(ReferenceStore& reference, uint32_t seed) {
  // These five stay at the front: the shuffle below starts after them, so the cut never drops
  // them.
  std::vector<uint32_t> probes{0, RBN_MAX_TIMELINE_IN - 1, RBN_MAX_TIMELINE_IN, RBN_MAX_TIMELINE_IN + 1, UINT32_MAX};
  const auto& index = reference.Clips();
  for (auto at = index.First(); at != index.End(); at = index.Next(at)) {
    const uint32_t in = ReferenceIndex::InPoint(at);
    const uint32_t dur = ReferenceIndex::Duration(at);
    // The sums wrap as unsigned values do: an in point of 0 also probes UINT32_MAX, and in 400
    // with duration 4294966946 probes an end at 50.
    for (uint32_t p : {in, in - 1, in + dur, in + dur - 1, in + dur / 2}) probes.push_back(p);
  }
  std::mt19937 random(seed);
  std::shuffle(probes.begin() + 5, probes.end(), random);
  // 3000 clips give 15005 probes, cut to the fixed five and 1495 others. The smaller of the two
  // sizes is taken, so a short list is never padded with zeros.
  probes.resize(std::min<size_t>(probes.size(), 1500));
  return probes;
}

// Names are compared only where a clip was found. Both clips are new for each probe, so a name
// left from an earlier position cannot hide a difference.
void ExpectSameTranslate(Both& both, uint32_t seed) {
  ASSERT_EQ(both.store.Count(), both.reference.Count());
  for (uint32_t position : Probes(both.reference, seed)) {
    CMasterClip shown;
    CMasterClip expected;
    const uint32_t frame = both.store.Translate(position, &shown);
    ASSERT_EQ(frame, both.reference.Translate(position, &expected)) << "at " << position;
    if (frame != ReferenceStore::kNotFound) {
      ASSERT_EQ(NameOf(shown), NameOf(expected)) << "at " << position;
    }
  }
}

struct Case {
  const char* what;
  std::function<void(Both&)> build;
};

}  // namespace

TEST(Translate, ShowsTheFirstClipOnTimelinesThatDoNotRise) {
  // One generator serves all the cases in turn, so adding, removing or moving a shuffled call
  // changes the orders of the cases after it.
  std::mt19937 random(11);
  const auto shuffled = [&](int n) {
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
    std::shuffle(order.begin(), order.end(), random);
    return order;
  };
  const std::vector<Case> cases{
      {"appends past the timeline's end pile up at its last in point",
       [](Both& b) {
         for (int i = 0; i < 3000; ++i) b.Add(Numbered(i), 5000);
       }},
      {"appends after a layout past the timeline's end",
       [&](Both& b) {
         for (int i : shuffled(2500)) b.Add(Numbered(2 * i), 5000);
         for (int i = 0; i < 300; ++i) b.Add("U" + Numbered(i), 100 + static_cast<uint32_t>(i));
       }},
      {"zero durations at spacing 0 repeat their in point",
       [&](Both& b) {
         b.Spacing(0);
         // In name order the in points run 0, 7, 7, 7, 14: two empty clips share theirs with the
         // next clip that has frames.
         for (int i : shuffled(3000)) b.Add(Numbered(i), i % 3 == 0 ? 7 : 0);
         for (int i = 0; i < 200; ++i) b.Add("U" + Numbered(i), i % 2 == 0 ? 0 : 5);
       }},
      {"a layout that wraps past 2^32",
       [&](Both& b) {
         for (int i : shuffled(3000)) b.Add(Numbered(i), 250);
         // Each clip is now 3000250 frames after the last, so the in points pass 2^32 after about
         // 1431 clips, and twice in all.
         b.Spacing(3000000);
         for (int i = 0; i < 200; ++i) b.Add("U" + Numbered(i), 250);
       }},
      {"a wrapped layout written out by switching the layout off",
       [&](Both& b) {
         b.Spacing(3000000);
         for (int i : shuffled(3000)) b.Add(Numbered(i), 250);
         b.Spacing(RBN_SPACING_OFF);
         for (int i = 0; i < 100; ++i) b.Add("U" + Numbered(i), 40);
       }},
      {"a layout that goes round the timeline every few clips",
       [&](Both& b) {
         // The step is 2000000250, so the fourth clip already wraps, to 1705033454.
         b.Spacing(2000000000);
         for (int i : shuffled(500)) b.Add(Numbered(i), 250);
       }},
      {"a negative spacing overlaps the clips",
       [&](Both& b) {
         b.Spacing(-100);
         // A 250-frame clip moves the next in point on by 150 and a 30-frame one moves it back by
         // 70: 0, 150, 80, 230.
         for (int i : shuffled(2000)) b.Add(Numbered(i), i % 2 == 0 ? 250 : 30);
         for (int i = 0; i < 100; ++i) b.Add("U" + Numbered(i), 250);
       }},
      {"a negative spacing no clip is shorter than crossfades them",
       [&](Both& b) {
         b.Spacing(-100);
         // The shortest clips last exactly the overlap of 100, so in points may repeat here but do
         // not fall.
         for (int i : shuffled(2000)) b.Add(Numbered(i), 100 + static_cast<uint32_t>(i % 7) * 50);
         for (int i = 0; i < 100; ++i) b.Add("U" + Numbered(i), 100 + static_cast<uint32_t>(i));
         for (int i = 0; i < 2000; i += 9) b.Delete(Numbered(i));
       }},
      {"a negative spacing set over a layout with clips shorter than its overlap",
       [&](Both& b) {
         for (int i : shuffled(2000)) b.Add(Numbered(i), i % 10 == 3 ? 20 : 250);
         // Set only after the adds, so the whole layout moves at once; after each 20-frame clip
         // the next starts 40 frames earlier than it.
         b.Spacing(-60);
       }},
      {"a negative spacing set over a layout, its short clips deleted",
       [&](Both& b) {
         for (int i : shuffled(2000)) b.Add(Numbered(i), i % 100 == 3 ? 20 : 250);
         b.Spacing(-60);
         for (int i = 3; i < 2000; i += 100) b.Delete(Numbered(i));
         // The deletes took every 20-frame clip. This one comes back exactly as long as the
         // overlap, the shortest that does not step backwards.
         b.Add(Numbered(3), 60);
       }},
      {"crossfaded clips long enough to go round the timeline",
       [&](Both& b) {
         b.Spacing(-1000);
         // The fourth clip would start at 4500000000 and wraps to 205032704, inside the first.
         for (int i : shuffled(12)) b.Add(Numbered(i), 1500000000 + static_cast<uint32_t>(i) * 1000);
       }},
      {"an append past 2^32 goes round to before the clip it follows",
       [](Both& b) {
         // [0, 100), [400, 2^32 + 50), then [350, 380) and on, in name order.
         b.Add(Numbered(0), 100);
         // Its end, 400 + 4294966946, wraps to 50; the gap of 300 frames then puts the next clip
         // at 350, before this one.
         b.Add(Numbered(1), UINT32_MAX - 349);
         for (int i = 2; i < 300; ++i) b.Add(Numbered(i), 30);
       }},
      {"adds out of name order with the layout off",
       [&](Both& b) {
         b.Spacing(RBN_SPACING_OFF);
         for (int i : shuffled(3000)) b.Add(Numbered(i), 250);
       }},
      {"a layout written out, then adds out of name order pile up among its clips",
       [&](Both& b) {
         // Even numbers only, which leaves a free name between neighbours for each odd-numbered
         // clip added below.
         for (int i : shuffled(1500)) b.Add(Numbered(2 * i), 250);
         b.Spacing(RBN_SPACING_OFF);
         for (int i : shuffled(1500)) b.Add(Numbered(2 * i + 1), i % 50 == 0 ? RBN_MAX_TIMELINE_IN : 250);
         for (int i = 0; i < 3000; i += 11) b.Delete(Numbered(i));
       }},
      {"deletes among laid-out clips followed by appended ones",
       [&](Both& b) {
         for (int i : shuffled(3000)) b.Add(Numbered(i), 250);
         for (int i = 0; i < 2500; ++i) b.Add("U" + Numbered(i), 5000);
         // Only laid-out clips go; the appended ones all stay.
         for (int i = 0; i < 3000; i += 7) b.Delete(Numbered(i));
       }},
  };
  uint32_t seed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new pair for each case, so no clip or spacing carries over. A failed assertion in a helper
    // ends that helper alone, and the remaining cases still run.
    Both both;
    c.build(both);
    ExpectSameTranslate(both, ++seed);
  }
}
