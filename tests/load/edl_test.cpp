// Loading an EDL: every event a clip or a notice. Repeated takes numbered,
// V and A of one take merged, names cut on a character boundary, the
// list's own spacing and record start, what a clip space cannot hold said
// once per kind, and the layouts a clip space cannot take.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "load_support.h"

using rbltest::Clip;
using rbltest::Loaded;
using rbltest::LoadText;
using rbltest::Options;
using rbltest::Space;
using Lines = std::vector<std::string>;
using Clips = std::vector<Clip>;

namespace {

// Three lines, so that the first event is line 4.
const std::string kTop = "TITLE: Reel One\nFCM: NON-DROP FRAME\n\n";

const Options kEdl(RBL_INPUT_EDL);

std::vector<std::string> NamesOf(const Clips& clips) {
  std::vector<std::string> names;
  for (const Clip& clip : clips) names.push_back(clip.name);
  return names;
}

std::vector<uint32_t> PlacesOf(const Clips& clips) {
  std::vector<uint32_t> places;
  for (const Clip& clip : clips) places.push_back(clip.tlIn);
  return places;
}

}  // namespace

// An event whose name an earlier clip took is a clip of its own under the
// first free NAME~N, its stem cut to keep eight bytes; each is said at its
// line.
TEST(EdlLoad, RepeatedTakesAreNumbered) {
  struct Case {
    const char* events;
    Lines names;
    Lines renamed;
  };
  for (const Case& c : std::vector<Case>{
           {"001  CAM1 V C 00:00:10:00 00:00:11:00 01:00:00:00 01:00:01:00\n"
            "002  CAM1 V C 00:00:20:00 00:00:21:00 01:00:01:00 01:00:02:00\n"
            "003  CAM1 V C 00:00:30:00 00:00:31:00 01:00:02:00 01:00:03:00\n",
            {"CAM1", "CAM1~2", "CAM1~3"},
            {"renamed 5: CAM1 from CAM1 stored as CAM1~2 (CAM1 is taken)",
             "renamed 6: CAM1 from CAM1 stored as CAM1~3 (CAM1 is taken)"}},
           {"001  CAM2 V C 00:00:10:00 00:00:11:00 01:00:00:00 01:00:01:00\n"
            "* FROM CLIP NAME: harbour_wide\n"
            "002  CAM2 V C 00:00:20:00 00:00:21:00 01:00:01:00 01:00:02:00\n"
            "* FROM CLIP NAME: harbour_close\n",
            {"harbour_", "harbou~2"},
            {"renamed 4: harbour_wide from CAM2 stored as harbour_ (a clip name keeps 8 bytes)",
             "renamed 6: harbour_close from CAM2 stored as harbou~2 (harbour_ is taken)"}},
           {"001  R1 V C 00:00:10:00 00:00:11:00 01:00:00:00 01:00:01:00\n"
            "* FROM CLIP NAME: ABCDEFGH\n"
            "002  R2 V C 00:00:20:00 00:00:21:00 01:00:01:00 01:00:02:00\n"
            "* FROM CLIP NAME: ABCDEFGH\n",
            {"ABCDEFGH", "ABCDEF~2"},
            {"renamed 6: ABCDEFGH from R2 stored as ABCDEF~2 (ABCDEFGH is taken)"}},
           // The list's own A~2 is taken before the second A comes.
           {"001  A V C 00:00:10:00 00:00:11:00 01:00:00:00 01:00:01:00\n"
            "002  R V C 00:00:20:00 00:00:21:00 01:00:01:00 01:00:02:00\n"
            "* FROM CLIP NAME: A~2\n"
            "003  A V C 00:00:30:00 00:00:31:00 01:00:02:00 01:00:03:00\n",
            {"A", "A~2", "A~3"},
            {"renamed 7: A from A stored as A~3 (A is taken)"}},
       }) {
    SCOPED_TRACE(c.events);
    const Loaded loaded = LoadText(kTop + c.events, kEdl);
    ASSERT_EQ(loaded.status, RBL_OK);
    EXPECT_EQ(NamesOf(loaded.clips), c.names);
    EXPECT_EQ(loaded.Said("renamed"), c.renamed);
    EXPECT_EQ(loaded.summary.qwRenamed, c.renamed.size());
  }
}

