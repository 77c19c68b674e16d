// Loading an .otio read as a stream: the keys of an object in any order,
// the first of a repeated key, values no load reads skipped whatever they
// hold or however deep, and Clips and Gaps in roles other than a track's
// items, each loading as the file's JSON says.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "load_support.h"

using rbltest::Clip;
using rbltest::Loaded;
using rbltest::LoadText;
using rbltest::Options;
using Lines = std::vector<std::string>;
using Clips = std::vector<Clip>;

namespace {

// A JSON value for a test whose objects list their keys as written, or
// every object's in reverse (arrays keep their order).
struct J {
  std::string scalar;  // the JSON of a number, string, true, false or null
  bool object = false;
  bool array = false;
  std::vector<std::string> keys;  // an object's
  std::vector<J> values;          // an object's members' or an array's items

  std::string Json(bool reversed = false) const;
};

std::string J::Json(bool reversed) const {
  if (!object && !array) return scalar;
  std::string text = object ? "{" : "[";
  for (size_t i = 0; i < values.size(); ++i) {
    const size_t at = reversed && object ? values.size() - 1 - i : i;
    if (i > 0) text += ", ";
    text += object ? "\"" + keys[at] + "\": " + values[at].Json(reversed) : values[at].Json(reversed);
  }
  return text + (object ? "}" : "]");
}

J N(const std::string& number) {
  J value;
  value.scalar = number;
  return value;
}
J S(const std::string& text) { return N("\"" + text + "\""); }
J O(std::vector<std::pair<std::string, J>> members) {
  J value;
  value.object = true;
  for (auto& [key, member] : members) {
    value.keys.push_back(key);
    value.values.push_back(std::move(member));
  }
  return value;
}
J A(std::vector<J> items) {
  J value;
  value.array = true;
  value.values = std::move(items);
  return value;
}

J Time(const std::string& value, const std::string& rate = "25") {
  return O({{"OTIO_SCHEMA", S("RationalTime.1")}, {"rate", N(rate)}, {"value", N(value)}});
}
J Range(const std::string& start, const std::string& duration, const std::string& rate = "25") {
  return O({{"OTIO_SCHEMA", S("TimeRange.1")}, {"start_time", Time(start, rate)}, {"duration", Time(duration, rate)}});
}
J External(const std::string& url) { return O({{"OTIO_SCHEMA", S("ExternalReference.1")}, {"target_url", S(url)}}); }
J Marker(const std::string& name) { return O({{"OTIO_SCHEMA", S("Marker.2")}, {"name", S(name)}}); }
J ClipOf(const std::string& name, J range, J media, std::vector<std::pair<std::string, J>> more = {}) {
  std::vector<std::pair<std::string, J>> members{{"OTIO_SCHEMA", S("Clip.2")},
                                                 {"name", S(name)},
                                                 {"source_range", std::move(range)},
                                                 {"media_references", O({{"DEFAULT_MEDIA", std::move(media)}})},
                                                 {"active_media_reference_key", S("DEFAULT_MEDIA")}};
  for (auto& member : more) members.push_back(std::move(member));
  return O(std::move(members));
}
J Gap(const std::string& duration) { return O({{"OTIO_SCHEMA", S("Gap.1")}, {"source_range", Range("0", duration)}}); }
J Timeline(std::vector<J> items, J metadata = O({})) {
  return O({{"OTIO_SCHEMA", S("Timeline.1")},
            {"name", S("T")},
            {"metadata", std::move(metadata)},
            {"tracks", O({{"OTIO_SCHEMA", S("Stack.1")},
                          {"children", A({O({{"OTIO_SCHEMA", S("Track.1")},
                                             {"name", S("V1")},
                                             {"kind", S("Video")},
                                             {"children", A(std::move(items))}})})}})}});
}

const Options kKeepGoing(RBL_INPUT_OTIO, RBL_KEEP_GOING);

// A timeline of every kind of object, its reelbin metadata, a clip's
// media chosen by its key, a bad number among the clip's metadata.
J EveryKind() {
  const J track = O(
      {{"OTIO_SCHEMA", S("Track.1")},
       {"name", S("V1")},
       {"markers", A({Marker("track note")})},
       {"children",
        A({ClipOf("one", Range("0", "50"), External("file:///m/one.mov")),
           O({{"OTIO_SCHEMA", S("Gap.1")}, {"source_range", Range("0", "10")}, {"markers", A({Marker("gap note")})}}),
           O({{"OTIO_SCHEMA", S("Clip.2")},
              {"name", S("two")},
              {"metadata", O({{"reelbin", O({{"name", S("TWO")}, {"mark", N("1")}, {"user1", N("-5")}})}})},
              {"media_references",
               O({{"DEFAULT_MEDIA", O({{"OTIO_SCHEMA", S("MissingReference.1")}})},
                  {"alt", O({{"OTIO_SCHEMA", S("ExternalReference.1")},
                             {"target_url", S("file:///m/two%20b.mov")},
                             {"available_range", Range("5", "20")}})}})},
              {"active_media_reference_key", S("alt")}}),
           O({{"OTIO_SCHEMA", S("Transition.1")},
              {"transition_type", S("SMPTE_Dissolve")},
              {"in_offset", Time("3")},
              {"out_offset", Time("2")}}),
           O({{"OTIO_SCHEMA", S("Clip.1")},
              {"name", S("three")},
              {"source_range", Range("10", "30")},
              {"effects", A({O({{"OTIO_SCHEMA", S("LinearTimeWarp.1")}, {"name", S("fast")}})})},
              {"media_reference", External("/m/three.mov")}}),
           O({{"OTIO_SCHEMA", S("Stack.1")},
              {"name", S("inner")},
              {"children", A({ClipOf("x", Range("0", "15"), External("/m/x.mov")), Gap("5")})}}),
           ClipOf("gen", Range("0", "25"),
                  O({{"OTIO_SCHEMA", S("GeneratorReference.1")}, {"generator_kind", S("SMPTEBars")}})),
           ClipOf("lost", Range("0", "25"), O({{"OTIO_SCHEMA", S("MissingReference.1")}})),
           ClipOf("seq", Range("1001", "24"),
                  O({{"OTIO_SCHEMA", S("ImageSequenceReference.1")},
                     {"target_url_base", S("file:///shots/")},
                     {"name_prefix", S("p.")},
                     {"name_suffix", S(".exr")},
                     {"frame_zero_padding", N("4")}}))})},
       {"kind", S("Video")}});
  return O({{"OTIO_SCHEMA", S("Timeline.1")},
            {"name", S("Keys")},
            {"metadata", O({{"reelbin", O({{"rate", N("25")}, {"spacing", N("10")}})}})},
            {"global_start_time", Time("250")},
            {"tracks", O({{"OTIO_SCHEMA", S("Stack.1")},
                          {"markers", A({Marker("stack note")})},
                          {"children", A({O({{"OTIO_SCHEMA", S("Track.1")},
                                             {"name", S("A1")},
                                             {"kind", S("Audio")},
                                             {"children", A({})}}),
                                          track})}})}});
}

}  // namespace

