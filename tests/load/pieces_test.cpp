// The loader's small pieces for hosts that add clips one by one: a clip's
// checks, a point's parse, a name's cut, the escaping of notices and the
// names of the statuses.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <reelbin/reelbin_load.h>

using Text = std::string;

// A clip a CSV row could not hold is refused with why, as the row's error
// would say it; why is cut to its size and always terminated.
TEST(CheckClip, ClipsAListCannotHoldAreRefusedWithWhy) {
  // An empty dur stands for a row that gives none, which is not the same as a dur of 0. The why
  // text is compared only for refused clips.
  struct Case {
    Text name, file;
    uint32_t in, out;
    std::optional<uint32_t> dur;
    uint32_t status;
    const char* why;
  };
  for (const Case& c : std::vector<Case>{
           {"A", "a.mov", 0, 100, std::nullopt, RBL_OK, ""},
           {"A", "a.mov", 0, 100, 100, RBL_OK, ""},
           {"A", "a.mov", 7, 7, 0, RBL_OK, ""},
           {"A", "a.mov", 10, 5, std::nullopt, RBL_E_CLIP, "out before in"},
           {"A", "a.mov", 0, 100, 101, RBL_E_CLIP,
            "dur 101 is longer than the source (100 frames); a clip's timeline duration is at most its source length"},
           {"A\x1B", "a.mov", 0, 1, std::nullopt, RBL_E_CLIP,
            "clip name 'A\\x1B' has a control character, which an EDL cannot carry"},
           {"\xC3\xA9", "a\x7F.mov", 0, 1, std::nullopt, RBL_E_CLIP,
            "file name 'a\\x7F.mov' has a control character, which an EDL cannot carry"},
           {"A", Text(4081, 'f'), 0, 1, std::nullopt, RBL_OK, ""},
           {"A", Text(4082, 'f'), 0, 1, std::nullopt, RBL_E_CLIP,
            "file name of 4082 bytes is longer than an EDL line carries (4081)"},
       }) {
    SCOPED_TRACE(c.why);
    char why[256];
    // The fill leaves no zero byte in the buffer, so the string compare below can match only if
    // the call wrote its own terminator.
    std::memset(why, 'x', sizeof why);
    // No dur goes in as a null pointer. The row from 7 to 7 with dur 0 passes a real pointer to 0,
    // and that clip of no frames is accepted.
    const uint32_t* dur = c.dur ? &*c.dur : nullptr;
    EXPECT_EQ(rblCheckClip(c.name.c_str(), c.file.c_str(), c.in, c.out, dur, why, sizeof why), c.status);
    if (c.status != RBL_OK) {
      EXPECT_STREQ(why, c.why);
    }
    // The verdict must be the same for a host that wants only the status and passes no buffer.
    EXPECT_EQ(rblCheckClip(c.name.c_str(), c.file.c_str(), c.in, c.out, dur, nullptr, 0), c.status);
  }
  // Five bytes hold four characters and the terminator, so "out before in" is cut to "out " with
  // its trailing space.
  char small[5];
  std::memset(small, 'x', sizeof small);
  EXPECT_EQ(rblCheckClip("A", "a", 10, 5, nullptr, small, sizeof small), RBL_E_CLIP);
  EXPECT_STREQ(small, "out ");
  EXPECT_EQ(rblCheckClip(nullptr, "a", 0, 1, nullptr, nullptr, 0), RBL_E_ARGUMENT);
  EXPECT_EQ(rblCheckClip("A", nullptr, 0, 1, nullptr, nullptr, 0), RBL_E_ARGUMENT);
}

// A point is a frame count or a timecode at the rate and drop frame; the
// frames are written only when it reads.
TEST(ParseFrames, PointsAreFrameCountsOrTimecodes) {
  // The frames column counts only where read is 1. A refused row is held to the value the variable
  // had before the call.
  struct Case {
    const char* text;
    uint32_t fps, drop;
    int32_t read;
    uint32_t frames;
  };
  // Drop frame skips labels, not frames: at 30 the labels ;00 and ;01 are missing from each minute
  // not divisible by ten. So 00:01:00;02 is 1800 + 2 - 2 = 1800, 00:10:00;00 is 18000 - 9 * 2 =
  // 17982, and 00:01:00;00 names no frame. At 60 four labels go, so 00:01:00;04 is 3600. The count
  // 4294967296 is one more than 32 bits hold, and frame 25 does not exist at 25 per second.
  for (const Case& c : std::vector<Case>{
           {"250", 25, 0, 1, 250},
           {"0", 30, 0, 1, 0},
           {"4294967295", 30, 0, 1, 4294967295u},
           {"00:00:10:00", 25, 0, 1, 250},
           {"01:00:00:00", 24, 0, 1, 86400},
           {"1:00:00:00", 25, 0, 1, 90000},
           {"00:01:00;02", 30, 1, 1, 1800},
           {"00:10:00;00", 30, 1, 1, 17982},
           {"00:01:00;04", 60, 1, 1, 3600},
           {"4294967296", 30, 0, 0, 0},
           {"-1", 30, 0, 0, 0},
           {" 12", 30, 0, 0, 0},
           {"", 30, 0, 0, 0},
           {"00:00:00:25", 25, 0, 0, 0},
           {"00:01:00;00", 30, 1, 0, 0},
           {"00:00:01:00", 29, 0, 0, 0},
           {"00:00:01:00", 25, 1, 0, 0},
           {"00:00:01:00", 30, 2, 0, 0},
       }) {
    SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.fps) + (c.drop != 0 ? " drop" : ""));
    // No row expects 7 frames, so a 7 afterwards shows that the call left the variable alone.
    uint32_t frames = 7;
    EXPECT_EQ(rblParseFrames(c.text, std::strlen(c.text), c.fps, c.drop, &frames), c.read);
    EXPECT_EQ(frames, c.read == 1 ? c.frames : 7u);
  }
  // Only the length given is read.
  uint32_t frames = 7;
  // The text goes on after the two bytes given; reading to its terminator would make this 2500.
  EXPECT_EQ(rblParseFrames("2500", 2, 25, 0, &frames), 1);
  EXPECT_EQ(frames, 25u);
  EXPECT_EQ(rblParseFrames(nullptr, 0, 25, 0, &frames), 0);
  EXPECT_EQ(rblParseFrames("25", 2, 25, 0, nullptr), 0);
}

