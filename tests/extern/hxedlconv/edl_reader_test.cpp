// The CMX 3600 reader: the lines it reads, the lines it refuses with their
// line numbers, transitions, comments, FCM changes, and the round trip with
// the writer.
#include <reelbin/hxedlconv.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Holds an event after the callback has returned: the std::string members copy the text behind the
// EDLEVENT pointers. Expected values and OnEvent fill it by position, and seven neighbouring
// members share one type, so a changed order would still compile while comparing the wrong values.
// Points are in frames: at 25 fps a source in of 00:00:01:00 is srcIn 25.
struct Ev {
  uint32_t line, number, srcIn, srcOut, recIn, recOut, drop;
  char transition;
  uint32_t frames;
  std::string reel, channels, clip, file;
  uint32_t fileFrom;
  // Compares each member, so an expected Ev must state the whole event; a wrong fileFrom or line
  // fails a test that is mainly about names.
  bool operator==(const Ev&) const = default;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of Ev. Without
// it a failed comparison would show the object's raw bytes instead of its fields.
std::ostream& operator<<(std::ostream& out, const Ev& e) {
  return out << e.line << ":" << e.number << " " << e.reel << " " << e.channels << " " << e.transition << e.frames
             << " " << e.srcIn << "-" << e.srcOut << " " << e.recIn << "-" << e.recOut << " drop " << e.drop
             << " clip '" << e.clip << "' file '" << e.file << "' from " << e.fileFrom;
}

// One call of the message callback, with the text copied. The tests compare kind, line and wording
// together, so a reworded message in the reader has to be changed here as well.
struct Msg {
  uint32_t kind, line;
  std::string text;
  bool operator==(const Msg&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Msg& m) {
  return out << "kind " << m.kind << " line " << m.line << " '" << m.text << "'";
}

// The collector of one read. Its address travels through the reader as the user pointer, and
// OnEvent and OnMessage append to it, so both vectors keep the order of the calls. The status is
// what the read function returned: 1 for a list without error lines, 0 when a line was refused, -1
// when the read could not be done at all.
struct Read {
  int32_t status = 0;
  EDLREADRESULT result{};
  std::vector<Ev> events;
  std::vector<Msg> messages;

