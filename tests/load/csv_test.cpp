// Loading a CSV clip list: its rows as one add after another, the dur a
// layout keeps, lines in error, and what makes a list unreadable.
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <reelbin/hxclipctl.h>

#include "load_support.h"

using rbltest::Clip;
using rbltest::Loaded;
using rbltest::LoadText;
using rbltest::Options;
using Lines = std::vector<std::string>;
using Clips = std::vector<Clip>;

namespace {

const std::string kHeader = "name,file,in,out\n";

const Options kCsv(RBL_INPUT_CSV);

}  // namespace

// Rows are added in their order, so the clip space's rules decide: a taken
// name of another file is renamed, one of the same file replaced, a long one
// cut; the clips then lie in name order.
TEST(CsvLoad, RowsAreAddedAsOneAddAfterAnother) {
  struct Case {
    const char* rows;
    Clips clips;
    Lines became;  // renamed and replaced notices, in order
    uint64_t renamed, replaced;
  };
  for (const Case& c : std::vector<Case>{
           {"A,a.mov,0,100\nB,b.mov,00:00:01:00,00:00:02:00\n",
            {{"A", "a.mov", 0, 100, 0, 100}, {"B", "b.mov", 30, 60, 400, 30}}, {}, 0, 0},
           {"Z,z.mov,0,10\nA,a.mov,0,20\n", {{"A", "a.mov", 0, 20, 0, 20}, {"Z", "z.mov", 0, 10, 320, 10}}, {}, 0, 0},
           {"NEWS,a.mov,0,100\nNEWS,b.mov,0,50\n",
            {{"NEWS", "a.mov", 0, 100, 0, 100}, {"NEWSAAAA", "b.mov", 0, 50, 400, 50}},
            {"renamed 3: NEWS from b.mov stored as NEWSAAAA"}, 1, 0},
           {"NEWS,a.mov,0,100\nNEWS,a.mov,10,50\n", {{"NEWS", "a.mov", 10, 50, 0, 40}},
            {"replaced 3: NEWS from a.mov replaced NEWS from a.mov"}, 0, 1},
           // The clip space replaces the first NEWS and renames the row that
           // replaced it, as it does for one add after another.
           {"NEWS,a.mov,0,100\nNEWS,b.mov,0,50\nNEWS,a.mov,10,50\n",
            {{"NEWSAAAA", "b.mov", 0, 50, 0, 50}, {"NEWSAAAB", "a.mov", 10, 50, 350, 40}},
            {"renamed 3: NEWS from b.mov stored as NEWSAAAA", "replaced 4: NEWS from a.mov replaced NEWS from a.mov",
             "renamed 4: NEWS from a.mov stored as NEWSAAAB"},
            2, 1},
           {"\"NEWS, LATE\",late.mov,0,10\n", {{"NEWS, LA", "late.mov", 0, 10, 0, 10}},
            {"renamed 2: NEWS, LATE from late.mov stored as NEWS, LA"}, 1, 0},
       }) {
    SCOPED_TRACE(c.rows);
    const Loaded loaded = LoadText(kHeader + c.rows, kCsv);
    ASSERT_EQ(loaded.status, RBL_OK);
    EXPECT_EQ(loaded.clips, c.clips);
    Lines became = loaded.Said();
    std::erase_if(became, [](const std::string& said) { return said.rfind("summary", 0) == 0; });
    EXPECT_EQ(became, c.became);
    EXPECT_EQ(loaded.summary.dwInput, RBL_INPUT_CSV);
    EXPECT_EQ(loaded.summary.qwStored, c.clips.size());
    EXPECT_EQ(loaded.summary.qwRenamed, c.renamed);
    EXPECT_EQ(loaded.summary.qwReplaced, c.replaced);
  }
}