// Every object's keys in reverse (the schema after the fields, a track's
// kind after its clips, the list's rate after its tracks, a clip's media
// key before its media) load the same clips with the same notices.
TEST(OtioStream, KeysInAnyOrderLoadTheSame) {
  const J timeline = EveryKind();
  const Loaded written = LoadText(timeline.Json(), kKeepGoing);
  const Loaded reversed = LoadText(timeline.Json(true), kKeepGoing);
  ASSERT_EQ(written.status, RBL_OK) << ::testing::PrintToString(written.Said());
  // Laid out in name order at the metadata's spacing.
  EXPECT_EQ(written.clips, (Clips{{"TWO", "/m/two b.mov", 5, 25, 0, 20},
                                  {"lost", "lost", 0, 25, 30, 25},
                                  {"one", "/m/one.mov", 0, 50, 65, 50},
                                  {"seq", "/shots/p.%04d.exr", 1001, 1025, 125, 24},
                                  {"three", "/m/three.mov", 10, 40, 159, 30}}));
  EXPECT_EQ(written.summary.dwFrameRate, 25u);
  EXPECT_EQ(written.summary.dwRecordStart, 250u);
  EXPECT_EQ(written.Said("warning"),
            (Lines{"warning 2: clip 'two' (track 2, item 3): metadata.reelbin.user1 is no whole number from 0 to "
                   "4294967295, ignored",
                   "warning 5: 1 clip with missing media, stored with their name as their file, the first clip 'lost' "
                   "(track 2, item 8)"}));
  EXPECT_EQ(reversed.status, written.status);
  EXPECT_EQ(reversed.clips, written.clips);
  EXPECT_EQ(reversed.Said(), written.Said());
  EXPECT_EQ(reversed.summary.dwFrameRate, written.summary.dwFrameRate);
  EXPECT_EQ(reversed.summary.lSpacing, written.summary.lSpacing);
  EXPECT_EQ(reversed.summary.dwRecordStart, written.summary.dwRecordStart);
}