  // Leaves out warnings and not-applied notices, so a test can pin down the refused lines without
  // listing the notices a list also earns. The order is that of the messages, and a line with two
  // errors would appear twice.
  std::vector<uint32_t> ErrorLines() const {
    std::vector<uint32_t> lines;
    for (const Msg& m : messages) {
      if (m.kind == EDL_MSG_ERROR) lines.push_back(m.line);
    }
    return lines;
  }
};

// The user pointer must be a Read; the cast is unchecked. Each text pointer of the event builds a
// std::string, which a null pointer would break, so the tests depend on the reader handing over a
// string even when there is no name comment. The transition is narrowed to its letter, 'C', 'D' or
// 'W' in the expected events.
void OnEvent(void* user, const EDLEVENT* e) {
  static_cast<Read*>(user)->events.push_back(Ev{e->dwLine, e->dwNumber, e->dwSrcIn, e->dwSrcOut, e->dwRecIn,
                                                e->dwRecOut, e->dwDropFrame, static_cast<char>(e->dwTransition),
                                                e->dwTransitionFrames, e->pszReel, e->pszChannels, e->pszClip,
                                                e->pszFile, e->dwFileFrom});
}

// Shares the Read of OnEvent through the same user pointer, which lets one read be checked for its
// events and its messages together.
void OnMessage(void* user, uint32_t kind, uint32_t line, const char* text) {
  static_cast<Read*>(user)->messages.push_back(Msg{kind, line, text});
}

// Reads from memory with an explicit length, so a NUL inside the text reaches the reader instead
// of ending it. The settings are initialised first and then changed, as the other order could lose
// the rate. Rate and drop are only the starting point: an FCM line in the text overrides the drop
// setting.
Read ReadText(const std::string& text, uint32_t rate = 25, uint32_t drop = 0) {
  EDLLISTSTRUCT settings;
  edlInitEdlListStruct(&settings);
  settings.dwFrameRate = rate;
  settings.dwDropFrame = drop;
  Read read;
  read.status = edlReadBuffer(text.data(), text.size(), &settings, &OnEvent, &OnMessage, &read, &read.result);
  return read;
}

const char* const kHeader = "TITLE: Bulletin\nFCM: NON-DROP FRAME\n\n";

// Puts one event line at a time through the reader. The rows mark the edges of the syntax: event
// numbers of 3 to 6 digits pass while 2 and 7 are refused, a duration has at most 3 digits, and
// frame 25 does not exist at 25 fps. Rows with afterCut set get a cut line put before them, since
// a transition without one is refused whatever its own syntax.
TEST(EdlRead, EventLinesGoodAndBad) {
  // A transition line follows the cut line of its number.
  struct Case { const char* line; bool good; bool afterCut = false; };
  for (const Case& c : std::vector<Case>{
           {"001  AX       V     C        00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:00", true},
           {"001  AX V C 00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:00", true},
           {"1234 AX V C 00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:00", true},
           {"123456 AX V C 00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:00", true},
           {"001 BL V C 00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00", true},
           {"001 A001_C002_0911XY.mov V C 00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:00", true},
           {"001 R1 A C 00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:00", true},
           {"001 R1 A2 C 00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:00", true},
           {"001 R1 A7 C 00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:00", true},
           {"001 R1 AA C 00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:00", true},
           {"001 R1 AA/V C 00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:00", true},
           {"001 R1 B C 00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:00", true},
           {"001 R1 V D 025 00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:00", true, true},
           {"001 R1 V W001 010 00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:00", true, true},
           {"001 R1 V K 000 00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:00", true, true},
           {"001 R1 V KB 005 00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:00", true, true},
           {"001 R1 V C 00;00;01;00 00:00:02;00 00:00:00:00 00:00:01:00", true},
           {"001 R1 V C 00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:00\r", true},
           // A reel with blanks in it, as DaVinci Resolve writes its leaders.
           {"001  Head Leader V     C        01:00:00:00 01:00:02:00 00:59:58:00 01:00:00:00", true},
           {"001 Tail Leader V D 012 00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:00", true, true},
           {"01 R1 V C 00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:00", false},
           {"1234567 R1 V C 00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:00", false},
           {"001 R1 X C 00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:00", false},
           {"001 R1 V X 00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:00", false},
           {"001 R1 V D 00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:00", false, true},
           {"001 R1 V D 1000 00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:00", false, true},
           {"001 R1 V C 00:00:01:00 00:00:02:00 00:00:00:00", false},
           {"001 R1 V C 00:00:01:25 00:00:02:00 00:00:00:00 00:00:01:00", false},
           // A source plays forwards; reverse play is an M2 line's.
           {"001 R1 V C 00:00:02:00 00:00:01:00 00:00:00:00 00:00:01:00", false},
           // A record out before its in point runs past midnight, unless even
           // that cannot explain it.
           {"001 R1 V C 00:00:01:00 00:00:02:00 23:59:59:00 00:00:00:00", true},
           {"001 R1 V C 00:00:01:00 00:00:02:00 30:00:00:00 00:00:00:00", false},
           {"001 R1 V C 00:00:01:00 00:00:02:00 00:60:00:00 00:60:01:00", false},
           // A transition needs a cut line of its number before it.
           {"001 R1 V D 025 00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:00", false},
           {"001 R1 V C 00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:00 extra", false},
           {"001 R1 V 008 00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:00", false, true},
           {"001 R1 D 008 00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:00", false},
           {"HELLO WORLD", false},
           {"001 R1 V C 00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:0\x01", false}}) {
    SCOPED_TRACE(c.line);
    // A cut of zero frames with the same number, 001, as the rows. It is there only to be paired:
    // a good transition absorbs it, so the list still yields one event and not two.
    const std::string cut = c.afterCut ? "001 R0 V C 00:00:00:00 00:00:00:00 00:00:00:00 00:00:00:00\n" : "";
    const Read read = ReadText(std::string(kHeader) + cut + c.line + "\n");
    // One refused line is enough to turn the status to 0, even when the cut line before it was
    // read.
    EXPECT_EQ(read.status, c.good ? 1 : 0);
    // A transition line that cannot be read leaves its cut line an event.
    EXPECT_EQ(read.events.size(), c.good || c.afterCut ? 1u : 0u);
    // The line number tells which of the two lines became the event. With a cut line at 4 the
    // transition is at 5, so a reader that kept the cut and dropped the transition would pass the
    // count above but fail here.
    if (c.good) {
      ASSERT_FALSE(read.events.empty());
      EXPECT_EQ(read.events.back().line, c.afterCut ? 5u : 4u);
    }
    const uint32_t line = c.afterCut ? 5 : 4;
    // Only errors are compared. When a transition is refused, its cut line stays behind with zero
    // frames, which may earn a warning that is no concern of this test.
    EXPECT_EQ(read.ErrorLines(), c.good ? std::vector<uint32_t>{} : std::vector<uint32_t>{line});
  }
}

// Comments belong to the event line before them. The lines count from the header: events at 4, 9
// and 11, with three comments and a blank line after the first. The list mixes LF and CR LF and
// has a star without a blank after it; neither may change a name or a line number.
TEST(EdlRead, AnEventTakesItsNamesFromItsComments) {
  const Read read = ReadText(std::string(kHeader) +
                             "001  NEWS     V     C        00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:00\n"
                             "* FROM CLIP NAME: NEWS LATE\n"
                             "* SOURCE FILE: /media/news late.mov\n"
                             "* COMMENT: kept out\n"
                             "\n"
                             "002  SPORT    AA/V  C        00:00:00:00 00:00:00:10 00:00:01:00 00:00:01:10\r\n"
                             "*FROM CLIP NAME:  Sport\r\n"
                             "003  WEATHER  V     C        00:00:00:00 00:00:00:10 00:00:01:00 00:00:01:10\n"
                             "* FROM CLIP NAME: A clip name far longer than the eight bytes of a reel\n");
  // Status and count are asserted, not merely expected, because the lines below index into the
  // events.
  ASSERT_EQ(read.status, 1);
  ASSERT_EQ(read.events.size(), 3u);
  EXPECT_EQ(read.events[0],
            (Ev{4, 1, 25, 50, 0, 25, 0, 'C', 0, "NEWS", "V", "NEWS LATE", "/media/news late.mov", EDL_FILE_COMMENT}));
  // Without a source-file comment the file is the reel, so that two clips
  // of one reel share it.
  EXPECT_EQ(read.events[1], (Ev{9, 2, 0, 10, 25, 35, 0, 'C', 0, "SPORT", "AA/V", "Sport", "SPORT", EDL_FILE_REEL}));
  // The clip name comes whole from its comment; no reel-sized limit applies to it. This event has
  // the same record range as the one before, 25 to 35, and the reader does not object to the
  // overlap.
  EXPECT_EQ(read.events[2], (Ev{11, 3, 0, 10, 25, 35, 0, 'C', 0, "WEATHER", "V",
                                "A clip name far longer than the eight bytes of a reel", "WEATHER", EDL_FILE_REEL}));
  EXPECT_EQ(std::string(read.result.szTitle), "Bulletin");
  EXPECT_EQ(read.result.dwHasTitle, 1u);
  EXPECT_EQ(read.result.dwLines, 12u);
  // The unknown '* COMMENT:' line is passed over without a message, unlike the LOC and colour
  // comments, which are reported as not applied.
  EXPECT_TRUE(read.messages.empty());
}

// The dissolve of a real list: the cut line names the clip going out (the
// event before), the transition line is the clip coming in, with its whole
// source range; the cut after it is the same clip going on.
TEST(EdlRead, DissolveAndWipeHandOverTheIncomingClip) {
  const Read read = ReadText(std::string(kHeader) +
                             "010  CAM1     V     C        10:02:01:00 10:02:11:00 01:00:10:00 01:00:20:00\n"
                             "* FROM CLIP NAME:  harbour_wide\n"
                             "011  CAM2     V     C        10:02:11:00 10:02:11:00 01:00:20:00 01:00:20:00\n"
                             "011  CAM2     V     D    012 10:05:30:05 10:05:31:17 01:00:20:00 01:00:21:12\n"
                             "* FROM CLIP NAME:  harbour_wide\n"
                             "* TO CLIP NAME:  harbour_close\n"
                             "012  CAM2     V     C        10:05:31:17 10:05:33:00 01:00:21:12 01:00:22:20\n"
                             "* FROM CLIP NAME:  harbour_close\n"
                             "013  CAM2     V     C        10:05:33:00 10:05:33:00 01:00:22:20 01:00:22:20\n"
                             "013  TAPE9    V     W001 025 00:10:00:00 00:10:04:00 01:00:22:20 01:00:26:20\n"
                             "* FROM CLIP NAME: harbour_close\n"
                             "* SOURCE FILE: /media/t9.mxf\n");
  EXPECT_EQ(read.status, 1);
  ASSERT_EQ(read.events.size(), 4u);
  // One hour at 25 fps, 3600 * 25. So 10:02:01:00 is 10 hours plus 121 seconds, 10 * hour + 3025.
  const uint32_t hour = 90000;
  EXPECT_EQ(read.events[0], (Ev{4, 10, 10 * hour + 3025, 10 * hour + 3275, hour + 250, hour + 500, 0, 'C', 0, "CAM1",
                                "V", "harbour_wide", "CAM1", EDL_FILE_REEL}));
  // The range is the one on the transition line: 10:05:30:05 is 330 * 25 + 5 = 8255 past ten hours
  // and the out point 8292, 37 frames as in the record. The 12 frames of the dissolve are handed
  // over beside it and shorten neither range.
  EXPECT_EQ(read.events[1], (Ev{7, 11, 10 * hour + 8255, 10 * hour + 8292, hour + 500, hour + 537, 0, 'D', 12, "CAM2",
                                "V", "harbour_close", "CAM2", EDL_FILE_REEL}));
  // Its source begins at 8292, where the dissolve's source ended. That makes it the same clip
  // running on, and its FROM CLIP NAME is its own name because the line is a cut.
  EXPECT_EQ(read.events[2].clip, "harbour_close");
  EXPECT_EQ(read.events[2].srcIn, 10 * hour + 8292);
  // Without a TO CLIP NAME the incoming clip is its reel; the SOURCE FILE
  // after the transition line names the outgoing clip's file, not its own.
  EXPECT_EQ(read.events[3], (Ev{13, 13, 15000, 15100, hour + 570, hour + 670, 0, 'W', 25, "TAPE9", "V", "TAPE9",
                                "TAPE9", EDL_FILE_REEL}));
  EXPECT_TRUE(read.messages.empty());
}

// Pairing depends on the event number and, when picture and sound both have cuts, on the channels.
// Each row lists the events as line, clip and channels, and the lines of the errors. No row has a
// reel comment, so unless a name comment is given the clip name is the reel.
TEST(EdlRead, TransitionsPairWithTheCutLineOfTheirNumber) {
  // The tail of a cut line without length, standing at record 00:00:01:00. The incoming tail below
  // starts at that same record point. Both begin with a blank and end with a line feed so that
  // they can be appended straight to the first fields.
  const std::string cut = " 00:00:00:00 00:00:00:00 00:00:01:00 00:00:01:00\n";
  const std::string in = " 00:00:10:00 00:00:11:00 00:00:01:00 00:00:02:00\n";
  struct Case { const char* what; std::string lines; std::vector<std::string> events; std::vector<uint32_t> errors; };
  for (const Case& c : std::vector<Case>{
           // The sound's transition goes out of the sound's cut line.
           {"picture and sound each with its own cut",
            "005 BL V C" + cut + "005 BL A C" + cut + "005 IN V D 010" + in + "005 IN A D 010" + in,
            {"6 IN V", "7 IN A"}, {}},
           {"a transition whose number has no cut line", "005 IN V D 010" + in, {}, {4}},
           {"a cut line of another number", "004 BL V C" + cut + "005 IN V D 010" + in, {"4 BL V"}, {5}},
           {"a cut line that carries picture is an event too",
            "005 LONG V C 00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00\n005 IN V D 010" + in,
            {"4 LONG V", "5 IN V"}, {}},
           {"the transition's comments name both sides",
            "005 LONG V C 00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00\n005 IN V D 010" + in +
                "* FROM CLIP NAME: long one\n* TO CLIP NAME: in one\n",
            {"4 long one V", "5 in one V"}, {}}}) {
    SCOPED_TRACE(c.what);
    const Read read = ReadText(kHeader + c.lines);
    std::vector<std::string> events;
    for (const Ev& e : read.events) events.push_back(std::to_string(e.line) + " " + e.clip + " " + e.channels);
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(read.ErrorLines(), c.errors);
    for (const Msg& m : read.messages) {
      // Other kinds are skipped because an unpaired zero-length cut, as in the row with number
      // 004, can bring a warning. Both rows that fail do so on transition 005, so a single text
      // serves for them.
      if (m.kind != EDL_MSG_ERROR) continue;
      EXPECT_EQ(m.text, "transition D of event 005 has no cut line of its number before it");
    }
  }
}

// Repeated event numbers (a list past 999 events starts again at 001) are
// read in file order: a transition pairs with the nearest cut line of its
// number before it.
TEST(EdlRead, RepeatedEventNumbersAreReadInFileOrder) {
  const Read read = ReadText(std::string(kHeader) +
                             "001 A V C 00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00\n"
                             "002 B V C 00:00:00:00 00:00:01:00 00:00:01:00 00:00:02:00\n"
                             "001 C V C 00:00:00:00 00:00:01:00 00:00:02:00 00:00:03:00\n"
                             "001 C V C 00:00:01:00 00:00:01:00 00:00:03:00 00:00:03:00\n"
                             "001 D V D 005 00:00:05:00 00:00:06:00 00:00:03:00 00:00:04:00\n");
  EXPECT_EQ(read.status, 1);
  std::vector<std::string> seen;
  // Joins number, clip and transition letter, so "1DD" is event 001, clip D, a dissolve. The clip
  // is the reel, as the list has no name comments.
  for (const Ev& e : read.events) seen.push_back(std::to_string(e.number) + e.clip + e.transition);
  EXPECT_EQ(seen, (std::vector<std::string>{"1AC", "2BC", "1CC", "1DD"}));
}

// The two events are written differently but both start at frame 1800. In drop frame at 30, minute
// one begins at 00:01:00:02, because numbers 00 and 01 are skipped: 1802 - 2 = 1800. In non-drop
// 00:01:00:00 is 60 * 30 = 1800. Equal frames with different drop values show that the FCM line
// between them took effect.
TEST(EdlRead, FcmChangesTheCountingMidListAndMayBeMissing) {
  const std::string events = "001 A V C 00:01:00:02 00:01:00:03 00:00:00:00 00:00:00:01\n"
                             "FCM: NON-DROP FRAME\n"
                             "002 B V C 00:01:00:00 00:01:00:01 00:00:00:00 00:00:00:01\n";
  // With no FCM line before the first event, the drop setting passed in decides how it is counted.
  const Read missing = ReadText(events, 30, 1);
  ASSERT_EQ(missing.status, 1);
  ASSERT_EQ(missing.events.size(), 2u);
  EXPECT_EQ(missing.events[0].srcIn, 1800u);
  EXPECT_EQ(missing.events[0].drop, 1u);
  EXPECT_EQ(missing.events[1].srcIn, 1800u);
  EXPECT_EQ(missing.events[1].drop, 0u);
  EXPECT_EQ(missing.result.dwHasTitle, 0u);

  // Here the settings say non-drop and the list's first line says drop, and the list wins.
  const Read changed = ReadText("FCM: DROP FRAME\n" + events, 30, 0);
  ASSERT_EQ(changed.status, 1);
  EXPECT_EQ(changed.events[0].srcIn, 1800u);
  // Stays 1 although a later FCM line returns to non-drop, so the result does not report the
  // counting in force at the end. A host that needs the counting of an event must take it from the
  // event.
  EXPECT_EQ(changed.result.dwDropFrame, 1u);

  // A drop-frame number that does not exist, and drop frame at 25.
  EXPECT_EQ(ReadText("FCM: DROP FRAME\n001 A V C 00:01:00:00 00:01:00:03 00:00:00:00 00:00:00:01\n", 30).ErrorLines(),
            (std::vector<uint32_t>{2}));
  // Drop-frame counting is refused at 25 fps. The error belongs to the FCM line, before any event
  // is read.
  EXPECT_EQ(ReadText("FCM: DROP FRAME\n", 25).ErrorLines(), (std::vector<uint32_t>{1}));
  EXPECT_EQ(ReadText("FCM: SOMETIMES\n", 25).messages,
            (std::vector<Msg>{{EDL_MSG_ERROR, 1, "unknown FCM: 'SOMETIMES'"}}));
}

// Two M2 lines and two LOC lines are in the list to show that notices of one kind are not folded
// together. The REM line at 8 and the '>>> SOURCE' line at 9 bring no notice, which is why the
// expected lines jump from 7 to 10.
TEST(EdlRead, LinesNotAppliedAreReportedOneByOneByKind) {
  const Read read = ReadText(std::string(kHeader) +
                             "001 A V C 00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:00\n"
                             "M2   A       050.0                00:00:01:00\n"
                             "AUD  3    4\n"
                             "EFFECTS NAME IS CROSS DISSOLVE\n"
                             "REM anything\n"
                             ">>> SOURCE A A\n"
                             "SPLIT:     AUDIO DELAY=  00:00:00:05\n"
                             "002 B V C 00:00:01:00 00:00:02:00 00:00:01:00 00:00:02:00\n"
                             "M2   B       000.0                00:00:01:00\n"
                             "* LOC: 00:00:01:10 YELLOW check the cut\n"
                             "* ASC_SOP (1.0 1.0 1.0)(0.0 0.0 0.0)(1.0 1.0 1.0)\n"
                             "* LOC: 00:00:01:20 RED\n");
  // Lines that are not applied do not lower the status; a host learns of them only through the
  // messages and the count.
  EXPECT_EQ(read.status, 1);
  EXPECT_EQ(read.events.size(), 2u);
  struct Seen { uint32_t kind, line; std::string text; bool operator==(const Seen&) const = default; };
  std::vector<Seen> seen;
  for (const Msg& m : read.messages) seen.push_back({m.kind, m.line, m.text});
  const uint32_t na = EDL_MSG_NOT_APPLIED;
  EXPECT_EQ(seen, (std::vector<Seen>{{na, 5, "M2 speed change not applied"},
                                     {na, 6, "AUD channels not applied"},
                                     {na, 7, "effect name not applied"},
                                     {na, 10, "SPLIT delay not applied"},
                                     {na, 12, "M2 speed change not applied"},
                                     {na, 13, "LOC marker not applied"},
                                     {na, 14, "colour decision not applied"},
                                     {na, 15, "LOC marker not applied"}}));
  EXPECT_EQ(read.result.dwNotApplied, 8u);
  EXPECT_EQ(read.result.dwWarnings, 0u);
}

// Our own lists carry clamped clips: a record shorter than its source is
// read as it stands, with a warning; an M2 line explains the difference. A
// source that runs backwards is no clip at all.
TEST(EdlRead, SourceAndRecordLengthsThatDifferAreAWarning) {
  // The first event has 50 source frames on 25 record frames and no M2 line, the second has the
  // same lengths but is followed by one. Whether to warn can therefore be decided only once the
  // lines after an event are known.
  const Read read = ReadText(std::string(kHeader) +
                             "001 A V C 00:00:01:00 00:00:03:00 00:00:00:00 00:00:01:00\n"
                             "002 B V C 00:00:01:00 00:00:03:00 00:00:01:00 00:00:02:00\n"
                             "M2   B       050.0                00:00:01:00\n"
                             "003 C V C 00:00:03:00 00:00:01:00 00:00:02:00 00:00:03:00\n"
                             "004 D V C 00:00:03:00 00:00:05:00 00:00:03:00 00:00:04:00\n");
  EXPECT_EQ(read.status, 0);
  ASSERT_EQ(read.events.size(), 3u);
  // The source out point stays 75, as written; the reader does not trim the source to the 25
  // frames of the record.
  EXPECT_EQ(read.events[0].srcOut, 75u);
  EXPECT_EQ(read.events[2].clip, "D");
  std::vector<std::string> reported;
  for (const Msg& m : read.messages) {
    // Drops the notice that the M2 line itself brings, so that what remains is the warnings and
    // the error.
    if (m.kind == EDL_MSG_NOT_APPLIED) continue;
    reported.push_back(std::to_string(m.kind) + " " + std::to_string(m.line) + ": " + m.text);
  }
  EXPECT_EQ(reported, (std::vector<std::string>{"3 4: source length 50 frames, record length 25 frames",
                                                "1 7: source out before source in",
                                                "3 8: source length 50 frames, record length 25 frames"}));
  EXPECT_EQ(read.result.dwWarnings, 2u);
}

// Keywords without their star are still recognised, in small letters too. The four such lines are
// 5, 6, 8 and 9, and the marker at 9 counts among them besides getting its own notice.
TEST(EdlRead, CommentsWithoutTheirStarAreReadWithOneWarning) {
  const Read read = ReadText(std::string(kHeader) +
                             "001 R1 V C 00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:00\n"
                             "FROM CLIP NAME: shot1\n"
                             "SOURCE FILE: /media/shot1.mov\n"
                             "002 R2 V C 00:00:01:00 00:00:02:00 00:00:01:00 00:00:02:00\n"
                             "from clip name:  shot2\n"
                             "LOC: 00:00:01:10 BLUE\n");
  EXPECT_EQ(read.status, 1);
  ASSERT_EQ(read.events.size(), 2u);
  EXPECT_EQ(read.events[0].clip, "shot1");
  EXPECT_EQ(read.events[0].file, "/media/shot1.mov");
  EXPECT_EQ(read.events[1].clip, "shot2");
  ASSERT_EQ(read.messages.size(), 2u);
  EXPECT_EQ(read.messages[0].kind, EDL_MSG_NOT_APPLIED);
  EXPECT_EQ(read.messages[0].text, "LOC marker not applied");
  EXPECT_EQ(read.messages[1].kind, EDL_MSG_WARNING);
  EXPECT_EQ(read.messages[1].line, 5u);
  EXPECT_EQ(read.messages[1].text, "comment lines without '*' read as comments (4 lines)");
}

// Each rate is tried at its highest frame number and, for most, one past it. Drop frame takes 2
// numbers a minute at 30 and 4 at 60, except in every tenth minute: one hour at 30 loses 54 * 2 =
// 108, so 01:00:00;29 is 108029 - 108 = 107921, and ten minutes at 60 are 36000 - 36 = 35964.
TEST(EdlRead, EachRateAndDropFrameCountsItsTimecodes) {
  struct Case { uint32_t rate, drop; const char* timecode; uint32_t frames; const char* error; };
  for (const Case& c : std::vector<Case>{
           {24, 0, "01:00:00:23", 86423, nullptr}, {24, 0, "01:00:00:24", 0, "source in frame 24 too large for 24 fps"},
           {25, 0, "01:00:00:24", 90024, nullptr}, {25, 0, "01:00:00:25", 0, "source in frame 25 too large for 25 fps"},
           {30, 0, "01:00:00:29", 108029, nullptr}, {30, 0, "01:00:00:30", 0, "source in frame 30 too large for 30 fps"},
           {30, 1, "01:00:00;29", 107921, nullptr}, {30, 1, "00:01:00;02", 1800, nullptr},
           {30, 1, "00:01:00;01", 0, "bad source in timecode '00:01:00;01'"},
           {50, 0, "00:00:01:49", 99, nullptr}, {60, 1, "00:10:00;00", 35964, nullptr},
           {60, 0, "00:00:00:60", 0, "source in frame 60 too large for 60 fps"}}) {
    SCOPED_TRACE(c.timecode);
    const std::string fcm = c.drop != 0 ? "FCM: DROP FRAME\n" : "FCM: NON-DROP FRAME\n";
    // The timecode under test is both source in and source out. The event then has no length and
    // source out can never be before source in, whatever the row's timecode.
    const Read read = ReadText(fcm + "001 R1 V C " + c.timecode + " " + c.timecode + " 00:00:00:00 00:00:00:00\n",
                               c.rate, c.drop);
    if (c.error != nullptr) {
      EXPECT_EQ(read.status, 0);
      // Source out is just as wrong as source in, yet one message is expected: the reader gives up
      // on a line at its first bad field.
      ASSERT_EQ(read.messages.size(), 1u);
      EXPECT_EQ(read.messages[0].kind, EDL_MSG_ERROR);
      EXPECT_EQ(read.messages[0].line, 2u);
      EXPECT_EQ(read.messages[0].text, c.error);
      EXPECT_TRUE(read.events.empty());
    } else {
      // Messages are not checked in this branch, because a cut of zero frames may be given a
      // warning.
      ASSERT_EQ(read.events.size(), 1u);
      EXPECT_EQ(read.events[0].srcIn, c.frames);
      EXPECT_EQ(read.events[0].drop, c.drop);
    }
  }
}

TEST(EdlRead, LfCrLfAndCrLineEndsReadAlike) {
  const std::string lines[] = {"TITLE: Ends", "FCM: NON-DROP FRAME", "",
                               "001 R1 V C 00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:00",
                               "* FROM CLIP NAME: first", "",
                               "002 R2 A2 C 00:00:01:00 00:00:02:00 00:00:01:00 00:00:02:00",
                               "* FROM CLIP NAME: second"};
  std::vector<Read> reads;
  for (const char* end : {"\n", "\r\n", "\r"}) {
    std::string text;
    for (const std::string& line : lines) text += line + end;
    reads.push_back(ReadText(text));
  }
  // The last line without its end, classic Mac style.
  std::string bare;
  // The separator goes before each line but the first, so the text ends without one. The last line
  // must still be read, and counted, when the text stops right behind it.
  for (const std::string& line : lines) bare += (bare.empty() ? "" : "\r") + line;
  reads.push_back(ReadText(bare));
  for (const Read& read : reads) {
    EXPECT_EQ(read.status, 1);
    EXPECT_STREQ(read.result.szTitle, "Ends");
    EXPECT_EQ(read.result.dwLines, 8u);
    ASSERT_EQ(read.events.size(), 2u);
    EXPECT_EQ(read.events[0], (Ev{4, 1, 25, 50, 0, 25, 0, 'C', 0, "R1", "V", "first", "R1", EDL_FILE_REEL}));
    EXPECT_EQ(read.events[1], (Ev{7, 2, 25, 50, 25, 50, 0, 'C', 0, "R2", "A2", "second", "R2", EDL_FILE_REEL}));
  }
}

// The channels field is passed on as its text and not translated to tracks; even NONE makes an
// event. All the events share one record range, so the reader must not merge or refuse events that
// overlap.
TEST(EdlRead, AudioChannelsAreHandedOverAsWritten) {
  std::string text = kHeader;
  const std::vector<std::string> channels = {"V", "A", "A2", "A4", "AA", "AA/V", "A/V", "B", "NONE"};
  uint32_t number = 1;
  for (const std::string& c : channels) {
    // The longest line built here has 62 characters, so 96 bytes hold it with its end. The width
    // of three digits is needed, as shorter event numbers are refused.
    char line[96];
    std::snprintf(line, sizeof line, "%03u R1 %s C 00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:00\n", number++,
                  c.c_str());
    text += line;
  }
  const Read read = ReadText(text);
  EXPECT_EQ(read.status, 1);
  std::vector<std::string> seen;
  for (const Ev& e : read.events) seen.push_back(e.channels);
  EXPECT_EQ(seen, channels);
}

// A record that straddles midnight, as the writer's 24-hour wrap leaves it,
// runs on past midnight.
TEST(EdlRead, ARecordPastMidnightRunsOn) {
  // Both ranges of the first event last 20 seconds, 500 frames, but only if the record out is
  // taken as the next day's. Without that the record would end before it starts.
  const Read read = ReadText(std::string(kHeader) +
                             "001 R1 V C 00:00:00:00 00:00:20:00 23:59:50:00 00:00:10:00\n"
                             "002 R1 V C 00:00:20:00 00:00:30:00 00:00:10:00 00:00:20:00\n");
  EXPECT_EQ(read.status, 1);
  ASSERT_EQ(read.events.size(), 2u);
  const uint32_t day = 24 * 3600 * 25;
  EXPECT_EQ(read.events[0].recIn, day - 250);
  // The out point exceeds a day's 2160000 frames, so that out minus in is still the length: (day +
  // 250) - (day - 250) = 500. A host must not assume that points stay below 24 hours.
  EXPECT_EQ(read.events[0].recOut, day + 250);
  // The next event starts at 250 and not at day + 250. Running past midnight is worked out for
  // each event alone and is not carried to the following ones.
  EXPECT_EQ(read.events[1].recIn, 250u);
  EXPECT_TRUE(read.messages.empty());
}

// Four kinds of bad line stand between good events: unknown text at 5, a bad timecode at 6, a line
// one byte over the limit at 8 and a NUL within a line at 9. The string holding the NUL is given
// its length, as it would otherwise end at that byte.
TEST(EdlRead, ErrorsCarryTheirLineNumbersAndTheRestIsStillRead) {
  const Read read = ReadText(std::string(kHeader) +
                             "001 A V C 00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:00\n"
                             "garbage\n"
                             "002 B V C 00:00:01:00 00:00:02:00 00:00:01:00 bad\n"
                             "003 C V C 00:00:01:00 00:00:02:00 00:00:01:00 00:00:02:00\n" +
                             std::string(EDL_LINE_MAX + 1, 'x') + "\n" + std::string("a\0b\n", 4));
  EXPECT_EQ(read.status, 0);
  EXPECT_EQ(read.ErrorLines(), (std::vector<uint32_t>{5, 6, 8, 9}));
  EXPECT_EQ(read.result.dwErrors, 4u);
  ASSERT_EQ(read.events.size(), 2u);
  EXPECT_EQ(read.events[1].clip, "C");
  EXPECT_NE(read.messages[0].text.find("not an EDL line"), std::string::npos);
  EXPECT_NE(read.messages[1].text.find("record out"), std::string::npos);
}

// Separates -1, where nothing was read, from 0 and 1. A rate of 29 is not accepted, and a null
// text is refused when a length comes with it. Null callbacks, null settings and a null result are
// all allowed, so a host may read just for the status.
TEST(EdlRead, RefusesBadSettingsAndTakesEmptyText) {
  EDLLISTSTRUCT settings;
  edlInitEdlListStruct(&settings);
  settings.dwFrameRate = 29;
  EXPECT_EQ(edlReadBuffer("", 0, &settings, nullptr, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(edlReadBuffer(nullptr, 5, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
  EDLREADRESULT result;
  // Null with length 0 counts as an empty list, which is a good one. AnyBytesAreSafe needs this,
  // since the data pointer of an empty vector may be null.
  EXPECT_EQ(edlReadBuffer(nullptr, 0, nullptr, nullptr, nullptr, nullptr, &result), 1);
  EXPECT_EQ(result.dwEvents, 0u);
  EXPECT_EQ(edlReadFile("/nonexistent/x.edl", nullptr, nullptr, nullptr, nullptr, nullptr), -1);
}

// Random bytes and random mixes of EDL pieces: every call returns, and each
// event is whole. Run under the sanitizers, this is what shows a read past
// the buffer.
TEST(EdlRead, AnyBytesAreSafe) {
  // The seed is fixed, and the numbers are taken with % rather than through a distribution, whose
  // results may differ between standard libraries. A failing round can therefore be repeated from
  // its number.
  std::mt19937 random(12);
  // Pieces of real syntax get the text past the first checks, which plain random bytes would
  // seldom do. The single NUL is built with a count, as a literal would give an empty string.
  const std::vector<std::string> pieces = {"001", " ", "AX", "V", "C", "D", "025", "00:00:01:00", ";", ":",
                                           "\n", "\r\n", "* FROM CLIP NAME:", "* SOURCE FILE:", "FCM: DROP FRAME",
                                           "TITLE:", "M2", "002", std::string(1, '\0'), "\xff",
                                           std::string(1, '\x1A'), "|", ">>> SOURCE", "* TO FILE:", "\xEF\xBB\xBF"};
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    // Between 0 and 59 pieces, so empty texts are among the rounds. About a quarter of the pieces
    // are single random bytes.
    const int n = static_cast<int>(random() % 60);
    for (int i = 0; i < n; ++i) {
      if (random() % 4 == 0) {
        text += static_cast<char>(random() % 256);
      } else {
        text += pieces[random() % pieces.size()];
      }
    }
    // An exact-size heap copy, so that a read past it is caught.
    std::vector<char> exact(text.begin(), text.end());
    Read read;
    const int32_t status = edlReadBuffer(exact.data(), exact.size(), nullptr, &OnEvent, &OnMessage, &read, &read.result);
    // A result of -1 would be wrong here: the arguments are good, so bad content may only lead to
    // 0. The round number is printed because the text itself may not be printable.
    ASSERT_TRUE(status == 0 || status == 1) << "round " << round;
    // The count in the result has to agree with the calls made to OnEvent.
    EXPECT_EQ(read.result.dwEvents, read.events.size());
  }
}

// Frames of 24 hours at a counting.
uint32_t Day(uint32_t rate, uint32_t drop) { return (rate * 600 - 9 * (drop != 0 ? rate / 15 : 0)) * 6 * 24; }

// One clip, used both as input to the writer and as the expected event. As input, the record
// points count from the record start of the settings; as expected output they include it. The four
// numbers are filled by position, source before record.
struct Written {
  std::string name, file;
  uint32_t srcIn, srcOut, recIn, recOut;
};

// Writes the lines to path; the close's result.
int32_t WriteLines(const fs::path& path, const EDLLISTSTRUCT& settings, const std::vector<Written>& lines) {
  // Returns -1 when the file cannot be opened and otherwise what the close returns, so callers
  // assert 1 to know that the whole list was written. The settings passed here give the rate, the
  // counting, the title and the record start of the file.
  HXEDL edl = edlOpen(path.string().c_str(), 0xC0000000u, EDL_CREATE_ALWAYS, &settings);
  if (edl == 0) return -1;
  for (const Written& line : lines) {
    HXCLIP record;
    // Members that are not set below are then zero instead of leftover stack bytes.
    std::memset(&record, 0, sizeof record);
    // The record wants pointers to writable characters, which the const lines cannot give. The
    // copies live to the end of this pass, longer than the write that uses them.
    std::string name = line.name, file = line.file;
    record.pszClip = name.data();
    record.pszFile = file.data();
    record.dwSrcIn = line.srcIn;
    record.dwSrcOut = line.srcOut;
    record.dwRecIn = line.recIn;
    record.dwRecOut = line.recOut;
    // ADD_FAILURE lets the loop go on, so that the handle is still closed. The fatal ASSERT macros
    // would not compile here, since they return without a value.
    if (edlWriteLine(edl, &record) != 1) ADD_FAILURE() << "line of " << line.name << " not written";
  }
  return edlClose(edl);
}

// Whatever the writer writes, the reader takes back without a word, with
// the events written: points as times of day, a record past midnight
// running on. Written again from what was read, the EDL is the same bytes.
TEST(EdlRead, WhatTheWriterWritesReadsBack) {
  struct Case {
    const char* what;
    uint32_t rate, drop, start;
    std::vector<Written> lines;
    std::vector<Written> read;  // recIn and recOut with the record start
  };
  // Frames in a day for each counting. At 30 drop that is (18000 - 18) * 144 = 2589408, at 60 drop
  // (36000 - 36) * 144 = 5178816, and at 24 it is 2073600.
  const uint32_t d30 = Day(30, 1), d60 = Day(60, 1), d24 = Day(24, 0);
  // The text '* FROM CLIP NAME: ' has 18 characters, so this name makes a comment line of exactly
  // EDL_LINE_MAX. One byte more and the reader would refuse the line as too long.
  const std::string longName(EDL_LINE_MAX - 18, 'n');
  // In the row with the late start, record 0 to 200 plus a start of d30 - 100 gives d30 - 100 to
  // d30 + 100, and the next clip at 300 lands on d30 + 200, which reads as 200. In the last row
  // the tab and the line feed come back as underscores, as either would damage the line it was
  // written to.
  for (const Case& c : std::vector<Case>{
           {"plain cuts at 25", 25, 0, 0,
            {{"ADS", "/media/ads.mov", 0, 750, 0, 750}, {"A B", "", 1800, 1801, 1050, 1051}},
            {{"ADS", "/media/ads.mov", 0, 750, 0, 750}, {"A B", "", 1800, 1801, 1050, 1051}}},
           {"a record start past midnight at 29.97", 30, 1, d30 - 100,
            {{"LATE", "l.mov", 0, 200, 0, 200}, {"NEXT", "n.mov", 0, 50, 300, 350}},
            {{"LATE", "l.mov", 0, 200, d30 - 100, d30 + 100}, {"NEXT", "n.mov", 0, 50, 200, 250}}},
           {"record places past 24 hours at 24", 24, 0, 0,
            {{"FAR", "f.mov", 0, 50, 3 * d24 + 10, 3 * d24 + 60}},
            {{"FAR", "f.mov", 0, 50, 10, 60}}},
           {"source points past 24 hours at 59.94", 60, 1, 0,
            {{"SRC", "s.mov", 2 * d60 + 5, 2 * d60 + 30, 0, 25}},
            {{"SRC", "s.mov", 5, 30, 0, 25}}},
           // A clip of zero frames reads back, with a warning.
           {"a clip of zero frames", 25, 0, 0,
            {{"NONE", "n.mov", 100, 100, 0, 0}, {"NEXT", "x.mov", 0, 25, 0, 25}},
            {{"NONE", "n.mov", 100, 100, 0, 0}, {"NEXT", "x.mov", 0, 25, 0, 25}}},
           {"names the reel cannot hold, at 50", 50, 0, 180000,
            {{"A\tB", "dir/\nfile", 0, 10, 0, 10}, {"\xC3\xA9t\xC3\xA9 long name", "C:\\clips\\x.mov", 0, 10, 10, 20},
             {longName, "", 0, 10, 20, 30}},
            {{"A_B", "dir/_file", 0, 10, 180000, 180010},
             {"\xC3\xA9t\xC3\xA9 long name", "C:\\clips\\x.mov", 0, 10, 180010, 180020},
             {longName, "", 0, 10, 180020, 180030}}}}) {
    SCOPED_TRACE(c.what);
    EDLLISTSTRUCT settings;
    edlInitEdlListStruct(&settings);
    settings.dwFrameRate = c.rate;
    settings.dwDropFrame = c.drop;
    settings.dwRecordStart = c.start;
    std::strcpy(settings.szTitle, "Late news");
    const fs::path dir = rbtest::ScratchDir("edl-read-back");
    ASSERT_EQ(WriteLines(dir / "back.edl", settings, c.lines), 1);

    Read read;
    // Read with the writer's settings, but the record start is not taken off again: a clip written
    // at 0 with a start of 180000 reads back at 180000.
    ASSERT_EQ(edlReadFile((dir / "back.edl").string().c_str(), &settings, &OnEvent, &OnMessage, &read, &read.result),
              1);
    EXPECT_STREQ(read.result.szTitle, "Late news");
    EXPECT_EQ(read.result.dwDropFrame, c.drop);
    // Errors are checked, not the whole list of messages, because the row with a clip of zero
    // frames reads with a warning.
    EXPECT_EQ(read.result.dwErrors, 0u);
    ASSERT_EQ(read.events.size(), c.read.size());
    // Filled from the events that were read, not from the expected rows, so the second file tests
    // the reader's output as input to the writer.
    std::vector<Written> again;
    for (size_t i = 0; i < c.read.size(); ++i) {
      const Ev& e = read.events[i];
      const Written& w = c.read[i];
      EXPECT_EQ(e.clip, w.name) << i;
      EXPECT_EQ(e.file, w.file) << i;
      EXPECT_EQ(e.srcIn, w.srcIn) << i;
      EXPECT_EQ(e.srcOut, w.srcOut) << i;
      EXPECT_EQ(e.recIn, w.recIn) << i;
      EXPECT_EQ(e.recOut, w.recOut) << i;
      EXPECT_EQ(e.number, i + 1);
      again.push_back({e.clip, e.file, e.srcIn, e.srcOut, e.recIn, e.recOut});
    }
    // The points read back already contain the start. Left in place it would be added twice,
    // turning 180000 into 360000.
    settings.dwRecordStart = 0;
    ASSERT_EQ(WriteLines(dir / "again.edl", settings, again), 1);
    // Equal bytes also cover what the comparisons above do not look at, such as the reel, the
    // title line and the spacing.
    EXPECT_EQ(rbtest::ReadFile(dir / "again.edl"), rbtest::ReadFile(dir / "back.edl"));
  }
}

// A source out before its in point, as the writer writes a length that
// wraps or a source that wraps past 24 hours, reads back as an error at
// its line; the lines around it read.
TEST(EdlRead, ASourceTheWriterWritesBackwardsIsRefused) {
  EDLLISTSTRUCT settings;
  edlInitEdlListStruct(&settings);
  settings.dwFrameRate = 25;
  const uint32_t day = Day(25, 0);
  const fs::path dir = rbtest::ScratchDir("edl-backwards");
  // WRAP has its out point below its in point as given. PAST is in order in frames, but its points
  // are written as times of day: day - 10 becomes 23:59:59:15 and day + 15 becomes 00:00:00:15. A
  // record may run past midnight like that, a source may not.
  ASSERT_EQ(WriteLines(dir / "b.edl", settings,
                       {{"WRAP", "w.mov", 100, 50, 0, 25},
                        {"GOOD", "g.mov", 0, 25, 25, 50},
                        {"PAST", "p.mov", day - 10, day + 15, 50, 75}}),
            1);
  Read read;
  ASSERT_EQ(edlReadFile((dir / "b.edl").string().c_str(), &settings, &OnEvent, &OnMessage, &read, &read.result), 0);
  ASSERT_EQ(read.events.size(), 1u);
  EXPECT_EQ(read.events[0].clip, "GOOD");
  EXPECT_EQ(read.messages, (std::vector<Msg>{{EDL_MSG_ERROR, 4, "source out before source in"},
                                             {EDL_MSG_ERROR, 12, "source out before source in"}}));
}

// Past 999 events the numbers start again at 001, and every event reads back.
TEST(EdlRead, AListPast999EventsReadsBackWhole) {
  EDLLISTSTRUCT settings;
  edlInitEdlListStruct(&settings);
  std::vector<Written> lines;
  // 2100 clips pass the restart of the numbers twice. The last record ends at 2099 * 40 + 30 =
  // 83990 frames, far short of a day at any rate, so no point wraps and recIn can be compared as
  // it was written.
  for (uint32_t i = 0; i < 2100; ++i) {
    lines.push_back({"C" + std::to_string(i), "c.mov", i, i + 30, i * 40, i * 40 + 30});
  }
  const fs::path dir = rbtest::ScratchDir("edl-many");
  ASSERT_EQ(WriteLines(dir / "many.edl", settings, lines), 1);
  Read read;
  ASSERT_EQ(edlReadFile((dir / "many.edl").string().c_str(), &settings, &OnEvent, &OnMessage, &read, &read.result), 1);
  ASSERT_EQ(read.events.size(), lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    // ASSERT stops at the first clip that differs; a shift by one event would otherwise print
    // thousands of failures.
    ASSERT_EQ(read.events[i].clip, lines[i].name);
    // Index 998 has number 999, index 999 is 1 again, and the last, 2099, is 102.
    ASSERT_EQ(read.events[i].number, i % 999 + 1);
    ASSERT_EQ(read.events[i].recIn, lines[i].recIn);
  }
  EXPECT_TRUE(read.messages.empty());
}

// ---- Lists as editing systems write them (samples/edl) ------------------------

const fs::path kSamples = fs::path(__FILE__).parent_path() / ".." / ".." / ".." / "samples" / "edl";

// Frames of a non-drop "HH:MM:SS:FF", counted here, not by the library.
uint32_t At(const char* timecode, uint32_t rate = 25) {
  unsigned h = 0, m = 0, s = 0, f = 0;
  // A mistyped timecode in a table is reported but does not stop the test. The fields start at 0,
  // so the sum below is defined even then.
  EXPECT_EQ(std::sscanf(timecode, "%u:%u:%u:%u", &h, &m, &s, &f), 4) << timecode;
  // For example 01:02:03:04 is 3723 seconds, 3723 * 25 + 4 = 93079. A sample at another rate has
  // to pass that rate, or its expected points come out wrong.
  return ((h * 60 + m) * 60 + s) * rate + f;
}

// What a host takes from an event: its line, names, file and source range.
struct Clip {
  // Leaves out the record points, the channels and the transition of an Ev, which keeps the sample
  // table short. Those are covered by the tests with their lists in the code.
  uint32_t line;
  std::string reel, clip, file;
  uint32_t fileFrom, srcIn, srcOut;
  bool operator==(const Clip&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Clip& c) {
  return out << c.line << ": reel '" << c.reel << "' clip '" << c.clip << "' file '" << c.file << "' from "
             << c.fileFrom << " " << c.srcIn << "-" << c.srcOut;
}

std::vector<Clip> ClipsOf(const Read& read) {
  std::vector<Clip> clips;
  // The braces fill Clip by position, in the order of its members.
  for (const Ev& e : read.events) clips.push_back({e.line, e.reel, e.clip, e.file, e.fileFrom, e.srcIn, e.srcOut});
  return clips;
}

Read ReadSample(const std::string& name, uint32_t rate) {
  EDLLISTSTRUCT settings;
  edlInitEdlListStruct(&settings);
  settings.dwFrameRate = rate;
  Read read;
  // A sample that cannot be opened gives -1 and no events, so it shows up as a wrong status and
  // does not pass for an empty list.
  read.status = edlReadFile((kSamples / name).string().c_str(), &settings, &OnEvent, &OnMessage, &read, &read.result);
  return read;
}

// Each row gives a sample file with all it should yield: status, number of lines, clips and
// messages. The rows agree on one rule: a refused line makes the status 0, while warnings and
// lines not applied leave it at 1.
TEST(EdlRead, ListsOfEditingSystemsReadAsTheyMean) {
  // Short names for where a file name came from and for the message kinds, so that a row fits its
  // line. They are local to this test.
  const uint32_t C = EDL_FILE_COMMENT, T = EDL_FILE_TABLE, O = EDL_FILE_OUTGOING, R = EDL_FILE_REEL;
  const uint32_t E = EDL_MSG_ERROR, N = EDL_MSG_NOT_APPLIED, W = EDL_MSG_WARNING;
  struct Case {
    const char* sample;
    uint32_t rate;
    int32_t status;
    uint32_t lines;
    std::vector<Clip> clips;
    std::vector<Msg> messages;
  };
  // The sample at 24 fps passes 24 to At as well: 10:00:00:00 is 864000 frames there but 900000 at
  // the default of 25.
  for (const Case& c : std::vector<Case>{
           // Avid pads its lists with 0x1A to the end, a NUL-padded list
           // ends in NULs: padding, not lines.
           {"avid-eof-padding.edl", 25, 1, 9,
            {{4, "A001C003", "INTERVIEW WIDE", "A001C003_220101_R1AB.MOV", C, At("01:02:03:04"), At("01:02:08:04")},
             {7, "B002C010", "CUTAWAY HANDS", "B002C010_220102_R2CD.MOV", C, At("02:00:00:00"), At("02:00:02:12")}},
            {}},
           {"nul-padding.edl", 25, 1, 7,
            {{4, "TAPE1", "OPENER", "TAPE1", R, At("01:00:00:00"), At("01:00:04:00")},
             {6, "TAPE2", "MUSIC BED", "TAPE2", R, At("02:00:00:00"), At("02:00:03:00")}},
            {}},
           {"utf8-bom.edl", 25, 1, 6,
            {{4, "AX", "caf\xC3\xA9 terrace", "/media/caf\xC3\xA9/terrace.mov", C, At("00:00:10:00"),
              At("00:00:12:00")}},
            {}},
           {"utf16.edl", 25, 0, 0, {}, {{E, 1, "UTF-16 text: save the list as UTF-8 or ASCII"}}},
           // FCM: FILM counts non-drop; FROM FILE is a cut's file and a
           // transition's outgoing clip's, TO FILE the incoming clip's.
           {"nucoda-fcm-film-and-files.edl", 24, 1, 15,
            {{4, "R3A001", "R3A001_shot", "/mnt/conform/R3A001.dpx", C, At("10:00:00:00", 24), At("10:00:04:00", 24)},
             {8, "R3B002", "R3B002_shot", "/mnt/conform/R3B002.dpx", C, At("11:00:00:00", 24), At("11:00:03:00", 24)},
             {13, "R3B002", "R3B002_shot", "/mnt/conform/R3B002.dpx", C, At("11:00:03:00", 24),
              At("11:00:05:00", 24)}},
            {}},
           {"resolve-leader-reel-with-blank.edl", 25, 1, 13,
            {{4, "Head Leader", "Head Leader", "Head Leader", R, At("01:00:00:00"), At("01:00:02:00")},
             {7, "A001_C002", "A001_C002_0911XY.mov", "A001_C002", R, At("11:22:33:00"), At("11:22:38:00")},
             {11, "Tail Leader", "Tail Leader", "Tail Leader", R, At("01:00:00:00"), At("01:00:01:00")}},
            {}},
           {"resolve-markers.edl", 25, 1, 8,
            {{4, "001", "001", "001", R, At("01:00:10:00"), At("01:00:10:01")},
             {7, "001", "001", "001", R, At("01:00:50:00"), At("01:00:50:01")}},
            {{N, 5, "marker not applied"}, {N, 6, "marker not applied"}, {N, 8, "marker not applied"}}},
           // The table's comments are not the last event's; an event without
           // a file comment takes its reel's file from the table.
           {"avid-source-table.edl", 25, 1, 16,
            {{4, "A001C003", "INTERVIEW WIDE", "A001C003_220101_R1AB.MOV", T, At("01:02:03:04"), At("01:02:08:04")},
             {6, "B002C010", "CUTAWAY HANDS", "B002C010_GRADED.MXF", C, At("02:00:00:00"), At("02:00:03:00")},
             {9, "TAPE7", "ARCHIVE", "TAPE7", R, At("07:00:00:00"), At("07:00:02:00")},
             {11, "A001C003", "INTERVIEW WIDE", "A001C003_220101_R1AB.MOV", T, At("01:02:10:00"), At("01:02:12:00")}},
            {}},
           // The SOURCE FILE after a transition line is the outgoing clip's:
           // the incoming clip of another reel is its reel, of the same reel
           // it shares the outgoing clip's file, and a cut line of a length
           // of its own takes the comment as its file.
           {"avid-dissolve-source-file.edl", 25, 1, 25,
            {{4, "A001C003", "INTERVIEW WIDE", "A001C003_220101_R1AB.MOV", C, At("01:02:03:04"), At("01:02:08:04")},
             {8, "B002C010", "CUTAWAY HANDS", "B002C010", R, At("02:00:00:00"), At("02:00:03:00")},
             {13, "B002C010", "CUTAWAY HANDS", "B002C010_220102_R2CD.MOV", C, At("02:00:03:00"), At("02:00:05:00")},
             {17, "B002C010", "CUTAWAY FACE", "B002C010_220102_R2CD.MOV", O, At("02:00:20:00"), At("02:00:22:00")},
             {21, "C003C001", "STREET", "C003C001_220103.MOV", C, At("03:00:00:00"), At("03:00:04:00")},
             {22, "D004C002", "MARKET", "D004C002", R, At("04:00:00:00"), At("04:00:02:00")}},
            {{N, 9, "effect name not applied"}}},
           {"avid-source-table-and-dissolve.edl", 25, 1, 19,
            {{4, "A001C003", "INTERVIEW WIDE", "A001C003_220101_R1AB.MOV", T, At("01:02:03:04"), At("01:02:08:04")},
             {7, "B002C010", "CUTAWAY HANDS", "B002C010_220102_R2CD.MOV", T, At("02:00:00:00"), At("02:00:03:00")},
             {12, "B002C010", "CUTAWAY HANDS", "B002C010_220102_R2CD.MOV", T, At("02:00:03:00"), At("02:00:05:00")},
             {14, "A001C003", "INTERVIEW WIDE", "A001C003_220101_R1AB.MOV", T, At("01:02:20:00"), At("01:02:22:00")}},
            {{N, 8, "effect name not applied"}}},
           {"zero-length-cut-at-end.edl", 25, 1, 7,
            {{4, "A001C003", "INTERVIEW WIDE", "A001C003", R, At("01:02:03:04"), At("01:02:08:04")},
             {6, "B002C010", "CUTAWAY HANDS", "B002C010", R, At("02:00:00:00"), At("02:00:00:00")}},
            {{W, 6, "cut of zero frames with no transition after it"}}},
           // The refused event's comment does not rename the event before it.
           {"reverse-source.edl", 25, 0, 10,
            {{4, "TAPE1", "REVERSE PLAY", "TAPE1", R, At("01:00:05:00"), At("01:00:10:00")},
             {9, "TAPE2", "AFTER", "TAPE2", R, At("02:00:00:00"), At("02:00:01:00")}},
            {{N, 5, "M2 speed change not applied"}, {E, 7, "source out before source in"}}},
           {"transition-without-type.edl", 25, 0, 10,
            {{4, "EVL1_HEI", "HEIGHTS", "EVL1_HEI", R, At("00:01:00:00"), At("00:01:01:10")},
             {9, "EVL2_SEA", "SEA", "EVL2_SEA", R, At("00:02:00:00"), At("00:02:02:00")}},
            {{E, 6, "transition type missing before its duration 008"}}}}) {
    SCOPED_TRACE(c.sample);
    const Read read = ReadSample(c.sample, c.rate);
    EXPECT_EQ(read.status, c.status);
    EXPECT_EQ(ClipsOf(read), c.clips);
    // The full list is compared, so a new notice from the reader for any of these files fails
    // here, even when the clips are unchanged.
    EXPECT_EQ(read.messages, c.messages);
    // Padding is not counted as lines, and a text refused as UTF-16 has none.
    EXPECT_EQ(read.result.dwLines, c.lines);
  }
}

// A UTF-8 mark is skipped and must not hide the TITLE keyword behind it. The UTF-16 texts are
// built with their lengths, 2 and 18 bytes, because half of their bytes are NULs that would end a
// plain literal.
TEST(EdlRead, ByteOrderMarksAndTheirTitles) {
  const Read bom = ReadSample("utf8-bom.edl", 25);
  EXPECT_EQ(bom.result.dwHasTitle, 1u);
  EXPECT_STREQ(bom.result.szTitle, "Caf\xC3\xA9 promo");
  // Both byte orders of UTF-16 are refused whole, even an empty list.
  for (const std::string& text : {std::string("\xFF\xFE", 2) + std::string("T\0I\0T\0L\0E\0:\0 \0x\0\n\0", 18),
                                  std::string("\xFE\xFF", 2) + std::string("\0T\0I\0T\0L\0E\0:\0 \0x\0\n", 18),
                                  std::string("\xFF\xFE", 2)}) {
    const Read read = ReadText(text);
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(read.result.dwHasTitle, 0u);
    EXPECT_TRUE(read.events.empty());
    EXPECT_EQ(read.messages, (std::vector<Msg>{{EDL_MSG_ERROR, 1, "UTF-16 text: save the list as UTF-8 or ASCII"}}));
  }
}

// 0x1A ends the text wherever it stands; NULs, blanks and line ends at the
// end are padding; anything else after the mark is worth one warning at
// the mark's line, and a NUL within a line stays an error.
TEST(EdlRead, PaddingAfterTheLastLineIsNotALine) {
  // Has no line end, so that each row can choose what follows the last line directly.
  const std::string cut = "001 R1 V C 00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:00";
  const Msg after{EDL_MSG_WARNING, 0, "text after the end-of-file mark (0x1A) ignored"};
  struct Case { const char* what; std::string text; uint32_t events, lines; std::vector<Msg> messages; };
  auto at = [](Msg m, uint32_t line) { m.line = line; return m; };
  // Some literals are split on purpose: written in one piece, the digits after \x1A or \0 would be
  // read as part of the escape. Strings with NULs carry their lengths, 8, 9, 8 and 2 bytes. Where
  // a NUL line stands before more text it is a refused line that still counts, giving 3 lines and
  // 2 events.
  for (const Case& c : std::vector<Case>{
           {"0x1A after the last line end", cut + "\r\n\x1A\x1A\x1A", 1, 1, {}},
           {"0x1A right after the last line", cut + "\x1A", 1, 1, {}},
           {"0x1A, then NULs, blanks and line ends", cut + "\n" + std::string("\x1A\0\0 \t\r\n\x1A", 8), 1, 1, {}},
           {"NULs after the last line end", cut + "\n" + std::string(300, '\0'), 1, 1, {}},
           {"NULs right after the last line", cut + std::string(3, '\0'), 1, 1, {}},
           {"NULs among blank lines", cut + "\n" + std::string("\0\0\n\n\0 \r\n\0", 9), 1, 1, {}},
           {"text after the mark", cut + "\n\x1A" "002 R2 V C", 1, 1, {at(after, 2)}},
           {"text after a mark within the line", cut + "\x1A\x1A more", 1, 1, {at(after, 1)}},
           {"a NUL within the last line", cut + "\n" + std::string("00\0" "2 R2\n", 8), 1, 2,
            {{EDL_MSG_ERROR, 2, "NUL byte in line"}}},
           {"a NUL line before text", cut + "\n" + std::string("\0\n", 2) + cut + "\n", 2, 3,
            {{EDL_MSG_ERROR, 2, "NUL byte in line"}}}}) {
    SCOPED_TRACE(c.what);
    const Read read = ReadText(c.text);
    EXPECT_EQ(read.events.size(), c.events);
    EXPECT_EQ(read.result.dwLines, c.lines);
    EXPECT_EQ(read.messages, c.messages);
  }
}

TEST(EdlRead, EventLineErrorsSayWhatIsWrong) {
  // Begins with a blank, so that the rows end at their last field before the timecodes.
  const std::string tc = " 00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:00";
  struct Case { std::string line; const char* error; };
  // A lone number in the transition's place is taken for a duration only with up to three digits:
  // 008 gives the message about a missing type, 1000 is an unknown transition. In '002 V C' there
  // are 3 fields and 4 timecodes, 7 where 8 are needed.
  for (const Case& c : std::vector<Case>{
           {"002 R1 V 008" + tc, "transition type missing before its duration 008"},
           {"002 R1 V 1000" + tc, "unknown transition '1000'"},
           {"002 R1 V D 1000" + tc, "transition duration must be 1 to 3 digits"},
           {"002 R1 V X" + tc, "unknown transition 'X'"},
           {"002 R1 X C" + tc, "unknown channels 'X'"},
           {"002 R1 D 008" + tc, "event line needs a reel and channels before its transition"},
           {"002 V C" + tc, "event line needs at least 8 fields, has 7"},
           {"002 R1 V D" + tc, "transition D needs a duration"},
           {"002 R1 V C 00:00:02:00 00:00:01:00 00:00:00:00 00:00:01:00", "source out before source in"}}) {
    SCOPED_TRACE(c.line);
    const Read read = ReadText(std::string(kHeader) + "002 R0 V C 00:00:00:00 00:00:00:00 00:00:00:00 00:00:00:00\n" +
                               c.line + "\n");
    std::vector<Msg> errors;
    for (const Msg& m : read.messages) {
      // The cut line may be left over with zero frames and be warned about, so only errors are
      // collected.
      if (m.kind == EDL_MSG_ERROR) errors.push_back(m);
    }
    EXPECT_EQ(errors, (std::vector<Msg>{{EDL_MSG_ERROR, 5, c.error}}));
  }
}

// A reel keeps its blanks as written between its words; the fields to its
// right are read whatever their spacing.
TEST(EdlRead, AReelWithBlanksIsReadAsWritten) {
  struct Case { const char* line; const char* reel, *channels; char transition; uint32_t frames; };
  // The hard rows have reels whose last word looks like a later field, such as 'PLAN A' before
  // channels V or 'TAPE D' before a wipe. Taking the first word that could be channels would split
  // the reel. A cut may also carry a duration of 000.
  for (const Case& c : std::vector<Case>{
           {"001  Head Leader V     C        01:00:00:00 01:00:02:00 00:59:58:00 01:00:00:00", "Head Leader", "V", 'C',
            0},
           {"001 Head  Leader\tA2 C 01:00:00:00 01:00:02:00 00:59:58:00 01:00:00:00", "Head  Leader", "A2", 'C', 0},
           {"001 Head\tLeader V C 01:00:00:00 01:00:02:00 00:59:58:00 01:00:00:00", "Head\tLeader", "V", 'C', 0},
           {"001 CAM 2 AA/V C 01:00:00:00 01:00:02:00 00:59:58:00 01:00:00:00", "CAM 2", "AA/V", 'C', 0},
           {"001 PLAN A V C 000 01:00:00:00 01:00:02:00 00:59:58:00 01:00:00:00", "PLAN A", "V", 'C', 0},
           {"001 TAPE D V W001 025 01:00:00:00 01:00:02:00 00:59:58:00 01:00:00:00", "TAPE D", "V", 'W', 25}}) {
    SCOPED_TRACE(c.line);
    // The line with reel X is a cut numbered 001, which the wipe row needs to pair with. For the
    // cut rows it comes out as an event of its own, hence the use of the last event below.
    const Read read = ReadText(std::string(kHeader) + "001 X V C 00:00:00:00 00:00:00:00 00:59:58:00 00:59:58:00\n" +
                               c.line + "\n");
    ASSERT_FALSE(read.events.empty());
    const Ev& e = read.events.back();
    // Makes sure that the last event is the tested line and not the cut line at 4.
    EXPECT_EQ(e.line, 5u);
    EXPECT_EQ(e.reel, c.reel);
    EXPECT_EQ(e.channels, c.channels);
    EXPECT_EQ(e.transition, c.transition);
    EXPECT_EQ(e.frames, c.frames);
    EXPECT_EQ(e.srcOut - e.srcIn, 50u);
  }
}

// Which comment names which clip's file: a cut's own (SOURCE FILE before
// FROM FILE), the table's, the outgoing clip's, the reel.
TEST(EdlRead, EachClipTakesItsOwnFile) {
  // This event on reel A opens each row's list, so it is the first of the expected files. Comments
  // that a row puts straight after it are its own.
  const std::string head = std::string(kHeader) + "001 A V C 00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00\n";
  // A zero-length cut on reel A, the outgoing side of the two dissolves below. One of them comes
  // in from reel B and the other from A again, which decides whether the outgoing clip's file may
  // be shared.
  const std::string cut0 = "002 A V C 00:00:01:00 00:00:01:00 00:00:01:00 00:00:01:00\n";
  const std::string inB = "002 B V D 010 00:00:05:00 00:00:06:00 00:00:01:00 00:00:02:00\n";
  const std::string inA = "002 A V D 010 00:00:05:00 00:00:06:00 00:00:01:00 00:00:02:00\n";
  const std::string table = ">>> SOURCE B B_name 0A0B\n* SOURCE FILE: b-table.mov\n"
                            ">>> SOURCE A A_name 0A0C\n* SOURCE FILE: a-table.mov\n";
  struct Case { const char* what; std::string lines; std::vector<std::string> files; };
  // The digit after each file is its fileFrom value: 1 a comment, 2 the table, 3 the outgoing
  // clip, 4 the reel. In the row with the outgoing clip's own file, the first event stays at 'A
  // 4': a file named later for the same reel is not carried back to it. The dissolve there takes
  // a-own.mov, not a-other.mov from the comment after its line.
  for (const Case& c : std::vector<Case>{
           {"a cut's SOURCE FILE comes before its FROM FILE",
            "* FROM FILE: a-from.mov\n* SOURCE FILE: a-source.mov\n", {"a-source.mov 1"}},
           {"a cut's FROM FILE", "* FROM FILE: a-from.mov\n", {"a-from.mov 1"}},
           {"an empty file comment is a file", "* SOURCE FILE:\n", {" 1"}},
           {"the incoming clip's TO FILE before the table",
            cut0 + inB + "* SOURCE FILE: a.mov\n* TO FILE: b-to.mov\n" + table, {"a-table.mov 2", "b-to.mov 1"}},
           {"the incoming clip's table entry before the outgoing clip's file",
            cut0 + "* SOURCE FILE: a-cut.mov\n" + inA + table, {"a-table.mov 2", "a-table.mov 2"}},
           {"the incoming clip on the outgoing reel: its file", cut0 + inA + "* FROM FILE: a-from.mov\n",
            {"A 4", "a-from.mov 3"}},
           {"the outgoing clip's own file counts for its reel too",
            "002 A V C 00:00:01:00 00:00:02:00 00:00:01:00 00:00:02:00\n* SOURCE FILE: a-own.mov\n"
            "002 A V D 010 00:00:05:00 00:00:06:00 00:00:02:00 00:00:03:00\n* SOURCE FILE: a-other.mov\n",
            {"A 4", "a-own.mov 1", "a-own.mov 3"}},
           {"another reel without a file: the reel", cut0 + inB + "* SOURCE FILE: a.mov\n", {"A 4", "B 4"}},
           // The table's reels are matched byte for byte.
           {"a reel of another letter case", ">>> SOURCE a a_name 0A0D\n* SOURCE FILE: lower.mov\n", {"A 4"}},
           {"a table entry without a file", ">>> SOURCE A A_name 0A0D\n>>> SOURCE B\n* SOURCE FILE: b.mov\n",
            {"A 4"}},
           {"the first of two entries of a reel",
            ">>> SOURCE A 1\n* SOURCE FILE: first.mov\n>>> SOURCE A 2\n* SOURCE FILE: second.mov\n",
            {"first.mov 2"}}}) {
    SCOPED_TRACE(c.what);
    const Read read = ReadText(head + c.lines);
    // None of these lists is in error, not even one with a table entry without a file or with two
    // entries for a reel.
    EXPECT_EQ(read.status, 1);
    std::vector<std::string> files;
    for (const Ev& e : read.events) files.push_back(e.file + " " + std::to_string(e.fileFrom));
    EXPECT_EQ(files, c.files);
  }
}

// Messages quote their lines as they are; a long line is cut short of 40
// bytes rather than in the middle of a character.
TEST(EdlRead, MessagesQuoteTheBytesOfTheirLines) {
  struct Case { std::string line; std::string text; };
  const std::string e3 = "\xE2\x82\xAC";  // three bytes
  // Worked by bytes: 38 letters and a three-byte character make 41, so the cut falls back to 38,
  // while 37 and the same character make exactly 40 and stay whole. Two stray \xA9 bytes form no
  // character, so one is kept to fill the 40. Control and invalid bytes are passed on raw, so a
  // host that displays messages has to deal with them.
  for (const Case& c : std::vector<Case>{
           {"note caf\xC3\xA9 \x1B[1m", "not an EDL line: 'note caf\xC3\xA9 \x1B[1m'"},
           {"bad \xFF\xFE bytes", "not an EDL line: 'bad \xFF\xFE bytes'"},
           {std::string(38, 'x') + e3 + "tail", "not an EDL line: '" + std::string(38, 'x') + "...'"},
           {std::string(37, 'x') + e3 + "tail", "not an EDL line: '" + std::string(37, 'x') + e3 + "...'"},
           {std::string(39, 'x') + "\xC3\xA9", "not an EDL line: '" + std::string(39, 'x') + "...'"},
           {std::string(39, 'x') + "\xA9\xA9", "not an EDL line: '" + std::string(39, 'x') + "\xA9...'"},
           {"FCM: \xC3\xA9t\xC3\xA9", "unknown FCM: '\xC3\xA9t\xC3\xA9'"},
           {"001 R1 \xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9 C 00:00:01:00 00:00:02:00 "
            "00:00:00:00 00:00:01:00",
            "unknown channels '\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9'"}}) {
    SCOPED_TRACE(c.line);
    // No header is added, so the line is number 1. A missing title or FCM line brings no message
    // of its own, or the comparison with a single error would fail.
    const Read read = ReadText(c.line + "\n");
    EXPECT_EQ(read.messages, (std::vector<Msg>{{EDL_MSG_ERROR, 1, c.text}}));
  }
}

}  // namespace
