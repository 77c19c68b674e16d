// rblWriteOtio as a host sees it: the timeline document its bytes parse to
// (read here with RapidJSON), the statuses it answers, and the round trip
// through the loader.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "load_support.h"

#ifdef REELBIN_HAVE_RAPIDJSON
#  include <rapidjson/document.h>
#endif

using rbltest::Clip;
using rbltest::Notice;
using rbltest::Space;

namespace {

struct Taken {
  std::string bytes;
  size_t refuseAfter = SIZE_MAX;  // calls taken before the callback says no
  size_t calls = 0;
  bool calledAfterRefusing = false;
};

int32_t Take(void* user, const char* bytes, size_t length) {
  Taken& taken = *static_cast<Taken*>(user);
  if (taken.calls > taken.refuseAfter) taken.calledAfterRefusing = true;
  if (taken.calls++ >= taken.refuseAfter) return 0;
  taken.bytes.append(bytes, length);
  return 1;
}

struct Written {
  uint32_t status = 0;
  std::string bytes;
  std::vector<Notice> notices;
};

void OnNotice(void* user, const RBLNOTICE* notice) { rbltest::Collect(&static_cast<Written*>(user)->notices, notice); }

// The write's notices go to the same user value as its bytes.
struct Host {
  Taken taken;
  Written written;
};

int32_t HostTake(void* user, const char* bytes, size_t length) { return Take(&static_cast<Host*>(user)->taken, bytes, length); }
void HostNotice(void* user, const RBLNOTICE* notice) { OnNotice(&static_cast<Host*>(user)->written, notice); }

Written Write(const Space& space, const EDLLISTSTRUCT* settings = nullptr) {
  Host host;
  host.written.status = rblWriteOtio(space.Handle(), settings, &HostTake, &HostNotice, &host);
  host.written.bytes = host.taken.bytes;
  return host.written;
}

EDLLISTSTRUCT Settings(uint32_t rate, uint32_t drop, const char* title = "", uint32_t start = 0) {
  EDLLISTSTRUCT settings;
  edlInitEdlListStruct(&settings);
  settings.dwFrameRate = rate;
  settings.dwDropFrame = drop;
  std::snprintf(settings.szTitle, sizeof settings.szTitle, "%s", title);
  settings.dwRecordStart = start;
  return settings;
}

// A clip with all that a clip object holds; dur is its timeline length.
void AddFull(const Space& space, const char* name, const char* file, uint32_t in, uint32_t out, uint32_t dur,
             int64_t created, uint32_t user1, uint32_t user2) {
  CMasterClip clip;
  clip.SetClipName(name);
  clip.SetName(file);
  clip.SetCreationTime(created);
  clip.Record().dwSrcIn = in;
  clip.Record().dwSrcOut = out;
  clip.Record().dwUser1 = user1;
  clip.Record().dwUser2 = user2;
  clip.Range().dwDur = dur;
  ASSERT_EQ(rbnAddClip(space.Handle(), &clip), RBN_OK) << name;
}

#ifdef REELBIN_HAVE_RAPIDJSON

using Value = rapidjson::Value;

// The document the bytes parse to; the test fails when they do not.
struct Parsed {
  explicit Parsed(const std::string& bytes) {
    doc.Parse(bytes.data(), bytes.size());
    ok = !doc.HasParseError() && doc.IsObject();
    EXPECT_TRUE(ok) << "not JSON: " << bytes.substr(0, 400);
  }
  const Value& Track() const { return doc["tracks"]["children"][0]; }
  const Value& Items() const { return Track()["children"]; }
  rapidjson::Document doc;
  bool ok = false;
};

std::string Str(const Value& value) { return value.IsString() ? std::string(value.GetString(), value.GetStringLength()) : "<not a string>"; }

// A RationalTime's frames, checking its schema and rate on the way.
double Frames(const Value& time, double rate) {
  EXPECT_TRUE(time.IsObject());
  if (!time.IsObject()) return -1;
  EXPECT_EQ(Str(time["OTIO_SCHEMA"]), "RationalTime.1");
  EXPECT_EQ(time["rate"].GetDouble(), rate);
  return time["value"].GetDouble();
}

// One track item as "SCHEMA name start+duration", a transition as
// "Transition.1 in/out".
std::string Item(const Value& item, double rate) {
  const std::string schema = Str(item["OTIO_SCHEMA"]);
  if (schema == "Transition.1") {
    return schema + " " + Str(item["transition_type"]) + " " + std::to_string(static_cast<int>(Frames(item["in_offset"], rate))) +
           "/" + std::to_string(static_cast<int>(Frames(item["out_offset"], rate)));
  }
  const Value& range = item["source_range"];
  EXPECT_EQ(Str(range["OTIO_SCHEMA"]), "TimeRange.1");
  return schema + " " + Str(item["name"]) + " " + std::to_string(static_cast<int>(Frames(range["start_time"], rate))) + "+" +
         std::to_string(static_cast<int>(Frames(range["duration"], rate)));
}

std::vector<std::string> Items(const Parsed& parsed, double rate) {
  std::vector<std::string> items;
  if (!parsed.ok) return items;
  for (const Value& item : parsed.Items().GetArray()) items.push_back(Item(item, rate));
  return items;
}

// Every object that names a schema, but the two time values, has a name
// and metadata; items have effects, markers and enabled too.
void CheckEveryObject(const Value& value, std::vector<std::string>* faults) {
  if (value.IsArray()) {
    for (const Value& each : value.GetArray()) CheckEveryObject(each, faults);
    return;
  }
  if (!value.IsObject()) return;
  if (value.HasMember("OTIO_SCHEMA")) {
    const std::string schema = Str(value["OTIO_SCHEMA"]);
    if (schema != "RationalTime.1" && schema != "TimeRange.1") {
      if (!value.HasMember("name") || !value["name"].IsString()) faults->push_back(schema + " without a name");
      if (!value.HasMember("metadata") || !value["metadata"].IsObject()) faults->push_back(schema + " without metadata");
    }
    if (schema == "Clip.2" || schema == "Gap.1" || schema == "Track.1" || schema == "Stack.1") {
      for (const char* key : {"effects", "markers"}) {
        if (!value.HasMember(key) || !value[key].IsArray()) faults->push_back(schema + " without " + key);
      }
      if (!value.HasMember("enabled") || !value["enabled"].IsBool()) faults->push_back(schema + " without enabled");
      if (!value.HasMember("source_range")) faults->push_back(schema + " without source_range");
    }
  } else if (value.HasMember("rate") || value.HasMember("value")) {
    faults->push_back("an object without OTIO_SCHEMA");
  }
  for (auto member = value.MemberBegin(); member != value.MemberEnd(); ++member) {
    if (std::strcmp(member->name.GetString(), "metadata") != 0) CheckEveryObject(member->value, faults);
  }
}

#endif

// Skips the test where the loader was built without RapidJSON, which its
// answer says.
#define SKIP_WITHOUT_OTIO(written)                                                          \
  if ((written).status == RBL_E_NO_OTIO) GTEST_SKIP() << "built without RapidJSON: no .otio"

// Whether a load failed only because the loader reads no .otio yet.
bool ReaderMissing(const rbltest::Loaded& loaded) {
  if (loaded.status != RBL_E_UNREADABLE) return false;
  for (const Notice& notice : loaded.notices) {
    if (notice.text.find("this build reads no .otio") != std::string::npos) return true;
  }
  return false;
}

// A load of the write's own output; skipped while the loader reads no .otio.
#define LOAD_OR_SKIP(loaded, bytes, space)                                                               \
  const rbltest::Loaded loaded = rbltest::LoadText((bytes), rbltest::Options(RBL_INPUT_OTIO), &(space)); \
  if (ReaderMissing(loaded)) GTEST_SKIP() << "the .otio reader is not built yet"

}  // namespace