// A dur is the timeline duration asked for; the clip space keeps it only
// where the clip's place plus the dur stays within its source, and says so
// at the row's line when it does not.
TEST(CsvLoad, DurIsKeptWhereTheLayoutKeepsIt) {
  struct Case {
    const char* rows;
    std::vector<uint32_t> durations;
    Lines said;
  };
  for (const Case& c : std::vector<Case>{
           {"A,a,0,100,40\n", {40}, {}},
           {"A,a,0,100,00:00:01:00\n", {30}, {}},
           {"A,a,0,100,\nB,b,0,100,100\n", {100, 100}, {}},
           {"A,a,0,100,\nB,b,0,100,50\n", {100, 100},
            {"dur 3: dur 50 not kept at timeline place 400 (kept only while place plus dur is at most the source "
             "length): 100 frames stored"}},
           // Placed in name order: A's dur is asked at 0, B's after it.
           {"B,b,0,100,50\nA,a,0,100,60\n", {60, 100},
            {"dur 2: dur 50 not kept at timeline place 360 (kept only while place plus dur is at most the source "
             "length): 100 frames stored"}},
       }) {
    SCOPED_TRACE(c.rows);
    const Loaded loaded = LoadText("name,file,in,out,dur\n" + std::string(c.rows), kCsv);
    ASSERT_EQ(loaded.status, RBL_OK);
    std::vector<uint32_t> durations;
    for (const Clip& clip : loaded.clips) durations.push_back(clip.tlDur);
    EXPECT_EQ(durations, c.durations);
    EXPECT_EQ(loaded.Said("dur"), c.said);
  }
}

// A line that cannot be read is an error at its line. Without
// RBL_KEEP_GOING nothing is loaded; with it the good rows are.
TEST(CsvLoad, LinesInErrorLoadNothingUnlessKeptGoing) {
  struct Case {
    const char* row;
    const char* error;
  };
  for (const Case& c : std::vector<Case>{
           {"B,b,40,30", "out before in"},
           {"B,b,0", "has 3 fields, the header 4"},
           {"B,b,0,30,1", "has 5 fields, the header 4"},
           {",b,0,30", "no clip name"},
           {"\" B\",b,0,30", "clip name begins with a blank"},
           {"B,b,x,30", "in 'x' is neither frames nor a timecode at 30 fps"},
           {"B,b,0,00:00:00:30", "out '00:00:00:30' is neither frames nor a timecode at 30 fps"},
           {"B,b,0,4294967296", "out '4294967296' is neither frames nor a timecode at 30 fps"},
           {"\"B,b,0,30", "unterminated quote"},
           {"B\x01,b,0,30", "clip name 'B\\x01' has a control character, which an EDL cannot carry"},
       }) {
    SCOPED_TRACE(c.row);
    const std::string list = kHeader + "A,a,0,30\n" + c.row + "\nC,c,0,30\n";
    const Loaded stopped = LoadText(list, kCsv);
    EXPECT_EQ(stopped.status, RBL_E_LINES);
    EXPECT_EQ(stopped.Said(), (Lines{std::string("error 3: ") + c.error,
                                     "nothing loaded 0: 1 line with errors, nothing loaded"}));
    EXPECT_EQ(stopped.clips, Clips{});
    EXPECT_EQ(stopped.summary.qwErrorLines, 1u);

    const Loaded going = LoadText(list, Options(RBL_INPUT_CSV, RBL_KEEP_GOING));
    EXPECT_EQ(going.status, RBL_OK);
    EXPECT_EQ(going.Said(), (Lines{std::string("error 3: ") + c.error,
                                   "summary 0: 2 rows read, 2 clips stored, 0 renamed, 0 merged, 0 replaced, 0 not "
                                   "applied, 1 line with errors left out"}));
    EXPECT_EQ(going.clips, (Clips{{"A", "a", 0, 30, 0, 30}, {"C", "c", 0, 30, 330, 30}}));
    EXPECT_EQ(going.summary.qwErrorLines, 1u);
    EXPECT_EQ(going.summary.qwRead, 2u);
  }
}

// The optional columns are checked as strictly as the others.
TEST(CsvLoad, OptionalColumnsAreChecked) {
  struct Case {
    const char* row;
    const char* error;  // "" for none
  };
  for (const Case& c : std::vector<Case>{
           {"A,a,0,100,100,-1,0", ""},
           {"A,a,0,100,,,4294967295", ""},
           {"A,a,0,100,101,,", "dur 101 is longer than the source (100 frames); a clip's timeline duration is at most "
                               "its source length"},
           {"A,a,0,100,x,,", "dur 'x' is neither frames nor a timecode at 30 fps"},
           {"A,a,0,100,,soon,", "created 'soon' is not a number"},
           {"A,a,0,100,,,4294967296", "mark '4294967296' is not a number from 0 to 4294967295"},
           {"A,a,0,100,,,-1", "mark '-1' is not a number from 0 to 4294967295"},
       }) {
    SCOPED_TRACE(c.row);
    const Loaded loaded = LoadText("name,file,in,out,dur,created,mark\n" + std::string(c.row) + "\n", kCsv);
    if (*c.error == '\0') {
      EXPECT_EQ(loaded.status, RBL_OK);
      EXPECT_EQ(loaded.clips.size(), 1u);
      EXPECT_EQ(loaded.Said("error"), Lines{});
    } else {
      EXPECT_EQ(loaded.status, RBL_E_LINES);
      EXPECT_EQ(loaded.Said("error"), Lines{std::string("error 2: ") + c.error});
    }
  }
}

