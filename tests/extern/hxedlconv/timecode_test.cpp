// The timecode value type: format and parse as a pair, at every rate, with
// and without drop-frame.
#include <reelbin/hxedlconv.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A refusal comes back as a word that no timecode can equal, so it shows up as a plain mismatch in
// the comparing test.
std::string Format(uint32_t rate, uint32_t drop, uint64_t frames) {
  const EDLTIMECODE tc{rate, drop};
  char text[EDL_TIMECODE_SIZE];
  if (edlFormatTimecode(&tc, frames, text, sizeof text) == 0) return "refused";
  return text;
}

// The count, or -1 when the text is refused.
int64_t Parse(uint32_t rate, uint32_t drop, const std::string& text) {
  const EDLTIMECODE tc{rate, drop};
  // Preset to an unlikely count, so a parse that reports success without storing a result does not
  // pass for frame 0.
  uint32_t frames = 0xDEADBEEF;
  if (edlParseTimecode(&tc, text.data(), text.size(), &frames) == 0) return -1;
  // Widening to 64 bits keeps the largest count, 4294967295, positive and apart from the -1 of a
  // refusal.
  return frames;
}

// The count is 64 bits wide as the formatter takes it, but a row must stay within 32 bits because
// the parser has to give it back.
struct Case {
  uint32_t rate, drop;
  uint64_t frames;
  const char* text;
};

// Each case both ways: the count formats as the text and the text parses back.
const std::vector<Case> kPairs = {
    {24, 0, 0, "00:00:00:00"},          {24, 0, 23, "00:00:00:23"},       {24, 0, 24, "00:00:01:00"},
    {24, 0, 86400, "01:00:00:00"},      {25, 0, 90000, "01:00:00:00"},    {25, 0, 1, "00:00:00:01"},
    {30, 0, 108000, "01:00:00:00"},     {50, 0, 49, "00:00:00:49"},       {50, 0, 180000, "01:00:00:00"},
    {60, 0, 3600, "00:01:00:00"},       {30, 0, 10692000, "99:00:00:00"}, {30, 0, 10800000, "100:00:00:00"},
    {30, 1, 0, "00:00:00;00"},          {30, 1, 1799, "00:00:59;29"},     {30, 1, 1800, "00:01:00;02"},
    {30, 1, 17981, "00:09:59;29"},      {30, 1, 17982, "00:10:00;00"},    {30, 1, 17984, "00:10:00;02"},
    {30, 1, 107892, "01:00:00;00"},     {60, 1, 3599, "00:00:59;59"},     {60, 1, 3600, "00:01:00;04"},
    {60, 1, 35964, "00:10:00;00"},      {30, 0, 4294967295u, "39768:12:56:15"},
};

TEST(Timecode, FormatAndParseArePairs) {
  for (const Case& c : kPairs) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Format(c.rate, c.drop, c.frames), c.text);
    EXPECT_EQ(Parse(c.rate, c.drop, c.text), static_cast<int64_t>(c.frames));
  }
}

TEST(Timecode, DropFrameRoundTripsEveryFrameOfAnHour) {
  for (uint32_t rate : {30u, 60u}) {
    // A drop-frame hour at 30 has 107892 frames, so running to 108000 also crosses the carry into
    // the second hour. At 60 the hour ends at 215784 and the loop at 216000.
    for (uint32_t frames = 0; frames < rate * 3600; ++frames) {
      const std::string text = Format(rate, 1, frames);
      ASSERT_EQ(Parse(rate, 1, text), frames) << text;
    }
  }
}

TEST(Timecode, ParseTakesEitherSeparatorAndLongHours) {
  struct In { uint32_t rate, drop; const char* text; int64_t frames; };
  // The separator does not choose the counting, the drop field does: 00:01:00:02 with drop 1 is
  // frame 1800, where plain counting would give 1802. Hours may have one digit or leading zeros.
  for (const In& c : std::vector<In>{{30, 0, "01;00;00;00", 108000},
                                      {30, 1, "00:01:00:02", 1800},
                                      {25, 0, "1:00:00:00", 90000},
                                      {25, 0, "000001:00:00:00", 90000}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Parse(c.rate, c.drop, c.text), c.frames);
  }
}

TEST(Timecode, ParseRefusesWhatIsNoTimecode) {
  struct In { uint32_t rate, drop; const char* text; };
  // The drop-frame rows name numbers that do not exist: minute 1 starts at ;02 at 30 and at ;04 at
  // 60. The last two rows have well-formed text and fail on the counting alone.
  for (const In& c : std::vector<In>{
           {30, 0, ""}, {30, 0, "00:00:00"}, {30, 0, "00:00:00:00:00"}, {30, 0, "00:00:00:0"},
           {30, 0, "00:00:00:000"}, {30, 0, "00:60:00:00"}, {30, 0, "00:00:60:00"}, {30, 0, "00:00:00:30"},
           {24, 0, "00:00:00:24"}, {30, 0, "00.00.00.00"}, {30, 0, " 00:00:00:00"}, {30, 0, "00:00:00:00 "},
           {30, 0, "0a:00:00:00"}, {30, 0, "-1:00:00:00"}, {30, 0, "1234567:00:00:00"},
           {30, 0, "39768:12:56:16"},  // one past 32 bits
           {30, 1, "00:01:00;00"}, {30, 1, "00:01:00;01"}, {60, 1, "00:01:00;03"},
           {29, 0, "00:00:00:00"}, {24, 1, "00:00:00:00"}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Parse(c.rate, c.drop, c.text), -1);
  }
}