// Of a key an object repeats, the first is the one read, as a JSON
// object's lookup finds it; a null first hides what follows.
TEST(OtioStream, TheFirstOfARepeatedKeyIsRead) {
  struct Case {
    const char* why;
    J clip;
    Clips clips;
    Lines errors;
  };
  const J media = O({{"DEFAULT_MEDIA", External("/m/a.mov")}});
  for (const Case& c : std::vector<Case>{
           {"name",
            O({{"OTIO_SCHEMA", S("Clip.2")}, {"name", S("first")}, {"name", S("second")},
               {"source_range", Range("0", "25")}, {"media_references", media}}),
            {{"first", "/m/a.mov", 0, 25, 0, 25}},
            {}},
           {"schema",
            O({{"OTIO_SCHEMA", S("Clip.2")}, {"OTIO_SCHEMA", S("Gap.1")}, {"name", S("clip")},
               {"source_range", Range("0", "25")}, {"media_references", media}}),
            {{"clip", "/m/a.mov", 0, 25, 0, 25}},
            {}},
           {"null range first",
            O({{"OTIO_SCHEMA", S("Clip.2")}, {"name", S("bare")}, {"source_range", N("null")},
               {"source_range", Range("0", "25")}, {"media_references", media}}),
            {},
            {"error 1: clip 'bare' (track 1, item 1): no source_range, and its media no available_range"}},
           {"media key",
            O({{"OTIO_SCHEMA", S("Clip.2")}, {"name", S("key")}, {"source_range", Range("0", "25")},
               {"media_references", O({{"A", External("/m/first.mov")}, {"A", External("/m/second.mov")}})},
               {"active_media_reference_key", S("A")}}),
            {{"key", "/m/first.mov", 0, 25, 0, 25}},
            {}},
           // The key is looked up as a C string: its NUL ends it.
           {"media key with a NUL",
            O({{"OTIO_SCHEMA", S("Clip.2")}, {"name", S("nul")}, {"source_range", Range("0", "25")},
               {"media_references", O({{"A\\u0000B", External("/m/whole.mov")}, {"A", External("/m/cut.mov")}})},
               {"active_media_reference_key", S("A\\u0000B")}}),
            {{"nul", "/m/cut.mov", 0, 25, 0, 25}},
            {}},
       }) {
    SCOPED_TRACE(c.why);
    const Loaded loaded = LoadText(Timeline({c.clip}).Json(), kKeepGoing);
    ASSERT_EQ(loaded.status, RBL_OK) << ::testing::PrintToString(loaded.Said());
    EXPECT_EQ(loaded.clips, c.clips);
    EXPECT_EQ(loaded.Said("error"), c.errors);
  }
}

