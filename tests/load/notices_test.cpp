// Notices as a host gets them: in the order a reader of the list wants
// them, each kind with its severity, its text one line with the input's
// bytes escaped where they are not valid UTF-8 or are control characters.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "load_support.h"
#include "notice_order.h"

using rbltest::Loaded;
using rbltest::LoadText;
using rbltest::Notice;
using rbltest::Options;
using Lines = std::vector<std::string>;

namespace {

using rbltest::GroupOf;

void ExpectReadersOrder(const Loaded& loaded) {
  SCOPED_TRACE(testing::PrintToString(loaded.Said()));
  ASSERT_FALSE(loaded.notices.empty());
  EXPECT_EQ(loaded.notices.back().kind, "summary");
  for (size_t i = 0; i < loaded.notices.size(); ++i) {
    const Notice& notice = loaded.notices[i];
    EXPECT_GE(GroupOf(notice.kind), 0) << notice.kind;
    if (i == 0) continue;
    const Notice& before = loaded.notices[i - 1];
    EXPECT_LE(GroupOf(before.kind), GroupOf(notice.kind)) << before.kind << " before " << notice.kind;
    // Errors, warnings and what the clips became go by their lines.
    if (GroupOf(before.kind) == GroupOf(notice.kind) && GroupOf(notice.kind) <= 1) {
      EXPECT_LE(before.line, notice.line) << Shown(before) << " before " << Shown(notice);
    }
  }
}

}  // namespace

// An EDL with a bit of everything, read under RBL_KEEP_GOING: every notice
// at its line, in the reader's order.
TEST(Notices, EdlNoticesComeInTheReadersOrder) {
  const Loaded loaded = LoadText(
      "TITLE: Order\nFCM: NON-DROP FRAME\n\n"
      "001  B V C 00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00\n"
      "001  B A C 00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00\n"
      "002  B V C 00:00:01:00 00:00:02:00 00:00:01:00 00:00:03:00\n"
      "003  C V C 00:00:09:00 00:00:02:00 00:00:03:00 00:00:04:00\n"
      "M2   B       050.0                00:00:01:00\n",
      Options(RBL_INPUT_EDL, RBL_KEEP_GOING));
  ASSERT_EQ(loaded.status, RBL_OK);
  ExpectReadersOrder(loaded);
  EXPECT_EQ(loaded.Said("error"), Lines{"error 7: source out before source in"});
  EXPECT_EQ(loaded.Said("warning"), Lines{"warning 6: source length 30 frames, record length 60 frames"});
  EXPECT_EQ(loaded.Said("merged"), Lines{"merged 5: event 001 (A) repeats the take of line 4, merged into B"});
  EXPECT_EQ(loaded.Said("renamed"), Lines{"renamed 6: B from B stored as B~2 (B is taken)"});
  EXPECT_EQ(loaded.Said("not applied").size(), 2u) << testing::PrintToString(loaded.Said());
  for (const Notice& notice : loaded.notices) {
    SCOPED_TRACE(Shown(notice));
    EXPECT_EQ(notice.size, sizeof(RBLNOTICE));
    EXPECT_EQ(notice.file, "<text>");
    const uint32_t severity = notice.kind == "error"     ? RBL_SEVERITY_ERROR
                              : notice.kind == "warning" ? RBL_SEVERITY_WARNING
                                                         : RBL_SEVERITY_INFO;
    EXPECT_EQ(notice.severity, severity);
  }
}

// A CSV's notices: its errors first, then the renames and replacements at
// their lines, the dur not kept, the summary.
TEST(Notices, CsvNoticesComeInTheReadersOrder) {
  const Loaded loaded = LoadText(
      "name,file,in,out,dur\n"
      "NEWS,a.mov,0,100,\n"
      "NEWS,b.mov,0,100,\n"
      "BAD,b,9,1,\n"
      "NEWS,b.mov,0,50,\n"
      "Z,z,0,100,50\n"
      "ALSO,bad,x,1,\n",
      Options(RBL_INPUT_CSV, RBL_KEEP_GOING));
  ASSERT_EQ(loaded.status, RBL_OK);
  ExpectReadersOrder(loaded);
  EXPECT_EQ(loaded.Said(),
            (Lines{"error 4: out before in", "error 7: in 'x' is neither frames nor a timecode at 30 fps",
                   "renamed 3: NEWS from b.mov stored as NEWSAAAA",
                   "replaced 5: NEWS from b.mov replaced NEWSAAAA from b.mov",
                   "renamed 5: NEWS from b.mov stored as NEWSAAAA",
                   "dur 6: dur 50 not kept at timeline place 750 (kept only while place plus dur is at most the source "
                   "length): 100 frames stored",
                   "summary 0: 4 rows read, 3 clips stored, 2 renamed, 0 merged, 1 replaced, 0 not applied, 2 lines "
                   "with errors left out"}));
}