TEST(Timecode, ParseReadsOnlyItsLength) {
  const EDLTIMECODE tc{25, 0};
  // The first 11 characters are one second, 25 frames. Reading on would make the frames field
  // 00999.
  const char text[] = "00:00:01:00999";
  uint32_t frames = 0;
  ASSERT_EQ(edlParseTimecode(&tc, text, 11, &frames), 1);
  EXPECT_EQ(frames, 25u);
  EXPECT_EQ(edlParseTimecode(&tc, nullptr, 0, &frames), 0);
  EXPECT_EQ(edlParseTimecode(&tc, nullptr, 3, &frames), 0);
  EXPECT_EQ(edlParseTimecode(nullptr, text, 11, &frames), 0);
}

TEST(Timecode, FormatRefusesASmallBufferAndBadCounting) {
  const EDLTIMECODE tc{25, 0};
  // Room for the 11 characters but not for the terminator. The refusal must also leave the first
  // byte as it was.
  char text[11];
  std::memset(text, 'x', sizeof text);
  EXPECT_EQ(edlFormatTimecode(&tc, 0, text, sizeof text), 0u);
  EXPECT_EQ(text[0], 'x');
  char room[12];
  // The returned length leaves out the terminator, so 12 bytes of room give 11.
  EXPECT_EQ(edlFormatTimecode(&tc, 0, room, sizeof room), 11u);
  EXPECT_STREQ(room, "00:00:00:00");
  const EDLTIMECODE dropAt25{25, 1};
  EXPECT_EQ(edlFormatTimecode(&dropAt25, 0, room, sizeof room), 0u);
  EXPECT_EQ(edlFormatTimecode(nullptr, 0, room, sizeof room), 0u);
}

}  // namespace

namespace {

// The fields by the textbook arithmetic: a drop-frame count gets back the
// frame numbers its minutes leave out (rate / 15 of every minute but each
// tenth), then the nominal fields follow.
std::string Textbook(uint32_t rate, uint32_t drop, uint64_t frames) {
  uint64_t all = frames;
  if (drop != 0) {
    const uint64_t dropped = rate / 15;
    // Ten minutes lose numbers in nine of them: at 30 that is 18000 - 18 = 17982 frames.
    const uint64_t perTen = uint64_t{rate} * 600 - 9 * dropped;
    const uint64_t perMinute = uint64_t{rate} * 60 - dropped;
    const uint64_t tens = frames / perTen;
    const uint64_t rest = frames % perTen;
    // The first minute of each ten keeps all its numbers, so it is longer by the dropped amount,
    // which is taken off before dividing. At 30, frame 1800 gives (1800 - 2) / 1798 = 1, adds 2
    // and becomes 1802, or 00:01:00;02; frame 1799 gives 0 and stays. The guard keeps the unsigned
    // subtraction from wrapping when rest is 0 or 1.
    all += 9 * dropped * tens + (rest > dropped ? dropped * ((rest - dropped) / perMinute) : 0);
  }
  char text[64];
  std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu%c%02llu",
                static_cast<unsigned long long>(all / rate / 3600), static_cast<unsigned long long>(all / rate / 60 % 60),
                static_cast<unsigned long long>(all / rate % 60), drop != 0 ? ';' : ':',
                static_cast<unsigned long long>(all % rate));
  return text;
}

TEST(Timecode, FormatAgreesWithTheTextbookFieldsAtEveryCounting) {
  struct Counting { uint32_t rate, drop; };
  const std::vector<Counting> countings = {{24, 0}, {25, 0}, {30, 0}, {30, 1}, {50, 0}, {60, 0}, {60, 1}};
  // Around every field's carry, across a day and far past it.
  std::vector<uint64_t> counts;
  // Several bases sit one frame before a carry, so the eight steps cross it: 2589407 is the last
  // frame of a drop-frame day at 30, and 5178815 the same at 60.
  for (uint64_t base : {0ull, 1799ull, 17981ull, 107892ull, 2589407ull, 5178815ull, 10692000ull, 4294967295ull,
                        1099511627776ull, 18446744073709551615ull / 61}) {
    for (uint64_t step = 0; step < 8; ++step) counts.push_back(base + step);
  }
  // 997 shares no factor with any of the rates, so the samples keep shifting through the frame
  // numbers. The range passes a full day at 60, which is 5184000 frames.
  for (uint64_t frames = 0; frames < 6000000; frames += 997) counts.push_back(frames);
  for (const Counting& c : countings) {
    for (const uint64_t frames : counts) {
      // Compared as text only, since many of these counts do not fit the 32-bit result of the
      // parser.
      ASSERT_EQ(Format(c.rate, c.drop, frames), Textbook(c.rate, c.drop, frames))
          << c.rate << (c.drop != 0 ? " drop" : "") << " frames " << frames;
    }
  }
}

TEST(Timecode, FormatRefusesATextTooSmallForItsTerminator) {
  const EDLTIMECODE tc{30, 0};
  struct Sized { uint64_t frames; size_t size; size_t length; };
  // Sizes come in pairs, one byte short and then exact. 10800000 frames are 100:00:00:00, 12
  // characters, so 12 bytes are refused and 13 suffice. The largest 64-bit count needs 15 hour
  // digits, 24 characters in all.
  for (const Sized& c : std::vector<Sized>{{0, 11, 0}, {0, 12, 11}, {10800000, 12, 0}, {10800000, 13, 12},
                                         {18446744073709551615ull, 24, 0}, {18446744073709551615ull, 25, 24}}) {
    SCOPED_TRACE(c.frames);
    char text[EDL_TIMECODE_SIZE];
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(edlFormatTimecode(&tc, c.frames, text, c.size), c.length);
    EXPECT_EQ(text[c.size], 'x');  // never a byte past the size given
  }
}

}  // namespace