// What no load reads is skipped whatever it holds: another tool's
// metadata nested deeper than any parse on the stack could go, keys like
// ours inside it, unknown keys of any value. The file loads as it does
// without them.
TEST(OtioStream, ValuesNoLoadReadsAreSkipped) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const J theirs = O({{"reelbin", O({{"name", S("NOT")}, {"mark", N("7")}})},
                      {"nested", N(deep)},
                      {"source_range", Range("0", "1")}});
  struct Case {
    const char* why;
    J clip;
  };
  for (const Case& c : std::vector<Case>{
           {"plain", ClipOf("clip", Range("0", "25"), External("/m/a.mov"))},
           {"another tool's metadata",
            ClipOf("clip", Range("0", "25"), External("/m/a.mov"), {{"metadata", O({{"theirs", theirs}})}})},
           {"unknown keys",
            ClipOf("clip", Range("0", "25"), External("/m/a.mov"),
                   {{"enabled", N("true")}, {"color", N(deep)}, {"children", A({})}, {"zzz", O({{"name", S("x")}})}})},
       }) {
    SCOPED_TRACE(c.why);
    const Loaded loaded = LoadText(Timeline({c.clip, Gap("5")}, O({{"theirs", theirs}})).Json(), kKeepGoing);
    ASSERT_EQ(loaded.status, RBL_OK) << ::testing::PrintToString(loaded.Said());
    EXPECT_EQ(loaded.clips, (Clips{{"clip", "/m/a.mov", 0, 25, 0, 25}}));
    EXPECT_TRUE(loaded.Said("error").empty());
    EXPECT_TRUE(loaded.Said("warning").empty());
  }
}

// A file nested deep is read without the stack, and what is wrong with it
// is said at its byte, however deep it lies.
TEST(OtioStream, DeepFilesAreReadWithoutTheStack) {
  struct Case {
    const char* why;
    std::string text;
    const char* said;
  };
  const std::string head = R"({"OTIO_SCHEMA": "Timeline.1", "metadata": {"x": )";
  for (const Case& c : std::vector<Case>{
           {"unclosed", head + std::string(200000, '['),
            "unreadable 0: not JSON: Invalid value. (at byte 200048)"},
           {"closed wrong", head + std::string(300, '[') + "}",
            "unreadable 0: not JSON: Invalid value. (at byte 348)"},
           {"deep and whole", head + std::string(300, '[') + std::string(300, ']') + "}}",
            "unreadable 0: a Timeline without a Stack of tracks"},
           {"deep at the top", std::string(300, '[') + std::string(300, ']'),
            "unreadable 0: not an OTIO file: its JSON is no object"},
       }) {
    SCOPED_TRACE(c.why);
    const Loaded loaded = LoadText(c.text, kKeepGoing);
    EXPECT_EQ(loaded.status, RBL_E_UNREADABLE);
    EXPECT_EQ(loaded.Said(), Lines{c.said});
  }
}

