// The commands of rbnSetMode that change a clip space: the add, the deletes,
// set points, copy under a new name and the stamp edits, with the callbacks
// they make and the packet fields they write.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <reelbin/hxutil.h>
#include <reelbin/reelbin.h>

#include "command/packet.h"
#include "support/clip_space.h"
#include "support/test_support.h"

using rbtest::CallbackLog;
using rbtest::ClipSpace;
using rbtest::FileOf;
using rbtest::LockIsFree;
using rbtest::LogCapture;
using rbtest::LogLine;
using rbtest::MakeClip;
using rbtest::NameOf;
using rbtest::Packet;
using Names = std::vector<std::string>;

namespace {

// The flags an add must carry: RefusedWithoutItsFlagsOrName takes out one at a time and each time
// gets RBN_E_BAD_COMMAND. MCF_POS may give way to MCF_POS_CODE, which takes the position from the
// packet's code instead of its result.
constexpr uint32_t kAddFlags = MCF_NAME | MCF_POS | MCF_IN | MCF_OUT;

// The stored clip of exactly that name (an empty clip when there is none),
// by walking cursor 1: the host's find strips the blanks the packets pad with.
CMasterClip Stored(ClipSpace& space, const char* name) {
  for (const CMasterClip& clip : space.Clips()) {
    // The comparison is exact, so callers pass the name padded to eight characters, "SHOT    " and
    // not "SHOT".
    if (NameOf(clip) == name) return clip;
  }
  return CMasterClip();
}

// The creation time by value: the record keeps it at 4-byte alignment.
int64_t Created(const CClip& clip) { return clip.Record().llCreated; }

}  // namespace

// ---- Add ---------------------------------------------------------------------

TEST(AddCommand, StoresTheClipBuiltFromThePacket) {
  const std::filesystem::path dir = rbtest::ScratchDir("command_add");
  const std::string media = (dir / "media.mov").string();
  // The temporary stream closes at the end of this statement, so the file is on disk before the
  // command asks for its creation time.
  std::ofstream(media) << "frames";
  const std::string missing = (dir / "missing.mov").string();
  for (const std::string& file : {media, missing}) {
    SCOPED_TRACE(file);
    CallbackLog log;
    ClipSpace space;
    space.Watch(log);
    Packet packet(300, MC_ADD);
    packet.Flags(kAddFlags).Result(500).Clip("NEWCLIP").File(file).In(10).Out(60);
    // Taken after the last setter, so ChangedSince lists only the fields the command itself wrote.
    // Here that is szClip alone, because the seven characters of "NEWCLIP" are padded with a blank
    // to eight.
    const auto before = packet.Bytes();
    EXPECT_EQ(rbnSetMode(space.Handle(), packet.Cmd()), RBN_OK);
    EXPECT_EQ(packet.ChangedSince(before), Names{"szClip"});
    EXPECT_EQ(packet.ClipText(), "NEWCLIP ");

    // An ASSERT rather than an EXPECT: the lines below index added[0], which would be out of
    // bounds if the callback had not been made.
    ASSERT_EQ(log.added.size(), 1u);
    const CMasterClip& asked = log.added[0];
    EXPECT_EQ(NameOf(asked), "NEWCLIP ");
    EXPECT_EQ(FileOf(asked), file);
    EXPECT_EQ(asked.Record().dwSrcIn, 10u);
    EXPECT_EQ(asked.Record().dwSrcOut, 60u);
    EXPECT_EQ(asked.Range().dwIn, 500u);  // the position as the host gave it
    EXPECT_EQ(Created(asked), hxOSFileTimeCreated(file.c_str()));
    const CMasterClip stored = Stored(space, "NEWCLIP ");
    EXPECT_EQ(NameOf(stored), "NEWCLIP ");
    // The callback is shown whatever hxOSFileTimeCreated answers for the name, while the stored
    // clip must hold -1 when the file is missing. A missing file does not stop the add.
    EXPECT_EQ(Created(stored), file == missing ? -1 : hxOSFileTimeCreated(media.c_str()));
    EXPECT_EQ(stored.Range().dwIn, 0u);  // the first clip of a store starts the timeline
    // The length comes from the source points: 60 - 10 = 50.
    EXPECT_EQ(stored.Range().dwDur, 50u);
  }
}