// A name is cut to at most most bytes, backing off to a character's start.
TEST(CutLength, NamesAreCutOnACharacterBoundary) {
  // Both most and kept count bytes, not characters.
  struct Case {
    Text text;
    size_t most;
    size_t kept;
  };
  // The euro sign fills bytes 6 to 8 of its text, so a limit of 8 would split it and the cut falls
  // back to 6, while a limit of 9 keeps it whole. The four-byte character after "abcdefg" ends at
  // byte 11, so limits of 8 and 10 both fall back to 7. A first character that does not fit leaves
  // nothing.
  for (const Case& c : std::vector<Case>{
           {"\xC3\x9C" "berfahrt", 8, 8},
           {"\xC3\x9C" "berfahrt", 1, 0},
           {"\xC3\x9C" "berfahrt", 2, 2},
           {"abc", 8, 3},
           {"abcdefgh", 8, 8},
           {"abcdef\xE2\x82\xAC" "x", 8, 6},
           {"abcdef\xE2\x82\xAC", 9, 9},
           {"abcdefg\xF0\x9F\x8E\xAC", 8, 7},
           {"abcdefg\xF0\x9F\x8E\xAC", 10, 7},
           {"abc", 0, 0},
       }) {
    SCOPED_TRACE(c.text + " to " + std::to_string(c.most));
    EXPECT_EQ(rblCutLength(c.text.data(), c.text.size(), c.most), c.kept);
  }
  // The length given bounds the result too: three of the six bytes are offered, so 3 comes back
  // although 8 would be allowed.
  EXPECT_EQ(rblCutLength("abcdef", 3, 8), 3u);
  EXPECT_EQ(rblCutLength(nullptr, 0, 8), 0u);
}

