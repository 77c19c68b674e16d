// Running out of memory, at every allocation of every exported operation.
//
// Each scenario builds a clip space (not counted), then runs one operation
// with its n-th allocation failing, for n = 1, 2, ... until a run fails none.
// After each run the status and the whole clip space are checked against the
// state before and the state a run without failure leaves: names, files,
// points, marks, order, where both cursors stand, and the callbacks called.
// An operation either did all of it and reports what the unfailing run
// reports, or did none of it (no delete callback for a removal that did not
// happen) and reports a failure; a walk that cannot finish reports a failure,
// has done a part of its work on the clips it visited and says in the log
// how far it got.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <reelbin/hxedlconv.h>
#include <reelbin/hxutil.h>
#include <reelbin/reelbin.h>

#include "command/packet.h"
#include "failing_allocator.h"
#include "support/store_check.h"
#include "support/test_support.h"

using rbtest::MakeClip;
using rbtest::NameOf;
using rbtest::Packet;

namespace {

// A file name long enough to live on the clip layer's heap.
const std::string kLongFile = "/media/" + std::string(2000, 'f') + ".mxf";

// A clip copied out of the store by value, so a snapshot stays usable after its handle is closed.
// The defaulted comparison covers each member, so a field added here is compared from then on, and
// Snapshot must fill it.
struct Clip {
  std::string name;
  std::string file;
  // Snapshot fills these by position, in this order: the first two come from Range(), the next two
  // from Record(), the last is dwMark.
  uint32_t in, dur, srcIn, srcOut, mark;
  bool operator==(const Clip&) const = default;
};

// What the two-sided check compares: a run is judged by whether its State equals the one before
// the operation or the one a run without failure leaves.
struct State {
  std::vector<Clip> clips;  // in name order
  std::string next0;        // what each cursor answers next
  std::string next1;
  bool operator==(const State&) const = default;
};

// Asking moves the cursor: restart is 0, so the call takes the clip the cursor would give next.
// Anything but RBN_OK becomes "<end>", which no stored name here equals, so an exhausted cursor
// still compares as a value.
std::string Next(void* handle, uint32_t selector) {
  CMasterClip clip;
  return rbnGetClip(handle, &clip, 0, selector) == RBN_OK ? NameOf(clip) : "<end>";
}

// Reads the cursors first: the walk after them uses cursor 1.
State Snapshot(void* handle) {
  State state;
  state.next0 = Next(handle, 0);
  state.next1 = Next(handle, 1);
  CMasterClip clip;
  // The first call passes restart 1 to begin at the first clip, the later ones 0 to go on. Both
  // cursors are displaced afterwards, so a handle gives one meaningful snapshot and must not be
  // used to judge cursors again.
  for (uint32_t restart = 1; rbnGetClip(handle, &clip, restart, 1) == RBN_OK; restart = 0) {
    state.clips.push_back({NameOf(clip), rbtest::FileOf(clip), clip.Range().dwIn, clip.Range().dwDur,
                           clip.Record().dwSrcIn, clip.Record().dwSrcOut, clip.dwMark});
  }
  return state;
}

// What the host's callbacks and log sink hear, kept without allocating while
// an operation runs (a failing allocation is the operation's alone).
struct Heard {
  // An entry is at most 4 + 8 = 12 characters, so FOXTROTTANGO is kept as "add FOXTROTT". Longer
  // entries could leave the string's internal buffer and allocate in the middle of a counted
  // operation.
  std::vector<std::string> calls;  // "add NAME", "del NAME": short enough to need no heap
  // Fixed storage for 32 lines of up to 239 characters. It starts zeroed, which gives each line
  // its terminator.
  char log[32][240] = {};
  size_t lines = 0;