// A Clip or a Gap where a track's item is not expected (a clip's media, a
// marker, an effect, its metadata), or one holding keys of other objects,
// is read in that role as the JSON says.
TEST(OtioStream, ClipsAndGapsInOtherRolesReadAsTheirJson) {
  struct Case {
    const char* why;
    std::vector<J> items;
    Clips clips;
    Lines said;
  };
  const J range = Range("0", "25");
  for (const Case& c : std::vector<Case>{
           // A clip is no media: the clip's file is its name.
           {"clip as media",
            {ClipOf("outer", range, O({{"OTIO_SCHEMA", S("Clip.2")}, {"name", S("inner")}, {"source_range", range}}))},
            {{"outer", "outer", 0, 25, 0, 25}},
            {"warning 1: 1 clip with missing media, stored with their name as their file, the first clip 'outer' "
             "(track 1, item 1)",
             "summary 0: 1 event read, 1 clip stored, 0 renamed, 0 merged, 0 replaced, 0 not applied"}},
           // A media with an available_range of its own is no clip record.
           {"media with a range, a clip by schema",
            {O({{"OTIO_SCHEMA", S("Clip.2")},
                {"name", S("ranged")},
                {"media_references",
                 O({{"DEFAULT_MEDIA", O({{"OTIO_SCHEMA", S("Clip.1")}, {"available_range", Range("5", "10")}})}})}})},
            {{"ranged", "ranged", 5, 15, 0, 10}},
            {"warning 1: 1 clip with missing media, stored with their name as their file, the first clip 'ranged' "
             "(track 1, item 1)",
             "summary 0: 1 event read, 1 clip stored, 0 renamed, 0 merged, 0 replaced, 0 not applied"}},
           {"clip as marker and gap as effect",
            {ClipOf("marked", range, External("/m/m.mov"),
                    {{"markers", A({O({{"OTIO_SCHEMA", S("Clip.2")}, {"name", S("a clip")}})})},
                     {"effects", A({O({{"OTIO_SCHEMA", S("Gap.1")}, {"name", S("a gap")}})})}})},
            {{"marked", "/m/m.mov", 0, 25, 0, 25}},
            {"not applied 1: markers not applied, the first 'a clip' on clip 'marked' (track 1, item 1): a clip holds "
             "no markers (1 object)",
             "not applied 1: effects not applied, the first Gap.1 'a gap' on clip 'marked' (track 1, item 1): a clip "
             "plays its source as it is (1 object)",
             "summary 0: 1 event read, 1 clip stored, 0 renamed, 0 merged, 0 replaced, 2 not applied"}},
           // Metadata that is a clip names the clip, and restores nothing else.
           {"clip as reelbin metadata",
            {ClipOf("meta", range, External("/m/meta.mov"),
                    {{"metadata", O({{"reelbin", O({{"OTIO_SCHEMA", S("Gap.1")}, {"name", S("GAPNAME")}})}})}})},
            {{"GAPNAME", "/m/meta.mov", 0, 25, 0, 25}},
            {"summary 0: 1 event read, 1 clip stored, 0 renamed, 0 merged, 0 replaced, 0 not applied"}},
           // A nested clip without a range plays its media's: 40 frames
           // and a gap of 10 lie between the clips.
           {"nested clip of its media's range",
            {ClipOf("first", range, External("/m/first.mov")),
             O({{"OTIO_SCHEMA", S("Track.1")},
                {"name", S("inner")},
                {"children", A({O({{"OTIO_SCHEMA", S("Clip.2")},
                                   {"media_references",
                                    O({{"DEFAULT_MEDIA", O({{"OTIO_SCHEMA", S("ExternalReference.1")},
                                                            {"available_range", Range("0", "40")}})}})}}),
                                Gap("10")})}}),
             ClipOf("later", range, External("/m/later.mov"))},
            {{"first", "/m/first.mov", 0, 25, 0, 25}, {"later", "/m/later.mov", 0, 25, 75, 25}},
            {"not applied 0: nested compositions not applied, the first a Track.1 'inner' (track 1, item 2): its time "
             "is kept as a gap (1 object)",
             "summary 0: 2 events read, 2 clips stored, 0 renamed, 0 merged, 0 replaced, 1 not applied"}},
       }) {
    SCOPED_TRACE(c.why);
    const Loaded loaded = LoadText(Timeline(c.items).Json(), kKeepGoing);
    ASSERT_EQ(loaded.status, RBL_OK) << ::testing::PrintToString(loaded.Said());
    EXPECT_EQ(loaded.clips, c.clips);
    EXPECT_EQ(loaded.Said(), c.said);
  }
}

// A number is read for what its JSON is: a whole number where one is
// asked for, not 4.0; past 64 bits it is no whole number at all.
TEST(OtioStream, NumbersAreReadForWhatTheirJsonIs) {
  struct Case {
    const char* why;
    J reelbin;
    std::string padding;
    const char* file;
    Lines warnings;
  };
  for (const Case& c : std::vector<Case>{
           {"whole", O({{"mark", N("1")}, {"created", N("-1")}}), "4", "/s/p.%04d.exr", {}},
           {"padding of a fraction's form", O({}), "4.0", "/s/p.%00d.exr", {}},
           {"past 64 bits", O({{"created", N("9223372036854775808")}}), "4", "/s/p.%04d.exr",
            {"warning 1: clip 'seq' (track 1, item 1): metadata.reelbin.created is no whole number from -1 to "
             "9223372036854775807, ignored"}},
           {"past 32 bits", O({{"user2", N("4294967296")}}), "4", "/s/p.%04d.exr",
            {"warning 1: clip 'seq' (track 1, item 1): metadata.reelbin.user2 is no whole number from 0 to "
             "4294967295, ignored"}},
           {"a fraction's form", O({{"mark", N("1.0")}}), "4", "/s/p.%04d.exr",
            {"warning 1: clip 'seq' (track 1, item 1): metadata.reelbin.mark is no whole number from 0 to "
             "4294967295, ignored"}},
       }) {
    SCOPED_TRACE(c.why);
    const J clip = ClipOf("seq", Range("0", "25"),
                          O({{"OTIO_SCHEMA", S("ImageSequenceReference.1")},
                             {"target_url_base", S("/s")},
                             {"name_prefix", S("p.")},
                             {"name_suffix", S(".exr")},
                             {"frame_zero_padding", N(c.padding)}}),
                          {{"metadata", O({{"reelbin", c.reelbin}})}});
    const Loaded loaded = LoadText(Timeline({clip}).Json(), kKeepGoing);
    ASSERT_EQ(loaded.status, RBL_OK) << ::testing::PrintToString(loaded.Said());
    ASSERT_EQ(loaded.clips.size(), 1u);
    EXPECT_EQ(loaded.clips[0].file, c.file);
    EXPECT_EQ(loaded.Said("warning"), c.warnings);
  }
}

