// The CMX 3600 reader: the lines it reads, the lines it refuses with their
// line numbers, transitions, comments, FCM changes, and the round trip with
// the writer.
#include <reelbin/hxedlconv.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

struct Ev {
  uint32_t line, number, srcIn, srcOut, recIn, recOut, drop;
  char transition;
  uint32_t frames;
  std::string reel, channels, clip, file;
  bool operator==(const Ev&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Ev& e) {
  return out << e.line << ":" << e.number << " " << e.reel << " " << e.channels << " " << e.transition << e.frames
             << " " << e.srcIn << "-" << e.srcOut << " " << e.recIn << "-" << e.recOut << " drop " << e.drop
             << " clip '" << e.clip << "' file '" << e.file << "'";
}

struct Msg {
  uint32_t kind, line;
  std::string text;
};

struct Read {
  int32_t status = 0;
  EDLREADRESULT result{};
  std::vector<Ev> events;
  std::vector<Msg> messages;

  std::vector<uint32_t> ErrorLines() const {
    std::vector<uint32_t> lines;
    for (const Msg& m : messages) {
      if (m.kind == EDL_MSG_ERROR) lines.push_back(m.line);
    }
    return lines;
  }
};

void OnEvent(void* user, const EDLEVENT* e) {
  static_cast<Read*>(user)->events.push_back(Ev{e->dwLine, e->dwNumber, e->dwSrcIn, e->dwSrcOut, e->dwRecIn,
                                                e->dwRecOut, e->dwDropFrame, static_cast<char>(e->dwTransition),
                                                e->dwTransitionFrames, e->pszReel, e->pszChannels, e->pszClip,
                                                e->pszFile});
}

void OnMessage(void* user, uint32_t kind, uint32_t line, const char* text) {
  static_cast<Read*>(user)->messages.push_back(Msg{kind, line, text});
}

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

TEST(EdlRead, EventLinesGoodAndBad) {
  struct Case { const char* line; bool good; };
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
           {"001 R1 V D 025 00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:00", true},
           {"001 R1 V W001 010 00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:00", true},
           {"001 R1 V K 000 00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:00", true},
           {"001 R1 V KB 005 00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:00", true},
           {"001 R1 V C 00;00;01;00 00:00:02;00 00:00:00:00 00:00:01:00", true},
           {"001 R1 V C 00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:00\r", true},
           {"01 R1 V C 00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:00", false},
           {"1234567 R1 V C 00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:00", false},
           {"001 R1 X C 00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:00", false},
           {"001 R1 V X 00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:00", false},
           {"001 R1 V D 00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:00", false},
           {"001 R1 V D 1000 00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:00", false},
           {"001 R1 V C 00:00:01:00 00:00:02:00 00:00:00:00", false},
           {"001 R1 V C 00:00:01:25 00:00:02:00 00:00:00:00 00:00:01:00", false},
           // A source out before its in point is a clip whose length wraps, as
           // the writer writes it.
           {"001 R1 V C 00:00:02:00 00:00:01:00 00:00:00:00 00:00:01:00", true},
           {"001 R1 V C 00:00:01:00 00:00:02:00 00:00:01:00 00:00:00:00", false},
           {"001 R1 V C 00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:00 extra", false},
           {"HELLO WORLD", false},
           {"001 R1 V C 00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:0\x01", false}}) {
    SCOPED_TRACE(c.line);
    const Read read = ReadText(std::string(kHeader) + c.line + "\n");
    EXPECT_EQ(read.status, c.good ? 1 : 0);
    EXPECT_EQ(read.events.size(), c.good ? 1u : 0u);
    EXPECT_EQ(read.ErrorLines(), c.good ? std::vector<uint32_t>{} : std::vector<uint32_t>{4});
  }
}

TEST(EdlRead, AnEventTakesItsNamesFromItsComments) {
  const Read read = ReadText(std::string(kHeader) +
                             "001  NEWS     V     C        00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:00\n"
                             "* FROM CLIP NAME: NEWS LATE\n"
                             "* SOURCE FILE: /media/news late.mov\n"
                             "* COMMENT: kept out\n"
                             "\n"
                             "002  SPORT    AA/V  C        00:00:00:00 00:00:00:10 00:00:01:00 00:00:01:10\r\n"
                             "*FROM CLIP NAME:  Sport\r\n"
                             "003  WEATHER  V     C        00:00:00:00 00:00:00:10 00:00:01:00 00:00:01:10\n");
  ASSERT_EQ(read.status, 1);
  ASSERT_EQ(read.events.size(), 3u);
  EXPECT_EQ(read.events[0], (Ev{4, 1, 25, 50, 0, 25, 0, 'C', 0, "NEWS", "V", "NEWS LATE", "/media/news late.mov"}));
  EXPECT_EQ(read.events[1], (Ev{9, 2, 0, 10, 25, 35, 0, 'C', 0, "SPORT", "AA/V", "Sport", "Sport"}));
  EXPECT_EQ(read.events[2], (Ev{11, 3, 0, 10, 25, 35, 0, 'C', 0, "WEATHER", "V", "WEATHER", "WEATHER"}));
  EXPECT_EQ(std::string(read.result.szTitle), "Bulletin");
  EXPECT_EQ(read.result.dwHasTitle, 1u);
  EXPECT_EQ(read.result.dwLines, 11u);
}

