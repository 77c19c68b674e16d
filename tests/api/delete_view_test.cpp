// What a delete callback sees of the clip space, and what a refused set
// points leaves of it: the removed clip gone, the others where they stood
// until the layout after the callback; a put back that returns the cursors
// the removal moved.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <reelbin/reelbin.h>

#include "command/packet.h"
#include "support/clip_space.h"
#include "support/test_support.h"

using rbtest::ClipSpace;
using rbtest::MakeClip;
using rbtest::NameOf;
using rbtest::Packet;

namespace {

// Three clips of 100 frames: at 0, 400 and 800 with the default spacing.
constexpr const char* kA = "CLIPAAAA";
constexpr const char* kB = "CLIPBBBB";
constexpr const char* kC = "CLIPCCCC";

struct Seen {
  std::string removed;
  uint32_t cIn;  // C's in point as the callback reads it, RBN_NOT_FOUND when gone
  bool operator==(const Seen&) const = default;
};

struct Viewer {
  void* handle = nullptr;
  std::vector<Seen> seen;

  static intptr_t OnDelete(intptr_t user, void*, CMasterClip* clip) {
    auto* viewer = reinterpret_cast<Viewer*>(user);
    char name[9] = "CLIPCCCC";
    CMasterClip found;
    viewer->seen.push_back({NameOf(*clip), rbnFindClip(viewer->handle, RBN_SELECT_TIMELINE_IN, name, &found)});
    return 0;
  }
};

void AddThree(ClipSpace& space) {
  for (const char* name : {kA, kB, kC}) space.Add(name, name);
  ASSERT_EQ(space.InPoints(), (std::vector<uint32_t>{0, 400, 800}));
}

uint32_t Command(void* handle, uint32_t cls, uint32_t flags, const char* name) {
  Packet packet(200, cls);
  packet.Flags(flags).Clip(name);
  return rbnSetMode(handle, packet.Cmd());
}

}  // namespace

TEST(DeleteCallback, SeesTheOtherClipsWhereTheyStood) {
  struct Case {
    const char* what;
    std::function<void(void*)> remove;
    std::vector<Seen> seen;
  };
  const std::vector<Case> cases{
      {"rbnDelClip", [](void* h) {
         CMasterClip clip = MakeClip(kB);
         EXPECT_EQ(rbnDelClip(h, &clip), RBN_OK);
       }, {{kB, 800}}},
      {"same-file replacement", [](void* h) {
         CMasterClip clip = MakeClip(kB, kB, 0, 50);
         EXPECT_EQ(rbnAddClip(h, &clip), RBN_OK);
       }, {{kB, 800}}},
      {"named delete command", [](void* h) { EXPECT_EQ(Command(h, MC_DELETE, MCF_NAME, kB), RBN_OK); },
       {{kB, 800}}},
      {"delete-all command", [](void* h) { EXPECT_EQ(Command(h, MC_DELETE, MCF_ALL, ""), RBN_OK); },
       {{kA, 800}, {kB, 400}, {kC, RBN_NOT_FOUND}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClipSpace space;
    AddThree(space);
    Viewer viewer{space.Handle(), {}};
    rbnSetDelCallback(space.Handle(), reinterpret_cast<intptr_t>(&viewer), &Viewer::OnDelete);
    c.remove(space.Handle());
    EXPECT_EQ(viewer.seen, c.seen);
    rbnSetDelCallback(space.Handle(), 0, nullptr);
  }
}

TEST(DeleteCallback, LayoutFollowsTheCallback) {
  ClipSpace space;
  AddThree(space);
  Viewer viewer{space.Handle(), {}};
  rbnSetDelCallback(space.Handle(), reinterpret_cast<intptr_t>(&viewer), &Viewer::OnDelete);
  CMasterClip clip = MakeClip(kB);
  ASSERT_EQ(rbnDelClip(space.Handle(), &clip), RBN_OK);
  EXPECT_EQ(space.InPoints(), (std::vector<uint32_t>{0, 400}));
  rbnSetDelCallback(space.Handle(), 0, nullptr);
}

TEST(SetPoints, RefusedPutsTheCursorsBackOnTheClip) {
  ClipSpace space;
  AddThree(space);
  // Both cursors stand on B: their next answer is B.
  for (uint32_t selector : {0u, 1u}) {
    CMasterClip first;
    ASSERT_EQ(rbnGetClip(space.Handle(), &first, 1, selector), RBN_OK);
    ASSERT_EQ(NameOf(first), kA);
  }
  rbnSetAddCallback(space.Handle(), 1, [](intptr_t, void*, CMasterClip*) -> intptr_t { return 1; });
  Packet packet(200, MC_SET, MC_CODE_POINTS);
  packet.Flags(MCF_NAME | MCF_IN).Clip(kB).In(7);
  EXPECT_EQ(rbnSetMode(space.Handle(), packet.Cmd()), RBN_OK);
  rbnSetAddCallback(space.Handle(), 0, nullptr);

  for (uint32_t selector : {0u, 1u}) {
    SCOPED_TRACE(selector);
    CMasterClip next;
    ASSERT_EQ(rbnGetClip(space.Handle(), &next, 0, selector), RBN_OK);
    EXPECT_EQ(NameOf(next), kB);
    EXPECT_EQ(next.Record().dwSrcIn, 0u);
    EXPECT_EQ(next.Range().dwIn, 400u);
  }
}
