// The queries of rbnSetMode (MC_GET): the first and next walk on cursor 1,
// the next-after and find queries, the change poll, and the fields each
// answer writes into the host's packet.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <reelbin/hxsync.h>
#include <reelbin/reelbin.h>

#include "command/packet.h"
#include "support/clip_space.h"
#include "support/test_support.h"

using rbtest::ClipSpace;
using rbtest::LockIsFree;
using rbtest::LogCapture;
using rbtest::MakeClip;
using rbtest::NameOf;
using rbtest::Packet;
using Names = std::vector<std::string>;

namespace {

// ChangedSince answers a list and the tests compare it whole, so the order of these names matters
// as much as the names themselves.
const Names kAnswerFields = {"dwFlags", "lResult", "dwIn", "dwOut", "szClip"};
const Names kAnswerFieldsAndFile = {"dwFlags", "lResult", "dwIn", "dwOut", "szClip", "szFile"};

// Three clips as a host adds them for the packet interface: names of eight
// characters.
void AddThree(ClipSpace& space) {
  // The three durations differ (110 - 10 = 100, 270 - 20 = 250, 30 - 0 = 30), so an answered dwOut
  // tells which clip it came from.
  space.Add("ALPHA   ", "alpha.mov", 10, 110);
  space.Add("BRAVO   ", "bravo.mov", 20, 270);
  space.Add("CHARLIE ", "charlie.mov", 0, 30);
}

// A packet whose answer fields all hold values an answer would change.
void Prime(Packet& packet) { packet.Flags(0x1).Result(9).In(7).Out(0).Clip("").File(""); }

// A copy of the packet's answer fields taken straight after one call. The tests send the same
// packet again, which overwrites the fields in place.
struct Answer {
  uint32_t status;
  int32_t result;
  std::string clip;
  std::string file;
  uint32_t in;
  uint32_t out;
  uint32_t flags;
};

// The call has to run before the fields are read, so its status is stored first. The packet is not
// reset: the next Ask sends it with the previous answer still inside.
Answer Ask(ClipSpace& space, Packet& packet) {
  const uint32_t status = rbnSetMode(space.Handle(), packet.Cmd());
  return {status, packet.Result(), packet.ClipText(), packet.FileText(), packet.In(), packet.Out(), packet.Flags()};
}

// Checks a successful walk or next-after answer. dwIn is 0 and dwOut the duration, not the clip's
// source points: BRAVO, stored as 20 to 270, answers 0 and 250. dwFlags must equal MCF_ANSWER
// exactly, so the 0x1 that Prime set has to be gone.
void ExpectClip(const Answer& a, const char* clip, const char* file, uint32_t duration) {
  EXPECT_EQ(a.status, 1u);
  EXPECT_EQ(a.result, 1);
  EXPECT_EQ(a.clip, clip);
  EXPECT_EQ(a.file, file);
  EXPECT_EQ(a.in, 0u);
  EXPECT_EQ(a.out, duration);
  EXPECT_EQ(a.flags, MCF_ANSWER);
}

}  // namespace

// One packet makes the whole walk, so each step also shows that the fields left by the previous
// answer do not disturb the next one.
TEST(FirstNextQuery, WalksEveryClipOnceThenFailsThenStartsOver) {
  ClipSpace space;
  AddThree(space);
  Packet packet(300, MC_GET, MC_CODE_FIRST);
  Prime(packet);
  ExpectClip(Ask(space, packet), "ALPHA   ", "alpha.mov", 100);
  packet.Code(MC_CODE_NEXT);
  ExpectClip(Ask(space, packet), "BRAVO   ", "bravo.mov", 250);
  ExpectClip(Ask(space, packet), "CHARLIE ", "charlie.mov", 30);

  // Past the last clip: only lResult says so.
  packet.Result(9);
  // Taken after Result(9), so that the test's own write is not counted as a change. The packet
  // still holds CHARLIE's answer here, and the failing step must leave it there.
  const auto before = packet.Bytes();
  const Answer end = Ask(space, packet);
  EXPECT_EQ(end.status, RBN_FAILED);
  EXPECT_EQ(end.result, 0);
  EXPECT_EQ(packet.ChangedSince(before), Names{"lResult"});

  // The code is still MC_CODE_NEXT: a failed step puts the cursor back before the first clip, so
  // the host need not send MC_CODE_FIRST again.
  ExpectClip(Ask(space, packet), "ALPHA   ", "alpha.mov", 100);
  EXPECT_TRUE(packet.GuardIntact());
  EXPECT_TRUE(LockIsFree(space.Handle()));
}