// An event that repeats an earlier one's reel, clip name, file, source and
// record is merged into its clip, whatever its channels; one that differs
// in any of them is a clip of its own.
TEST(EdlLoad, EventsOfOneTakeAreMerged) {
  const std::string first = "001  CAM1 V C 00:00:10:00 00:00:11:00 01:00:00:00 01:00:01:00\n";
  struct Case {
    const char* second;
    Lines names;
    Lines merged;
  };
  for (const Case& c : std::vector<Case>{
           {"001  CAM1 A C 00:00:10:00 00:00:11:00 01:00:00:00 01:00:01:00\n",
            {"CAM1"},
            {"merged 5: event 001 (A) repeats the take of line 4, merged into CAM1"}},
           {"002  CAM1 AA/V C 00:00:10:00 00:00:11:00 01:00:00:00 01:00:01:00\n",
            {"CAM1"},
            {"merged 5: event 002 (AA/V) repeats the take of line 4, merged into CAM1"}},
           {"001  CAM1 A C 00:00:10:00 00:00:11:00 01:00:01:00 01:00:02:00\n", {"CAM1", "CAM1~2"}, {}},
           {"001  CAM1 A C 00:00:10:00 00:00:12:00 01:00:00:00 01:00:02:00\n", {"CAM1", "CAM1~2"}, {}},
           {"001  CAM1 A C 00:00:10:00 00:00:11:00 01:00:00:00 01:00:01:00\n* SOURCE FILE: other.wav\n",
            {"CAM1", "CAM1~2"}, {}},
           {"001  CAM1 A C 00:00:10:00 00:00:11:00 01:00:00:00 01:00:01:00\n* FROM CLIP NAME: sound\n",
            {"CAM1", "sound"}, {}},
       }) {
    SCOPED_TRACE(c.second);
    const Loaded loaded = LoadText(kTop + first + c.second, kEdl);
    ASSERT_EQ(loaded.status, RBL_OK);
    EXPECT_EQ(NamesOf(loaded.clips), c.names);
    EXPECT_EQ(loaded.Said("merged"), c.merged);
    EXPECT_EQ(loaded.summary.qwMerged, c.merged.size());
    EXPECT_EQ(loaded.summary.qwRead, 2u);
    // The clip holds the picture's source range, whatever merged into it.
    EXPECT_EQ(loaded.clips[0], (Clip{"CAM1", "CAM1", 300, 330, 0, 30}));
  }
}

// A name longer than the clip space keeps is cut to eight bytes, never
// inside a UTF-8 character, and said once with the whole name.
TEST(EdlLoad, LongNamesAreCutOnACharacterBoundary) {
  struct Case {
    const char* name;
    const char* stored;
  };
  for (const Case& c : std::vector<Case>{
           {"\xC3\x9C" "berfahrt nach Hiddensee", "\xC3\x9C" "berfah"},
           {"abcdef\xE2\x82\xAC" "x", "abcdef"},
           {"abcde\xE2\x82\xAC", "abcde\xE2\x82\xAC"},
           {"abcdefg\xF0\x9F\x8E\xAC", "abcdefg"},
           {"AB      CD", "AB"},
       }) {
    SCOPED_TRACE(c.name);
    const std::string list = kTop + "001  R1 V C 00:00:10:00 00:00:11:00 01:00:00:00 01:00:01:00\n* FROM CLIP NAME: " +
                             c.name + "\n";
    const Loaded loaded = LoadText(list, kEdl);
    ASSERT_EQ(loaded.status, RBL_OK);
    EXPECT_EQ(NamesOf(loaded.clips), Lines{c.stored});
    const Lines renamed = std::string(c.name) == c.stored
                              ? Lines{}
                              : Lines{std::string("renamed 4: ") + c.name + " from R1 stored as " + c.stored +
                                      " (a clip name keeps 8 bytes)"};
    EXPECT_EQ(loaded.Said("renamed"), renamed);
  }
}