TEST(OtioWrite, NullArgumentsAndSettings) {
  Space space;
  space.Add("ALPHA", "/m/a.mxf", 0, 10);
  Taken taken;
  EXPECT_EQ(rblWriteOtio(nullptr, nullptr, &Take, nullptr, &taken), RBL_E_ARGUMENT);
  EXPECT_EQ(rblWriteOtio(space.Handle(), nullptr, nullptr, nullptr, &taken), RBL_E_ARGUMENT);
  for (const EDLLISTSTRUCT& settings : {Settings(25, 1), Settings(29, 0), Settings(24, 1)}) {
    SCOPED_TRACE(settings.dwFrameRate);
    EXPECT_EQ(rblWriteOtio(space.Handle(), &settings, &Take, nullptr, &taken), RBL_E_OPTIONS);
  }
  EXPECT_EQ(taken.bytes, "");
  // Null settings are the defaults: 30 frames per second, no title, start 0.
  const EDLLISTSTRUCT defaults = Settings(30, 0);
  const Written byNull = Write(space);
  SKIP_WITHOUT_OTIO(byNull);
  EXPECT_EQ(byNull.status, RBL_OK);
  EXPECT_EQ(byNull.bytes, Write(space, &defaults).bytes);
}

#ifdef REELBIN_HAVE_RAPIDJSON

