// The library's store against the reference store: the same rules over the
// clip index and over the reference index (reference_index.h), driven with
// the same seeded random operations, and the whole observable state of both
// compared after every one: results, the caller's clip, every stored clip in
// order, both cursors' next answers, the current clip, the spacing, a
// timeline probe, and the callback calls with their clip copies. A clip
// compares by its fields and by every byte a host can observe in the object
// it got (reserved bytes included; random clips carry data in them), so
// that a stored form that drops or moves a byte shows.
//
// A second test grows stores by appends past the timeline's end, where the
// clamp piles the in points up at its last frame.
//
// The library's index runs twice: as built, and with nodes of four, whose
// trees are several levels deep at the few dozen clips the driver keeps.
// CI runs fixed seeds, bounded in operations and in time. By hand:
//   REELBIN_DIFF_SEED=1234 REELBIN_DIFF_OPS=200000 store_tests --gtest_filter='StoreDifferential*'
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "store/clip_index_impl.h"
#include "store/master_lookup_add.h"
#include "store/master_lookup.h"
#include "store/master_lookup_impl.h"
#include "store/reference_index.h"
#include "support/clip_bytes.h"
#include "support/test_support.h"

// The library's index with nodes of four: a store of a few dozen clips is
// a tree of several levels, so the differential reaches every split, borrow
// and merge.
using SmallNodeIndex = BasicClipIndex<4, 4>;
template class BasicClipIndex<4, 4>;
template class BasicMasterLookup<SmallNodeIndex>;
template class BasicMasterLookup<ReferenceIndex>;

using rbtest::FileOf;
using rbtest::FirstDifference;
using rbtest::kObservable;
using rbtest::kReserved;
using rbtest::PartOf;
using rbtest::Span;
using rbtest::NameOf;

namespace {

using ReferenceStore = BasicMasterLookup<ReferenceIndex>;
using SmallNodeStore = BasicMasterLookup<SmallNodeIndex>;

// The observable bytes, hashed (FNV-1a), so that a line holds them all.
uint64_t BytesHash(const CMasterClip& clip) {
  uint64_t hash = 14695981039346656037ull;
  for (const Span& span : kObservable) {
    const uint8_t* part = PartOf(clip, span.part);
    for (size_t i = span.from; i < span.to; ++i) hash = (hash ^ part[i]) * 1099511628211ull;
  }
  return hash;
}

// A clip as a host sees it, in one comparable line: the fields, then a hash
// of every observable byte.
std::string Fields(const CMasterClip& clip) {
  std::ostringstream out;
  char bytes[20];
  std::snprintf(bytes, sizeof bytes, "%016" PRIx64, BytesHash(clip));
  out << '"' << NameOf(clip) << "\" \"" << FileOf(clip) << "\" src " << clip.Record().dwSrcIn << '-'
      << clip.Record().dwSrcOut << " tl " << clip.Range().dwIn << '+' << clip.Range().dwDur << " mark "
      << clip.dwMark << " value " << clip.qwValue << " created " << clip.Record().llCreated << " user "
      << clip.Record().dwUser1 << " bytes " << bytes;
  return out.str();
}

// The host's callbacks for one store: what they saw, and how the add answers.
struct Host {
  std::vector<std::string> calls;
  intptr_t addAnswer = 0;
  ClipCallbacks callbacks;