  // The room is taken before an operation is armed. Run later empties the list with clear(), which
  // keeps this capacity.
  Heard() { calls.reserve(256); }
  bool Logged(const char* part) const {
    for (size_t i = 0; i < lines; ++i) {
      if (std::strstr(log[i], part) != nullptr) return true;
    }
    return false;
  }
  static intptr_t OnAdd(intptr_t user, void*, CMasterClip* clip) {
    Record(user, "add ", clip);
    return 0;
  }
  static intptr_t OnDel(intptr_t user, void*, CMasterClip* clip) {
    Record(user, "del ", clip);
    return 0;
  }
  static void Record(intptr_t user, const char* what, const CMasterClip* clip) {
    auto* heard = reinterpret_cast<Heard*>(user);
    // A full list drops the call instead of growing, since growth would allocate and could take
    // the failure meant for the operation.
    if (heard->calls.size() == heard->calls.capacity()) return;
    char text[16] = {};
    std::memcpy(text, what, 4);
    const char* name = clip->Record().pszClip;
    // Appends at most 8 characters and a terminator after the 4 of the prefix, 13 bytes of the 16.
    // A clip without a name leaves the bare prefix.
    if (name != nullptr) std::strncat(text, name, 8);
    heard->calls.emplace_back(text);
  }
  static void Sink(void* user, uint32_t, const char* text) {
    auto* heard = static_cast<Heard*>(user);
    if (heard->lines == std::size(heard->log)) return;
    // Copies at most 239 characters, so the last byte of the zeroed row stays the terminator that
    // Logged relies on. Longer text is cut.
    std::strncpy(heard->log[heard->lines++], text, sizeof heard->log[0] - 1);
  }
};

// The promise a scenario is held to after a failed allocation: kWhole must leave the clip space as
// it was, kWalk may stop part way but has to pass Between and log how far it got.
enum class Kind { kWhole, kWalk };

// One operation to be tried at each of its allocations. Setup and op run afresh on a new handle
// for each attempt, so they must give the same clip space and arguments every time, or the n-th
// allocation would mean something different from run to run.
struct Scenario {
  const char* name;
  Kind kind;
  // Fills the clip space before the allocator is armed, so its own allocations are neither counted
  // nor failed.
  std::function<void(void*)> setup;
  // Builds what the host passes (not counted) and returns the call (counted).
  std::function<std::function<uint32_t()>(void*)> op;
  // Checks what the scenario leaves outside the clip space (a file).
  std::function<std::string()> outside = [] { return std::string(); };
  bool cursor0Moves = false;  // the operation moves cursor 0 even when it fails
};

// The handle keeps the bare address of heard as its callback argument, so heard must outlive the
// handle or the callbacks must be detached first.
void* OpenWatched(Heard& heard) {
  void* handle = rbnOpen(nullptr, nullptr, nullptr);
  rbnSetAddCallback(handle, reinterpret_cast<intptr_t>(&heard), &Heard::OnAdd);
  rbnSetDelCallback(handle, reinterpret_cast<intptr_t>(&heard), &Heard::OnDel);
  return handle;
}

// The assertion needs a void function and leaves just this helper when it fails: the setup goes
// on, with the failure recorded under the clip's name.
void Add(void* handle, const char* name, const std::string& file, uint32_t in = 0, uint32_t out = 100,
         uint32_t mark = 0) {
  CMasterClip clip = MakeClip(name, file.c_str(), in, out);
  clip.dwMark = mark;
  ASSERT_EQ(rbnAddClip(handle, &clip), RBN_OK) << name;
}

// Clips enough to fill a node of the store: an add then splits it.
void FillNode(void* handle) {
  // Names run from N0000000 to N0000063, 8 characters and a terminator. Every seventh clip, 10 in
  // all, has the long file name, and every third, 22 in all, has mark 1. N0000007 and N0000014,
  // which scenarios use, both have long file names and no mark.
  for (int i = 0; i < 64; ++i) {
    char name[9];
    std::snprintf(name, sizeof name, "N%07d", i);
    Add(handle, name, i % 7 == 0 ? kLongFile : "/media/n.mxf", 0, 10 + static_cast<uint32_t>(i), i % 3 == 0 ? 1 : 0);
  }
  CMasterClip clip;
  // One step from the start leaves cursor 0 with N0000001 as its next answer, so a cursor lost by
  // a failed operation shows in next0.
  rbnGetClip(handle, &clip, 1, 0);
}

// Five clips, two of them with long file names, the cursors part way.
void Fill(void* handle) {
  Add(handle, "ALPHA", kLongFile, 0, 100, 1);
  Add(handle, "BRAVO", "/media/bravo.mxf", 10, 210);
  Add(handle, "CHARLIE", kLongFile + "c", 0, 50, 1);
  Add(handle, "DELTA", "/media/delta.mxf", 5, 305, 2);
  Add(handle, "ECHO", "/media/echo.mxf", 0, 75);
  CMasterClip clip;
  rbnGetClip(handle, &clip, 1, 0);
  rbnGetClip(handle, &clip, 0, 0);  // cursor 0 on CHARLIE
  rbnGetClip(handle, &clip, 1, 1);  // cursor 1 on BRAVO
}

using Call = std::function<uint32_t()>;

// MakeClip runs here, outside the counted part. The returned call shares ownership of the clip
// because std::function must be copyable and the clip has to live until the call is made.
Call AddCall(void* handle, const char* name, const std::string& file, uint32_t in, uint32_t out) {
  auto clip = std::make_shared<CMasterClip>(MakeClip(name, file.c_str(), in, out));
  return [handle, clip] { return rbnAddClip(handle, clip.get()); };
}

Call CommandCall(void* handle, uint32_t cls, uint32_t code, uint32_t flags, const char* clip,
                 const std::string& file = "", uint32_t in = 0, uint32_t out = 0, int32_t result = 0) {
  // The first argument grows with the file name: 200 + 2011 = 2211 for kLongFile. The packet is
  // complete before the call is returned, so building it is not counted.
  auto packet = std::make_shared<Packet>(static_cast<uint32_t>(200 + file.size()), cls, code);
  packet->Flags(flags).Clip(clip).File(file).In(in).Out(out).Result(result);
  return [handle, packet] { return rbnSetMode(handle, packet->Cmd()); };
}

// Line owns the two strings the record points into. It sits behind a shared pointer and is not
// moved, since moving a short string would leave the record's pointers on the old buffer.
Call EdlLineCall(void* handle, const char* name, const std::string& file) {
  struct Line {
    std::string clip;
    std::string source;
    HXCLIP record{};
  };
  auto line = std::make_shared<Line>();
  line->clip = name;
  line->source = file;
  // The pointers are taken after both strings have their final text, because an assignment may
  // move a string's characters.
  line->record.pszClip = line->clip.data();
  line->record.pszFile = line->source.data();
  line->record.dwSrcIn = 100;
  line->record.dwSrcOut = 400;
  line->record.llCreated = 7;
  return [handle, line] { return _rbnAddEdlLine(handle, &line->record, nullptr); };
}

// Whether the clips of mid are those of before, each either as before or
// as after (by name): what a walk leaves that stopped part way.
std::string Between(const State& before, const State& mid, const State& after) {
  // Works by name, so order and cursors are not judged here. A clip may be missing only if the
  // finished walk drops it too, and a mark must be the old or the new one: with 0 before and 1
  // after, 0 and 1 pass and 2 is reported. The empty string means no complaint.
  std::map<std::string, Clip> was, will;
  for (const Clip& c : before.clips) was[c.name] = c;
  for (const Clip& c : after.clips) will[c.name] = c;
  for (const Clip& c : mid.clips) {
    if (was.count(c.name) == 0) return "a clip that was not there: " + c.name;
    const Clip& old = was[c.name];
    if (c.file != old.file || c.srcIn != old.srcIn || c.srcOut != old.srcOut) return "a clip changed: " + c.name;
    // count comes first because will[] would insert a blank clip for a name the finished walk
    // removed, and its mark 0 could then pass as a new mark.
    const bool asAfter = will.count(c.name) != 0 && will[c.name].mark == c.mark;
    if (c.mark != old.mark && !asAfter) return "a mark neither old nor new: " + c.name;
  }
  for (const Clip& c : after.clips) {
    bool kept = false;
    for (const Clip& m : mid.clips) kept = kept || m.name == c.name;
    if (!kept) return "a clip lost: " + c.name;
  }
  return "";
}

// All that is kept of a run once its handle is closed. problem is the store check's complaint,
// empty if none; counted is the number the allocator returned on disarming; failed says whether
// the armed failure was really reached.
struct Outcome {
  uint32_t status;
  State state;
  std::vector<std::string> calls;
  std::string outside;
  std::string problem;
  bool stoppedLogged;
  uint64_t counted;
  bool failed;
};

// One attempt on a clip space of its own: fill it, build the arguments, arm, call, disarm, then
// look. With failAt 0 nothing is made to fail, which gives the reference run.
Outcome Run(const Scenario& s, uint64_t failAt) {
  Heard heard;
  void* handle = OpenWatched(heard);
  s.setup(handle);
  // Drops what the setup's own adds reported, so the calls compared later belong to the operation.
  heard.calls.clear();
  // Installed after the setup, so that a "stopped after" line can only come from the operation.
  hxSetLogSink(&Heard::Sink, &heard);
  // The arguments are built before arming. Were op called after it, the first failure points would
  // fall into the test's own code.
  const std::function<uint32_t()> call = s.op(handle);
  rbfailArm(failAt);
  const uint32_t status = call();
  // Disarmed straight after the call, before the snapshot and the checks allocate for themselves.
  const uint64_t counted = rbfailDisarm();
  const bool failed = rbfailFailed() != 0;
  // The sink refers to heard, which ends with this function, so it is taken back here.
  hxSetLogSink(nullptr, nullptr);
  // A braced list is evaluated from left to right, so the snapshot reads the cursors before the
  // store check gets the handle.
  Outcome out{status, Snapshot(handle), heard.calls, s.outside(), rbcheck::Problem(handle),
              heard.Logged("stopped after"), counted, failed};
  // Closing reports the remaining clips as deletions; without a callback they are not recorded.
  rbnSetDelCallback(handle, 0, nullptr);
  rbnClose(handle);
  return out;
}

// Uses a handle of its own because a snapshot moves both cursors: taken inside Run before the
// operation, it would change what the operation starts from.
State Before(const Scenario& s) {
  Heard heard;
  void* handle = OpenWatched(heard);
  s.setup(handle);
  State state = Snapshot(handle);
  rbnSetDelCallback(handle, 0, nullptr);
  rbnClose(handle);
  return state;
}

// The -1 is compared as unsigned, 0xFFFFFFFF, since the statuses are unsigned.
bool IsFailureStatus(uint32_t status) {
  return status == RBN_FAILED || status == RBN_E_NOT_ADDED || status == static_cast<uint32_t>(-1);
}

// Runs every failure point of a scenario; the number of points it reached.
uint64_t Walk(const Scenario& s) {
  const State before = Before(s);
  // The reference for "did all of it". It has to succeed, or a failed attempt could pass as equal
  // to it.
  const Outcome clean = Run(s, 0);
  EXPECT_FALSE(IsFailureStatus(clean.status)) << "the unfailing run failed";
  EXPECT_EQ(clean.problem, "");
  uint64_t points = 0;
  // An operation with three allocations on its path fails at n = 1, 2 and 3 and meets no failure
  // at n = 4, which ends the loop with three points. The upper bound stops an operation that would
  // never run out of allocations.
  for (uint64_t n = 1; n < 100000; ++n) {
    const Outcome run = Run(s, n);
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(clean.counted));
    if (!run.failed) {
      // No allocation left to fail: the whole operation, as unfailing.
      EXPECT_EQ(run.status, clean.status);
      EXPECT_TRUE(run.state == clean.state);
      EXPECT_EQ(run.calls, clean.calls);
      break;
    }
    ++points;
    EXPECT_EQ(run.problem, "");
    // Copies, because cursor 0 may have to be blanked below while the reference has to stay intact
    // for the next n.
    State state = run.state;
    State after = clean.state;
    State was = before;
    // Blanking the same field in all three states takes cursor 0 out of the comparison and leaves
    // cursor 1 in it.
    if (s.cursor0Moves) state.next0 = after.next0 = was.next0 = "";
    // The status has to match as well: for an operation that changes nothing, equal states alone
    // would let a reported failure pass as a success.
    if (run.status == clean.status && state == after && run.calls == clean.calls && run.outside == clean.outside) {
      continue;  // the operation did without that allocation
    }
    EXPECT_TRUE(IsFailureStatus(run.status)) << "status 0x" << std::hex << run.status << " after a failure";
    // A scenario without a file gives "" in the reference run and must give "" here; one with a
    // file must find the old file untouched.
    EXPECT_EQ(run.outside, clean.outside.empty() ? "" : "kept") << "what the operation leaves outside the clip space";
    if (s.kind == Kind::kWhole) {
      EXPECT_TRUE(state == was) << "the clip space changed by a failed operation";
      for (const std::string& call : run.calls) {
        // An add callback is accepted even though the add was undone; a delete callback is not,
        // since the host may already have let go of the clip. rfind with position 0 tests for the
        // prefix alone.
        EXPECT_NE(call.rfind("del ", 0), 0u) << "a delete callback for a removal undone: " << call;
      }
    } else {
      EXPECT_EQ(Between(was, state, after), "");
      EXPECT_TRUE(run.stoppedLogged) << "a walk that stopped does not say how far it got";
    }
    // Later points would mostly repeat the same complaint, so the first one that fails ends the
    // walk.
    if (testing::Test::HasFailure()) break;
  }
  return points;
}