// Interleaves two walks. The packet's walk stands on ALPHA while the host's goes to ALPHA and
// BRAVO, then the packet's next must be BRAVO and the host's CHARLIE. With one shared cursor the
// packet would get CHARLIE instead.
TEST(FirstNextQuery, CursorOneIsNotTheHostsCursorZero) {
  ClipSpace space;
  AddThree(space);
  Packet packet(300, MC_GET, MC_CODE_FIRST);
  ASSERT_EQ(rbnSetMode(space.Handle(), packet.Cmd()), 1u);
  CMasterClip clip;
  ASSERT_EQ(rbnGetClip(space.Handle(), &clip, 1, 0), RBN_OK);
  ASSERT_EQ(rbnGetClip(space.Handle(), &clip, 0, 0), RBN_OK);
  packet.Code(MC_CODE_NEXT);
  EXPECT_EQ(Ask(space, packet).clip, "BRAVO   ");
  ASSERT_EQ(rbnGetClip(space.Handle(), &clip, 0, 0), RBN_OK);
  EXPECT_EQ(NameOf(clip), "CHARLIE ");
}

// A next without a first before it fails in the same way as a first. dwFlags keeps the 0x1 from
// Prime, unlike in the next-after query, which clears it on failure.
TEST(FirstNextQuery, EmptyStoreAnswersNothing) {
  for (uint32_t code : {MC_CODE_FIRST, MC_CODE_NEXT}) {
    SCOPED_TRACE(code);
    ClipSpace space;
    Packet packet(300, MC_GET, code);
    Prime(packet);
    const auto before = packet.Bytes();
    EXPECT_EQ(rbnSetMode(space.Handle(), packet.Cmd()), RBN_FAILED);
    EXPECT_EQ(packet.Result(), 0);
    EXPECT_EQ(packet.ChangedSince(before), Names{"lResult"});
  }
}

// The sizes lie on both sides of the limit: 260 must leave szFile alone and 261 must fill it. The
// find query has a lower limit, 85, so the two rules must not be merged.
TEST(FirstNextQuery, FileNameOnlyInPacketsLongerThan260) {
  for (uint32_t size : {85u, 86u, 200u, 260u, 261u, 262u, 1000u}) {
    SCOPED_TRACE(size);
    ClipSpace space;
    space.Add("ALPHA   ", "alpha.mov", 10, 110);
    Packet packet(size, MC_GET, MC_CODE_FIRST);
    Prime(packet);
    // Replaces the empty name from Prime, so that both a wrongly written and a wrongly cleared
    // szFile show up as a change in the short packets.
    packet.File("host's");
    const auto before = packet.Bytes();
    const Answer a = Ask(space, packet);
    EXPECT_EQ(a.status, 1u);
    EXPECT_EQ(a.clip, "ALPHA   ");
    if (size > 260) {
      EXPECT_EQ(a.file, "alpha.mov");
      EXPECT_EQ(packet.ChangedSince(before), kAnswerFieldsAndFile);
    } else {
      EXPECT_EQ(packet.ChangedSince(before), kAnswerFields);
    }
    EXPECT_TRUE(packet.GuardIntact());
  }
}