// The timeline, its stack and track, and each clip with the gap before it,
// every duration from where the clips lie on the timeline.
TEST(OtioWrite, DocumentShapeOfASmallSpace) {
  Space space;
  AddFull(space, "ALPHA", "/media/a.mxf", 100, 150, 50, 1700000000, 7, 8);
  AddFull(space, "BRAVO", "shots/b.mov", 0, 30, 30, -1, 0, 0);
  AddFull(space, "CHARLIE", "/media/c.mxf", 10, 40, 30, 5, 0, 4294967295u);
  const std::vector<Clip> clips = space.Clips();
  ASSERT_EQ(clips.size(), 3u);
  const EDLLISTSTRUCT settings = Settings(25, 0, "Evening news", 90000);
  const Written written = Write(space, &settings);
  SKIP_WITHOUT_OTIO(written);
  ASSERT_EQ(written.status, RBL_OK);
  EXPECT_TRUE(written.notices.empty());
  const Parsed parsed(written.bytes);
  ASSERT_TRUE(parsed.ok);
  const Value& doc = parsed.doc;

  EXPECT_EQ(Str(doc["OTIO_SCHEMA"]), "Timeline.1");
  EXPECT_EQ(Str(doc["name"]), "Evening news");
  EXPECT_EQ(Frames(doc["global_start_time"], 25.0), 90000.0);
  const Value& timeline = doc["metadata"]["reelbin"];
  EXPECT_EQ(timeline["version"].GetInt(), 1);
  EXPECT_EQ(timeline["rate"].GetInt(), 25);
  EXPECT_FALSE(timeline["drop_frame"].GetBool());
  EXPECT_EQ(timeline["spacing"].GetInt(), RBN_SPACING_DEFAULT);
  EXPECT_EQ(timeline["record_start"].GetInt(), 90000);
  EXPECT_EQ(Str(doc["tracks"]["OTIO_SCHEMA"]), "Stack.1");
  EXPECT_EQ(Str(doc["tracks"]["name"]), "tracks");
  ASSERT_EQ(doc["tracks"]["children"].Size(), 1u);
  EXPECT_EQ(Str(parsed.Track()["OTIO_SCHEMA"]), "Track.1");
  EXPECT_EQ(Str(parsed.Track()["name"]), "V1");
  EXPECT_EQ(Str(parsed.Track()["kind"]), "Video");

  std::vector<std::string> want;
  if (clips[0].tlIn > 0) want.push_back("Gap.1  0+" + std::to_string(clips[0].tlIn));
  want.push_back("Clip.2 ALPHA 100+50");
  want.push_back("Gap.1  0+" + std::to_string(clips[1].tlIn - clips[0].tlIn - clips[0].tlDur));
  want.push_back("Clip.2 BRAVO 0+30");
  want.push_back("Gap.1  0+" + std::to_string(clips[2].tlIn - clips[1].tlIn - clips[1].tlDur));
  want.push_back("Clip.2 CHARLIE 10+30");
  EXPECT_EQ(Items(parsed, 25.0), want);

  std::vector<std::string> faults;
  CheckEveryObject(doc, &faults);
  EXPECT_EQ(faults, std::vector<std::string>{});

  const Value& alpha = parsed.Items()[clips[0].tlIn > 0 ? 1 : 0];
  EXPECT_EQ(Str(alpha["active_media_reference_key"]), "DEFAULT_MEDIA");
  const Value& media = alpha["media_references"]["DEFAULT_MEDIA"];
  EXPECT_EQ(Str(media["OTIO_SCHEMA"]), "ExternalReference.1");
  EXPECT_EQ(Str(media["target_url"]), "file:///media/a.mxf");
  EXPECT_TRUE(alpha["enabled"].GetBool());
  const Value& meta = alpha["metadata"]["reelbin"];
  EXPECT_EQ(Str(meta["name"]), "ALPHA");
  EXPECT_EQ(meta["created"].GetInt64(), 1700000000);
  EXPECT_EQ(meta["user1"].GetUint(), 7u);
  EXPECT_EQ(meta["user2"].GetUint(), 8u);
  EXPECT_EQ(meta["mark"].GetUint(), 0u);
  EXPECT_EQ(meta["timeline_in"].GetUint(), clips[0].tlIn);
  EXPECT_EQ(meta["timeline_dur"].GetUint(), clips[0].tlDur);
  EXPECT_EQ(meta["src_out"].GetUint(), 150u);
  const Value& bravo = parsed.Items()[clips[0].tlIn > 0 ? 3 : 2];
  EXPECT_EQ(Str(bravo["media_references"]["DEFAULT_MEDIA"]["target_url"]), "shots/b.mov");
  EXPECT_EQ(bravo["metadata"]["reelbin"]["created"].GetInt64(), -1);
  const Value& charlie = parsed.Items()[clips[0].tlIn > 0 ? 5 : 4];
  EXPECT_EQ(charlie["metadata"]["reelbin"]["user2"].GetUint(), 4294967295u);
}

