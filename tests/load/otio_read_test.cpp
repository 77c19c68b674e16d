// Loading an .otio: the first video track's clips stored as an EDL's events
// are, at the file's own rate and start, what no clip holds said once per
// kind, a bad clip an error at its ordinal, and a file that is no OTIO
// timeline refused whole.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "load_support.h"

using rbltest::Clip;
using rbltest::Loaded;
using rbltest::LoadPath;
using rbltest::LoadText;
using rbltest::Options;
using Lines = std::vector<std::string>;
using Clips = std::vector<Clip>;

namespace {

// Names the kind outright, so the tests using it do not lean on how RBL_INPUT_AUTO chooses;
// SamplesStoreTheirFirstVideoTrack takes that way instead.
const Options kOtio(RBL_INPUT_OTIO);

// Found from this source file's own path, two folders up. If the compiler was given a relative
// path, the samples are found just when the test runs from the folder that path starts in.
std::filesystem::path Sample(const std::string& name) {
  return std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "samples" / "otio" / (name + ".otio");
}

// Value and rate are pasted in as bare JSON numbers. They are strings so that a case can write a
// number exactly as the file should hold it, such as 2147483648.
std::string Time(const std::string& value, const std::string& rate = "24") {
  return R"({"OTIO_SCHEMA": "RationalTime.1", "rate": )" + rate + R"(, "value": )" + value + "}";
}

// Start and duration share one rate, so a rate of 0 spoils both; the load then names the start,
// which it reads first.
std::string Range(const std::string& start, const std::string& duration, const std::string& rate = "24") {
  return R"({"OTIO_SCHEMA": "TimeRange.1", "start_time": )" + Time(start, rate) + R"(, "duration": )" +
         Time(duration, rate) + "}";
}

// The name goes into the media URL too: clip good has the file /m/good.mov, which the tests expect
// back. Name and metadata are pasted in unescaped, so a name must hold no quote or backslash, and
// the metadata must be a complete JSON object.
std::string ClipJson(const std::string& name, const std::string& range, const std::string& metadata = "{}") {
  return R"({"OTIO_SCHEMA": "Clip.2", "name": ")" + name + R"(", "metadata": )" + metadata +
         R"(, "source_range": )" + range +
         R"(, "media_references": {"DEFAULT_MEDIA": {"OTIO_SCHEMA": "ExternalReference.1", "target_url": "/m/)" + name +
         R"(.mov"}}, "active_media_reference_key": "DEFAULT_MEDIA"})";
}

// Wraps items, one or more JSON objects joined by commas, in a single video track. The start is
// null, so no record start is given. The closing run ends, in order, the track's children, the
// track, the stack's children, the stack and the timeline.
std::string TimelineJson(const std::string& items, const std::string& metadata = "{}") {
  return R"({"OTIO_SCHEMA": "Timeline.1", "name": "T", "metadata": )" + metadata +
         R"(, "global_start_time": null, "tracks": {"OTIO_SCHEMA": "Stack.1", "name": "tracks", "children": [)"
         R"({"OTIO_SCHEMA": "Track.1", "name": "V1", "kind": "Video", "children": [)" +
         items + "]}]}}";
}

}  // namespace