std::filesystem::path EdlPath() {
  // Static, so the directory is requested once and setup, operation and check all see the same
  // path.
  static const std::filesystem::path dir = rbtest::ScratchDir("alloc-failure-edl");
  return dir / "out.edl";
}

std::string EdlOutside() {
  // "kept": the old file as it was and nothing beside it; else the new text.
  const std::filesystem::path path = EdlPath();
  // Counting the entries reveals a temporary file left beside the target, which the target's text
  // alone would not show.
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(path.parent_path())) ++files;
  const std::string text = rbtest::ReadFile(path);
  if (files == 1 && text == "old\n") return "kept";
  // The count and the first 200 characters make up the text compared with the reference run, and
  // keep a failure message short.
  return std::to_string(files) + " files: " + text.substr(0, 200);
}

const std::vector<Scenario>& Scenarios() {
  // Built on first use inside a test, when kLongFile is already initialised.
  static const std::vector<Scenario> scenarios{
      {"rbnAddClip new, long names", Kind::kWhole, Fill,
       [](void* h) { return AddCall(h, "FOXTROTTANGO", kLongFile, 0, 120); }},
      {"rbnAddClip same-file replacement", Kind::kWhole, Fill,
       [](void* h) { return AddCall(h, "CHARLIE", kLongFile + "c", 20, 90); }},
      {"rbnAddClip replacing the only clip", Kind::kWhole, [](void* h) { Add(h, "SOLO", kLongFile); },
       [](void* h) { return AddCall(h, "SOLO", kLongFile, 1, 60); }},
      {"rbnAddClip special-name replacement", Kind::kWhole,
       [](void* h) {
         // The name has to be present already, under another file, for the operation to be a
         // replacement.
         Fill(h);
         Add(h, "::Black", "one");
       },
       [](void* h) { return AddCall(h, "::Black", kLongFile, 0, 48); }},
      {"rbnAddClip rename", Kind::kWhole, Fill, [](void* h) { return AddCall(h, "BRAVO", kLongFile, 0, 20); }},
      {"rbnAddClip replacement in a full node", Kind::kWhole, FillNode,
       [](void* h) { return AddCall(h, "N0000007", kLongFile, 3, 33); }},
      {"rbnAddClip splitting a full node", Kind::kWhole, FillNode,
       [](void* h) { return AddCall(h, "N0000007A", "/media/other.mxf", 3, 33); }},
      {"rbnMarkAllClips over a full node", Kind::kWalk, FillNode,
       [](void* h) { return Call([h] { return rbnMarkAllClips(h); }); }},
      {"rbnDeleteMarkedClips over a full node", Kind::kWalk, FillNode,
       [](void* h) { return Call([h] { return rbnDeleteMarkedClips(h); }); }},
      {"MC_SET points in a full node", Kind::kWhole, FillNode,
       [](void* h) { return CommandCall(h, MC_SET, MC_CODE_POINTS, MCF_NAME | MCF_IN | MCF_OUT, "N0000014", "", 1, 900); }},
      {"rbnDelClip", Kind::kWhole, Fill,
       [](void* h) {
         auto clip = std::make_shared<CMasterClip>(MakeClip("CHARLIE"));
         return Call([h, clip] { return rbnDelClip(h, clip.get()); });
       }},
      {"rbnFindClip", Kind::kWhole, Fill,
       [](void* h) {
         auto clip = std::make_shared<CMasterClip>();
         return Call([h, clip] {
           // A writable array on the stack, made inside the counted call without touching the
           // heap.
           char name[9] = "ALPHA";
           return rbnFindClip(h, RBN_SELECT_SOURCE_OUT, name, clip.get());
         });
       }},
      {"rbnGetClip", Kind::kWhole, Fill,
       [](void* h) {
         auto clip = std::make_shared<CMasterClip>();
         return Call([h, clip] { return rbnGetClip(h, clip.get(), 0, 0); });
       }},
      {"rbnMarkAllClips", Kind::kWalk, Fill, [](void* h) { return Call([h] { return rbnMarkAllClips(h); }); }},
      {"rbnUnMarkClip", Kind::kWhole, Fill, [](void* h) { return Call([h] { return rbnUnMarkClip(h, "CHARLIE"); }); }},
      {"rbnDeleteMarkedClips", Kind::kWalk, Fill,
       [](void* h) { return Call([h] { return rbnDeleteMarkedClips(h); }); }},
      {"MC_ADD, long file name", Kind::kWhole, Fill,
       [](void* h) { return CommandCall(h, MC_ADD, 0, MCF_NAME | MCF_POS | MCF_IN | MCF_OUT, "GOLF", kLongFile, 0, 80); }},
      {"MC_ADD same-file replacement", Kind::kWhole, Fill,
       [](void* h) {
         return CommandCall(h, MC_ADD, 0, MCF_NAME | MCF_POS | MCF_IN | MCF_OUT, "BRAVO", "/media/bravo.mxf", 0, 80);
       }},
      {"MC_DELETE named", Kind::kWhole,
       [](void* h) {
         // The clip to be deleted carries the long file name, so there is a name on the heap to
         // preserve if the removal is undone.
         Fill(h);
         Add(h, "HOTELXXX", kLongFile);
       },
       [](void* h) { return CommandCall(h, MC_DELETE, 0, MCF_NAME, "HOTELXXX"); }},
      {"MC_DELETE all", Kind::kWalk, Fill, [](void* h) { return CommandCall(h, MC_DELETE, 0, MCF_ALL, ""); },
       [] { return std::string(); }, true},
      {"MC_SET points", Kind::kWhole,
       [](void* h) {
         Fill(h);
         Add(h, "INDIAXXX", kLongFile, 0, 100);
       },
       [](void* h) { return CommandCall(h, MC_SET, MC_CODE_POINTS, MCF_NAME | MCF_IN | MCF_OUT, "INDIAXXX", "", 10, 500); }},
      {"MC_SET copy-as", Kind::kWhole,
       [](void* h) {
         Fill(h);
         Add(h, "JULIETXX", kLongFile, 0, 100);
       },
       [](void* h) { return CommandCall(h, MC_SET, MC_CODE_NAME, MCF_NAME | MCF_IN | MCF_OUT, "JULIETXX", "KILO", 0, 50); }},
      {"MC_SET trim", Kind::kWalk, Fill,
       [](void* h) { return CommandCall(h, MC_SET, MC_CODE_TRIM, 0, "", "", 0, 0, 2); }, [] { return std::string(); },
       true},
      {"_rbnAddEdlLine, long names", Kind::kWhole, Fill,
       [](void* h) { return EdlLineCall(h, "LIMAOSCARPAPA", kLongFile); }},
      {"_rbnAddEdlLine replacement", Kind::kWhole, Fill, [](void* h) { return EdlLineCall(h, "ALPHA", kLongFile); }},
      {"rbnWriteEdl", Kind::kWhole,
       [](void* h) {
         // The previous attempt may have replaced the file or left something beside it, so the
         // folder is emptied and the old text written anew; otherwise EdlOutside would judge the
         // wrong attempt.
         Fill(h);
         std::filesystem::remove_all(EdlPath().parent_path());
         std::filesystem::create_directories(EdlPath().parent_path());
         rbtest::WriteFile(EdlPath(), "old\n");
       },
       [](void* h) {
         auto path = std::make_shared<std::string>(EdlPath().string());
         return Call([h, path] { return rbnWriteEdl(h, path->c_str(), nullptr, nullptr); });
       },
       EdlOutside, true},
  };
  return scenarios;
}

}  // namespace