// Times are whole frames written as doubles at the settings' rate, drop
// frame as the NTSC rates.
TEST(OtioWrite, RateOfEveryTime) {
  struct Case {
    uint32_t rate, drop;
    double written;
    const char* text;  // how the rate reads in the file
  };
  Space space;
  space.Add("ALPHA", "/m/a.mxf", 100, 160);
  space.Add("BRAVO", "/m/b.mxf", 0, 20);
  for (const Case& c : std::vector<Case>{{30, 1, 30000.0 / 1001.0, "\"rate\":29.97002997002997,"},
                                         {60, 1, 60000.0 / 1001.0, "\"rate\":59.94005994005994,"},
                                         {30, 0, 30.0, "\"rate\":30.0,"},
                                         {24, 0, 24.0, "\"rate\":24.0,"}}) {
    SCOPED_TRACE(c.text);
    const EDLLISTSTRUCT settings = Settings(c.rate, c.drop);
    const Written written = Write(space, &settings);
    SKIP_WITHOUT_OTIO(written);
    ASSERT_EQ(written.status, RBL_OK);
    EXPECT_NE(written.bytes.find(c.text), std::string::npos);
    EXPECT_NE(written.bytes.find("\"value\":100.0"), std::string::npos);
    const Parsed parsed(written.bytes);
    ASSERT_TRUE(parsed.ok);
    EXPECT_EQ(parsed.doc["metadata"]["reelbin"]["drop_frame"].GetBool(), c.drop == 1);
    EXPECT_EQ(parsed.doc["metadata"]["reelbin"]["rate"].GetUint(), c.rate);
    // Frames checks the rate of every time of every item.
    const std::vector<std::string> items = Items(parsed, c.written);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.back(), "Clip.2 BRAVO 0+20");
  }
}

// Where a negative spacing overlaps two clips, a dissolve holds the
// overlap, the odd frame on its in side, and no gap is written.
TEST(OtioWrite, OverlapIsATransition) {
  struct Case {
    int32_t spacing;
    const char* transition;
  };
  for (const Case& c : std::vector<Case>{{-10, "Transition.1 SMPTE_Dissolve 5/5"}, {-7, "Transition.1 SMPTE_Dissolve 4/3"}}) {
    SCOPED_TRACE(c.spacing);
    Space space;
    space.Add("ALPHA", "/m/a.mxf", 0, 100);
    space.Add("BRAVO", "/m/b.mxf", 0, 100);
    ASSERT_EQ(rbnSetClipSpacing(space.Handle(), c.spacing), RBN_OK);
    const std::vector<Clip> clips = space.Clips();
    ASSERT_EQ(int64_t{clips[1].tlIn} - clips[0].tlIn - clips[0].tlDur, c.spacing);
    const Written written = Write(space);
    SKIP_WITHOUT_OTIO(written);
    ASSERT_EQ(written.status, RBL_OK);
    const Parsed parsed(written.bytes);
    std::vector<std::string> want;
    if (clips[0].tlIn > 0) want.push_back("Gap.1  0+" + std::to_string(clips[0].tlIn));
    want.insert(want.end(), {"Clip.2 ALPHA 0+100", c.transition, "Clip.2 BRAVO 0+100"});
    EXPECT_EQ(Items(parsed, 30.0), want);
    EXPECT_EQ(parsed.doc["metadata"]["reelbin"]["spacing"].GetInt(), c.spacing);
  }
}