// Each sample's clips land where its track places them, named as an EDL's
// events are, at the file's own rate, drop frame and record start.
TEST(OtioLoad, SamplesStoreTheirFirstVideoTrack) {
  struct Case {
    const char* sample;
    // Name, file, source in, source out, timeline place and length, in the order the space lays
    // them out. In plain, gulls is 72 frames long at 0, so harbour_ starts at 72 + 24 = 96 and
    // quay at 96 + 48 + 24 = 168.
    Clips clips;
    uint32_t fps;
    uint32_t drop;
    // In frames at the list's rate: an hour at 24 is 3600 * 24 = 86400.
    uint32_t recordStart;
    const char* title;
    // Its count of things not applied is of objects, not notices: nested gives two notices, one
    // for 2 objects and one for 1, and the summary says 3.
    const char* summary;
  };
  for (const Case& c : std::vector<Case>{
           // Gaps of 24 frames between the clips are the spacing; the
           // timeline starts an hour in.
           {"plain",
            {{"gulls", "/media/gulls.mov", 240, 312, 0, 72},
             {"harbour_", "/media/harbour wide.mov", 100, 148, 96, 48},
             {"quay", "/media/quay.mov", 0, 24, 168, 24}},
            24, 0, 86400, "Harbour",
            "summary 0: 3 events read, 3 clips stored, 1 renamed, 0 merged, 0 replaced, 1 not applied"},
           // The nested stack keeps its 48 frames of track time as a gap.
           {"nested",
            {{"close", "/m/close.mov", 0, 24, 0, 24}, {"open", "/m/open.mov", 0, 24, 72, 24}},
            24, 0, 0, "Nested",
            "summary 0: 2 events read, 2 clips stored, 0 renamed, 0 merged, 0 replaced, 3 not applied"},
           {"two-tracks",
            {{"pic", "/m/pic.mov", 0, 48, 0, 48}, {"pic2", "/m/pic.mov", 48, 72, 48, 24}},
            24, 0, 0, "Two",
            "summary 0: 2 events read, 2 clips stored, 0 renamed, 0 merged, 0 replaced, 1 not applied"},
           // A dissolve of 6 + 6 frames overlaps the clips: spacing -12.
           {"transitions",
            {{"left", "/m/left.mov", 0, 48, 0, 48}, {"right", "/m/right.mov", 0, 48, 36, 48}},
            24, 0, 0, "Dissolves",
            "summary 0: 2 events read, 2 clips stored, 0 renamed, 0 merged, 0 replaced, 1 not applied"},
           // The generator takes its 24 frames of track time but no clip.
           {"missing-generator",
            {{"found", "/m/found.mov", 0, 24, 0, 24}, {"lost", "lost", 0, 24, 48, 24}},
            24, 0, 0, "Refs",
            "summary 0: 2 events read, 2 clips stored, 0 renamed, 0 merged, 0 replaced, 2 not applied"},
           {"image-sequence",
            {{"plate", "/shots/sh010/plate.%04d.exr", 1001, 1049, 0, 48}},
            24, 0, 0, "Frames",
            "summary 0: 1 event read, 1 clip stored, 0 renamed, 0 merged, 0 replaced, 0 not applied"},
           {"collection",
            {{"first", "/m/first.mov", 0, 24, 0, 24}},
            24, 0, 0, "Reel 1",
            "summary 0: 1 event read, 1 clip stored, 0 renamed, 0 merged, 0 replaced, 0 not applied"},
           // 23.976 counts as 24; its start of 86400 frames is an hour.
           {"rate-23976",
            {{"film", "/m/film.mov", 0, 48, 0, 48}, {"film2", "/m/film2.mov", 24, 48, 72, 24}},
            24, 0, 86400, "Film",
            "summary 0: 2 events read, 2 clips stored, 0 renamed, 0 merged, 0 replaced, 0 not applied"},
           {"rate-2997",
            {{"ntsc", "/m/ntsc.mov", 0, 60, 0, 60}, {"ntsc2", "/m/ntsc2.mov", 0, 30, 90, 30}},
            30, 1, 0, "Video",
            "summary 0: 2 events read, 2 clips stored, 0 renamed, 0 merged, 0 replaced, 0 not applied"},
           // Another tool's metadata changes nothing and says nothing.
           {"other-tool",
            {{"theirs", "/m/theirs.mov", 0, 24, 0, 24}},
            24, 0, 0, "Theirs",
            "summary 0: 1 event read, 1 clip stored, 0 renamed, 0 merged, 0 replaced, 0 not applied"},
           // Clip.1's media_reference, a file://localhost URL decoded.
           {"clip1",
            {{"old", "/m/old+one.mov", 12, 36, 0, 24}, {"older", "/m/older.mov", 0, 24, 48, 24}},
            24, 0, 0, "Old",
            "summary 0: 2 events read, 2 clips stored, 0 renamed, 0 merged, 0 replaced, 0 not applied"},
       }) {
    SCOPED_TRACE(c.sample);
    // No sample runs at 25, so the 24 or 30 in the summary must come from the file and not from
    // the options.
    const Loaded loaded = LoadPath(Sample(c.sample), Options(RBL_INPUT_AUTO).Rate(25));
    // A failed load ends the whole test here, with its notices printed, since the clips and the
    // summary would tell nothing more.
    ASSERT_EQ(loaded.status, RBL_OK) << ::testing::PrintToString(loaded.Said());
    // Compares order as well as content. The nested sample has close before open, because the
    // space goes by name and not by record order.
    EXPECT_EQ(loaded.clips, c.clips);
    EXPECT_EQ(loaded.summary.dwInput, RBL_INPUT_OTIO);
    EXPECT_EQ(loaded.summary.dwFrameRate, c.fps);
    EXPECT_EQ(loaded.summary.dwDropFrame, c.drop);
    EXPECT_EQ(loaded.summary.dwRecordStart, c.recordStart);
    // Tells a title that was found from an empty szTitle.
    EXPECT_EQ(loaded.summary.dwHasTitle, 1u);
    EXPECT_STREQ(loaded.summary.szTitle, c.title);
    // The summary is the last notice of a load that succeeds, so it is taken from the end.
    EXPECT_EQ(loaded.Said().back(), c.summary);
  }
}