// A timeline's spacing of a fraction's form is no spacing; the first of
// two rates is the list's.
TEST(OtioStream, TimelineMetadataIsReadForWhatItsJsonIs) {
  struct Case {
    const char* why;
    J metadata;
    uint32_t fps;
    int32_t spacing;
    Lines warnings;
  };
  for (const Case& c : std::vector<Case>{
           {"whole", O({{"reelbin", O({{"rate", N("25")}, {"spacing", N("12")}})}}), 25, 12, {}},
           {"fraction's form", O({{"reelbin", O({{"rate", N("25")}, {"spacing", N("12.0")}})}}), 25, 300,
            {"warning 0: metadata.reelbin.spacing is no spacing a clip space takes, ignored"}},
           {"two rates", O({{"reelbin", O({{"rate", N("25")}, {"rate", N("30")}})}}), 25, 300, {}},
           {"reelbin repeated", O({{"reelbin", O({{"rate", N("25")}})}, {"reelbin", O({{"rate", N("30")}})}}), 25, 300,
            {}},
       }) {
    SCOPED_TRACE(c.why);
    const Loaded loaded =
        LoadText(Timeline({ClipOf("a", Range("0", "25"), External("/m/a.mov"))}, c.metadata).Json(), kKeepGoing);
    ASSERT_EQ(loaded.status, RBL_OK) << ::testing::PrintToString(loaded.Said());
    EXPECT_EQ(loaded.summary.dwFrameRate, c.fps);
    EXPECT_EQ(loaded.summary.lSpacing, c.spacing);
    EXPECT_EQ(loaded.Said("warning"), c.warnings);
  }
}

// However deep another tool's metadata nests, on either side of the depth
// where the reading changes its parse, a clip loads the same, and a file
// cut short after it is refused at the same byte.
TEST(OtioStream, NestingOfAnyDepthReadsTheSame) {
  for (const size_t depth : std::vector<size_t>{1, 120, 125, 126, 127, 128, 129, 130, 5000}) {
    SCOPED_TRACE(depth);
    const J metadata = O({{"theirs", N(std::string(depth, '[') + std::string(depth, ']'))}});
    const std::string text =
        Timeline({ClipOf("clip", Range("0", "25"), External("/m/a.mov"), {{"metadata", metadata}})}).Json();
    const Loaded loaded = LoadText(text, kKeepGoing);
    ASSERT_EQ(loaded.status, RBL_OK) << ::testing::PrintToString(loaded.Said());
    EXPECT_EQ(loaded.clips, (Clips{{"clip", "/m/a.mov", 0, 25, 0, 25}}));
    const std::string cut = text.substr(0, text.size() - 1);
    const Loaded refused = LoadText(cut, kKeepGoing);
    EXPECT_EQ(refused.status, RBL_E_UNREADABLE);
    EXPECT_EQ(refused.Said(), Lines{"unreadable 0: not JSON: Missing a comma or '}' after an object member. (at byte " +
                                    std::to_string(cut.size()) + ")"});
  }
}