// Escaping as snprintf writes: the whole length is returned, what fits is
// written and terminated, nothing past size is touched.
TEST(Escape, TextIsEscapedAsNoticesShowIt) {
  // The size of shown is also the expected return value, which leaves out the terminator.
  struct Case {
    Text text;
    Text shown;
  };
  // Bytes that do not form valid UTF-8 are escaped one by one, and so are the bytes of control
  // characters, including the two-byte U+0085. U+00A0, just past that control range, stays as it
  // is. The text with a zero byte is built with its length, since a plain literal would end there.
  for (const Case& c : std::vector<Case>{
           {"plain text", "plain text"},
           {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
           {"\xE9t\xE9", "\\xE9t\\xE9"},
           {"a\tb\rc\nd", "a\\tb\\rc\\nd"},
           {"\x1B[0m", "\\x1B[0m"},
           {Text("a\0b", 3), "a\\x00b"},
           {"\x7F", "\\x7F"},
           {"\xC2\x85", "\\xC2\\x85"},
           {"\xC2\xA0", "\xC2\xA0"},
           {"\xC0\x80", "\\xC0\\x80"},
           {"\xED\xA0\x80", "\\xED\\xA0\\x80"},
           {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
           {"\xF0\x9F\x8E\xAC", "\xF0\x9F\x8E\xAC"},
           {"\xF0\x9F\x8E", "\\xF0\\x9F\\x8E"},
       }) {
    SCOPED_TRACE(c.shown);
    char out[64];
    EXPECT_EQ(rblEscape(c.text.data(), c.text.size(), out, sizeof out), c.shown.size());
    EXPECT_EQ(Text(out), c.shown);
    // With no buffer the call only measures, so a host can size its buffer first and add one byte
    // for the terminator.
    EXPECT_EQ(rblEscape(c.text.data(), c.text.size(), nullptr, 0), c.shown.size());
  }
  struct Cut {
    size_t size;
    Text written;
  };
  // The escaped text is the six characters a\x1Bb. A size of 4 keeps three of them and the
  // terminator, so a cut may fall inside an escape. Size 7 is the exact fit, and 8 leaves one byte
  // spare.
  for (const Cut& c : std::vector<Cut>{{1, ""}, {2, "a"}, {4, "a\\x"}, {7, "a\\x1Bb"}, {8, "a\\x1Bb"}}) {
    SCOPED_TRACE(c.size);
    char out[16];
    std::memset(out, '#', sizeof out);
    // The literal is split because b is a hex digit and would otherwise be read as part of the
    // \x1B escape.
    EXPECT_EQ(rblEscape("a\x1B" "b", 3, out, c.size), 6u);
    EXPECT_EQ(Text(out), c.written);
    // This is the first byte past the size given. The array is larger than the largest size tried,
    // so reading it stays in bounds.
    EXPECT_EQ(out[c.size], '#');
  }
  // With size 0 there is no room even for a terminator, so the buffer must stay as it was.
  char untouched = '#';
  EXPECT_EQ(rblEscape("abc", 3, &untouched, 0), 3u);
  EXPECT_EQ(untouched, '#');
  EXPECT_EQ(rblEscape(nullptr, 5, nullptr, 0), 0u);
}

// UTF-8 as the standard defines it: what notices show as it is, and what
// the tool writes into XML and JSON unchanged.
TEST(CharacterLength, OnlyValidUtf8IsACharacter) {
  // A length of 0 means that no valid character starts the text.
  struct Case {
    Text text;
    size_t length;
  };
  // The rows sit on the edges of UTF-8: F4 8F BF BF is U+10FFFF, the last code point, and F4 90 80
  // 80 is one past it. C1 BF, E0 9F BF and F0 8F BF BF are overlong forms, ED A0 80 and ED BF BF
  // are the first and last surrogates, and the short rows lack a continuation byte.
  for (const Case& c : std::vector<Case>{
           {"a", 1},
           {Text("\0", 1), 1},
           {"\xC3\xA9t", 2},
           {"\xC2\x85", 2},
           {"\xE2\x80\xA8", 3},
           {"\xF0\x9F\x8E\xAC", 4},
           {"\xF4\x8F\xBF\xBF", 4},
           {"\xF4\x90\x80\x80", 0},
           {"\xF5\x80\x80\x80", 0},
           {"\xFF", 0},
           {"\xC0\x80", 0},
           {"\xC1\xBF", 0},
           {"\xE0\x9F\xBF", 0},
           {"\xF0\x8F\xBF\xBF", 0},
           {"\xED\xA0\x80", 0},
           {"\xED\xBF\xBF", 0},
           {"\x80", 0},
           {"\xC3", 0},
           {"\xE2\x82", 0},
           {"\xC3(", 0},
       }) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    // Only the first character is measured, so the row with a t after its two-byte character still
    // gives 2.
    EXPECT_EQ(rblCharacterLength(c.text.data(), c.text.size()), c.length);
  }
  EXPECT_EQ(rblCharacterLength(nullptr, 3), 0u);
  EXPECT_EQ(rblCharacterLength("a", 0), 0u);
}

// The table is kept by hand: a new status needs its own row here, and one numbered right after
// RBL_E_RATE also breaks the check for unnamed values at the end.
TEST(StatusName, EveryStatusIsNamed) {
  struct Case {
    uint32_t status;
    const char* name;
  };
  for (const Case& c : std::vector<Case>{
           {RBL_OK, "RBL_OK"},
           {RBL_E_ARGUMENT, "RBL_E_ARGUMENT"},
           {RBL_E_OPTIONS, "RBL_E_OPTIONS"},
           {RBL_E_UNREADABLE, "RBL_E_UNREADABLE"},
           {RBL_E_LINES, "RBL_E_LINES"},
           {RBL_E_LAYOUT, "RBL_E_LAYOUT"},
           {RBL_E_NO_MEMORY, "RBL_E_NO_MEMORY"},
           {RBL_E_NOT_CLIPS, "RBL_E_NOT_CLIPS"},
           {RBL_E_UNWRITABLE, "RBL_E_UNWRITABLE"},
           {RBL_E_CLIP, "RBL_E_CLIP"},
           {RBL_E_NO_OTIO, "RBL_E_NO_OTIO"},
           {RBL_E_WRITE, "RBL_E_WRITE"},
           {RBL_E_NO_MEDIA, "RBL_E_NO_MEDIA"},
           {RBL_E_MEDIA, "RBL_E_MEDIA"},
           {RBL_E_RATE, "RBL_E_RATE"},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(rblStatusName(c.status), c.name);
  }
  // An unknown value gives null, not a placeholder text, so callers must check before printing it.
  // The library's own RBN_FAILED is not a loader status and has no name here either.
  for (const uint32_t other : {1u, RBL_E_RATE + 1, 0xE80A0000u, RBN_FAILED}) EXPECT_EQ(rblStatusName(other), nullptr);
}