// What a clip space cannot hold is said once per kind with its count, at
// the clip it is on; missing media and other timelines are warnings.
TEST(OtioLoad, WhatNoClipHoldsIsSaidOncePerKind) {
  struct Case {
    const char* sample;
    // Warnings first, then what was not applied, as the loop below gathers them. The number after
    // the kind is the clip's ordinal, or 0 where no clip is meant. A generator takes an ordinal
    // though it stores no clip: in missing-generator bars has 2, so the record order is said at 3,
    // while the summary counts 2 events.
    Lines said;
  };
  for (const Case& c : std::vector<Case>{
           {"two-tracks",
            {"not applied 0: tracks other than the first video track not applied, the first 'A1' (track 2, Audio): "
             "a clip space holds one track (1 object)"}},
           {"nested",
            {"not applied 0: nested compositions not applied, the first a Stack.1 (track 2): a clip space holds one "
             "track of clips (2 objects)",
             "not applied 2: record order not applied: the clip space lays clips out in name order (1 object)"}},
           {"transitions",
            {"not applied 2: transitions not applied, the first SMPTE_Dissolve of 12 frames (track 1, item 2): the "
             "clip space holds cuts only, both clips are stored (1 object)"}},
           {"markers",
            {"not applied 0: markers not applied, the first 'track note' on track 1: a clip holds no markers (3 objects)",
             "not applied 2: effects not applied, the first LinearTimeWarp.1 'fast' on clip 'shot2' (track 1, item "
             "2): a clip plays its source as it is (1 object)"}},
           {"missing-generator",
            {"warning 1: 1 clip with missing media, stored with their name as their file, the first clip 'lost' "
             "(track 1, item 1)",
             "not applied 2: generated media not applied, the first SMPTEBars of clip 'bars' (track 1, item 2): a "
             "generator has no media file, no clip is stored (1 object)",
             "not applied 3: record order not applied: the clip space lays clips out in name order (1 object)"}},
           {"collection", {"warning 0: the collection holds 2 timelines: the first is loaded, the other 1 not"}},
       }) {
    SCOPED_TRACE(c.sample);
    const Loaded loaded = LoadPath(Sample(c.sample), kOtio);
    ASSERT_EQ(loaded.status, RBL_OK);
    Lines said;
    // Gathered kind by kind, so renames and the summary stay out and the expected lists hold just
    // what this test is about. The order between the two kinds is this loop's; the order within a
    // kind is the load's.
    for (const char* kind : {"warning", "not applied"}) {
      for (const std::string& line : loaded.Said(kind)) said.push_back(line);
    }
    EXPECT_EQ(said, c.said);
  }
}