TEST(AllocationFailure, EveryOperationIsWholeOrNone) {
#if defined(_WIN32)
  GTEST_SKIP() << "on Windows a program's allocator does not serve reelbin.dll and the layers' DLLs, "
                  "so this program cannot make the library's allocations fail";
#endif
  // Without the malloc replacement, failures reach just the allocations made through operator new,
  // so a scenario may report no points at all.
  if (rbfailReplacesMalloc() == 0) {
    std::printf("note: malloc belongs to the sanitizer here; only operator new is made to fail\n");
  }
  for (const Scenario& s : Scenarios()) {
    SCOPED_TRACE(s.name);
    const uint64_t points = Walk(s);
    std::printf("%-40s %4llu failure points\n", s.name, static_cast<unsigned long long>(points));
    // With operator new alone some scenarios allocate nothing it serves.
    if (rbfailReplacesMalloc() != 0) {
      EXPECT_GT(points, 0u) << "the scenario made no allocation";
    }
    if (HasFailure()) break;
  }
}

// Here the operation destroys what Walk would inspect, so the delete callback is the evidence: for
// every failing allocation, all five clips must be reported in name order with their file names,
// and the close must still succeed.
TEST(AllocationFailure, EmptyingAClipSpaceTellsOfEveryClip) {
#if defined(_WIN32)
  GTEST_SKIP() << "on Windows a program's allocator does not serve reelbin.dll";
#endif
  // The last rbnClose hands each clip to the delete callback as a copy; a
  // copy that cannot be made still reaches it, with the stored file name.
  const std::vector<std::string> expected{"del ALPHA", "del BRAVO", "del CHARLIE", "del DELTA", "del ECHO"};
  for (uint64_t n = 1; n < 1000; ++n) {
    SCOPED_TRACE(n);
    Heard heard;
    std::vector<std::string> files;
    // Room for more than the five clips, taken before arming, so the callback does not allocate.
    files.reserve(16);
    void* handle = rbnOpen(nullptr, nullptr, nullptr);
    Fill(handle);
    // A lambda converts to a plain callback only if it captures nothing, so both recorders travel
    // through the user argument. The struct stays alive until rbnClose has returned.
    struct Seen {
      Heard* heard;
      std::vector<std::string>* files;
    } seen{&heard, &files};
    rbnSetDelCallback(handle, reinterpret_cast<intptr_t>(&seen), [](intptr_t user, void*, CMasterClip* clip) {
      auto* s = reinterpret_cast<Seen*>(user);
      Heard::Record(reinterpret_cast<intptr_t>(s->heard), "del ", clip);
      const char* file = clip->Record().pszFile;
      // Keeps the length instead of the name: "2011" fits in the string itself where the name
      // would allocate, and a cut or missing file name still shows, the latter as "-".
      if (s->files->size() < s->files->capacity()) s->files->push_back(file != nullptr ? std::to_string(std::strlen(file)) : "-");
      return intptr_t{0};
    });
    rbfailArm(n);
    const uint32_t status = rbnClose(handle);
    rbfailDisarm();
    const bool failed = rbfailFailed() != 0;
    EXPECT_EQ(status, RBN_OK);
    EXPECT_EQ(heard.calls, expected);
    // The lengths in name order: 2011 for ALPHA, 16 for /media/bravo.mxf, 2012 for CHARLIE with
    // its extra letter, 16 for DELTA and 15 for ECHO.
    EXPECT_EQ(files, (std::vector<std::string>{std::to_string(kLongFile.size()), "16", std::to_string(kLongFile.size() + 1),
                                               "16", "15"}));
    if (!failed || HasFailure()) break;
  }
}