// The clips an EDL leaves out are left out here too; the room they lie in
// is part of the gap between the clips written.
TEST(OtioWrite, SpecialClipsAreLeftOut) {
  Space space;
  space.Add("::Black", "", 0, 40);
  space.Add("::note", "/m/n.mxf", 0, 50);
  space.Add("ALPHA", "/m/a.mxf", 0, 20);
  space.Add("BRAVO", "/m/b.mxf", 0, 20);
  space.Add("~~memo", "/m/m.mxf", 0, 60);
  const std::vector<Clip> clips = space.Clips();
  ASSERT_EQ(clips.size(), 5u);
  std::vector<Clip> kept;
  for (const Clip& clip : clips) {
    if (rbnEdlLeavesOut(clip.name.c_str()) == 0) kept.push_back(clip);
  }
  ASSERT_EQ(kept.size(), 2u);
  const Written written = Write(space);
  SKIP_WITHOUT_OTIO(written);
  ASSERT_EQ(written.status, RBL_OK);
  const Parsed parsed(written.bytes);
  // Their room goes with them, as in an EDL: the first clip written starts
  // the track, at the record start moved on by its timeline place.
  EXPECT_EQ(Items(parsed, 30.0),
            (std::vector<std::string>{"Clip.2 ALPHA 0+20",
                                      "Gap.1  0+" + std::to_string(kept[1].tlIn - kept[0].tlIn - kept[0].tlDur),
                                      "Clip.2 BRAVO 0+20"}));
  EXPECT_NE(written.bytes.find("\"global_start_time\":{\"OTIO_SCHEMA\":\"RationalTime.1\",\"rate\":30.0,\"value\":" +
                               std::to_string(kept[0].tlIn) + ".0}"),
            std::string::npos);
  EXPECT_EQ(written.bytes.find("::"), std::string::npos);
  EXPECT_EQ(written.bytes.find("~~"), std::string::npos);
}

// A timeline duration other than the source length is the track's
// duration; the source out stays in the clip's metadata.
TEST(OtioWrite, TimelineDurationIsTheTracksDuration) {
  Space space;
  AddFull(space, "ALPHA", "/m/a.mxf", 100, 200, 40, -1, 0, 0);
  const std::vector<Clip> clips = space.Clips();
  ASSERT_EQ(clips.size(), 1u);
  ASSERT_EQ(clips[0].tlDur, 40u) << "the clip space did not keep the shorter timeline duration";
  const Written written = Write(space);
  SKIP_WITHOUT_OTIO(written);
  const Parsed parsed(written.bytes);
  ASSERT_TRUE(parsed.ok);
  EXPECT_EQ(Items(parsed, 30.0).back(), "Clip.2 ALPHA 100+40");
  EXPECT_EQ(parsed.Items()[parsed.Items().Size() - 1]["metadata"]["reelbin"]["src_out"].GetUint(), 200u);
}

// An absolute path is a file:// URL with what a URL cannot hold
// percent-encoded; a relative path is written as it is.
TEST(OtioWrite, TargetUrlOfAFile) {
  struct Case {
    const char* file;
    const char* url;
  };
  for (const Case& c : std::vector<Case>{
           {"/media/a.mxf", "file:///media/a.mxf"},
           {"/media/evening news/a b.mxf", "file:///media/evening%20news/a%20b.mxf"},
           {"/m/100%#1?.mov", "file:///m/100%25%231%3F.mov"},
           {"/m/\xC3\x9C" "ber.mxf", "file:///m/%C3%9Cber.mxf"},
           {"/m/\xFF.mxf", "file:///m/%FF.mxf"},
           {"C:/clips/a b.mov", "file:///C:/clips/a%20b.mov"},
           {"shots/a b#1.mov", "shots/a b#1.mov"},
           {"a.mxf", "a.mxf"},
       }) {
    SCOPED_TRACE(c.file);
    Space space;
    space.Add("ALPHA", c.file, 0, 10);
    const Written written = Write(space);
    SKIP_WITHOUT_OTIO(written);
    ASSERT_EQ(written.status, RBL_OK);
    const Parsed parsed(written.bytes);
    ASSERT_TRUE(parsed.ok);
    const Value& clip = parsed.Items()[parsed.Items().Size() - 1];
    EXPECT_EQ(Str(clip["media_references"]["DEFAULT_MEDIA"]["target_url"]), c.url);
    EXPECT_TRUE(written.notices.empty());
  }
}