// A bad add is turned down before it touches anything: one error line, no callback, no stored
// clip, and not even the padding of szClip. An empty name is refused here, whereas a name of
// blanks is accepted and altered, as BlankFirstCharacterBecomesACapital shows.
TEST(AddCommand, RefusedWithoutItsFlagsOrName) {
  struct Case {
    const char* what;
    uint32_t flags;
    const char* clip;
  };
  const std::vector<Case> cases = {
      {"no MCF_NAME", kAddFlags & ~MCF_NAME, "CLIP"},
      {"no MCF_IN", kAddFlags & ~MCF_IN, "CLIP"},
      {"no MCF_OUT", kAddFlags & ~MCF_OUT, "CLIP"},
      {"no position", kAddFlags & ~MCF_POS, "CLIP"},
      {"empty name", kAddFlags, ""},
      {"no flags", 0, "CLIP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CallbackLog log;
    ClipSpace space;
    space.Watch(log);
    Packet packet(200, MC_ADD);
    packet.Flags(c.flags).Clip(c.clip).File("clip.mov").In(0).Out(10);
    const auto before = packet.Bytes();
    LogCapture capture;
    EXPECT_EQ(rbnSetMode(space.Handle(), packet.Cmd()), RBN_E_BAD_COMMAND);
    EXPECT_EQ(capture.Lines(), (std::vector<LogLine>{{HX_LEVEL_ERROR, "rbnSetMode(0xE8097013)"}}));
    EXPECT_EQ(packet.ChangedSince(before), Names{});
    EXPECT_TRUE(log.added.empty());
    EXPECT_EQ(space.Names(), Names{});
    // The refusal leaves the command early, so this checks that the early way out gives up the
    // clip space's lock as well.
    EXPECT_TRUE(LockIsFree(space.Handle()));
  }
}

// The position is checked in the add callback because the store then places the clip itself, and
// the first clip lands at 0 whatever was asked. The upper limit is 10692000: that value passes,
// one more is cut back to it. With both position flags set the code wins over the result, so
// 20000000 is taken and clamped and 777 is ignored.
TEST(AddCommand, PositionIsClampedAndTakenFromCodeOrResult) {
  struct Case {
    uint32_t flags;
    uint32_t code;
    int32_t result;
    uint32_t in;
  };
  const std::vector<Case> cases = {
      {MCF_POS, 99, 1234, 1234},
      {MCF_POS, 99, 10692000, 10692000},
      {MCF_POS, 99, 10692001, 10692000},
      {MCF_POS, 99, -1, 10692000},  // a position is unsigned
      {MCF_POS_CODE, 5, 777, 5},
      {MCF_POS | MCF_POS_CODE, 20000000, 777, 10692000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    CallbackLog log;
    ClipSpace space;
    space.Watch(log);
    Packet packet(100, MC_ADD, c.code);
    // The result is signed in the packet but read as unsigned: -1 becomes 4294967295, far above
    // the limit, and ends at 10692000 rather than at 0.
    packet.Flags(MCF_NAME | MCF_IN | MCF_OUT | c.flags).Result(c.result).Clip("POSITION").In(0).Out(10);
    EXPECT_EQ(rbnSetMode(space.Handle(), packet.Cmd()), RBN_OK);
    ASSERT_EQ(log.added.size(), 1u);
    EXPECT_EQ(log.added[0].Range().dwIn, c.in);
  }
}

TEST(AddCommand, BlankFirstCharacterBecomesACapital) {
  for (const char* name : {"        ", " B"}) {
    SCOPED_TRACE(name);
    ClipSpace space;
    Packet packet(100, MC_ADD);
    packet.Flags(kAddFlags).Clip(name).In(0).Out(10);
    EXPECT_EQ(rbnSetMode(space.Handle(), packet.Cmd()), RBN_OK);
    const std::string shown = packet.ClipText();
    ASSERT_EQ(shown.size(), 8u);
    EXPECT_GE(shown[0], 'A');
    EXPECT_LE(shown[0], 'Z');
    // Only the first character is replaced; the rest is kept and padded. For " B" that leaves "B"
    // and 8 - 2 = 6 blanks, for eight blanks the seven that follow the first. Which capital is
    // chosen is left open, so the test checks just the range.
    EXPECT_EQ(shown.substr(1), std::string(name).substr(1).append(8 - std::strlen(name), ' '));
    // The name is written back to the packet exactly as stored, which is how the host learns what
    // its clip is now called.
    EXPECT_EQ(space.Names(), Names{shown});
  }
}

// The ninth character, X, is dropped both from the packet and from the stored name, so later
// commands find the clip as "LONGNAME".
TEST(AddCommand, NameWithoutZeroIsItsFirstEightCharacters) {
  ClipSpace space;
  Packet packet(100, MC_ADD);
  packet.Flags(kAddFlags).Clip("LONGNAMEX").In(0).Out(10);
  EXPECT_EQ(rbnSetMode(space.Handle(), packet.Cmd()), RBN_OK);
  EXPECT_EQ(packet.ClipText(), "LONGNAME");
  EXPECT_EQ(space.Names(), Names{"LONGNAME"});
}

// szFile starts at byte 85 and runs to the size the packet gives, so a packet of n bytes has room
// for n - 85 characters: 86 holds 1, 100 holds 15 and 5000 holds 4915. A name that fills this room
// has no ending zero, and the read must stop at the packet's end instead of looking for one.
TEST(AddCommand, FileNameEndsAtThePacketsEnd) {
  struct Case {
    uint32_t size;
    size_t fileChars;  // written without a zero when it fills szFile
    size_t stored;
  };
  const std::vector<Case> cases = {
      {85, 0, 0},
      {86, 1, 1},
      {100, 15, 15},
      {300, 40, 40},
      // Beyond the snapshot: the name is the caller's, not the snapshot's.
      {5000, 4915, 4915},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    ClipSpace space;
    Packet packet(c.size, MC_ADD);
    packet.Flags(kAddFlags).Clip("FILENAME").File(std::string(c.fileChars, 'p')).In(0).Out(10);
    EXPECT_EQ(rbnSetMode(space.Handle(), packet.Cmd()), RBN_OK);
    EXPECT_EQ(FileOf(Stored(space, "FILENAME")), std::string(c.stored, 'p'));
    EXPECT_TRUE(packet.GuardIntact());
  }
}

// Any host that needs to know whether its clip went in has to look for it: the callback answers 5,
// nothing is stored, and the command still returns RBN_OK without a log line.
TEST(AddCommand, RefusalByTheAddCallbackIsNotReported) {
  CallbackLog log;
  ClipSpace space;
  log.addAnswer = 5;
  space.Watch(log);
  Packet packet(100, MC_ADD);
  packet.Flags(kAddFlags).Clip("REFUSED").In(0).Out(10);
  LogCapture capture;
  EXPECT_EQ(rbnSetMode(space.Handle(), packet.Cmd()), RBN_OK);
  EXPECT_EQ(log.added.size(), 1u);
  EXPECT_EQ(space.Names(), Names{});
  EXPECT_TRUE(capture.Lines().empty());
}

// ---- Delete ------------------------------------------------------------------

TEST(DeleteCommand, DeleteAllKeepsItsProtectedPrefixes) {
  CallbackLog log;
  ClipSpace space;
  for (const char* name : {"::test1 ", "::BARS  ", "::black ", "::VTR_TC", "::Film  ", "::Edit  ", "::vtr_t ", "PLAIN   "}) {
    space.Add(name, name);
  }
  // Watching starts after the clips are in, so the log holds only the callbacks that the command
  // makes.
  space.Watch(log);
  Packet packet(100, MC_DELETE);
  packet.Flags(MCF_ALL).Clip("PLAIN");
  const auto before = packet.Bytes();
  EXPECT_EQ(rbnSetMode(space.Handle(), packet.Cmd()), RBN_OK);
  // Delete-all ignores the name sent with it and overwrites szClip with eight blanks.
  EXPECT_EQ(packet.ClipText(), "        ");
  EXPECT_EQ(packet.ChangedSince(before), Names{"szClip"});
  EXPECT_EQ(log.DeletedNames(), (Names{"::Edit  ", "::Film  ", "::vtr_t ", "PLAIN   "}));
  EXPECT_EQ(space.Names(), (Names{"::BARS  ", "::VTR_TC", "::black ", "::test1 "}));
  EXPECT_TRUE(LockIsFree(space.Handle()));
}

TEST(DeleteCommand, DeleteAllEmptiesAStoreOfOrdinaryClips) {
  CallbackLog log;
  ClipSpace space;
  for (const char* name : {"ONE     ", "TWO     ", "THREE   "}) space.Add(name, name);
  space.Watch(log);
  Packet packet(85, MC_DELETE2);
  // MCF_ALL takes precedence when MCF_NAME is set as well, so the missing name does no harm. A
  // packet of 85 bytes, with no room for szFile at all, is large enough for a delete.
  packet.Flags(MCF_ALL | MCF_NAME);
  EXPECT_EQ(rbnSetMode(space.Handle(), packet.Cmd()), RBN_OK);
  EXPECT_EQ(log.DeletedNames(), (Names{"ONE     ", "THREE   ", "TWO     "}));
  EXPECT_EQ(space.Names(), Names{});
}

TEST(DeleteCommand, NamedDeleteKeepsAllSixPrefixes) {
  struct Case {
    const char* clip;
    uint32_t result;
    Names deleted;
  };
  // A protected name is answered RBN_FAILED and stays, while a name that is not stored counts as
  // deleted and gets RBN_OK. Neither writes a log line, so the result is the only sign of a
  // protected clip.
  const std::vector<Case> cases = {
      {"::film", RBN_FAILED, {}},
      {"::EDIT", RBN_FAILED, {}},
      {"::Test9", RBN_FAILED, {}},
      {"::bars", RBN_FAILED, {}},
      {"PLAIN", RBN_OK, {"PLAIN   "}},
      {"NOTHERE", RBN_OK, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clip);
    CallbackLog log;
    ClipSpace space;
    for (const char* name : {"::film  ", "::EDIT  ", "::Test9 ", "::bars  ", "PLAIN   "}) space.Add(name, name);
    space.Watch(log);
    Packet packet(100, MC_DELETE);
    packet.Flags(MCF_NAME).Clip(c.clip);
    LogCapture capture;
    EXPECT_EQ(rbnSetMode(space.Handle(), packet.Cmd()), c.result);
    // szClip is padded even when the delete is then refused for its prefix: "::film" comes back as
    // "::film  ". Only a packet that fails the flag check comes back untouched.
    EXPECT_EQ(packet.ClipText(), (std::string(c.clip) + "        ").substr(0, 8));
    EXPECT_EQ(log.DeletedNames(), c.deleted);
    EXPECT_EQ(space.Names().size(), 5 - c.deleted.size());
    EXPECT_TRUE(capture.Lines().empty());
  }
}

TEST(DeleteCommand, RefusedWithoutAllOrName) {
  ClipSpace space;
  space.Add("PLAIN   ", "p");
  Packet packet(100, MC_DELETE);
  // A name in szClip is not enough without MCF_NAME; the command must not guess that PLAIN was
  // meant.
  packet.Flags(MCF_IN | MCF_OUT).Clip("PLAIN");
  const auto before = packet.Bytes();
  LogCapture capture;
  EXPECT_EQ(rbnSetMode(space.Handle(), packet.Cmd()), RBN_E_BAD_COMMAND);
  EXPECT_EQ(capture.Texts(), Names{"rbnSetMode(0xE8097013)"});
  EXPECT_EQ(packet.ChangedSince(before), Names{});
  EXPECT_EQ(space.Names(), Names{"PLAIN   "});
  EXPECT_TRUE(LockIsFree(space.Handle()));
}

// ---- Set points ----------------------------------------------------------------

namespace {

// One stored clip SHOT from 100 to 200 in its file, enclosed by 80 to 150.
void AddShot(ClipSpace& space, const char* name = "SHOT    ") {
  CMasterClip clip = MakeClip(name, "shot.mov", 100, 200);
  // The range ends at 150, before the source out of 200, so a recomputed range shows: it moves to
  // 200 or beyond when the clip is added again and stays at 150 when nothing changed.
  clip.Record().dwRangeIn = 80;
  clip.Record().dwRangeOut = 150;
  clip.Record().dwUser1 = 1;
  clip.Record().dwUser2 = 2;
  ASSERT_EQ(rbnAddClip(space.Handle(), &clip), RBN_OK);
}

}  // namespace

// A point counts only with its flag, and only if it asks for something new: an in that differs
// from the stored one, or an out later than it. Then the clip is silently removed and added again
// with its range widened. With in 50 the range start drops from 80 to 50; with in 120 it stays at
// 80. The range end follows the out point, 300 for a later out of 300. MCF_EXTRA values ride along
// with such a change and are dropped without one.
TEST(SetPointsEdit, ChangesOnlyWhatTheFlagsAndPointsAsk) {
  struct Case {
    const char* what;
    uint32_t flags;
    uint32_t in;
    uint32_t out;
    bool readded;
    uint32_t srcIn, srcOut, rangeIn, rangeOut, user1, user2;
  };
  const std::vector<Case> cases = {
      {"same out", MCF_NAME | MCF_OUT, 0, 200, false, 100, 200, 80, 150, 1, 2},
      {"earlier out", MCF_NAME | MCF_OUT, 0, 150, false, 100, 200, 80, 150, 1, 2},
      {"same in", MCF_NAME | MCF_IN, 100, 999, false, 100, 200, 80, 150, 1, 2},
      {"points without flags", MCF_NAME, 5, 999, false, 100, 200, 80, 150, 1, 2},
      {"new in below the range", MCF_NAME | MCF_IN, 50, 0, true, 50, 200, 50, 200, 1, 2},
      {"new in inside the range", MCF_NAME | MCF_IN, 120, 0, true, 120, 200, 80, 200, 1, 2},
      {"later out", MCF_NAME | MCF_OUT, 0, 300, true, 100, 300, 80, 300, 1, 2},
      {"both", MCF_NAME | MCF_IN | MCF_OUT, 90, 250, true, 90, 250, 80, 250, 1, 2},
      {"extra values", MCF_NAME | MCF_IN | MCF_EXTRA, 90, 0, true, 90, 200, 80, 200, 7, 8},
      {"extra values, nothing to change", MCF_NAME | MCF_EXTRA, 90, 0, false, 100, 200, 80, 150, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CallbackLog log;
    ClipSpace space;
    AddShot(space);
    space.Watch(log);
    Packet packet(100, MC_SET, MC_CODE_POINTS);
    packet.Flags(c.flags).Clip("SHOT").In(c.in).Out(c.out).User(7, 8);
    EXPECT_EQ(rbnSetMode(space.Handle(), packet.Cmd()), RBN_OK);
    EXPECT_EQ(packet.ClipText(), "SHOT    ");
    EXPECT_TRUE(log.deleted.empty());  // the removal is silent
    EXPECT_EQ(log.added.size(), c.readded ? 1u : 0u);
    const CMasterClip stored = Stored(space, "SHOT    ");
    EXPECT_EQ(NameOf(stored), "SHOT    ");
    EXPECT_EQ(FileOf(stored), "shot.mov");
    EXPECT_EQ(stored.Record().dwSrcIn, c.srcIn);
    EXPECT_EQ(stored.Record().dwSrcOut, c.srcOut);
    EXPECT_EQ(stored.Record().dwRangeIn, c.rangeIn);
    EXPECT_EQ(stored.Record().dwRangeOut, c.rangeOut);
    EXPECT_EQ(stored.Record().dwUser1, c.user1);
    EXPECT_EQ(stored.Record().dwUser2, c.user2);
    EXPECT_EQ(space.Names(), Names{"SHOT    "});
  }
}

TEST(SetPointsEdit, SpecialClipRangeEndsAtItsInPoint) {
  ClipSpace space;
  AddShot(space, "::BLACK ");
  Packet packet(100, MC_SET, MC_CODE_POINTS);
  packet.Flags(MCF_NAME | MCF_OUT).Clip("::BLACK").Out(400);
  EXPECT_EQ(rbnSetMode(space.Handle(), packet.Cmd()), RBN_OK);
  const CMasterClip stored = Stored(space, "::BLACK ");
  EXPECT_EQ(stored.Record().dwSrcOut, 400u);
  // An ordinary clip's range would have grown to the new out of 400. For this special clip it ends
  // at the source in, 100, although it was stored as 150.
  EXPECT_EQ(stored.Record().dwRangeOut, 100u);
}

TEST(SetPointsEdit, RefusalsAndMissingClip) {
  struct Case {
    const char* what;
    uint32_t flags;
    const char* clip;
    uint32_t result;
  };
  // A packet that names no clip is answered RBN_FAILED, but a proper name that is not stored gives
  // 1, so a host can tell the two apart. Copy-as differs: there a missing clip gets RBN_OK.
  const std::vector<Case> cases = {
      {"no MCF_NAME", MCF_IN, "SHOT", RBN_FAILED},
      {"blank name", MCF_NAME | MCF_IN, "        ", RBN_FAILED},
      {"empty name", MCF_NAME | MCF_IN, "", RBN_FAILED},
      {"no such clip", MCF_NAME | MCF_IN, "OTHER", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CallbackLog log;
    ClipSpace space;
    AddShot(space);
    space.Watch(log);
    Packet packet(100, MC_SET, MC_CODE_POINTS);
    packet.Flags(c.flags).Clip(c.clip).In(5);
    LogCapture capture;
    EXPECT_EQ(rbnSetMode(space.Handle(), packet.Cmd()), c.result);
    EXPECT_EQ(Stored(space, "SHOT    ").Record().dwSrcIn, 100u);
    EXPECT_TRUE(log.added.empty());
    EXPECT_TRUE(capture.Lines().empty());
  }
}

TEST(SetPointsEdit, CutsSzFileOnlyWhereItHasRoom) {
  for (uint32_t size : {85u, 86u, 93u, 94u, 95u, 200u}) {
    SCOPED_TRACE(size);
    ClipSpace space;
    AddShot(space);
    Packet packet(size, MC_SET, MC_CODE_POINTS);
    // The name is longer than the size - 85 bytes of szFile, so the field is full to the packet's
    // last byte. The new in of 150 differs from the stored 100, so the edit does take place.
    packet.Flags(MCF_NAME | MCF_IN).Clip("SHOT").In(150).File(std::string(size, 'f'));
    const auto before = packet.Bytes();
    EXPECT_EQ(rbnSetMode(space.Handle(), packet.Cmd()), RBN_OK);
    EXPECT_EQ(Stored(space, "SHOT    ").Record().dwSrcIn, 150u);
    // Cutting the file name to eight characters takes nine bytes with the zero: 85 + 9 = 94. At 93
    // there are only eight, so szFile is left as sent, and the points are changed all the same.
    if (size >= 94) {
      EXPECT_EQ(packet.FileText(), "ffffffff");
      EXPECT_EQ(packet.ChangedSince(before), (Names{"szClip", "szFile"}));
    } else {
      EXPECT_EQ(packet.ChangedSince(before), Names{"szClip"});
    }
    EXPECT_TRUE(packet.GuardIntact());
  }
}

TEST(SetPointsEdit, RefusedReaddPutsTheClipBackAsItWas) {
  CallbackLog log;
  ClipSpace space;
  space.Add("AFTER   ", "after.mov", 0, 40);
  AddShot(space);
  // Read back after the add, so it includes the place the store chose: AFTER takes 0 to 40 and the
  // spacing is 300, which puts SHOT at 340. The clip put back must return there.
  const CMasterClip was = Stored(space, "SHOT    ");
  log.addAnswer = 1;
  space.Watch(log);
  Packet packet(100, MC_SET, MC_CODE_POINTS);
  packet.Flags(MCF_NAME | MCF_IN | MCF_OUT | MCF_EXTRA).Clip("SHOT").In(10).Out(900).User(7, 8);
  EXPECT_EQ(rbnSetMode(space.Handle(), packet.Cmd()), RBN_OK);
  ASSERT_EQ(log.added.size(), 1u);  // the refused re-add; the put back is silent
  EXPECT_EQ(log.added[0].Record().dwSrcIn, 10u);
  EXPECT_TRUE(log.deleted.empty());
  const CMasterClip now = Stored(space, "SHOT    ");
  EXPECT_EQ(NameOf(now), "SHOT    ");
  EXPECT_EQ(FileOf(now), "shot.mov");
  EXPECT_EQ(now.Record().dwSrcIn, was.Record().dwSrcIn);
  EXPECT_EQ(now.Record().dwSrcOut, was.Record().dwSrcOut);
  EXPECT_EQ(now.Record().dwRangeIn, was.Record().dwRangeIn);
  EXPECT_EQ(now.Record().dwRangeOut, was.Record().dwRangeOut);
  EXPECT_EQ(now.Record().dwUser1, was.Record().dwUser1);
  EXPECT_EQ(now.Range().dwIn, was.Range().dwIn);
  EXPECT_EQ(now.Range().dwDur, was.Range().dwDur);
  EXPECT_EQ(space.Names(), (Names{"AFTER   ", "SHOT    "}));
}

TEST(SetPointsEdit, RefusedReaddLeavesTheTimelineAsItWas) {
  struct Case {
    const char* what;
    int32_t spacing;
  };
  // At the spacing 10691999 TAKE is placed past the timeline and clamped to
  // 10692000, where no layout would put it.
  for (const Case& c : std::vector<Case>{{"laid out", 300}, {"clamped", 10691999}}) {
    SCOPED_TRACE(c.what);
    CallbackLog log;  // outlives the clip space, whose last close calls it
    ClipSpace space;
    // The spacing has to be set before the adds, since each add works out its place from it. TAKE
    // lands at 50 + 300 = 350 in the first case; in the second 50 + 10691999 = 10692049 is cut to
    // 10692000.
    rbnSetClipSpacing(space.Handle(), c.spacing);
    // SHOT lies at 0 with 50 of its 100 frames; TAKE follows it.
    CMasterClip shot = MakeClip("SHOT    ", "shot.mov", 100, 200);
    // Half the clip's length on purpose: going through an ordinary add again could stretch it to
    // the full 100 frames, so a surviving 50 shows that the old duration was restored.
    shot.Range().dwDur = 50;
    ASSERT_EQ(rbnAddClip(space.Handle(), &shot), RBN_OK);
    space.Add("TAKE    ", "take.mov", 0, 40);
    const std::vector<CMasterClip> before = space.Clips();
    ASSERT_EQ(before.size(), 2u);
    ASSERT_EQ(before[0].Range().dwDur, 50u);
    log.addAnswer = 1;
    space.Watch(log);
    Packet packet(100, MC_SET, MC_CODE_POINTS);
    packet.Flags(MCF_NAME | MCF_OUT).Clip("SHOT").Out(300);
    EXPECT_EQ(rbnSetMode(space.Handle(), packet.Cmd()), RBN_OK);
    ASSERT_EQ(log.added.size(), 1u);
    const std::vector<CMasterClip> after = space.Clips();
    ASSERT_EQ(after.size(), before.size());
    // The other clip is compared too: with SHOT out, a new layout would move TAKE to the start, so
    // the put back has to restore its place as well as SHOT's.
    for (size_t i = 0; i < after.size(); ++i) {
      SCOPED_TRACE(NameOf(before[i]));
      EXPECT_EQ(NameOf(after[i]), NameOf(before[i]));
      EXPECT_EQ(after[i].Record().dwSrcOut, before[i].Record().dwSrcOut);
      EXPECT_EQ(after[i].Range().dwIn, before[i].Range().dwIn);
      EXPECT_EQ(after[i].Range().dwDur, before[i].Range().dwDur);
    }
    EXPECT_TRUE(log.deleted.empty());
  }
}

// ---- Copy as -------------------------------------------------------------------

TEST(CopyAsEdit, OutPointSentWithInZeroCountsFromTheClipsIn) {
  CallbackLog log;
  ClipSpace space;
  CMasterClip source = MakeClip("SOURCE  ", "source.mov", 500, 900);
  source.qwValue = 77;
  source.Record().llCreated = 1234;
  ASSERT_EQ(rbnAddClip(space.Handle(), &source), RBN_OK);
  space.Watch(log);
  Packet packet(100, MC_SET, MC_CODE_NAME);
  // szFile carries the new name here, not a file. An in of 0 stands for the source's own in, and
  // the out is then a length from there: 500 + 100 = 600. Both results are written back to the
  // packet.
  packet.Flags(MCF_NAME | MCF_IN | MCF_OUT).Clip("SOURCE").File("COPY").In(0).Out(100);
  const auto before = packet.Bytes();
  EXPECT_EQ(rbnSetMode(space.Handle(), packet.Cmd()), RBN_OK);
  EXPECT_EQ(packet.In(), 500u);
  EXPECT_EQ(packet.Out(), 600u);
  EXPECT_EQ(packet.ClipText(), "SOURCE  ");
  EXPECT_EQ(packet.FileText(), "COPY    ");
  EXPECT_EQ(packet.ChangedSince(before), (Names{"dwIn", "dwOut", "szClip", "szFile"}));
  ASSERT_EQ(log.added.size(), 1u);
  EXPECT_EQ(log.added[0].Range().dwDur, 100u);
  EXPECT_TRUE(log.deleted.empty());

  const CMasterClip copy = Stored(space, "COPY    ");
  EXPECT_EQ(NameOf(copy), "COPY    ");
  EXPECT_EQ(FileOf(copy), "source.mov");
  EXPECT_EQ(copy.Record().dwSrcIn, 500u);
  EXPECT_EQ(copy.Record().dwSrcOut, 600u);
  EXPECT_EQ(copy.Range().dwDur, 100u);
  // The copy takes over the file and the creation time but starts with qwValue at 0; the 77 stays
  // with the source.
  EXPECT_EQ(copy.qwValue, 0u);
  EXPECT_EQ(Created(copy), 1234);
  const CMasterClip kept = Stored(space, "SOURCE  ");
  EXPECT_EQ(kept.Record().dwSrcIn, 500u);
  EXPECT_EQ(kept.Record().dwSrcOut, 900u);
  EXPECT_EQ(kept.qwValue, 77u);
}

TEST(CopyAsEdit, PointsByFlags) {
  // The add callback sees the copy as the command built it; the store then
  // places it on its own timeline.
  struct Case {
    const char* what;
    uint32_t flags;
    uint32_t in, out;              // sent
    uint32_t packetIn, packetOut;  // written back
    uint32_t srcIn, srcOut;        // of the copy
    uint32_t timelineIn, dur;      // as the add callback sees them
  };
  // The flags decide the source points; the timeline place and length come from the packet's
  // points as written back, flagged or not. With out only, 100 becomes 600, so the copy covers 500
  // to 600, while its timeline starts at the unflagged 0 and lasts 600. With in only, 800 - 500
  // gives 300. Beyond the timeline the place is clamped to 10692000 but the source points are not;
  // a length of 100 then becomes 1, and one of 10692000 is kept.
  const std::vector<Case> cases = {
      {"points given", MCF_NAME | MCF_IN | MCF_OUT, 600, 700, 600, 700, 600, 700, 600, 100},
      {"out only, in 0", MCF_NAME | MCF_OUT, 0, 100, 0, 600, 500, 600, 0, 600},
      {"in only, in 0", MCF_NAME | MCF_IN, 0, 800, 500, 800, 500, 900, 500, 300},
      {"no points", MCF_NAME, 0, 50, 0, 50, 500, 900, 0, 50},
      {"in beyond the timeline", MCF_NAME | MCF_IN | MCF_OUT, 20000000, 20000100, 20000000, 20000100, 20000000,
       20000100, 10692000, 1},
      {"length of the whole timeline", MCF_NAME | MCF_IN | MCF_OUT, 20000000, 30692000, 20000000, 30692000, 20000000,
       30692000, 10692000, 10692000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CallbackLog log;
    ClipSpace space;
    space.Add("SOURCE  ", "source.mov", 500, 900);
    space.Watch(log);
    Packet packet(100, MC_SET, MC_CODE_NAME);
    packet.Flags(c.flags).Clip("SOURCE").File("COPY").In(c.in).Out(c.out);
    EXPECT_EQ(rbnSetMode(space.Handle(), packet.Cmd()), RBN_OK);
    EXPECT_EQ(packet.In(), c.packetIn);
    EXPECT_EQ(packet.Out(), c.packetOut);
    ASSERT_EQ(log.added.size(), 1u);
    EXPECT_EQ(NameOf(log.added[0]), "COPY    ");
    EXPECT_EQ(log.added[0].Record().dwSrcIn, c.srcIn);
    EXPECT_EQ(log.added[0].Record().dwSrcOut, c.srcOut);
    EXPECT_EQ(log.added[0].Range().dwIn, c.timelineIn);
    EXPECT_EQ(log.added[0].Range().dwDur, c.dur);
    const CMasterClip copy = Stored(space, "COPY    ");
    EXPECT_EQ(copy.Record().dwSrcIn, c.srcIn);
    EXPECT_EQ(copy.Record().dwSrcOut, c.srcOut);
  }
}

TEST(CopyAsEdit, RefusalsAndMissingClip) {
  struct Case {
    const char* what;
    uint32_t size;
    uint32_t flags;
    const char* clip;
    const char* file;
    uint32_t result;
  };
  const std::vector<Case> cases = {
      {"no MCF_NAME", 100, MCF_IN | MCF_OUT, "SOURCE", "COPY", RBN_FAILED},
      {"blank new name", 100, MCF_NAME, "SOURCE", "        ", RBN_FAILED},
      {"empty new name", 100, MCF_NAME, "SOURCE", "", RBN_FAILED},
      // No room in szFile for a padded name: answered as a blank one.
      {"szFile of 8 bytes", 93, MCF_NAME, "SOURCE", "COPYCOPY", RBN_FAILED},
      {"szFile of 0 bytes", 85, MCF_NAME, "SOURCE", "", RBN_FAILED},
      {"no such clip", 100, MCF_NAME, "OTHER", "COPY", RBN_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CallbackLog log;
    ClipSpace space;
    space.Add("SOURCE  ", "source.mov", 500, 900);
    space.Watch(log);
    Packet packet(c.size, MC_SET, MC_CODE_NAME);
    packet.Flags(c.flags).Clip(c.clip).File(c.file).In(0).Out(100);
    const auto before = packet.Bytes();
    EXPECT_EQ(rbnSetMode(space.Handle(), packet.Cmd()), c.result);
    // The untouched packet is checked for refusals alone. A missing clip is no refusal: it is
    // answered RBN_OK, and only the unchanged store and the absent callback show that nothing was
    // copied.
    if (c.result == RBN_FAILED) {
      EXPECT_EQ(packet.ChangedSince(before), Names{});
    }
    EXPECT_EQ(space.Names(), Names{"SOURCE  "});
    EXPECT_TRUE(log.added.empty());
    EXPECT_TRUE(packet.GuardIntact());
  }
}

TEST(CopyAsEdit, NineBytesOfSzFileAreEnough) {
  ClipSpace space;
  space.Add("SOURCE  ", "source.mov", 500, 900);
  // 94 - 85 = 9 bytes, just enough for the eight padded characters and a zero; one byte less is
  // refused in the test above.
  Packet packet(94, MC_SET, MC_CODE_NAME);
  packet.Flags(MCF_NAME).Clip("SOURCE").File("COPY");
  EXPECT_EQ(rbnSetMode(space.Handle(), packet.Cmd()), RBN_OK);
  EXPECT_EQ(packet.FileText(), "COPY    ");
  EXPECT_EQ(space.Names(), (Names{"COPY    ", "SOURCE  "}));
  EXPECT_TRUE(packet.GuardIntact());
}

// ---- Stamps and other edit codes -----------------------------------------------

TEST(StampEdit, SetsBothStampsFromResultOrIn) {
  struct Case {
    uint32_t code;
    int32_t result;
    uint32_t in;
    int32_t stamp;
  };
  // MC_CODE_STAMP takes the signed result and MC_CODE_STAMP_IN the in point, each ignoring the
  // other field. The edit writes nothing to the packet, so the stamp has to be read through a
  // later poll.
  const std::vector<Case> cases = {
      {MC_CODE_STAMP, 4242, 17, 4242},
      {MC_CODE_STAMP, -5, 17, -5},
      {MC_CODE_STAMP_IN, 4242, 17, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stamp);
    rbtest::DrivenClock clock(100000);
    ClipSpace space;
    space.Add("ONE     ", "one");
    Packet edit(100, MC_SET, c.code);
    edit.Result(c.result).In(c.in);
    const auto before = edit.Bytes();
    EXPECT_EQ(rbnSetMode(space.Handle(), edit.Cmd()), RBN_OK);
    EXPECT_EQ(edit.ChangedSince(before), Names{});

    // The poll comes within 10000 ms of the last check only for a stamp near
    // the clock; either way no watched file means no change.
    clock.Set(static_cast<uint32_t>(c.stamp) + 50);
    Packet poll(100, MC_GET, MC_CODE_STAMP);
    // The poll returns the stamp's bits as unsigned, so -5 comes back as 4294967291 here and as -5
    // in the signed result field below.
    EXPECT_EQ(rbnSetMode(space.Handle(), poll.Cmd()), static_cast<uint32_t>(c.stamp));
    EXPECT_EQ(poll.Result(), c.stamp);
    EXPECT_EQ(poll.In(), 0u);
    EXPECT_EQ(poll.Out(), 1u);
  }
}

TEST(OtherEdits, ClearAndUnlistedCodes) {
  struct Case {
    uint32_t code;
    uint32_t result;
  };
  for (const Case& c : std::vector<Case>{{MC_CODE_CLEAR, 0}, {MC_CODE_AFTER, 42}, {MC_CODE_FIRST, 42}, {93, 42}}) {
    SCOPED_TRACE(c.code);
    ClipSpace space;
    space.Add("ONE     ", "one");
    Packet packet(100, MC_SET, c.code);
    // The packet would be a valid set points edit, so a code wrongly led there would show as an in
    // point of 5 and a padded szClip. A code without an edit of its own answers with the 42 sent
    // as the result, and MC_CODE_CLEAR with 0.
    packet.Result(42).Flags(MCF_NAME | MCF_IN).Clip("ONE").In(5);
    const auto before = packet.Bytes();
    EXPECT_EQ(rbnSetMode(space.Handle(), packet.Cmd()), c.result);
    EXPECT_EQ(packet.ChangedSince(before), Names{});
    EXPECT_EQ(Stored(space, "ONE     ").Record().dwSrcIn, 0u);
    EXPECT_TRUE(LockIsFree(space.Handle()));
  }
}

// A clip whose out point is the not-found value 0x80000001 is found by the
// named delete, set points and copy as; before, each took it for missing.
TEST(NotFoundValue, EditsFindAClipThatHoldsIt) {
  CallbackLog log;  // outlives the clip space, whose last close calls it
  ClipSpace space;
  space.Add("HOLDER  ", "h", 0, RBN_NOT_FOUND);
  space.Watch(log);

  Packet points(100, MC_SET, MC_CODE_POINTS);
  points.Flags(MCF_NAME | MCF_IN).Clip("HOLDER").In(5);
  EXPECT_EQ(rbnSetMode(space.Handle(), points.Cmd()), RBN_OK);  // 1 would say "no such clip"
  EXPECT_EQ(Stored(space, "HOLDER  ").Record().dwSrcIn, 5u);

  Packet copy(100, MC_SET, MC_CODE_NAME);
  copy.Flags(MCF_NAME).Clip("HOLDER").File("COPY");
  EXPECT_EQ(rbnSetMode(space.Handle(), copy.Cmd()), RBN_OK);
  // The result alone proves nothing, because copy-as answers RBN_OK for a missing clip too; the
  // new name in the store shows that HOLDER was found.
  EXPECT_EQ(space.Names(), (Names{"COPY    ", "HOLDER  "}));

  // The delete comes last because the two edits before it need HOLDER in the store.
  Packet del(100, MC_DELETE);
  del.Flags(MCF_NAME).Clip("HOLDER");
  EXPECT_EQ(rbnSetMode(space.Handle(), del.Cmd()), RBN_OK);
  // A single entry: the earlier set points removed HOLDER as well, but without a callback. The
  // entry is also the proof of the find, since deleting a missing name returns RBN_OK.
  EXPECT_EQ(log.DeletedNames(), (Names{"HOLDER  "}));
  EXPECT_EQ(space.Names(), (Names{"COPY    "}));
}