  Host() {
    callbacks.add = {&OnAdd, reinterpret_cast<intptr_t>(this)};
    callbacks.del = {&OnDel, reinterpret_cast<intptr_t>(this)};
  }
  static intptr_t OnAdd(intptr_t user, void*, CMasterClip* clip) {
    auto* host = reinterpret_cast<Host*>(user);
    host->calls.push_back("add " + Fields(*clip));
    return host->addAnswer;
  }
  static intptr_t OnDel(intptr_t user, void*, CMasterClip* clip) {
    auto* host = reinterpret_cast<Host*>(user);
    host->calls.push_back("del " + Fields(*clip));
    return 7;
  }
};

// Everything a host can see of a store, without changing it. The timeline
// is probed at the edges of every clip of a small store; of a big one, at
// those of about a hundred clips spread over it and of its last ones.
template <typename Store>
std::string StateOf(Store& store) {
  std::ostringstream out;
  out << "count " << store.Count() << " spacing " << store.SetClipSpacing(-1) << '\n';
  const auto& index = store.Clips();
  CMasterClip clip;
  std::vector<uint32_t> probes;
  // At most one step per clip: a broken index whose walk goes round must fail, not hang.
  const size_t count = store.Count();
  const size_t stride = count / 64 + 1;
  auto at = index.First();
  for (size_t rank = 0; at != index.End() && rank != count; at = index.Next(at), ++rank) {
    index.CopyOut(at, &clip);
    out << Fields(clip) << '\n';
    if (rank % stride != 0 && rank + 64 < count) continue;
    probes.push_back(clip.Range().dwIn);
    probes.push_back(clip.Range().dwIn - 1);
    probes.push_back(clip.Range().dwIn + clip.Range().dwDur);
    probes.push_back(clip.Range().dwIn + clip.Range().dwDur / 2);
  }
  if (at != index.End()) out << "the walk goes on past the last clip\n";
  for (uint32_t selector : {0u, 1u}) {
    CMasterClip peek;
    const uint32_t found = store.PeekClip(&peek, selector);
    out << "cursor " << selector << ": " << (found != 0 ? Fields(peek) : "end") << '\n';
  }
  CMasterClip current;
  out << "current " << (store.GetCurrentClip(&current) != 0 ? Fields(current) : "none") << '\n';
  // Translate over every clip's edges: the ordered descent and the walk must agree.
  for (uint32_t position : {timeline::kMaxIn - 1, timeline::kMaxIn, timeline::kMaxIn + 1}) probes.push_back(position);
  for (uint32_t position : probes) {
    CMasterClip shown;
    const uint32_t frame = store.Translate(position, &shown);
    out << "at " << position << ": " << frame;
    if (frame != ReferenceStore::kNotFound) out << ' ' << NameOf(shown);
    out << '\n';
  }
  return out.str();
}

// One random operation, applied the same way to both stores.
template <typename NewStore>
class Driver {
public:
  // Without trims, the stores keep what the appends grow them to.
  explicit Driver(uint32_t seed, bool trims = true) : m_random(seed), m_trims(trims) {
    m_new.SetOwner(&m_new, &m_newHost.callbacks);
    m_reference.SetOwner(&m_reference, &m_referenceHost.callbacks);
  }