// The spacing is the gap between the first two events when it is not
// negative; a negative one only when it lays every event out where its
// record is; else the first gap between events that do not overlap, else
// 0. Gaps the spacing does not keep are said once.
TEST(EdlLoad, SpacingIsTheListsOwn) {
  struct Case {
    const char* records;  // B's and C's record in and out; A's is 00:00:00:00 00:00:01:00
    int32_t spacing;
    std::vector<uint32_t> places;
    Lines notApplied;
  };
  for (const Case& c : std::vector<Case>{
           {"00:00:01:10 00:00:02:10 00:00:02:20 00:00:03:20", 10, {0, 40, 80}, {}},
           {"00:00:01:10 00:00:02:10 00:00:04:00 00:00:05:00", 10, {0, 40, 80},
            {"not applied 6: record gaps and overlaps not applied: the clip space lays clips 10 frames apart (1 line)"}},
           {"00:00:00:20 00:00:01:20 00:00:01:10 00:00:02:10", -10, {0, 20, 40}, {}},
           {"00:00:00:20 00:00:01:20 00:00:05:00 00:00:06:00", 100, {0, 130, 260},
            {"not applied 5: record gaps and overlaps not applied: the clip space lays clips 100 frames apart (1 line)"}},
           {"00:00:00:20 00:00:01:20 00:00:01:15 00:00:02:15", 0, {0, 30, 60},
            {"not applied 5: record gaps and overlaps not applied: the clip space lays clips 0 frames apart (2 lines)"}},
       }) {
    SCOPED_TRACE(c.records);
    const std::string records(c.records);
    const std::string list = kTop + "001  A V C 00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00\n" +
                             "002  B V C 00:00:00:00 00:00:01:00 " + records.substr(0, 23) + "\n" +
                             "003  C V C 00:00:00:00 00:00:01:00 " + records.substr(24) + "\n";
    Space space;
    const Loaded loaded = LoadText(list, kEdl, &space);
    ASSERT_EQ(loaded.status, RBL_OK);
    EXPECT_EQ(loaded.summary.lSpacing, c.spacing);
    EXPECT_EQ(static_cast<int32_t>(rbnSetClipSpacing(space.Handle(), RBN_SPACING_READ)), c.spacing);
    EXPECT_EQ(PlacesOf(loaded.clips), c.places);
    EXPECT_EQ(loaded.Said("not applied"), c.notApplied);
  }
}

// One event has no gap: the clip space's default spacing.
TEST(EdlLoad, OneEventKeepsTheDefaultSpacing) {
  const Loaded loaded = LoadText(kTop + "001  A V C 00:00:00:00 00:00:01:00 00:00:05:00 00:00:06:00\n", kEdl);
  ASSERT_EQ(loaded.status, RBL_OK);
  EXPECT_EQ(loaded.summary.lSpacing, RBN_SPACING_DEFAULT);
  EXPECT_EQ(loaded.clips, (Clips{{"A", "A", 0, 30, 0, 30}}));
}

// The record start is the first event's record in, in file order; a CSV
// has none.
TEST(EdlLoad, RecordStartIsTheFirstEventsRecordIn) {
  struct Case {
    std::string list;
    uint32_t input;
    uint32_t hasStart, start;
  };
  for (const Case& c : std::vector<Case>{
           {kTop + "001  A V C 00:00:00:00 00:00:01:00 01:00:00:00 01:00:01:00\n", RBL_INPUT_EDL, 1, 108000},
           {kTop + "001  B V C 00:00:00:00 00:00:01:00 10:00:00:00 10:00:01:00\n"
                   "002  A V C 00:00:00:00 00:00:01:00 10:00:01:00 10:00:02:00\n",
            RBL_INPUT_EDL, 1, 1080000},
           {kTop + "001  A V C 00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00\n", RBL_INPUT_EDL, 1, 0},
           {kTop, RBL_INPUT_EDL, 0, 0},
           {"name,file,in,out\nA,a,0,30\n", RBL_INPUT_CSV, 0, 0},
       }) {
    SCOPED_TRACE(c.list);
    const Loaded loaded = LoadText(c.list, Options(c.input));
    ASSERT_EQ(loaded.status, RBL_OK);
    EXPECT_EQ(loaded.summary.dwHasRecordStart, c.hasStart);
    EXPECT_EQ(loaded.summary.dwRecordStart, c.start);
  }
}