// A list without its header line cannot be read at all: nothing is loaded
// and no summary is said.
TEST(CsvLoad, ListWithoutItsHeaderLineIsUnreadable) {
  struct Case {
    const char* list;
    const char* said;
  };
  for (const Case& c : std::vector<Case>{
           {"", "unreadable 0: no header line (columns name, file, in, out)"},
           {"\n  \n# name,file,in,out\n", "unreadable 0: no header line (columns name, file, in, out)"},
           {"A,a,0,30\n", "unreadable 1: unknown column 'A' (columns: name, file, in, out, dur, created, mark)"},
           {"name,file,in\nA,a,0\n", "unreadable 1: the header line has no column 'out' (needed: name, file, in, out)"},
           {"name,file,in,out,IN\n", "unreadable 1: column 'in' given twice"},
       }) {
    SCOPED_TRACE(c.list);
    const Loaded loaded = LoadText(c.list, kCsv);
    EXPECT_EQ(loaded.status, RBL_E_UNREADABLE);
    EXPECT_EQ(loaded.Said(), Lines{c.said});
    EXPECT_EQ(loaded.clips, Clips{});
  }
}

// What editors write around the rows reads: a UTF-8 byte order mark, the
// columns in any order and letter case, CR-LF line ends, blank lines and
// comments (which still count as lines).
TEST(CsvLoad, ListsAsEditorsWriteThemRead) {
  struct Case {
    const char* list;
    uint32_t line;  // of the row
  };
  for (const Case& c : std::vector<Case>{
           {"\xEF\xBB\xBFname,file,in,out\nA,a.mov,10,40\n", 2},
           {"\xEF\xBB\xBF" "File,OUT,Name,In\r\na.mov,40,A,10\r\n", 2},
           {"# exported\n\nname,file,in,out\n\n# the one clip\nA,a.mov,10,40", 6},
           {"name,file,in,out\n\"A\",\"a.mov\",10,\"40\"\n", 2},
       }) {
    SCOPED_TRACE(c.list);
    for (const uint32_t input : {RBL_INPUT_AUTO, RBL_INPUT_CSV}) {
      const Loaded loaded = LoadText(c.list, Options(input));
      EXPECT_EQ(loaded.status, RBL_OK) << testing::PrintToString(loaded.Said());
      EXPECT_EQ(loaded.summary.dwInput, RBL_INPUT_CSV);
      EXPECT_EQ(loaded.clips, (Clips{{"A", "a.mov", 10, 40, 0, 30}}));
      EXPECT_EQ(loaded.stored, Lines{"A " + std::to_string(c.line)});
    }
  }
}

// A quoted field is what its quotes hold: blanks inside them stay, blanks
// around them are layout, as around an unquoted field.
TEST(CsvLoad, QuotedFieldIsWhatItsQuotesHold) {
  struct Case {
    const char* field;
    const char* file;
  };
  for (const Case& c : std::vector<Case>{
           {"\"y.mov\"  ", "y.mov"},
           {"  \"y.mov\"\t", "y.mov"},
           {"\" y .mov \"  ", " y .mov "},
           {"\"y\"\".mov\" ", "y\".mov"},
       }) {
    SCOPED_TRACE(c.field);
    const Loaded loaded = LoadText(kHeader + "A," + c.field + ",0,10\n", kCsv);
    ASSERT_EQ(loaded.status, RBL_OK) << testing::PrintToString(loaded.Said());
    EXPECT_EQ(loaded.clips, (Clips{{"A", c.file, 0, 10, 0, 10}}));
  }
}