  // Runs one step; returns its description for the failure message.
  std::string Step() {
    std::ostringstream what;
    const uint32_t pick = Below(100);
    if (pick < 30) {
      CMasterClip clip = RandomClip();
      const StoreFlag flag = Below(5) == 0 ? StoreFlag::kQuiet : StoreFlag::kNotify;
      const intptr_t answer = Below(10) == 0 ? 1 : 0;
      m_newHost.addAnswer = m_referenceHost.addAnswer = answer;
      const bool putBack = Below(6) == 0;
      what << (putBack ? "readd " : "add ") << Fields(clip) << " flag " << static_cast<int32_t>(flag) << " answer " << answer;
      Both(what, [&](auto& store, CMasterClip& c) { return putBack ? store.ReAddClip(&c, flag) : store.AddClip(&c, flag); },
           clip);
    } else if (pick < 45) {
      CMasterClip clip = Below(3) == 0 ? RandomClip() : StoredOrRandom();
      const StoreFlag flag = Below(4) == 0 ? StoreFlag::kQuiet : StoreFlag::kNotify;
      what << "delete " << Fields(clip) << " flag " << static_cast<int32_t>(flag);
      Both(what, [&](auto& store, CMasterClip& c) { return store.DelClip(&c, flag); }, clip);
    } else if (pick < 55) {
      const std::string name = RandomKey();
      const uint32_t flags = Below(8) << 4;
      const bool next = Below(2) == 0;
      what << (next ? "find next " : "find ") << name << " flags " << flags;
      CMasterClip clip;
      Both(what, [&](auto& store, CMasterClip& c) {
        return next ? store.FindNextClip(name.c_str(), &c, flags) : store.FindClips(name.c_str(), &c, flags);
      }, clip);
    } else if (pick < 68) {
      const uint32_t restart = Below(6) == 0 ? 1 : 0;
      const uint32_t selector = Below(2);
      what << "step restart " << restart << " selector " << selector;
      CMasterClip clip;
      Both(what, [&](auto& store, CMasterClip& c) { return store.GetClip(&c, restart, selector); }, clip);
    } else if (pick < 72) {
      static constexpr int32_t kSpacings[] = {0, 300, 300, 1, 57, -1, -40, -100000, ReferenceStore::kLayoutOff,
                                              ReferenceStore::kLayoutOff, 0x40000000, INT32_MIN};
      const int32_t spacing = kSpacings[Below(std::size(kSpacings))];
      what << "spacing " << spacing;
      CMasterClip clip;
      Both(what, [&](auto& store, CMasterClip&) { return store.SetClipSpacing(spacing); }, clip);
    } else if (pick < 76) {
      const uint32_t position = Below(4) == 0   ? static_cast<uint32_t>(m_random())
                                : Below(3) == 0 ? timeline::kMaxIn + 1 - Below(3000)
                                                : Below(5000);
      what << "translate " << position;
      CMasterClip clip;
      Both(what, [&](auto& store, CMasterClip& c) { return store.Translate(position, &c); }, clip);
    } else if (pick < 84) {
      // Marking and unmarking: a quiet delete, the mark, a quiet re-add, as
      // the reference does it, against the library's move of the stored clip.
      CMasterClip clip = StoredOrRandom();
      const uint32_t mark = Below(2);
      what << "mark " << mark << ' ' << NameOf(clip);
      Both(what, [&](auto& store, CMasterClip& c) {
        CMasterClip work(c);
        if (store.FindClips(work.Record().pszClip, &work, 0) == ReferenceStore::kNotFound) return 1u;
        if constexpr (std::is_same_v<std::decay_t<decltype(store)>, ReferenceStore>) {
          store.DelClip(&work, StoreFlag::kQuiet);
          work.dwMark = mark;
          store.ReAddClip(&work, StoreFlag::kQuiet);
        } else {
          store.Remark(work, mark);
        }
        return 10 * store.FindClips(work.Record().pszClip, &c, 0x50);
      }, clip);
    } else if (pick < 90) {
      // The set-points edit: the clip out, new source points, added again;
      // when the add is refused the removed clip goes back as it was.
      CMasterClip clip = StoredOrRandom();
      const uint32_t in = Below(400);
      const uint32_t out = in + Below(400);
      m_newHost.addAnswer = m_referenceHost.addAnswer = Below(4) == 0 ? 1 : 0;
      what << "set points " << NameOf(clip) << ' ' << in << '-' << out;
      Both(what, [&](auto& store, CMasterClip& c) {
        CMasterClip work(c);
        if (store.FindClips(work.Record().pszClip, &work, 0) == ReferenceStore::kNotFound) return 1u;
        const std::string name = NameOf(work);
        work.Record().dwSrcIn = in;
        work.Record().dwSrcOut = out;
        work.Range().dwDur = 0;
        const uint32_t refused = store.ChangeClip(name.c_str(), &work, StoreFlag::kNotify);
        c.SetClip(work);
        return refused;
      }, clip);
    } else if (pick < 94) {
      // Copy-as: a stored clip added again under another name.
      CMasterClip clip = StoredOrRandom();
      const std::string name = RandomName();
      m_newHost.addAnswer = m_referenceHost.addAnswer = 0;
      what << "copy " << NameOf(clip) << " as " << name;
      Both(what, [&](auto& store, CMasterClip& c) {
        CMasterClip work;
        if (store.FindClips(c.Record().pszClip, &work, 0) == ReferenceStore::kNotFound) return 1u;
        work.SetClipName(name.c_str());
        const uint32_t result = store.AddClip(&work, StoreFlag::kNotify);
        c.SetClip(work);
        return result;
      }, clip);
    } else if (pick < 97 || !m_trims) {
      // Appends, named after every stored name, of clips long enough that
      // a few dozen reach the timeline's end.
      const uint32_t count = 1 + Below(12);
      const uint32_t length = Below(2) == 0 ? 250 : 600000;
      const StoreFlag flag = Below(5) == 0 ? StoreFlag::kQuiet : StoreFlag::kNotify;
      m_newHost.addAnswer = m_referenceHost.addAnswer = 0;
      what << "append " << count << " of " << length << " from " << m_appended;
      CMasterClip clip;
      std::vector<CMasterClip> clips;
      for (uint32_t i = 0; i < count; ++i) clips.push_back(AppendedClip(length));
      Both(what, [&](auto& store, CMasterClip& c) {
        uint32_t results = 0;
        for (const CMasterClip& appended : clips) {
          CMasterClip work(appended);
          results += store.AddClip(&work, flag);
          c.SetClip(work);
        }
        return results;
      }, clip);
    } else {
      // The trim: the oldest clips go, by a walk of cursor 0, until few are left.
      const uint32_t keep = Below(40);
      what << "trim to " << keep;
      CMasterClip clip;
      Both(what, [&](auto& store, CMasterClip& c) {
        uint32_t removed = 0;
        while (store.Count() > keep) {
          CMasterClip walker;
          CMasterClip oldest;
          if (store.GetClip(&walker, 1, 0) == 0) break;
          oldest.SetClip(walker);
          // At most one step per clip: a broken store must not hang the test.
          for (size_t left = store.Count(); left != 0 && store.GetClip(&walker, 0, 0) != 0; --left) {
            if (walker.Record().llCreated < oldest.Record().llCreated) oldest.SetClip(walker);
          }
          const size_t before = store.Count();
          store.DelClip(&oldest, StoreFlag::kNotify);
          c.SetClip(oldest);
          ++removed;
          if (store.Count() == before) break;
        }
        return removed;
      }, clip);
    }
    return what.str();
  }