TEST(EdlRead, ATransitionsTwoLinesMakeOneClip) {
  const Read read = ReadText(std::string(kHeader) +
                             "002  OPEN     V     C        00:00:05:00 00:00:05:00 00:00:10:00 00:00:10:00\n"
                             "002  HEADLINE V     D    025 00:00:20:00 00:00:30:00 00:00:10:00 00:00:20:00\n"
                             "* FROM CLIP NAME: Opener\n"
                             "* TO CLIP NAME: Headline\n"
                             "* SOURCE FILE: head.mov\n"
                             "003  HEADLINE V     W002 010 00:00:30:00 00:00:31:00 00:00:20:00 00:00:21:00\n");
  ASSERT_EQ(read.status, 1);
  ASSERT_EQ(read.events.size(), 2u);
  EXPECT_EQ(read.events[0], (Ev{5, 2, 500, 750, 250, 500, 0, 'D', 25, "HEADLINE", "V", "Headline", "head.mov"}));
  // A transition line of its own (its first side in another event) is one clip too.
  EXPECT_EQ(read.events[1].transition, 'W');
  EXPECT_EQ(read.events[1].frames, 10u);
  EXPECT_EQ(read.events[1].clip, "HEADLINE");
}

TEST(EdlRead, FcmChangesTheCountingMidListAndMayBeMissing) {
  const std::string events = "001 A V C 00:01:00:02 00:01:00:03 00:00:00:00 00:00:00:01\n"
                             "FCM: NON-DROP FRAME\n"
                             "002 B V C 00:01:00:00 00:01:00:01 00:00:00:00 00:00:00:01\n";
  const Read missing = ReadText(events, 30, 1);
  ASSERT_EQ(missing.status, 1);
  ASSERT_EQ(missing.events.size(), 2u);
  EXPECT_EQ(missing.events[0].srcIn, 1800u);
  EXPECT_EQ(missing.events[0].drop, 1u);
  EXPECT_EQ(missing.events[1].srcIn, 1800u);
  EXPECT_EQ(missing.events[1].drop, 0u);
  EXPECT_EQ(missing.result.dwHasTitle, 0u);

  const Read changed = ReadText("FCM: DROP FRAME\n" + events, 30, 0);
  ASSERT_EQ(changed.status, 1);
  EXPECT_EQ(changed.events[0].srcIn, 1800u);
  EXPECT_EQ(changed.result.dwDropFrame, 1u);

  // A drop-frame number that does not exist, and drop frame at 25.
  EXPECT_EQ(ReadText("FCM: DROP FRAME\n001 A V C 00:01:00:00 00:01:00:03 00:00:00:00 00:00:00:01\n", 30).ErrorLines(),
            (std::vector<uint32_t>{2}));
  EXPECT_EQ(ReadText("FCM: DROP FRAME\n", 25).ErrorLines(), (std::vector<uint32_t>{1}));
  EXPECT_EQ(ReadText("FCM: SOMETIMES\n", 25).ErrorLines(), (std::vector<uint32_t>{1}));
}

TEST(EdlRead, OtherLinesAreSkippedAndChangesNotAppliedReportedOnce) {
  const Read read = ReadText(std::string(kHeader) +
                             "001 A V C 00:00:01:00 00:00:02:00 00:00:00:00 00:00:01:00\n"
                             "M2   A       050.0                00:00:01:00\n"
                             "AUD  3    4\n"
                             "EFFECTS NAME IS CROSS DISSOLVE\n"
                             "REM anything\n"
                             ">>> SOURCE A A\n"
                             "SPLIT:     AUDIO DELAY=  00:00:00:05\n"
                             "002 B V C 00:00:01:00 00:00:02:00 00:00:01:00 00:00:02:00\n"
                             "M2   B       000.0                00:00:01:00\n");
  EXPECT_EQ(read.status, 1);
  EXPECT_EQ(read.events.size(), 2u);
  ASSERT_EQ(read.messages.size(), 2u);
  EXPECT_EQ(read.messages[0].kind, EDL_MSG_NOT_APPLIED);
  EXPECT_EQ(read.messages[0].line, 5u);
  EXPECT_EQ(read.messages[0].text, "M2 speed change not applied (2 lines)");
  EXPECT_EQ(read.messages[1].line, 10u);
  EXPECT_EQ(read.messages[1].text, "SPLIT edit not applied");
}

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