TEST(AllocationFailure, EdlReaderReportsAFailure) {
#if defined(_WIN32)
  GTEST_SKIP() << "on Windows a program's allocator does not serve the layers' DLLs";
#endif
  const std::string text =
      "TITLE: fault\nFCM: NON-DROP FRAME\n\n"
      "001  ALPHA    V     C        00:00:00:00 00:00:04:00 00:00:00:00 00:00:04:00\n"
      "* FROM CLIP NAME: ALPHA\n* SOURCE FILE: " + kLongFile + "\n\n"
      "002  BRAVO    V     C        00:00:01:00 00:00:02:00 00:00:04:00 00:00:05:00\n"
      "* FROM CLIP NAME: BRAVO\n\n"
      "003  BL       V     D    025 00:00:00:00 00:00:01:00 00:00:05:00 00:00:06:00\n";
  // Records the line number of each event as short text, which needs no heap once the vector has
  // its room.
  struct Events {
    std::vector<std::string> names;
    static void On(void* user, const EDLEVENT* event) {
      auto* e = static_cast<Events*>(user);
      if (e->names.size() < e->names.capacity()) e->names.emplace_back(std::to_string(event->dwLine));
    }
  };
  // Reads the same text with the n-th allocation failing, or none for n = 0, and returns whether a
  // failure was reached. The result is stored before disarming and goes back through the
  // reference.
  auto read = [&](uint64_t n, Events& events, int32_t& result) {
    events.names.reserve(16);
    rbfailArm(n);
    result = edlReadBuffer(text.data(), text.size(), nullptr, &Events::On, nullptr, &events, nullptr);
    rbfailDisarm();
    return rbfailFailed() != 0;
  };
  Events clean;
  int32_t cleanResult = 0;
  read(0, clean, cleanResult);
  // With an empty reference, the comparison of events below would prove nothing.
  ASSERT_FALSE(clean.names.empty());
  uint64_t points = 0;
  for (uint64_t n = 1; n < 100000; ++n) {
    SCOPED_TRACE(n);
    Events events;
    int32_t result = 0;
    if (!read(n, events, result)) {
      EXPECT_EQ(result, cleanResult);
      EXPECT_EQ(events.names, clean.names);
      break;
    }
    ++points;
    // The reader coped without the allocation, and both its result and its events are those of a
    // clean read.
    if (result == cleanResult && events.names == clean.names) continue;
    EXPECT_EQ(result, -1) << "a read that ran out of memory is reported as read";
    // What was handed over before the failure is the start of the events.
    ASSERT_LE(events.names.size(), clean.names.size());
    // The size check above is required: this form of std::equal reads as many elements of the
    // reference as there are events. Two events out of three pass if they are the first two, in
    // order.
    EXPECT_TRUE(std::equal(events.names.begin(), events.names.end(), clean.names.begin()));
    if (HasFailure()) break;
  }
  std::printf("%-40s %4llu failure points\n", "edlReadBuffer", static_cast<unsigned long long>(points));
  EXPECT_GT(points, 0u);
}