  // Appends of count clips of the given length, as one host's load does,
  // each compared as it goes.
  void Grow(uint32_t count, uint32_t length) {
    for (uint32_t i = 0; i < count && !::testing::Test::HasFailure(); ++i) {
      std::ostringstream what;
      CMasterClip clip = AppendedClip(length);
      what << "grow " << Fields(clip);
      Both(what, [&](auto& store, CMasterClip& c) { return store.AddClip(&c, StoreFlag::kNotify); }, clip);
    }
  }

  // Where the reference's last clip starts.
  uint32_t LastIn() const { return m_reference.Clips().InPoint(m_reference.Clips().Last()); }

  std::string NewState() { return StateOf(m_new); }
  std::string ReferenceState() { return StateOf(m_reference); }
  size_t Count() const { return m_new.Count(); }

  // Leaves both stores empty without a millisecond per clip.
  void Empty() {
    EmptyOne(m_new);
    EmptyOne(m_reference);
  }

private:
  template <typename Store>
  static void EmptyOne(Store& store) {
    store.SetOwner(nullptr, nullptr);
    // No layout after each delete: the reference's is linear.
    store.SetClipSpacing(ReferenceStore::kLayoutOff);
    CMasterClip clip;
    for (size_t left = store.Count(); left != 0 && store.FindNextClip("", &clip, 0) != ReferenceStore::kNotFound;
         --left) {
      store.DelClip(&clip, StoreFlag::kNotify);
    }
  }

  uint32_t Below(size_t n) { return static_cast<uint32_t>(m_random() % n); }