TEST(FirstNextQuery, UnprintableFirstCharacterBecomesBang) {
  // A blank-led name reaches the store only through an EDL line.
  ClipSpace space;
  HXCLIP record{};
  char blank[] = " LEADING";
  record.pszClip = blank;
  ASSERT_EQ(_rbnAddEdlLine(space.Handle(), &record, nullptr), RBN_OK);
  // The literal is split because a hex escape takes in every hex digit that follows: unsplit, the
  // C of CTRL would become part of the escape. The byte 0x1F sorts just before the blank 0x20, so
  // this clip comes first and " LEADING" second.
  space.Add("\x1F" "CTRL   ", "ctrl.mov");
  struct Case {
    uint32_t code;
    const char* clip;  // in the packet before
    const char* answer;
  };
  // The order of the first two cases matters. They use separate packets but one clip space, whose
  // cursor the first case leaves on the CTRL clip for the next query to step from.
  const std::vector<Case> cases = {
      {MC_CODE_FIRST, "", "!CTRL   "},
      {MC_CODE_NEXT, "", "!LEADING"},
      {MC_CODE_AFTER, "", "!CTRL   "},
      // The next-after query keeps a leading blank.
      {MC_CODE_AFTER, "\x1F" "CTRL   ", " LEADING"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    Packet packet(100, MC_GET, c.code);
    packet.Clip(c.clip);
    EXPECT_EQ(rbnSetMode(space.Handle(), packet.Cmd()), 1u);
    EXPECT_EQ(packet.ClipText(), c.answer);
  }
}

// This query takes its position from the name in szClip and not from a cursor, so each case can
// run alone on a fresh clip space. An empty or all-blank name asks for the first clip.
TEST(NextAfterQuery, AnswersTheClipAfterTheNamedOne) {
  struct Case {
    const char* clip;  // up to nine bytes, no zero needed
    const char* answer;  // "" when the query fails
  };
  const std::vector<Case> cases = {
      {"", "ALPHA   "},
      {"        ", "ALPHA   "},
      {"ALPHA   ", "BRAVO   "},
      {"ALPHA", "BRAVO   "},       // unpadded: the lookup agrees over its five characters
      {"BRAVO   X", "CHARLIE "},   // no zero in szClip: its first eight characters
      {"CHARLIE ", ""},            // the last clip
      {"ZZZZZZZZ", ""},            // a full name no clip bears
      {"ALPHAX  ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clip);
    ClipSpace space;
    AddThree(space);
    Packet packet(300, MC_GET, MC_CODE_AFTER);
    Prime(packet);
    // Bits that differ from both outcomes: a failure must clear dwFlags to 0, and a success must
    // replace it with MCF_ANSWER alone.
    packet.Flags(0xFFFF).Clip(c.clip);
    const auto before = packet.Bytes();
    const Answer a = Ask(space, packet);
    if (*c.answer == '\0') {
      EXPECT_EQ(a.status, RBN_FAILED);
      EXPECT_EQ(a.result, 0);
      EXPECT_EQ(a.flags, 0u);
      // szClip is not in the list, so the host finds its own name still there after a failure. The
      // outer parentheses are needed because the macro would otherwise split its arguments at the
      // comma inside the braces.
      EXPECT_EQ(packet.ChangedSince(before), (Names{"dwFlags", "lResult"}));
    } else {
      EXPECT_EQ(a.status, 1u);
      EXPECT_EQ(a.clip, c.answer);
      EXPECT_EQ(a.flags, MCF_ANSWER);
      EXPECT_EQ(a.result, 1);
      EXPECT_EQ(a.in, 0u);
    }
    EXPECT_TRUE(packet.GuardIntact());
  }
}

// Prime leaves szClip empty, which asks for the first clip, so the query fails only because the
// store has none.
TEST(NextAfterQuery, EmptyStoreFails) {
  ClipSpace space;
  Packet packet(300, MC_GET, MC_CODE_AFTER);
  Prime(packet);
  EXPECT_EQ(rbnSetMode(space.Handle(), packet.Cmd()), RBN_FAILED);
  EXPECT_EQ(packet.Result(), 0);
  EXPECT_EQ(packet.Flags(), 0u);
}

TEST(FindQuery, AnswersPointsAndPadsTheName) {
  ClipSpace space;
  AddThree(space);
  Packet packet(300, MC_GET, MC_CODE_POINTS);
  Prime(packet);
  // The name is given unpadded and must come back padded to eight characters. The high bit 0x80000
  // is there to show that this query adds MCF_ANSWER to the host's flags, where the walk and
  // next-after queries overwrite them.
  packet.Flags(0x80001).Clip("BRAVO");
  const auto before = packet.Bytes();
  EXPECT_EQ(rbnSetMode(space.Handle(), packet.Cmd()), 1u);
  EXPECT_EQ(packet.Result(), 1);
  EXPECT_EQ(packet.ClipText(), "BRAVO   ");
  EXPECT_EQ(packet.Flags(), 0x80001u | MCF_ANSWER);  // the host's bits stay
  EXPECT_EQ(packet.In(), 0u);
  EXPECT_EQ(packet.Out(), 250u);
  EXPECT_EQ(packet.SrcIn(), 20u);
  EXPECT_EQ(packet.FileText(), "bravo.mov");
  EXPECT_EQ(packet.ChangedSince(before),
            (Names{"dwFlags", "dwSrcIn", "lResult", "dwIn", "dwOut", "szClip", "szFile"}));
}

// The two failures differ. An unknown name is reported through dwIn and dwOut, with dwFlags
// cleared and lResult left alone; a missing name sets lResult to -1 and touches nothing else.
TEST(FindQuery, NoSuchClipOrNoName) {
  struct Case {
    const char* clip;
    int32_t result;
    uint32_t in;  // and dwOut
    uint32_t flags;
    Names changed;
  };
  const std::vector<Case> cases = {
      // lResult stays as the host wrote it.
      {"DELTA", 9, 0xFFFFFFFF, 0, {"dwFlags", "dwIn", "dwOut", "szClip"}},
      {"", -1, 7, 0x1, {"lResult"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clip);
    ClipSpace space;
    AddThree(space);
    Packet packet(300, MC_GET, MC_CODE_POINTS);
    Prime(packet);
    // Prime sets dwIn to 7 but dwOut to 0. Making both 7 lets the single column in stand for both
    // fields in each case.
    packet.Out(7).Clip(c.clip);
    const auto before = packet.Bytes();
    EXPECT_EQ(rbnSetMode(space.Handle(), packet.Cmd()), RBN_FAILED);
    EXPECT_EQ(packet.Result(), c.result);
    EXPECT_EQ(packet.In(), c.in);
    EXPECT_EQ(packet.Out(), c.in);
    EXPECT_EQ(packet.Flags(), c.flags);
    EXPECT_EQ(packet.ChangedSince(before), c.changed);
  }
}

TEST(FindQuery, FileNameAtEverySize) {
  // The find answers a file name in any packet longer than 85 bytes, cut to
  // the room szFile has and always terminated inside the packet.
  const std::string longFile(300, 'f');
  for (uint32_t size : {85u, 86u, 87u, 93u, 94u, 260u, 261u, 385u, 386u, 387u, 4188u, 5000u}) {
    for (const std::string& file : {std::string("short.mov"), longFile}) {
      SCOPED_TRACE(std::to_string(size) + " " + std::to_string(file.size()));
      ClipSpace space;
      space.Add("FOUND   ", file.c_str(), 0, 10);
      Packet packet(size, MC_GET, MC_CODE_POINTS);
      // Fills szFile with a visible character, so that a missing terminator would leave a tail of
      // # behind the answered name.
      packet.Clip("FOUND").File(std::string(size, '#'));
      EXPECT_EQ(rbnSetMode(space.Handle(), packet.Cmd()), 1u);
      EXPECT_EQ(packet.ClipText(), "FOUND   ");
      if (size > 85) {
        // One byte of the room goes to the terminator. A room of 1 gives an empty name, and a room
        // of 9 cuts the nine characters of short.mov to short.mo. The size check above also keeps
        // a room of 0 from wrapping in this subtraction.
        const size_t shown = std::min(file.size(), packet.FileRoom() - 1);
        EXPECT_EQ(packet.FileText(), file.substr(0, shown));
        EXPECT_TRUE(packet.FileTerminated());
      }
      EXPECT_TRUE(packet.GuardIntact());
    }
  }
}

TEST(ChangePollQuery, AnswersStampChangedFlagAndCount) {
  rbtest::DrivenClock clock(1000);
  const std::filesystem::path dir = rbtest::ScratchDir("command_poll");
  const std::string watched = (dir / "watched.txt").string();
  // The temporary stream closes at the end of this statement, so the file is complete on disk
  // before the clip space is opened with its path.
  std::ofstream(watched) << "one";
  ClipSpace space(watched.c_str());
  AddThree(space);

  // The host sets the stamp itself with the same code under MC_SET. A poll then returns the stamp
  // both as its status and in lResult, so its status cannot be compared with RBN_OK or 1.
  Packet stamp(100, MC_SET, MC_CODE_STAMP);
  stamp.Result(12345);
  ASSERT_EQ(rbnSetMode(space.Handle(), stamp.Cmd()), RBN_OK);

  Packet poll(100, MC_GET, MC_CODE_STAMP);
  poll.In(7).Out(7);
  const auto before = poll.Bytes();
  clock.Set(20000);  // within 10000 ms of the stamp: the file is not looked at
  EXPECT_EQ(rbnSetMode(space.Handle(), poll.Cmd()), 12345u);
  EXPECT_EQ(poll.Result(), 12345);
  EXPECT_EQ(poll.In(), 0u);
  EXPECT_EQ(poll.Out(), 3u);
  EXPECT_EQ(poll.ChangedSince(before), (Names{"lResult", "dwIn", "dwOut"}));

  clock.Set(30000);  // looked at, unchanged
  EXPECT_EQ(rbnSetMode(space.Handle(), poll.Cmd()), 12345u);
  EXPECT_EQ(poll.In(), 0u);

  // Moves the file time by a clear hour. Writing the file again could fall within the same tick of
  // the file system's clock and go unnoticed.
  std::filesystem::last_write_time(watched, std::filesystem::last_write_time(watched) + std::chrono::hours(1));
  // 10001 ms after the look at 30000, so the file is due for another look. The change sets dwIn to
  // 1 and makes the current clock value the new stamp.
  clock.Set(40001);
  EXPECT_EQ(rbnSetMode(space.Handle(), poll.Cmd()), 40001u);
  EXPECT_EQ(poll.Result(), 40001);
  EXPECT_EQ(poll.In(), 1u);
  EXPECT_TRUE(LockIsFree(space.Handle()));
}

TEST(OtherQueries, ClearAndUnlistedCodes) {
  struct Case {
    uint32_t code;
    uint32_t status;
    int32_t result;
    Names changed;
  };
  // Apart from the clear code, which answers 0, these codes hand the host's lResult of 42 back as
  // the status and change no byte of the packet.
  const std::vector<Case> cases = {
      {MC_CODE_CLEAR, 0, 0, {"lResult"}},
      {MC_CODE_NAME, 42, 42, {}},
      {93, 42, 42, {}},
      {MC_CODE_TRIM, 42, 42, {}},
      {MC_CODE_STAMP_IN, 42, 42, {}},
      {0, 42, 42, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ClipSpace space;
    AddThree(space);
    Packet packet(300, MC_GET, c.code);
    // Names a stored clip and a second name, so that a query which deleted or renamed anything
    // would show in the list of names checked at the end.
    packet.Result(42).Flags(MCF_NAME).Clip("ALPHA").File("ZULU");
    const auto before = packet.Bytes();
    EXPECT_EQ(rbnSetMode(space.Handle(), packet.Cmd()), c.status);
    EXPECT_EQ(packet.Result(), c.result);
    EXPECT_EQ(packet.ChangedSince(before), c.changed);
    EXPECT_EQ(space.Names(), (Names{"ALPHA   ", "BRAVO   ", "CHARLIE "}));
  }
}

// A clip whose out point is the not-found value 0x80000001 is answered by the
// next-after and find queries like any other clip; before, both took the
// out point for "no such clip".
TEST(NotFoundValue, QueriesAnswerAClipThatHoldsIt) {
  ClipSpace space;
  space.Add("ALPHA   ", "alpha.mov", 0, 100);
  // The in point of 1 makes the duration 0x80000000, one less than the not-found value, so the
  // stored out point and the answered dwOut can be told apart.
  space.Add("BRAVO   ", "bravo.mov", 1, RBN_NOT_FOUND);
  {
    Packet packet(300, MC_GET, MC_CODE_AFTER);
    Prime(packet);
    packet.Clip("ALPHA   ");
    ExpectClip(Ask(space, packet), "BRAVO   ", "bravo.mov", RBN_NOT_FOUND - 1);
  }
  {
    Packet packet(300, MC_GET, MC_CODE_POINTS);
    Prime(packet);
    packet.Clip("BRAVO");
    EXPECT_EQ(rbnSetMode(space.Handle(), packet.Cmd()), 1u);
    EXPECT_EQ(packet.Out(), RBN_NOT_FOUND - 1);
    EXPECT_EQ(packet.SrcIn(), 1u);
  }
}