// JSON carries only UTF-8: other bytes of a name are U+FFFD, with a word.
TEST(OtioWrite, NameThatIsNotUtf8IsReplacedWithAWarning) {
  Space space;
  space.Add("AB\xFF", "/m/a.mxf", 0, 10);
  const Written written = Write(space);
  SKIP_WITHOUT_OTIO(written);
  ASSERT_EQ(written.status, RBL_OK);
  const Parsed parsed(written.bytes);
  ASSERT_TRUE(parsed.ok);
  EXPECT_EQ(Str(parsed.Items()[parsed.Items().Size() - 1]["name"]), "AB\xEF\xBF\xBD");
  ASSERT_FALSE(written.notices.empty());
  EXPECT_EQ(written.notices[0].kind, "warning");
  EXPECT_EQ(written.notices[0].severity, RBL_SEVERITY_WARNING);
}

#endif

// A callback that takes no more bytes stops the write, which is not
// called again; a large space goes out in pieces.
TEST(OtioWrite, RefusedBytesStopTheWrite) {
  Space space;
  char name[16];
  for (int i = 0; i < 2000; ++i) {
    std::snprintf(name, sizeof name, "C%06d", i);
    space.Add(name, "/media/bulletin/take.mxf", 0, 25);
  }
  for (const size_t refuseAfter : {size_t{0}, size_t{1}}) {
    SCOPED_TRACE(refuseAfter);
    Taken taken;
    taken.refuseAfter = refuseAfter;
    const uint32_t status = rblWriteOtio(space.Handle(), nullptr, &Take, nullptr, &taken);
    if (status == RBL_E_NO_OTIO) GTEST_SKIP() << "built without RapidJSON: no .otio";
    EXPECT_EQ(status, RBL_E_WRITE);
    EXPECT_FALSE(taken.calledAfterRefusing);
  }
  Taken all;
  ASSERT_EQ(rblWriteOtio(space.Handle(), nullptr, &Take, nullptr, &all), RBL_OK);
  EXPECT_GT(all.calls, 1u) << "a large space is written in pieces";
  EXPECT_EQ(all.bytes, Write(space).bytes);
}

// The same clips and settings give the same bytes.
TEST(OtioWrite, SameSpaceSameBytes) {
  Space space;
  space.Add("ALPHA", "/m/a b.mxf", 5, 60);
  space.Add("BRAVO", "rel/b.mxf", 0, 20);
  const EDLLISTSTRUCT settings = Settings(30, 1, "News", 108000);
  const Written first = Write(space, &settings);
  SKIP_WITHOUT_OTIO(first);
  const Written second = Write(space, &settings);
  EXPECT_EQ(first.status, RBL_OK);
  EXPECT_EQ(first.bytes, second.bytes);
  EXPECT_NE(first.bytes, "");
}

// What is written loads back to the same clips, and written again gives
// the same bytes.
TEST(OtioWrite, RoundTripGivesTheSameClipsAndBytes) {
  struct Case {
    const char* what;
    int32_t spacing;
  };
  for (const Case& c : std::vector<Case>{{"default spacing", RBN_SPACING_DEFAULT}, {"no room", 0}, {"overlaps", -9}}) {
    SCOPED_TRACE(c.what);
    Space space;
    space.Add("ALPHA", "/media/a b%.mxf", 100, 160);
    space.Add("BRAVO", "shots/b.mov", 0, 30);
    space.Add("CHARLIE", "/m/\xC3\x9C" "ber.mxf", 10, 50);
    AddFull(space, "DELTA", "/m/d.mxf", 100, 200, 40, 1700000000, 3, 4);
    ASSERT_EQ(rbnSetClipSpacing(space.Handle(), c.spacing), RBN_OK);
    const EDLLISTSTRUCT settings = Settings(25, 0, "Bulletin", 2500);
    const Written written = Write(space, &settings);
    SKIP_WITHOUT_OTIO(written);
    ASSERT_EQ(written.status, RBL_OK);
    Space back;
    LOAD_OR_SKIP(loaded, written.bytes, back);
    ASSERT_EQ(loaded.status, RBL_OK);
    EXPECT_EQ(back.Clips(), space.Clips());
    EXPECT_EQ(loaded.summary.dwFrameRate, 25u);
    EXPECT_EQ(std::string(loaded.summary.szTitle), "Bulletin");
    const Written again = Write(back, &settings);
    EXPECT_EQ(again.bytes, written.bytes);
  }
}