  // Few letters and short names, so that collisions, renames and short keys
  // that match longer names all come up; now and then a long or special one.
  std::string RandomName() {
    switch (Below(20)) {
      case 0: return "::Black";
      case 1: return "::bars" + std::to_string(Below(3));
      case 2: return "ABCDEFGHIJ";
      case 3: return "AB CD";
      case 4: return "ABCDEFG ";
      default: break;
    }
    std::string name;
    const uint32_t length = 1 + Below(Below(4) == 0 ? 9 : 4);
    for (uint32_t i = 0; i < length; ++i) name += "ABAC"[Below(4)];
    return name;
  }
  std::string RandomKey() { return Below(10) == 0 ? "" : RandomName(); }

  // Data now and then in bytes the library never reads: a few random bytes
  // in each of a few of the observable spans.
  void FillReserved(CMasterClip& clip) {
    for (uint32_t k = Below(4); k != 0; --k) {
      const Span& span = kReserved[Below(std::size(kReserved))];
      uint8_t* part = PartOf(clip, span.part);
      for (uint32_t n = 1 + Below(3); n != 0; --n) {
        part[span.from + Below(span.to - span.from)] = static_cast<uint8_t>(1 + Below(255));
      }
    }
  }

  // A clip named after every name the appends gave before.
  CMasterClip AppendedClip(uint32_t length) {
    char name[16];
    std::snprintf(name, sizeof name, "Z%07u", m_appended++);
    CMasterClip clip(name);
    const std::string file = "/srv/media/archive/appended/" + std::string(name) + ".mxf";
    clip.SetName(file.c_str());
    clip.Record().dwSrcOut = length;
    clip.Record().llCreated = static_cast<int64_t>(Below(1000));
    clip.qwValue = m_random();
    if (Below(3) == 0) FillReserved(clip);
    return clip;
  }

  CMasterClip RandomClip() {
    // Inline and heap file names of the stored form on either side of their bound.
    static const std::string kLong48(48, 'f');
    static const std::string kLong49(49, 'g');
    static const std::string kLong300 = "/" + std::string(299, 'h');
    static const char* const kFiles[] = {"a.mov", "A.MOV", "b.mov", "", "c.mxf", kLong48.c_str(), kLong49.c_str(),
                                         kLong300.c_str(), nullptr};
    CMasterClip clip(RandomName().c_str());
    clip.SetName(kFiles[Below(std::size(kFiles))]);
    const uint32_t length = Below(8) == 0 ? (Below(2) == 0 ? 10692000u : 0x90000000u) : Below(600);
    clip.Record().dwSrcIn = Below(100);
    clip.Record().dwSrcOut = clip.Record().dwSrcIn + length;
    if (Below(4) == 0) {
      clip.Range().dwIn = Below(3) == 0 ? 10692100u : Below(1000);
      // A long duration that the clamp keeps can reach past 2^32.
      clip.Range().dwDur = Below(3) == 0 ? static_cast<uint32_t>(m_random()) : Below(700);
    }
    clip.Record().llCreated = static_cast<int64_t>(Below(1000));
    clip.Record().dwUser1 = static_cast<uint32_t>(m_random());
    clip.qwValue = m_random();
    clip.dwMark = Below(2);
    if (Below(4) == 0) FillReserved(clip);
    return clip;
  }

  // A clip named like a stored one (from the reference), or a random one.
  CMasterClip StoredOrRandom() {
    const auto& index = m_reference.Clips();
    if (index.Count() == 0 || Below(5) == 0) return RandomClip();
    auto at = index.First();
    for (uint32_t skip = Below(index.Count()); skip != 0; --skip) at = index.Next(at);
    CMasterClip clip;
    index.CopyOut(at, &clip);
    return clip;
  }

  // The operation on a copy of the clip for each store; results, the clips
  // afterwards and the callback calls must agree.
  template <typename Op>
  void Both(std::ostringstream& what, Op op, const CMasterClip& clip) {
    CMasterClip forNew(clip);
    CMasterClip forReference(clip);
    m_newHost.calls.clear();
    m_referenceHost.calls.clear();
    const uint32_t newResult = op(m_new, forNew);
    const uint32_t referenceResult = op(m_reference, forReference);
    what << " -> " << referenceResult;
    EXPECT_EQ(newResult, referenceResult) << what.str();
    EXPECT_EQ(Fields(forNew), Fields(forReference)) << what.str() << ": " << FirstDifference(forNew, forReference);
    EXPECT_EQ(m_newHost.calls, m_referenceHost.calls) << what.str();
  }