// Any list loads as its rules say, one add after another into a clip space
// of its own (where the names are settled), then the clips so named added
// again in name order: done here by hand with rbnAddClip and held to what
// the load stored and counted. Names of eight bytes from a small alphabet,
// so that some lists have names of their own and others take a name twice
// (of the same file or another); special names; a dur column or none; a
// spacing that runs the clips past the timeline's end.
TEST(CsvLoad, AnyListLoadsAsItsRulesSayByHand) {
  struct Row {
    std::string name, file;
    uint32_t in, out;
    std::optional<uint32_t> dur;
    uint32_t line;
  };
  const auto add = [](void* space, const std::string& name, const std::string& file, uint32_t in, uint32_t out,
                      std::optional<uint32_t> dur) {
    CMasterClip clip;
    clip.SetClipName(name.c_str());
    clip.SetName(file.c_str());
    clip.Record().dwSrcIn = in;
    clip.Record().dwSrcOut = out;
    clip.Range().dwDur = dur ? *dur : out - in;
    EXPECT_EQ(rbnAddClip(space, &clip), RBN_OK);
    return std::string(clip.Record().pszClip);
  };
  std::mt19937 random(1704);
  const auto pick = [&random](uint32_t n) { return static_cast<uint32_t>(random() % n); };
  const int32_t spacings[] = {0, 300, 1500000};
  for (int round = 0; round < 300; ++round) {
    const int32_t spacing = spacings[pick(3)];
    const bool durs = pick(2) == 0;
    std::vector<Row> rows;
    std::string text = durs ? "name,file,in,out,dur\n" : "name,file,in,out\n";
    for (uint32_t i = 0, count = 1 + pick(24); i < count; ++i) {
      Row row;
      row.name = pick(12) == 0 ? (pick(2) == 0 ? "::" : "~~") : "";
      while (row.name.size() < RBN_NAME_LENGTH) row.name += "AB"[pick(2)];
      row.file = std::string("f") + "ab"[pick(2)];
      row.in = pick(1000);
      row.out = row.in + pick(3000000);
      if (durs && pick(2) == 0) row.dur = pick(row.out - row.in + 1);
      row.line = i + 2;
      rows.push_back(row);
      text += row.name + "," + row.file + "," + std::to_string(row.in) + "," + std::to_string(row.out) +
              (durs ? "," + (row.dur ? std::to_string(*row.dur) : std::string()) : std::string()) + "\n";
    }
    SCOPED_TRACE("spacing " + std::to_string(spacing) + "\n" + text);

    // By hand: named one add after another, then placed in name order.
    rbltest::Space mirror, placed;
    rbnSetClipSpacing(mirror.Handle(), spacing);
    rbnSetClipSpacing(placed.Handle(), spacing);
    std::vector<std::string> storedAs;
    uint64_t renamed = 0;
    for (const Row& row : rows) {
      storedAs.push_back(add(mirror.Handle(), row.name, row.file, row.in, row.out, row.dur));
      if (storedAs.back() != row.name) ++renamed;
    }
    std::vector<const Row*> asked;
    for (const Clip& clip : mirror.Clips()) {
      const Row* last = nullptr;
      for (size_t i = 0; i < rows.size(); ++i) {
        if (storedAs[i] == clip.name) last = &rows[i];
      }
      asked.push_back(last);
      add(placed.Handle(), clip.name, clip.file, clip.srcIn, clip.srcOut, last != nullptr ? last->dur : std::nullopt);
    }
    const Clips expected = placed.Clips();
    uint64_t clamped = 0, leftOut = 0;
    uint32_t clampedLine = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
      const Clip& clip = expected[i];
      if (rbnEdlLeavesOut(clip.name.c_str()) != 0) ++leftOut;
      const uint32_t wanted = asked[i] != nullptr && asked[i]->dur ? *asked[i]->dur : clip.srcOut - clip.srcIn;
      if (clip.tlIn == RBN_MAX_TIMELINE_IN ||
          (uint64_t{clip.tlIn} + clip.tlDur == RBN_MAX_TIMELINE_END && clip.tlDur < wanted)) {
        if (clamped++ == 0) clampedLine = asked[i] != nullptr ? asked[i]->line : 0;
      }
    }

    const Loaded loaded = LoadText(text, Options(RBL_INPUT_CSV).Spacing(spacing));
    ASSERT_EQ(loaded.status, RBL_OK);
    EXPECT_EQ(loaded.clips, expected);
    EXPECT_EQ(loaded.summary.qwStored, expected.size());
    EXPECT_EQ(loaded.summary.qwRenamed, renamed);
    EXPECT_EQ(loaded.summary.qwClamped, clamped);
    EXPECT_EQ(loaded.summary.qwLeftOutOfEdl, leftOut);
    const Lines said = loaded.Said("clamped");
    if (clamped > 0) {
      ASSERT_EQ(said.size(), 1u);
      EXPECT_EQ(said[0].substr(0, said[0].find(':')), "clamped " + std::to_string(clampedLine));
    } else {
      EXPECT_TRUE(said.empty());
    }
  }
}