// A Transition is read for what its JSON holds, whether it holds only what
// a transition's reading takes or keys of other objects besides: its type
// when a string, each offset when not null, the first of a repeated key,
// in a track or in another role.
TEST(OtioStream, TransitionsReadAsTheirJson) {
  struct Case {
    const char* why;
    std::vector<std::pair<std::string, J>> transition;  // after its schema
    Lines said;  // the notices but the summary
    int32_t spacing;  // the overlap the list is laid out at
  };
  const Lines kDissolve5{
      "not applied 2: transitions not applied, the first SMPTE_Dissolve of 5 frames (track 1, item 2): the clip space "
      "holds cuts only, both clips are stored (1 object)"};
  for (const Case& c : std::vector<Case>{
           {"both offsets", {{"transition_type", S("SMPTE_Dissolve")}, {"in_offset", Time("3")}, {"out_offset", Time("2")}},
            kDissolve5, -5},
           {"named, the offsets first",
            {{"in_offset", Time("3")}, {"out_offset", Time("2")}, {"name", S("mix")}, {"transition_type", S("SMPTE_Dissolve")}},
            kDissolve5, -5},
           {"a null offset", {{"transition_type", S("SMPTE_Dissolve")}, {"in_offset", N("null")}, {"out_offset", Time("5")}},
            kDissolve5, -5},
           {"a repeated offset",
            {{"transition_type", S("SMPTE_Dissolve")}, {"in_offset", Time("3")}, {"in_offset", Time("9")},
             {"out_offset", Time("2")}},
            kDissolve5, -5},
           {"a type of no string",
            {{"transition_type", N("7")}, {"in_offset", Time("1")}, {"out_offset", Time("1")}},
            {"not applied 2: transitions not applied, the first transition of 2 frames (track 1, item 2): the clip space "
             "holds cuts only, both clips are stored (1 object)"},
            -2},
           {"an offset of no time",
            {{"transition_type", S("SMPTE_Dissolve")}, {"in_offset", N("3")}},
            {"unreadable 0: transition (track 1, item 2): in_offset is not a RationalTime"},
            0},
           {"an offset of another rate",
            {{"transition_type", S("SMPTE_Dissolve")}, {"out_offset", Time("3", "24")}},
            {"unreadable 0: transition (track 1, item 2): out_offset 3 at 24 is no whole frame at 25"},
            0},
       }) {
    for (const bool alone : {true, false}) {
      SCOPED_TRACE(std::string(c.why) + (alone ? "" : ", with keys of other objects"));
      std::vector<std::pair<std::string, J>> members{{"OTIO_SCHEMA", S("Transition.1")}};
      members.insert(members.end(), c.transition.begin(), c.transition.end());
      if (!alone) members.insert(members.end(), {{"source_range", N("null")}, {"children", A({})}});
      const J items =
          A({ClipOf("a", Range("0", "25"), External("/m/a.mov")), O(members), ClipOf("b", Range("0", "25"), External("/m/b.mov"))});
      const Loaded loaded = LoadText(Timeline(items.values).Json(), kKeepGoing);
      Lines said = loaded.Said();
      if (!said.empty() && said.back().rfind("summary", 0) == 0) said.pop_back();
      EXPECT_EQ(said, c.said);
      if (loaded.status == RBL_OK) {
        // The second clip lies where the transition pulls it back to.
        EXPECT_EQ(loaded.summary.lSpacing, c.spacing);
        EXPECT_EQ(loaded.clips, (Clips{{"a", "/m/a.mov", 0, 25, 0, 25},
                                       {"b", "/m/b.mov", 0, 25, static_cast<uint32_t>(25 + c.spacing), 25}}));
      } else {
        EXPECT_TRUE(loaded.clips.empty());
      }
    }
  }
  // In other roles, a marker's name and a clip's name from its metadata.
  const J marked = ClipOf("marked", Range("0", "25"), External("/m/m.mov"),
                          {{"markers", A({O({{"OTIO_SCHEMA", S("Transition.1")}, {"name", S("a mix")}})})},
                           {"metadata", O({{"reelbin", O({{"OTIO_SCHEMA", S("Transition.1")}, {"name", S("MIXED")}})}})}});
  const Loaded loaded = LoadText(Timeline({marked}).Json(), kKeepGoing);
  ASSERT_EQ(loaded.status, RBL_OK);
  EXPECT_EQ(loaded.clips, (Clips{{"MIXED", "/m/m.mov", 0, 25, 0, 25}}));
  EXPECT_EQ(loaded.Said("not applied"),
            Lines{"not applied 1: markers not applied, the first 'a mix' on clip 'marked' (track 1, item 1): a clip holds "
                  "no markers (1 object)"});
}