namespace {

// The directory being listed holds a descriptor itself and is counted too. It adds the same one to
// each count, so two counts can still be compared.
size_t OpenDescriptors() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

}  // namespace

TEST(AllocationFailure, EdlFileReaderLeavesNoFileOpen) {
#if defined(_WIN32) || !defined(__linux__)
  GTEST_SKIP() << "counts the open files in /proc/self/fd, and needs the library's allocations to fail";
#endif
  const std::filesystem::path path = rbtest::ScratchDir("alloc-failure-edl-read") / "in.edl";
  std::string text = "TITLE: read\nFCM: NON-DROP FRAME\n\n";
  for (int i = 1; i <= 40; ++i) {
    char line[128];
    std::snprintf(line, sizeof line, "%03d  CLIP%04d V     C        00:00:00:00 00:00:01:00 00:00:%02d:00 00:00:%02d:01\n",
                  i, i, i % 60, i % 60);
    text += line;
  }
  rbtest::WriteFile(path, text);
  const std::string name = path.string();
  // Taken after the input file is written and closed, so any later difference comes from the
  // reads.
  const size_t open = OpenDescriptors();
  uint64_t points = 0;
  for (uint64_t n = 1; n < 100000; ++n) {
    SCOPED_TRACE(n);
    rbfailArm(n);
    // No callbacks are passed: the result and the descriptor count are what matters here.
    const int32_t result = edlReadFile(name.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    rbfailDisarm();
    if (rbfailFailed() == 0) {
      EXPECT_EQ(result, 1);
      break;
    }
    ++points;
    // Either the read reports the failure with -1 or it managed without the allocation and gives
    // 1, as the unfailing read does.
    EXPECT_TRUE(result == -1 || result == 1) << result;
    // Checked after each failing read, so a leak is tied to the allocation that caused it and is
    // not hidden in a later total.
    EXPECT_EQ(OpenDescriptors(), open) << "a read that ran out of memory left its file open";
    if (HasFailure()) break;
  }
  std::printf("%-40s %4llu failure points\n", "edlReadFile", static_cast<unsigned long long>(points));
}