// The severity of the notices that end a load early.
TEST(Notices, NoticesThatStopALoadAreErrors) {
  struct Case {
    std::string list;
    Options options;
    uint32_t status;
    Lines kinds;
  };
  for (const Case& c : std::vector<Case>{
           {"name,file,in,out\nA,a,1,0\n", Options(RBL_INPUT_CSV), RBL_E_LINES, {"error", "nothing loaded"}},
           {"name,file\n", Options(RBL_INPUT_CSV), RBL_E_UNREADABLE, {"unreadable"}},
           {"\xFF\xFE" "0", Options(RBL_INPUT_AUTO), RBL_E_UNREADABLE, {"unreadable"}},
           {"\xFE\xFF" "name", Options(RBL_INPUT_CSV), RBL_E_UNREADABLE, {"unreadable"}},
           {"name,file,in,out\nA,a,0,30\nB,b,0,30\n", Options(RBL_INPUT_CSV).Spacing(-100), RBL_E_LAYOUT, {"layout"}},
       }) {
    SCOPED_TRACE(testing::PrintToString(c.list));
    const Loaded loaded = LoadText(c.list, c.options);
    EXPECT_EQ(loaded.status, c.status);
    EXPECT_EQ(loaded.Kinds(), c.kinds);
    for (const Notice& notice : loaded.notices) EXPECT_EQ(notice.severity, RBL_SEVERITY_ERROR) << Shown(notice);
  }
}

// A notice's text is one line: valid UTF-8 as it is, every other byte and
// every control character escaped.
TEST(Notices, TextIsEscaped) {
  struct Case {
    const char* row;
    const char* said;
  };
  for (const Case& c : std::vector<Case>{
           {"\xC3\xA9t\xC3\xA9\x1B,a,0,1", "clip name '\xC3\xA9t\xC3\xA9\\x1B' has a control character, which an EDL "
                                           "cannot carry"},
           {"A,a\tb.mov,0,1", "file name 'a\\tb.mov' has a control character, which an EDL cannot carry"},
           {"A,a,\xE9,1", "in '\\xE9' is neither frames nor a timecode at 30 fps"},
           {"A,a,x\ry,1", "in 'x\\ry' is neither frames nor a timecode at 30 fps"},
           {"A,a,\xC0\xAF,1", "in '\\xC0\\xAF' is neither frames nor a timecode at 30 fps"},
           {"A,a,\xED\xA0\x80,1", "in '\\xED\\xA0\\x80' is neither frames nor a timecode at 30 fps"},
           {"A,a,\xC2\x85\x7F,1", "in '\\xC2\\x85\\x7F' is neither frames nor a timecode at 30 fps"},
           {"A,a,\xF0\x9F\x8E\xAC,1", "in '\xF0\x9F\x8E\xAC' is neither frames nor a timecode at 30 fps"},
           {"A,a,\xF0\x9F\x8E,1", "in '\\xF0\\x9F\\x8E' is neither frames nor a timecode at 30 fps"},
       }) {
    SCOPED_TRACE(c.said);
    const Loaded loaded = LoadText("name,file,in,out\n" + std::string(c.row) + "\n", Options(RBL_INPUT_CSV));
    EXPECT_EQ(loaded.Said("error"), Lines{std::string("error 2: ") + c.said});
  }
}

// A notice quotes at most 200 bytes of the input, never half a character,
// and says how much it left out: ten MB of NUL bytes is one short line.
TEST(Notices, QuotedInputIsCut) {
  const std::string nul(10000000, '\0');
  std::string nuls;
  for (int i = 0; i < 200; ++i) nuls += "\\x00";
  const std::string longName = std::string(199, 'N') + "\xC3\xA9" + std::string(100, 'N') + "\x1B";
  struct Case {
    const char* name;
    std::string list;
    uint32_t input;
    std::string said;
  };
  for (const Case& c : std::vector<Case>{
           {"header", nul, RBL_INPUT_CSV,
            "unreadable 1: unknown column '" + nuls + "... (9999800 more bytes)' (columns: name, file, in, out, dur, "
            "created, mark)"},
           {"field", "name,file,in,out\nA,a," + std::string(250, '7') + "x,1\n", RBL_INPUT_CSV,
            "error 2: in '" + std::string(200, '7') + "... (51 more bytes)' is neither frames nor a timecode at 30 fps"},
           {"character", "name,file,in,out\n" + longName + ",a,0,1\n", RBL_INPUT_CSV,
            "error 2: clip name '" + std::string(199, 'N') + "... (103 more bytes)' has a control character, which "
            "an EDL cannot carry"},
           {"edl reel", "TITLE: x\n001  " + std::string(300, 'R') + " V C 00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00\n",
            RBL_INPUT_EDL, "renamed 2: " + std::string(200, 'R') + "... (100 more bytes) from " + std::string(200, 'R') +
            "... (100 more bytes) stored as RRRRRRRR (a clip name keeps 8 bytes)"},
       }) {
    SCOPED_TRACE(c.name);
    const Loaded loaded = LoadText(c.list, Options(c.input));
    ASSERT_FALSE(loaded.notices.empty());
    EXPECT_EQ(Shown(loaded.notices.front()), c.said);
  }
}

// Notices name the input as the host asked, escaped as their text is.
TEST(Notices, FileIsTheNameShown) {
  struct Case {
    const char* shown;
    const char* file;
  };
  for (const Case& c : std::vector<Case>{{nullptr, "<text>"}, {"reel\x1B.csv", "reel\\x1B.csv"}, {"", ""}}) {
    SCOPED_TRACE(c.file);
    const Loaded loaded = LoadText("name,file,in,out\nA,a,0,1\n", Options(RBL_INPUT_CSV).Shown(c.shown));
    ASSERT_EQ(loaded.Kinds(), Lines{"summary"});
    EXPECT_EQ(loaded.notices[0].file, c.file);
  }
}