// A file that is no OTIO timeline loads nothing and says why.
TEST(OtioLoad, FilesThatAreNoTimelineAreRefused) {
  struct Case {
    const char* why;
    std::string text;
    const char* said;
  };
  // The cases go from the outside in: the JSON itself, the object at the top, the tracks, the
  // rate, the start. The first text is 29 bytes long, so byte 29 is its very end, where a name
  // should follow the comma. The rate is taken from the first clip, which is why a 0 there refuses
  // the whole file. 2147483648 is 2^31, one more than a signed 32-bit number holds. The 100 nested
  // brackets are valid JSON but an array, so they fail for want of an object.
  for (const Case& c : std::vector<Case>{
           {"not JSON", "{\"OTIO_SCHEMA\": \"Timeline.1\",", "unreadable 0: not JSON: Missing a name for object member. (at byte 29)"},
           {"no schema", "{\"name\": \"x\"}", "unreadable 0: not an OTIO file: no OTIO_SCHEMA"},
           {"wrong schema", "{\"OTIO_SCHEMA\": \"Track.1\", \"children\": []}",
            "unreadable 0: an OTIO Track.1 at the top, not a Timeline or SerializableCollection"},
           {"no tracks", "{\"OTIO_SCHEMA\": \"Timeline.1\", \"name\": \"x\"}",
            "unreadable 0: a Timeline without a Stack of tracks"},
           {"no timeline", "{\"OTIO_SCHEMA\": \"SerializableCollection.1\", \"children\": []}",
            "unreadable 0: a SerializableCollection without a Timeline"},
           {"zero rate", TimelineJson(ClipJson("a", Range("0", "24", "0"))),
            "unreadable 0: the first clip's source_range has rate 0, not a positive rate"},
           {"uncounted rate", TimelineJson(ClipJson("a", Range("0", "24", "48"))),
            "unreadable 0: rate 48 is none a clip list counts (24, 25, 30, 50, 60, 29.97 or 59.94)"},
           {"2 GB start",
            R"({"OTIO_SCHEMA": "Timeline.1", "global_start_time": )" + Time("2147483648") +
                R"(, "tracks": {"OTIO_SCHEMA": "Stack.1", "children": []}})",
            "unreadable 0: global_start_time 2147483648 is too large for 32-bit frames"},
           {"deep", std::string(100, '[') + std::string(100, ']'), "unreadable 0: not an OTIO file: its JSON is no object"},
       }) {
    SCOPED_TRACE(c.why);
    const Loaded loaded = LoadText(c.text, kOtio);
    EXPECT_EQ(loaded.status, RBL_E_UNREADABLE);
    // The whole list is compared, so one notice is all such a file gives: no count of lines in
    // error and no summary follow it.
    EXPECT_EQ(loaded.Said(), Lines{c.said});
    EXPECT_TRUE(loaded.clips.empty());
  }
}