// A transition's incoming clip is stored; the transition is not, and each
// kind is said once, at its first line, with its count.
TEST(EdlLoad, TransitionsAreNotAppliedOncePerKind) {
  const Loaded loaded = LoadText(kTop +
                                     "001  A V C 00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00\n"
                                     "002  A V C 00:00:01:00 00:00:01:00 00:00:01:00 00:00:01:00\n"
                                     "002  B V D 010 00:00:05:00 00:00:06:00 00:00:01:00 00:00:02:00\n"
                                     "003  B V C 00:00:06:00 00:00:06:00 00:00:02:00 00:00:02:00\n"
                                     "003  C V W001 020 00:00:07:00 00:00:08:00 00:00:02:00 00:00:03:00\n"
                                     "004  C V C 00:00:08:00 00:00:08:00 00:00:03:00 00:00:03:00\n"
                                     "004  D V D 015 00:00:09:00 00:00:10:00 00:00:03:00 00:00:04:00\n"
                                     "005  D V C 00:00:10:00 00:00:10:00 00:00:04:00 00:00:04:00\n"
                                     "005  E V K 005 00:00:11:00 00:00:12:00 00:00:04:00 00:00:05:00\n",
                                 kEdl);
  ASSERT_EQ(loaded.status, RBL_OK);
  EXPECT_EQ(loaded.clips, (Clips{{"A", "A", 0, 30, 0, 30},
                                 {"B", "B", 150, 180, 30, 30},
                                 {"C", "C", 210, 240, 60, 30},
                                 {"D", "D", 270, 300, 90, 30},
                                 {"E", "E", 330, 360, 120, 30}}));
  EXPECT_EQ(loaded.Said("not applied"),
            (Lines{"not applied 6: dissolve of 10 frames not applied: the clip space holds cuts only, the incoming "
                   "clip is stored (2 lines)",
                   "not applied 8: wipe of 20 frames not applied: the clip space holds cuts only, the incoming clip "
                   "is stored (1 line)",
                   "not applied 12: key of 5 frames not applied: the clip space holds cuts only, the incoming clip is "
                   "stored (1 line)"}));
  EXPECT_EQ(loaded.summary.qwNotApplied, 4u);
  EXPECT_EQ(loaded.summary.qwRead, 5u);
}

// A spacing that would put a clip before the timeline's start is refused,
// the list's own too (against the clips a clip space already holds).
TEST(EdlLoad, SpacingBeforeFrameZeroIsRefused) {
  struct Case {
    const char* name;
    std::string list;
    Options options;
    bool holdsShortClip;
    const char* said;
  };
  for (const Case& c : std::vector<Case>{
           {"given, CSV", "name,file,in,out\nA,a,0,30\nB,b,0,30\n", Options(RBL_INPUT_CSV).Spacing(-100), false,
            "layout 0: spacing -100 would place B at frame -70, before the timeline's start; the clip space cannot "
            "lay it out (give a larger spacing)"},
           {"given, EDL",
            kTop + "001  A V C 00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00\n"
                   "002  B V C 00:00:00:00 00:00:01:00 00:00:01:00 00:00:02:00\n",
            Options(RBL_INPUT_EDL).Spacing(-100), false,
            "layout 0: spacing -100 would place B at frame -70, before the timeline's start; the clip space cannot "
            "lay it out (give a larger spacing)"},
           {"the list's own",
            kTop + "001  B V C 00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00\n"
                   "002  C V C 00:00:00:00 00:00:01:00 00:00:00:10 00:00:01:10\n",
            Options(RBL_INPUT_EDL), true,
            "layout 0: spacing -20 (the list's own) would place B at frame -10, before the timeline's start; the "
            "clip space cannot lay it out (give a larger spacing)"},
       }) {
    SCOPED_TRACE(c.name);
    Space space;
    if (c.holdsShortClip) space.Add("A", "a", 0, 10);
    const Loaded loaded = LoadText(c.list, c.options, &space);
    EXPECT_EQ(loaded.status, RBL_E_LAYOUT);
    EXPECT_EQ(loaded.Said(), Lines{c.said});
    // Refused before any clip is added: the host's clip space holds what it held.
    EXPECT_EQ(loaded.clips.size(), c.holdsShortClip ? 1u : 0u);
    EXPECT_EQ(loaded.stored, Lines{});
  }
}