TEST(EdlRead, RefusesBadSettingsAndTakesEmptyText) {
  EDLLISTSTRUCT settings;
  edlInitEdlListStruct(&settings);
  settings.dwFrameRate = 29;
  EXPECT_EQ(edlReadBuffer("", 0, &settings, nullptr, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(edlReadBuffer(nullptr, 5, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
  EDLREADRESULT result;
  EXPECT_EQ(edlReadBuffer(nullptr, 0, nullptr, nullptr, nullptr, nullptr, &result), 1);
  EXPECT_EQ(result.dwEvents, 0u);
  EXPECT_EQ(edlReadFile("/nonexistent/x.edl", nullptr, nullptr, nullptr, nullptr, nullptr), -1);
}

// Random bytes and random mixes of EDL pieces: every call returns, and each
// event is whole. Run under the sanitizers, this is what shows a read past
// the buffer.
TEST(EdlRead, AnyBytesAreSafe) {
  std::mt19937 random(12);
  const std::vector<std::string> pieces = {"001", " ", "AX", "V", "C", "D", "025", "00:00:01:00", ";", ":",
                                           "\n", "\r\n", "* FROM CLIP NAME:", "* SOURCE FILE:", "FCM: DROP FRAME",
                                           "TITLE:", "M2", "002", std::string(1, '\0'), "\xff"};
  for (int round = 0; round < 2000; ++round) {
    std::string text;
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
    ASSERT_TRUE(status == 0 || status == 1) << "round " << round;
    EXPECT_EQ(read.result.dwEvents, read.events.size());
  }
}

TEST(EdlRead, WhatTheWriterWritesReadsBackToTheSameLines) {
  const fs::path dir = rbtest::ScratchDir("edl-read-back");
  for (uint32_t drop : {0u, 1u}) {
    SCOPED_TRACE(drop);
    EDLLISTSTRUCT settings;
    edlInitEdlListStruct(&settings);
    settings.dwFrameRate = 30;
    settings.dwDropFrame = drop;
    settings.dwRecordStart = 108000;
    std::strcpy(settings.szTitle, "Late news");
    struct Line { const char* name; const char* file; uint32_t in, out, recIn, recOut; };
    const std::vector<Line> lines = {{"ADS", "/media/ads.mov", 0, 750, 0, 750},
                                     {"A B", "", 1800, 1801, 1050, 1051},
                                     {"LONGNAME", "C:\\clips\\x.mov", 17982, 20000, 1351, 3369}};
    const fs::path path = dir / "back.edl";
    HXEDL edl = edlOpen(path.string().c_str(), 0xC0000000u, EDL_CREATE_ALWAYS, &settings);
    ASSERT_NE(edl, 0u);
    for (const Line& line : lines) {
      HXCLIP record;
      std::memset(&record, 0, sizeof record);
      std::string name = line.name, file = line.file;
      record.pszClip = name.data();
      record.pszFile = file.data();
      record.dwSrcIn = line.in;
      record.dwSrcOut = line.out;
      record.dwRecIn = line.recIn;
      record.dwRecOut = line.recOut;
      ASSERT_EQ(edlWriteLine(edl, &record), 1);
    }
    ASSERT_EQ(edlClose(edl), 1);

    Read read;
    ASSERT_EQ(edlReadFile(path.string().c_str(), &settings, &OnEvent, &OnMessage, &read, &read.result), 1);
    EXPECT_STREQ(read.result.szTitle, "Late news");
    EXPECT_EQ(read.result.dwDropFrame, drop);
    ASSERT_EQ(read.events.size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(read.events[i].clip, lines[i].name);
      EXPECT_EQ(read.events[i].file, lines[i].file);
      EXPECT_EQ(read.events[i].srcIn, lines[i].in);
      EXPECT_EQ(read.events[i].srcOut, lines[i].out);
      EXPECT_EQ(read.events[i].recIn, lines[i].recIn + 108000);
      EXPECT_EQ(read.events[i].recOut, lines[i].recOut + 108000);
    }
  }
}

}  // namespace