// A clip with a time no frame of the list holds is an error at its
// ordinal, named with its place; the others load under RBL_KEEP_GOING.
TEST(OtioLoad, ABadClipIsAnErrorAtIt) {
  struct Case {
    const char* why;
    std::string bad;
    const char* error;
  };
  // Times are converted to the list's rate of 24 and must come out whole. A start of 0 at 25 is
  // frame 0, but a duration of 10 at 25 is 10 * 24 / 25 = 9.6 frames, so that error names the
  // duration. The last clip has no media either, so there is no available_range to fall back on.
  for (const Case& c : std::vector<Case>{
           {"2 GB value", ClipJson("big", Range("2147483648", "24")),
            "error 2: clip 'big' (track 1, item 2): source_range start_time 2147483648 is too large for 32-bit frames"},
           {"not a whole frame", ClipJson("odd", Range("0", "10", "25")),
            "error 2: clip 'odd' (track 1, item 2): source_range duration 10 at 25 is no whole frame at 24"},
           {"zero rate", ClipJson("still", Range("0", "10", "0")),
            "error 2: clip 'still' (track 1, item 2): source_range start_time has rate 0, not a positive rate"},
           {"no range", R"({"OTIO_SCHEMA": "Clip.2", "name": "bare", "media_references": {}})",
            "error 2: clip 'bare' (track 1, item 2): no source_range, and its media no available_range"},
       }) {
    SCOPED_TRACE(c.why);
    // The good clip has to come first: it sets the rate to 24 and leaves the bad one at ordinal 2.
    // With the zero-rate clip in front, the file would be unreadable as a whole, as in
    // FilesThatAreNoTimelineAreRefused.
    const std::string text = TimelineJson(ClipJson("good", Range("0", "24")) + ", " + c.bad);
    // Without RBL_KEEP_GOING one bad clip keeps the good one out too, and a closing notice says
    // so.
    const Loaded refused = LoadText(text, kOtio);
    EXPECT_EQ(refused.status, RBL_E_LINES);
    EXPECT_EQ(refused.Said(), (Lines{c.error, "nothing loaded 0: 1 line with errors, nothing loaded"}));
    // The same text again, so the flag alone makes the difference between nothing loaded and one
    // clip stored.
    const Loaded kept = LoadText(text, Options(RBL_INPUT_OTIO, RBL_KEEP_GOING));
    EXPECT_EQ(kept.status, RBL_OK);
    EXPECT_EQ(kept.clips, (Clips{{"good", "/m/good.mov", 0, 24, 0, 24}}));
    // Errors come before the other notices, so the bad clip's is at the front even though the load
    // succeeded.
    EXPECT_EQ(kept.Said().front(), c.error);
  }
}

// What the reelbin metadata says wins over the file's own: the clip's
// name, the list's rate and its spacing.
TEST(OtioLoad, ReelbinMetadataRestoresWhatTheWriterWrote) {
  struct Case {
    const char* why;
    std::string metadata;
    std::string clipMetadata;
    uint32_t fps;
    // One clip leaves no gap to measure, so the spacing is 300 unless the metadata states another.
    int32_t spacing;
    const char* name;
  };
  // The rate of 24 in the third case is also the clip's own, so there it is the spacing of 12 that
  // shows the metadata at work. In the last case the rate 30 and the name X sit under another
  // tool's key and change nothing.
  for (const Case& c : std::vector<Case>{
           {"none", "{}", "{}", 24, 300, "harbour_wide"},
           {"name", "{}", R"({"reelbin": {"name": "HARBOUR"}})", 24, 300, "HARBOUR"},
           {"rate and spacing", R"({"reelbin": {"version": 1, "rate": 24, "spacing": 12}})", "{}", 24, 12,
            "harbour_wide"},
           {"other tool", R"({"cmx_3600": {"rate": 30}})", R"({"cmx_3600": {"name": "X"}})", 24, 300,
            "harbour_wide"},
       }) {
    SCOPED_TRACE(c.why);
    // The clip's name and range stay the same in all cases, so a different result can come from
    // the metadata alone.
    const Loaded loaded =
        LoadText(TimelineJson(ClipJson("harbour_wide", Range("0", "24"), c.clipMetadata), c.metadata), kOtio);
    ASSERT_EQ(loaded.status, RBL_OK) << ::testing::PrintToString(loaded.Said());
    EXPECT_EQ(loaded.summary.dwFrameRate, c.fps);
    EXPECT_EQ(loaded.summary.lSpacing, c.spacing);
    ASSERT_EQ(loaded.clips.size(), 1u);
    // The file comes from the media URL and does not follow a name restored from the metadata:
    // HARBOUR still plays /m/harbour_wide.mov.
    EXPECT_EQ(loaded.clips[0].file, "/m/harbour_wide.mov");
    // A clip name keeps 8 bytes, so harbour_wide is stored as harbour_, while HARBOUR has 7 and
    // stays whole.
    const std::string stored = std::string(c.name).substr(0, 8);
    EXPECT_EQ(loaded.clips[0].name, stored);
  }
}
