// rbnSetMode's frame as a host sees it: which packets it accepts, which
// handles it answers, the classes it ignores, and that it keeps inside the
// packet's dwSize bytes and lets the clip space's lock go.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <reelbin/hxutil.h>
#include <reelbin/reelbin.h>

#include "command/packet.h"
#include "support/clip_space.h"
#include "support/test_support.h"

using rbtest::ClipSpace;
using rbtest::LockIsFree;
using rbtest::LogCapture;
using rbtest::LogLine;
using rbtest::Packet;
using Names = std::vector<std::string>;

// szClip ends at byte 85, where szFile begins, so an 85-byte packet has no room for a file name
// and must still pass. At 84 bytes lResult does fit, yet the refusal must leave it alone.
TEST(PacketAcceptance, SizeFromEightyFiveBytesOn) {
  struct Case {
    uint32_t size;
    uint32_t result;
  };
  const std::vector<Case> cases = {
      {32, RBN_E_BAD_PACKET}, {84, RBN_E_BAD_PACKET}, {85, 1},   {86, 1},
      {260, 1},               {261, 1},               {4188, 1}, {5000, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    ClipSpace space;
    Packet packet(c.size, MC_ACK);
    const auto before = packet.Bytes();
    LogCapture capture;
    EXPECT_EQ(rbnSetMode(space.Handle(), packet.Cmd()), c.result);
    if (c.result == RBN_E_BAD_PACKET) {
      EXPECT_EQ(packet.ChangedSince(before), Names{});
      EXPECT_EQ(capture.Lines(), (std::vector<LogLine>{{HX_LEVEL_ERROR, "rbnSetMode(0xE8097004)"}}));
    } else {
      // The constructor left lResult zero, so the acknowledgement's 1 shows up as a change, and it
      // must be the only one.
      EXPECT_EQ(packet.ChangedSince(before), Names{"lResult"});
      EXPECT_EQ(packet.Result(), 1);
      EXPECT_TRUE(capture.Lines().empty());
    }
    // ChangedSince compares only the packet's own bytes; a write past dwSize shows up only in the
    // guard region.
    EXPECT_TRUE(packet.GuardIntact());
    EXPECT_TRUE(LockIsFree(space.Handle()));
  }
}

TEST(PacketAcceptance, WrongTagIsRefusedUntouched) {
  // Two of these tags sit right beside the good one: one is a step above it, the other differs
  // only in its top bit, so a comparison that dropped that bit would let it through.
  for (uint32_t tag : {0u, MODECMD_TAG + 1, 0x000225FAu, MODECMD_TAG ^ 0x80000000u}) {
    SCOPED_TRACE(tag);
    ClipSpace space;
    Packet packet(300, MC_ACK);
    // Replaces the good tag that the constructor wrote, and must come before the snapshot or the
    // test's own write would count as a change.
    packet.Set(offsetof(MODECMD, dwTag), tag);
    const auto before = packet.Bytes();
    LogCapture capture;
    EXPECT_EQ(rbnSetMode(space.Handle(), packet.Cmd()), RBN_E_BAD_PACKET);
    EXPECT_EQ(packet.ChangedSince(before), Names{});
    EXPECT_EQ(capture.Texts(), Names{"rbnSetMode(0xE8097004)"});
  }
}

TEST(PacketAcceptance, NullPacketWarns) {
  ClipSpace space;
  // Both handles must give the same warning. A null handle with a real packet logs nothing, so the
  // packet has to be checked for null first.
  for (void* handle : {space.Handle(), static_cast<void*>(nullptr)}) {
    LogCapture capture;
    EXPECT_EQ(rbnSetMode(handle, nullptr), RBN_FAILED);
    EXPECT_EQ(capture.Lines(),
              (std::vector<LogLine>{{HX_LEVEL_WARNING, "WARNING(reelbin): Null pCmd in Reelbin (setMode)\n"}}));
  }
}

TEST(PacketAcceptance, HandleNotOpenAnswersAsNull) {
  ClipSpace closed;
  void* closedHandle = closed.Handle();
  closed.Close();
  // An address that was never a handle; its value is checked after the call to show that nothing
  // was written through it.
  int stranger = 0;
  for (void* handle : {static_cast<void*>(nullptr), closedHandle, static_cast<void*>(&stranger)}) {
    SCOPED_TRACE(handle);
    Packet packet(200, MC_ACK);
    const auto before = packet.Bytes();
    LogCapture capture;
    EXPECT_EQ(rbnSetMode(handle, packet.Cmd()), RBN_FAILED);
    EXPECT_EQ(packet.Result(), -1);
    EXPECT_EQ(packet.ChangedSince(before), Names{"lResult"});
    EXPECT_TRUE(capture.Lines().empty());
    EXPECT_EQ(stranger, 0);
  }
}

// The missing handle decides the answer: RBN_FAILED comes back even though these sizes would give
// RBN_E_BAD_PACKET on an open one. In the 64-byte packet lResult would start right at the end, so
// a stray write would land in the guard.
TEST(PacketAcceptance, HandleNotOpenLeavesARefusedPacketAlone) {
  // lResult is written only into a packet known to reach it.
  for (uint32_t size : {64u, 84u}) {
    SCOPED_TRACE(size);
    Packet packet(size, MC_ACK);
    const auto before = packet.Bytes();
    EXPECT_EQ(rbnSetMode(nullptr, packet.Cmd()), RBN_FAILED);
    EXPECT_EQ(packet.ChangedSince(before), Names{});
    EXPECT_TRUE(packet.GuardIntact());
  }
}

TEST(CommandClass, AckSetsTheResultWhateverElseTheFieldsHold) {
  ClipSpace space;
  Packet packet(120, MC_ACK, MC_CODE_TRIM);
  // The 77 makes sure the 1 is really written, and nine letters fill szClip without leaving a
  // terminating zero.
  packet.Flags(0xFFFFFFFF).Result(77).In(5).Out(6).Clip("ZZZZZZZZZ").File("junk");
  const auto before = packet.Bytes();
  EXPECT_EQ(rbnSetMode(space.Handle(), packet.Cmd()), 1u);
  EXPECT_EQ(packet.Result(), 1);
  EXPECT_EQ(packet.ChangedSince(before), Names{"lResult"});
}

TEST(CommandClass, OtherClassesAreAcceptedAndIgnored) {
  for (uint32_t cls : {0u, 1u, 6u, 10u, 11u, 12u, 13u, 17u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(cls);
    ClipSpace space;
    space.Add("KEEPME  ", "keep.mov");
    // Flags and code that would make an add, a delete or a trim.
    Packet packet(150, cls, MC_CODE_TRIM);
    // The name matches the clip added above, so a class wrongly taken for a delete would remove it
    // and fail the Names check.
    packet.Flags(MCF_ALL | MCF_NAME | MCF_POS | MCF_IN | MCF_OUT).Result(0).Clip("KEEPME").File("x.mov");
    const auto before = packet.Bytes();
    EXPECT_EQ(rbnSetMode(space.Handle(), packet.Cmd()), RBN_OK);
    EXPECT_EQ(packet.ChangedSince(before), Names{});
    EXPECT_EQ(space.Names(), Names{"KEEPME  "});
    EXPECT_TRUE(LockIsFree(space.Handle()));
  }
}

// Each class gets a fresh clip space, so each must do its own delete. The packet's unpadded GOAWAY
// has to match the stored name padded with blanks to eight characters, and the second clip shows
// that only the named one goes.
TEST(CommandClass, DeleteClassesNineAndEightAlike) {
  for (uint32_t cls : {MC_DELETE, MC_DELETE2}) {
    SCOPED_TRACE(cls);
    ClipSpace space;
    space.Add("GOAWAY  ", "a.mov");
    space.Add("STAYS   ", "b.mov");
    Packet packet(100, cls);
    packet.Flags(MCF_NAME).Clip("GOAWAY");
    EXPECT_EQ(rbnSetMode(space.Handle(), packet.Cmd()), RBN_OK);
    EXPECT_EQ(space.Names(), Names{"STAYS   "});
  }
}

TEST(CommandClass, ClassComesFromTheSnapshot) {
  // An add callback that turns the host's packet into another command cannot
  // change the command being carried out, but sees its own writes.
  ClipSpace space;
  Packet packet(120, MC_ADD);
  packet.Flags(MCF_NAME | MCF_POS | MCF_IN | MCF_OUT).Clip("NEWCLIP").File("n.mov").In(0).Out(50);
  struct Rewrite {
    Packet* packet;
    int calls = 0;
  } rewrite{&packet};
  // The lambda captures nothing, so it can serve as a plain function pointer; its state travels
  // through the user value instead.
  rbnSetAddCallback(space.Handle(), reinterpret_cast<intptr_t>(&rewrite), [](intptr_t user, void*, CMasterClip*) -> intptr_t {
    auto* r = reinterpret_cast<Rewrite*>(user);
    ++r->calls;
    // If the class were read again from the host's packet after this, the command would turn into
    // an acknowledgement and set lResult to 1.
    r->packet->Class(MC_ACK).Flags(0);
    return 0;
  });
  EXPECT_EQ(rbnSetMode(space.Handle(), packet.Cmd()), RBN_OK);
  // Without this count the test would also pass if the callback never ran and nothing was
  // rewritten.
  EXPECT_EQ(rewrite.calls, 1);
  EXPECT_EQ(space.Names(), Names{"NEWCLIP "});
  EXPECT_NE(packet.Result(), 1);  // no acknowledgement was made
}