// Clips past the timeline's last in point are clamped there by the clip
// space; the load says so once, at the first one's line.
TEST(EdlLoad, ClipsPastTheTimelinesEndAreClampedAndSaidOnce) {
  struct Case {
    const char* name;
    std::string list;
    uint32_t input;
    const char* said;
    uint64_t clamped;
  };
  for (const Case& c : std::vector<Case>{
           {"CSV", "name,file,in,out\nA,a,0,30\nB,b,0,30\nC,c,0,30\n", RBL_INPUT_CSV,
            "clamped 4: 1 clip clamped at the timeline's end (frame 10692000), the first C: the clip space stacks "
            "what lies past it there",
            1},
           {"EDL",
            kTop + "001  A V C 00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00\n"
                   "002  B V C 00:00:00:00 00:00:01:00 00:00:01:00 00:00:02:00\n"
                   "003  C V C 00:00:00:00 00:00:01:00 00:00:02:00 00:00:03:00\n",
            RBL_INPUT_EDL,
            "clamped 6: 1 clip clamped at the timeline's end (frame 10692000), the first C: the clip space stacks "
            "what lies past it there",
            1},
       }) {
    SCOPED_TRACE(c.name);
    const Loaded loaded = LoadText(c.list, Options(c.input).Spacing(6000000));
    ASSERT_EQ(loaded.status, RBL_OK);
    EXPECT_EQ(loaded.Said("clamped"), Lines{c.said});
    EXPECT_EQ(loaded.summary.qwClamped, c.clamped);
    ASSERT_EQ(loaded.clips.size(), 3u);
    EXPECT_EQ(loaded.clips[1].tlIn, 6000030u);
    EXPECT_EQ(loaded.clips[2].tlIn, RBN_MAX_TIMELINE_IN);
  }
  // Two past the end, counted in one notice.
  const Loaded two = LoadText("name,file,in,out\nA,a,0,30\nB,b,0,30\nC,c,0,30\n", Options(RBL_INPUT_CSV).Spacing(11000000));
  EXPECT_EQ(two.Said("clamped"),
            Lines{"clamped 3: 2 clips clamped at the timeline's end (frame 10692000), the first B: the clip space stacks "
                  "what lies past it there"});
  EXPECT_EQ(two.summary.qwClamped, 2u);
}

// The summary, the last notice, says what the load did in words a host
// shows as they are.
TEST(EdlLoad, SummarySaysWhatTheLoadDid) {
  struct Case {
    const char* name;
    std::string list;
    Options options;
    const char* said;
  };
  for (const Case& c : std::vector<Case>{
           {"one row", "name,file,in,out\nA,a,0,30\n", Options(RBL_INPUT_CSV),
            "summary 0: 1 row read, 1 clip stored, 0 renamed, 0 merged, 0 replaced, 0 not applied"},
           {"takes",
            kTop + "001  CAM1 V C 00:00:10:00 00:00:11:00 01:00:00:00 01:00:01:00\n"
                   "001  CAM1 A C 00:00:10:00 00:00:11:00 01:00:00:00 01:00:01:00\n"
                   "002  CAM1 V C 00:00:20:00 00:00:21:00 01:00:01:00 01:00:02:00\n",
            Options(RBL_INPUT_EDL),
            "summary 0: 3 events read, 2 clips stored, 1 renamed, 1 merged, 0 replaced, 1 not applied"},
           {"source table",
            kTop + "001  R1 V C 00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00\n"
                   "002  R2 V C 00:00:00:00 00:00:01:00 00:00:01:00 00:00:02:00\n"
                   ">>> SOURCE R1 R1 1\n* SOURCE FILE: /media/r1.mxf\n"
                   ">>> SOURCE R2 R2 2\n* SOURCE FILE: /media/r2.mxf\n",
            Options(RBL_INPUT_EDL),
            "summary 0: 2 events read, 2 clips stored, 0 renamed, 0 merged, 0 replaced, 0 not applied, 2 files from "
            "the source table"},
           {"errors left out",
            kTop + "001  A V C 00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00\n"
                   "002  B V C 00:00:09:00 00:00:01:00 00:00:01:00 00:00:02:00\n",
            Options(RBL_INPUT_EDL, RBL_KEEP_GOING),
            "summary 0: 1 event read, 1 clip stored, 0 renamed, 0 merged, 0 replaced, 0 not applied, 1 line with "
            "errors left out"},
           {"special clips", "name,file,in,out\n::A,a,0,30\n~~B,b,0,30\nC,c,0,30\n", Options(RBL_INPUT_CSV),
            "summary 0: 3 rows read, 3 clips stored, 0 renamed, 0 merged, 0 replaced, 0 not applied, 2 special "
            "clips left out"},
       }) {
    SCOPED_TRACE(c.name);
    const Loaded loaded = LoadText(c.list, c.options);
    ASSERT_EQ(loaded.status, RBL_OK);
    ASSERT_FALSE(loaded.notices.empty());
    EXPECT_EQ(rbltest::Shown(loaded.notices.back()), c.said);
    EXPECT_EQ(loaded.Said("summary").size(), 1u);
  }
}