  std::mt19937 m_random;
  bool m_trims;
  uint32_t m_appended = 0;
  Host m_newHost;
  Host m_referenceHost;
  NewStore m_new;
  ReferenceStore m_reference;
};

uint32_t FromEnvironment(const char* name, uint32_t fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : fallback;
}

// The seeded operations on both stores, the whole state compared after each;
// with grow, on stores first grown by that many appends of 250 frames, and
// then without trims.
template <typename NewStore>
void RunSeed(const char* which, uint32_t seed, uint32_t operations, std::chrono::milliseconds budget,
             uint32_t grow = 0) {
  SCOPED_TRACE(std::string(which) + ", seed " + std::to_string(seed));
  auto driver = std::make_unique<Driver<NewStore>>(seed, grow == 0);
  const auto deadline = std::chrono::steady_clock::now() + budget;
  if (grow != 0) {
    driver->Grow(grow, 250);
    EXPECT_EQ(driver->LastIn(), timeline::kMaxIn) << "the appends reach the timeline's end";
    EXPECT_EQ(driver->NewState(), driver->ReferenceState()) << "seed " << seed << " after the appends";
    if (::testing::Test::HasFailure()) {
      (void)driver.release();
      return;
    }
  }
  for (uint32_t step = 0; step < operations && std::chrono::steady_clock::now() < deadline; ++step) {
    const std::string what = driver->Step();
    const std::string expected = driver->ReferenceState();
    const std::string actual = driver->NewState();
    EXPECT_EQ(actual, expected) << "seed " << seed << " step " << step << ": " << what;
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "seed " << seed << " step " << step << ": " << what;
      // A store that went wrong is left as it is: emptying a broken index
      // could walk round it forever.
      (void)driver.release();
      return;
    }
  }
  driver->Empty();
}

}  // namespace

TEST(StoreDifferential, SameObservableStateAsTheReference) {
  const uint32_t seed = FromEnvironment("REELBIN_DIFF_SEED", 0);
  const uint32_t operations = FromEnvironment("REELBIN_DIFF_OPS", 4000);
  const std::chrono::milliseconds budget = std::chrono::seconds(FromEnvironment("REELBIN_DIFF_SECONDS", 10));
  if (seed != 0) {
    RunSeed<CMasterLookup>("the library's index", seed, operations, budget / 2);
    if (!HasFailure()) RunSeed<SmallNodeStore>("nodes of four", seed, operations, budget / 2);
    return;
  }
  for (uint32_t fixed : {1u, 2u, 3u, 4u}) {
    RunSeed<CMasterLookup>("the library's index", fixed, operations, budget / 8);
    if (HasFailure()) return;  // the first broken seed is the one to replay
    RunSeed<SmallNodeStore>("nodes of four", fixed, operations, budget / 8);
    if (HasFailure()) return;
  }
}

// About 19,500 appends of 250 frames at the spacing of 300 reach the
// timeline's end: the clamp then gives every further clip its last frame,
// in points stop rising, and the layout after a delete or a spacing lays
// them out past it.
TEST(StoreDifferential, StoresGrownPastTheTimelinesEnd) {
  const uint32_t seed = FromEnvironment("REELBIN_DIFF_SEED", 0);
  const uint32_t operations = FromEnvironment("REELBIN_DIFF_OPS", 200);
  const std::chrono::milliseconds budget = std::chrono::seconds(FromEnvironment("REELBIN_DIFF_SECONDS", 4));
  const uint32_t grow = timeline::kMaxIn / (250 + timeline::kDefaultSpacing) + 200;
  for (uint32_t each : {seed != 0 ? seed : 5u}) {
    RunSeed<CMasterLookup>("the library's index", each, operations, budget / 2, grow);
    if (HasFailure()) return;
    RunSeed<SmallNodeStore>("nodes of four", each, operations, budget / 2, grow);
  }
}