// A file's clip comes from the source table when it has no comment of its
// own; the title and the counting are the list's.
TEST(EdlLoad, TitleCountingAndSourceTableAreTheLists) {
  const Loaded loaded = LoadText("TITLE: Reel \xC3\x9C\nFCM: DROP FRAME\n\n"
                                 "001  R1 V C 00:00:00;00 00:01:00;02 00:00:00;00 00:01:00;02\n"
                                 ">>> SOURCE R1 R1 1\n* SOURCE FILE: /media/r1.mxf\n",
                                 kEdl);
  ASSERT_EQ(loaded.status, RBL_OK);
  EXPECT_EQ(loaded.clips, (Clips{{"R1", "/media/r1.mxf", 0, 1800, 0, 1800}}));
  EXPECT_EQ(loaded.summary.dwDropFrame, 1u);
  EXPECT_EQ(loaded.summary.dwHasTitle, 1u);
  EXPECT_STREQ(loaded.summary.szTitle, "Reel \xC3\x9C");
  EXPECT_EQ(loaded.summary.qwFromTable, 1u);
}

// What the summary says the clip space holds (clips stored, clamped at the
// timeline's end, special clips no EDL carries) is what a host walking it
// finds, whether the clip space was empty or held a clip of the host's,
// and whatever the names: eight bytes each, or shorter.
TEST(EdlLoad, SummaryCountsWhatTheClipSpaceHolds) {
  struct Case {
    const char* name;
    std::vector<const char*> reels;
    int32_t spacing;
  };
  for (const Case& c : std::vector<Case>{
           {"eight bytes, one past the end", {"AAAAAAAA", "BBBBBBBB", "CCCCCCCC"}, 6000000},
           {"eight bytes, two past the end", {"AAAAAAAA", "::BLACK1", "CCCCCCCC"}, 11000000},
           {"eight bytes, out of name order", {"CCCCCCCC", "AAAAAAAA", "~~BBBBBB"}, 6000000},
           {"short names", {"A", "::B", "C"}, 6000000},
           {"within the timeline", {"AAAAAAAA", "::BLACK1"}, 300},
       }) {
    std::string list = kTop;
    for (size_t i = 0; i < c.reels.size(); ++i) {
      char line[160];
      std::snprintf(line, sizeof line, "%03zu  %s V C 00:00:00:00 00:00:01:00 00:00:%02u:00 00:00:%02u:00\n", i + 1,
                    c.reels[i], static_cast<unsigned>(i % 60), static_cast<unsigned>(i % 60 + 1));
      list += line;
    }
    for (const bool held : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (held ? ", a clip held" : ", empty"));
      Space space;
      if (held) space.Add("ZZZZZZZZ", "z.mov", 0, 30);
      const Loaded loaded = LoadText(list, Options(RBL_INPUT_EDL).Spacing(c.spacing), &space);
      ASSERT_EQ(loaded.status, RBL_OK);
      uint64_t clamped = 0, leftOut = 0;
      for (const Clip& clip : loaded.clips) {
        if (rbnEdlLeavesOut(clip.name.c_str()) != 0) ++leftOut;
        if (clip.tlIn == RBN_MAX_TIMELINE_IN ||
            (uint64_t{clip.tlIn} + clip.tlDur == RBN_MAX_TIMELINE_END && clip.tlDur < clip.srcOut - clip.srcIn)) {
          ++clamped;
        }
      }
      EXPECT_EQ(loaded.clips.size(), c.reels.size() + (held ? 1 : 0));
      EXPECT_EQ(loaded.summary.qwStored, loaded.clips.size());
      EXPECT_EQ(loaded.summary.qwClamped, clamped);
      EXPECT_EQ(loaded.summary.qwLeftOutOfEdl, leftOut);
      EXPECT_EQ(loaded.Said("clamped").size(), clamped > 0 ? 1u : 0u);
    }
  }
}
