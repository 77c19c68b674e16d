// Reading an OpenTimelineIO timeline (.otio, its JSON form) as an EDL's
// events. Only this file sees RapidJSON: it relies on its DOM (Document,
// Value), its iterative parse, which takes no stack per level of nesting,
// and its English parse error texts.
//
// A timeline's first video track becomes the events: each item takes its
// duration of track time, a clip's source range (or its media's available
// range) and a gap's; a transition takes none, and overlaps its neighbours
// by its offsets, so the clips after it lie that much earlier. Every time is
// a RationalTime read at the list's rate: metadata.reelbin's, else the first
// clip's, else the options'. What a clip space cannot hold (other tracks,
// nesting, transitions, markers, effects, generators) is counted by kind.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <reelbin/hxedlconv.h>
#include <reelbin/reelbin.h>

#include "read.h"

#ifdef REELBIN_HAVE_RAPIDJSON
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#endif

namespace rbload {

bool LooksLikeJson(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  const size_t first = text.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && text[first] == '{';
}

#ifndef REELBIN_HAVE_RAPIDJSON

ReadList ReadOtio(std::string_view, const Counting& counting) {
  ReadList list;
  list.isOtio = true;
  list.drop = counting.drop;
  list.unreadable = Message{0, "this build reads no .otio"};
  return list;
}

#else

namespace {

using Value = rapidjson::Value;

// Deeper nesting is refused: every walk below is bounded by it.
constexpr int kMaxDepth = 64;
// Frames past this fit no clip space's 32-bit points with room to add.
constexpr double kMaxFrames = 2147483647.0;

// Refuses the whole file.
struct Unreadable {
  std::string text;
};

// Refuses one clip; the walk goes on with the next item.
struct ClipError {
  std::string text;
};

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

// The schema's name without its version: "Clip" of "Clip.2".
std::string SchemaOf(const Value& object) {
  if (!object.IsObject()) return "";
  const auto found = object.FindMember("OTIO_SCHEMA");
  if (found == object.MemberEnd() || !found->value.IsString()) return "";
  const std::string schema(found->value.GetString(), found->value.GetStringLength());
  return schema.substr(0, schema.find('.'));
}

// The schema with its version ("Stack.1"), or "object" for one without.
std::string FullSchema(const Value& object) {
  if (!object.IsObject()) return "object";
  const auto found = object.FindMember("OTIO_SCHEMA");
  if (found == object.MemberEnd() || !found->value.IsString()) return "object";
  return std::string(found->value.GetString(), found->value.GetStringLength());
}

const Value* Member(const Value& object, const char* name) {
  if (!object.IsObject()) return nullptr;
  const auto found = object.FindMember(name);
  if (found == object.MemberEnd() || found->value.IsNull()) return nullptr;
  return &found->value;
}

std::string StringOf(const Value& object, const char* name) {
  const Value* value = Member(object, name);
  return value != nullptr && value->IsString() ? std::string(value->GetString(), value->GetStringLength()) : "";
}

const Value* Reelbin(const Value& object) {
  const Value* metadata = Member(object, "metadata");
  return metadata != nullptr ? Member(*metadata, "reelbin") : nullptr;
}

// A rate as the list counts it. 29.97 and 59.94 are 30 and 60 drop frame;
// 23.976 counts as 24, since no timecode of it drops frames.
struct Rate {
  double exact = 0;  // the rate its times are at
  Counting counting;
};

std::optional<Rate> RateOf(double rate) {
  if (!std::isfinite(rate) || rate <= 0) return std::nullopt;
  if (std::fabs(rate - 30000.0 / 1001) < 0.01) return Rate{rate, Counting{30, true}};
  if (std::fabs(rate - 60000.0 / 1001) < 0.01) return Rate{rate, Counting{60, true}};
  if (std::fabs(rate - 24000.0 / 1001) < 0.01) return Rate{rate, Counting{24, false}};
  const double whole = std::round(rate);
  if (std::fabs(rate - whole) > 1e-6 || whole > 1000) return std::nullopt;
  return Rate{whole, Counting{static_cast<uint32_t>(whole), false}};
}

bool Counts(const Counting& counting) {
  EDLLISTSTRUCT settings;
  edlInitEdlListStruct(&settings);
  settings.dwFrameRate = counting.fps;
  settings.dwDropFrame = counting.drop ? 1 : 0;
  return edlSettingsValid(&settings) != 0;
}

// A RationalTime's rate, or why not.
double TimeRate(const Value& time, const std::string& what) {
  if (SchemaOf(time) != "RationalTime") throw ClipError{what + " is not a RationalTime"};
  const Value* rate = Member(time, "rate");
  if (rate == nullptr || !rate->IsNumber()) throw ClipError{what + " has no rate"};
  const double r = rate->GetDouble();
  if (!std::isfinite(r) || r <= 0) throw ClipError{what + " has rate " + Number(r) + ", not a positive rate"};
  return r;
}

// Reads times in frames at the list's rate.
class Clock {
public:
  explicit Clock(const Rate& rate) : m_rate(rate) {}

  // A RationalTime as whole frames at the list's rate, 0 to kMaxFrames
  // (negative ones only when allowed).
  int64_t Frames(const Value& time, const std::string& what, bool negative = false) const {
    const double rate = TimeRate(time, what);
    const Value* value = Member(time, "value");
    if (value == nullptr || !value->IsNumber()) throw ClipError{what + " has no value"};
    const double v = value->GetDouble();
    const std::optional<Rate> own = RateOf(rate);
    const bool same = own && own->counting.fps == m_rate.counting.fps && own->counting.drop == m_rate.counting.drop;
    const double frames = same ? v : v * m_rate.exact / rate;
    const double whole = std::round(frames);
    if (!std::isfinite(frames) || std::fabs(frames - whole) > 1e-6) {
      throw ClipError{what + " " + Number(v) + " at " + Number(rate) + " is no whole frame at " +
                      Number(m_rate.exact)};
    }
    if (whole > kMaxFrames || whole < -kMaxFrames) {
      throw ClipError{what + " " + Number(v) + " is too large for 32-bit frames"};
    }
    if (whole < 0 && !negative) throw ClipError{what + " " + Number(v) + " is negative"};
    return static_cast<int64_t>(whole);
  }

  // A TimeRange's start and duration in frames.
  std::pair<int64_t, int64_t> Range(const Value& range, const std::string& what) const {
    if (SchemaOf(range) != "TimeRange") throw ClipError{what + " is not a TimeRange"};
    const Value* start = Member(range, "start_time");
    const Value* duration = Member(range, "duration");
    if (start == nullptr || duration == nullptr) throw ClipError{what + " lacks its start_time or duration"};
    return {Frames(*start, what + " start_time"), Frames(*duration, what + " duration")};
  }

private:
  Rate m_rate;
};

// A file:// URL as the path it names, percent-decoded; any other target as
// it is.
std::string PathOf(const std::string& url) {
  if (url.compare(0, 7, "file://") != 0) return url;
  std::string rest = url.substr(7);
  if (rest.compare(0, 9, "localhost") == 0 && (rest.size() == 9 || rest[9] == '/')) rest.erase(0, 9);
  if (!rest.empty() && rest[0] != '/') rest = "//" + rest;  // a host's share
  // "/C:/..." is a Windows drive's path.
  if (rest.size() >= 3 && rest[0] == '/' && std::isalpha(static_cast<unsigned char>(rest[1])) != 0 && rest[2] == ':') {
    rest.erase(0, 1);
  }
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%' && i + 2 < rest.size() && std::isxdigit(static_cast<unsigned char>(rest[i + 1])) != 0 &&
        std::isxdigit(static_cast<unsigned char>(rest[i + 2])) != 0) {
      path += static_cast<char>(std::stoi(rest.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      path += rest[i];
    }
  }
  return path;
}

class Reader {
public:
  Reader(ReadList* list, const Counting& counting) : m_list(list), m_options(counting) {}

  void Timeline(const Value& timeline) {
    m_list->title = StringOf(timeline, "name");
    m_list->hasTitle = !m_list->title.empty();
    const Value* stack = Member(timeline, "tracks");
    if (stack == nullptr || SchemaOf(*stack) != "Stack") throw Unreadable{"a Timeline without a Stack of tracks"};
    const Value* children = Member(*stack, "children");
    if (children == nullptr || !children->IsArray()) throw Unreadable{"the tracks Stack has no children list"};

    // The first video track's clips are the events.
    const Value* video = nullptr;
    uint32_t videoNumber = 0;
    uint32_t number = 0;
    for (const Value& child : children->GetArray()) {
      ++number;
      const std::string schema = SchemaOf(child);
      if (video == nullptr && schema == "Track" && StringOf(child, "kind") == "Video") {
        video = &child;
        videoNumber = number;
      } else if (schema == "Track") {
        CountNotApplied(&m_list->notApplied, "track", 0,
                        "tracks other than the first video track not applied, the first '" + StringOf(child, "name") +
                            "' (track " + std::to_string(number) + ", " + StringOf(child, "kind") +
                            "): a clip space holds one track");
      } else {
        CountNotApplied(&m_list->notApplied, "nesting", 0,
                        "nested compositions not applied, the first a " + FullSchema(child) + " (track " +
                            std::to_string(number) + "): a clip space holds one track of clips");
      }
    }

    ChooseRate(timeline, video);
    const Clock clock(m_rate);
    if (const Value* start = Member(timeline, "global_start_time")) {
      try {
        m_start = clock.Frames(*start, "global_start_time");
      } catch (const ClipError& error) {
        throw Unreadable{error.text};
      }
      m_list->recordStart = static_cast<uint32_t>(m_start);
    }
    ReadMetadata(timeline);

    Markers(timeline, 0, "the timeline");
    Markers(*stack, 0, "the tracks Stack");
    Effects(*stack, 0, "the tracks Stack");
    if (video != nullptr) Track(*video, videoNumber, clock);
    if (m_missing > 0) {
      m_list->warnings.push_back(Message{m_missingLine, std::to_string(m_missing) + (m_missing == 1 ? " clip" : " clips") +
                                                            " with missing media, stored with their name as their file, the first " +
                                                            m_missingFirst});
    }
  }

private:
  // The list's rate: metadata.reelbin's, else the first clip's source
  // range's, else the options'.
  void ChooseRate(const Value& timeline, const Value* video) {
    const Value* reelbin = Reelbin(timeline);
    const Value* given = reelbin != nullptr ? Member(*reelbin, "rate") : nullptr;
    if (given != nullptr) {
      if (!given->IsNumber()) throw Unreadable{"metadata.reelbin.rate is not a number"};
      const std::optional<Rate> rate = RateOf(given->GetDouble());
      if (!rate) throw Unreadable{"metadata.reelbin.rate " + Number(given->GetDouble()) + " is no frame rate"};
      m_rate = *rate;
      const Value* drop = Member(*reelbin, "drop_frame");
      if (drop != nullptr && drop->IsBool() && drop->GetBool() && !m_rate.counting.drop) {
        m_rate.counting.drop = true;
        m_rate.exact = m_rate.counting.fps * 1000.0 / 1001;
      }
    } else if (const Value* time = FirstClipTime(video)) {
      double found = 0;
      try {
        found = TimeRate(*time, "the first clip's source_range");
      } catch (const ClipError& error) {
        throw Unreadable{error.text};
      }
      const std::optional<Rate> rate = RateOf(found);
      if (!rate) throw Unreadable{"rate " + Number(found) + " of the first clip is no frame rate"};
      m_rate = *rate;
    } else {
      m_rate = Rate{static_cast<double>(m_options.fps), m_options};
      if (m_options.drop) m_rate.exact = m_options.fps * 1000.0 / 1001;
    }
    if (!Counts(m_rate.counting)) {
      throw Unreadable{"rate " + Number(m_rate.exact) + " is none a clip list counts (24, 25, 30, 50, 60, 29.97 or 59.94)"};
    }
    m_list->fps = m_rate.counting.fps;
    m_list->drop = m_rate.counting.drop;
  }

  static const Value* FirstClipTime(const Value* video) {
    if (video == nullptr) return nullptr;
    const Value* items = Member(*video, "children");
    if (items == nullptr || !items->IsArray()) return nullptr;
    for (const Value& item : items->GetArray()) {
      if (SchemaOf(item) != "Clip") continue;
      const Value* range = Member(item, "source_range");
      if (range == nullptr) {
        const Value* media = ActiveMedia(item);
        range = media != nullptr ? Member(*media, "available_range") : nullptr;
      }
      if (range == nullptr) return nullptr;
      const Value* time = Member(*range, "duration");
      return time != nullptr ? time : Member(*range, "start_time");
    }
    return nullptr;
  }

  void ReadMetadata(const Value& timeline) {
    const Value* reelbin = Reelbin(timeline);
    const Value* spacing = reelbin != nullptr ? Member(*reelbin, "spacing") : nullptr;
    if (spacing == nullptr) return;
    if (spacing->IsInt() && spacing->GetInt() != RBN_SPACING_READ) {
      m_list->spacing = spacing->GetInt();
    } else {
      m_list->warnings.push_back(Message{0, "metadata.reelbin.spacing is no spacing a clip space takes, ignored"});
    }
  }

  // Clip.2's active media reference, else Clip.1's media_reference.
  static const Value* ActiveMedia(const Value& clip) {
    if (const Value* references = Member(clip, "media_references"); references != nullptr && references->IsObject()) {
      std::string key = StringOf(clip, "active_media_reference_key");
      if (key.empty()) key = "DEFAULT_MEDIA";
      return Member(*references, key.c_str());
    }
    return Member(clip, "media_reference");
  }

  void Markers(const Value& item, uint32_t line, const std::string& where) {
    const Value* markers = Member(item, "markers");
    if (markers == nullptr || !markers->IsArray()) return;
    for (const Value& marker : markers->GetArray()) {
      CountNotApplied(&m_list->notApplied, "marker", line,
                      "markers not applied, the first '" + StringOf(marker, "name") + "' on " + where +
                          ": a clip holds no markers");
    }
  }

  void Effects(const Value& item, uint32_t line, const std::string& where) {
    const Value* effects = Member(item, "effects");
    if (effects == nullptr || !effects->IsArray()) return;
    for (const Value& effect : effects->GetArray()) {
      const std::string schema = effect.IsObject() && SchemaOf(effect) != "" ? FullSchema(effect) : "effect";
      CountNotApplied(&m_list->notApplied, "effect", line,
                      "effects not applied, the first " + schema + " '" + StringOf(effect, "name") + "' on " + where +
                          ": a clip plays its source as it is");
    }
  }

  void Track(const Value& track, uint32_t number, const Clock& clock) {
    const std::string where = "track " + std::to_string(number);
    Markers(track, 0, where);
    Effects(track, 0, where);
    if (Member(track, "source_range") != nullptr) {
      CountNotApplied(&m_list->notApplied, "track range", 0,
                      "the source_range of " + where + " not applied: every item of the track is read");
    }
    const Value* items = Member(track, "children");
    if (items == nullptr || !items->IsArray()) throw Unreadable{where + " has no children list"};
    int64_t place = 0;    // track time from the track's start
    int64_t overlap = 0;  // what transitions so far pulled the items back
    uint32_t index = 0;
    for (const Value& item : items->GetArray()) {
      ++index;
      const std::string at = where + ", item " + std::to_string(index);
      const std::string schema = SchemaOf(item);
      if (schema == "Clip") {
        place += Clip(item, at, place - overlap, clock);
      } else if (schema == "Gap") {
        Markers(item, 0, "the gap (" + at + ")");
        place += Duration(item, at, clock, 0);
      } else if (schema == "Transition") {
        overlap += Transition(item, at, clock);
      } else if (schema == "Stack" || schema == "Track") {
        CountNotApplied(&m_list->notApplied, "nesting", 0,
                        "nested compositions not applied, the first a " + FullSchema(item) + " '" +
                            StringOf(item, "name") + "' (" + at + "): its time is kept as a gap");
        place += Duration(item, at, clock, 0);
      } else {
        const std::string name = item.IsObject() && Member(item, "OTIO_SCHEMA") != nullptr ? FullSchema(item) : "no OTIO object";
        CountNotApplied(&m_list->notApplied, "unknown item", 0,
                        "items of unknown kinds not applied, the first " + name + " (" + at +
                            "): its time is kept as a gap");
        if (item.IsObject() && Member(item, "source_range") != nullptr) place += Duration(item, at, clock, 0);
      }
    }
  }

  // An item's track time: its source range's duration, else for a
  // composition the time of its children. Unreadable when it cannot be
  // read, for every place after it would be wrong.
  int64_t Duration(const Value& item, const std::string& at, const Clock& clock, int depth) {
    if (depth > kMaxDepth) throw Unreadable{at + ": nested deeper than " + std::to_string(kMaxDepth) + " levels"};
    try {
      if (const Value* range = Member(item, "source_range")) return clock.Range(*range, "source_range").second;
    } catch (const ClipError& error) {
      throw Unreadable{at + ": " + error.text};
    }
    const std::string schema = SchemaOf(item);
    const Value* children = Member(item, "children");
    if ((schema != "Stack" && schema != "Track") || children == nullptr || !children->IsArray()) return 0;
    int64_t total = 0;
    for (const Value& child : children->GetArray()) {
      const std::string kind = SchemaOf(child);
      if (kind == "Transition") continue;
      const int64_t d = Duration(child, at, clock, depth + 1);
      if (kind == "Clip" && Member(child, "source_range") == nullptr) {
        // A clip without its own range plays its media's.
        const Value* media = ActiveMedia(child);
        const Value* range = media != nullptr ? Member(*media, "available_range") : nullptr;
        if (range != nullptr) {
          try {
            const int64_t own = clock.Range(*range, "available_range").second;
            total = schema == "Stack" ? std::max(total, own) : total + own;
          } catch (const ClipError& error) {
            throw Unreadable{at + ": " + error.text};
          }
          continue;
        }
      }
      total = schema == "Stack" ? std::max(total, d) : total + d;
    }
    if (total > static_cast<int64_t>(kMaxFrames)) throw Unreadable{at + ": its time is too large for 32-bit frames"};
    return total;
  }

  int64_t Transition(const Value& item, const std::string& at, const Clock& clock) {
    int64_t in = 0, out = 0;
    try {
      if (const Value* offset = Member(item, "in_offset")) in = clock.Frames(*offset, "in_offset");
      if (const Value* offset = Member(item, "out_offset")) out = clock.Frames(*offset, "out_offset");
    } catch (const ClipError& error) {
      throw Unreadable{"transition (" + at + "): " + error.text};
    }
    std::string type = StringOf(item, "transition_type");
    if (type.empty()) type = "transition";
    CountNotApplied(&m_list->notApplied, "transition", m_clips + 1,
                    "transitions not applied, the first " + type + " of " + std::to_string(in + out) + " frames (" +
                        at + "): the clip space holds cuts only, both clips are stored");
    return in + out;
  }

  // One clip read into an event, or an error at it; its track time.
  int64_t Clip(const Value& clip, const std::string& at, int64_t record, const Clock& clock) {
    const uint32_t line = ++m_clips;
    const std::string otioName = StringOf(clip, "name");
    const std::string label = "clip '" + otioName + "' (" + at + ")";
    Markers(clip, line, label);
    Effects(clip, line, label);
    const Value* media = ActiveMedia(clip);
    int64_t duration = 0;
    try {
      const Value* range = Member(clip, "source_range");
      const char* rangeName = "source_range";
      if (range == nullptr) {
        range = media != nullptr ? Member(*media, "available_range") : nullptr;
        rangeName = "its media's available_range";
      }
      if (range == nullptr) throw ClipError{"no source_range, and its media no available_range"};
      const auto [in, length] = clock.Range(*range, rangeName);
      duration = length;
      if (in + length > static_cast<int64_t>(kMaxFrames)) throw ClipError{"its source ends past 32-bit frames"};
      const int64_t recIn = m_start + record;
      if (recIn < 0) throw ClipError{"lies before the timeline's start"};
      if (recIn + length > static_cast<int64_t>(kMaxFrames)) throw ClipError{"its place is too large for 32-bit frames"};

      EdlEvent event;
      event.line = line;
      event.number = line;
      event.srcIn = static_cast<uint32_t>(in);
      event.srcOut = static_cast<uint32_t>(in + length);
      event.recIn = static_cast<uint32_t>(recIn);
      event.recOut = static_cast<uint32_t>(recIn + length);
      event.channels = "V";
      event.clip = otioName;
      event.fileFrom = EDL_FILE_REEL;
      if (!Media(media, label, line, &event)) return duration;
      ClipMetadata(clip, label, &event);
      m_list->events.push_back(std::move(event));
    } catch (const ClipError& error) {
      m_list->errors.push_back(Message{line, label + ": " + error.text});
    }
    return duration;
  }

  // The clip's file from its media; false for media no clip holds.
  bool Media(const Value* media, const std::string& label, uint32_t line, EdlEvent* event) {
    const std::string schema = media != nullptr ? SchemaOf(*media) : "";
    if (schema == "GeneratorReference") {
      std::string kind = StringOf(*media, "generator_kind");
      if (kind.empty()) kind = "generator";
      CountNotApplied(&m_list->notApplied, "generator", line,
                      "generated media not applied, the first " + kind + " of " + label +
                          ": a generator has no media file, no clip is stored");
      return false;
    }
    std::string url;
    if (schema == "ExternalReference" && Member(*media, "target_url") != nullptr &&
        Member(*media, "target_url")->IsString()) {
      // A clip of no file is written so, and reads back so.
      event->file = PathOf(StringOf(*media, "target_url"));
      event->fileFrom = EDL_FILE_COMMENT;
      return true;
    }
    if (schema == "ExternalReference") {
      url = StringOf(*media, "target_url");
    } else if (schema == "ImageSequenceReference") {
      const Value* padding = Member(*media, "frame_zero_padding");
      const int digits = padding != nullptr && padding->IsInt() ? std::clamp(padding->GetInt(), 0, 32) : 0;
      std::string base = StringOf(*media, "target_url_base");
      if (!base.empty() && base.back() != '/') base += '/';
      // Only the base is a URL: the frame pattern's '%' is no escape.
      if (!base.empty()) {
        event->file = PathOf(base) + StringOf(*media, "name_prefix") + "%0" + std::to_string(digits) + "d" +
                      StringOf(*media, "name_suffix");
        event->fileFrom = EDL_FILE_COMMENT;
        return true;
      }
      url = StringOf(*media, "name_prefix") + "%0" + std::to_string(digits) + "d" + StringOf(*media, "name_suffix");
      event->file = url;
      event->fileFrom = EDL_FILE_COMMENT;
      return true;
    }
    if (url.empty()) {
      if (m_missing++ == 0) {
        m_missingLine = line;
        m_missingFirst = label;
      }
      event->file = event->clip;
      return true;
    }
    event->file = PathOf(url);
    event->fileFrom = EDL_FILE_COMMENT;
    return true;
  }

  template <typename T>
  void Whole(const Value& reelbin, const char* key, const std::string& label, int64_t least, int64_t most, T* out) {
    const Value* value = Member(reelbin, key);
    if (value == nullptr) return;
    if (value->IsInt64() && value->GetInt64() >= least && value->GetInt64() <= most) {
      *out = static_cast<T>(value->GetInt64());
    } else {
      m_list->warnings.push_back(Message{m_clips, label + ": metadata.reelbin." + key + " is no whole number from " +
                                                      std::to_string(least) + " to " + std::to_string(most) + ", ignored"});
    }
  }

  // What the reelbin metadata restores of a clip; other tools' metadata is
  // theirs.
  void ClipMetadata(const Value& clip, const std::string& label, EdlEvent* event) {
    const Value* reelbin = Reelbin(clip);
    if (reelbin == nullptr || !reelbin->IsObject()) return;
    if (const Value* name = Member(*reelbin, "name"); name != nullptr && name->IsString()) {
      event->clip = std::string(name->GetString(), name->GetStringLength());
      if (event->fileFrom != EDL_FILE_COMMENT) event->file = event->clip;
    }
    Whole(*reelbin, "mark", label, 0, UINT32_MAX, &event->mark);
    Whole(*reelbin, "created", label, -1, INT64_MAX, &event->created);
    Whole(*reelbin, "user1", label, 0, UINT32_MAX, &event->user1);
    Whole(*reelbin, "user2", label, 0, UINT32_MAX, &event->user2);
  }

  ReadList* m_list;
  Counting m_options;
  Rate m_rate;
  int64_t m_start = 0;
  uint32_t m_clips = 0;
  uint64_t m_missing = 0;
  uint32_t m_missingLine = 0;
  std::string m_missingFirst;
};

// The timelines of a collection, depth first, in their order.
void Timelines(const Value& collection, int depth, std::vector<const Value*>* found) {
  if (depth > kMaxDepth) throw Unreadable{"collections nested deeper than " + std::to_string(kMaxDepth) + " levels"};
  const Value* children = Member(collection, "children");
  if (children == nullptr || !children->IsArray()) throw Unreadable{"a SerializableCollection without its children list"};
  for (const Value& child : children->GetArray()) {
    const std::string schema = SchemaOf(child);
    if (schema == "Timeline") found->push_back(&child);
    if (schema == "SerializableCollection") Timelines(child, depth + 1, found);
  }
}

void Read(std::string_view text, const Counting& counting, ReadList* list) {
  size_t skipped = 0;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") skipped = 3;
  rapidjson::Document document;
  // Iterative, so that deep nesting takes no stack. The fast reading of
  // numbers is exact for the whole frame counts times are, and within a
  // unit of the last place for a rate, which is compared with a tolerance.
  document.Parse<rapidjson::kParseIterativeFlag>(text.data() + skipped, text.size() - skipped);
  if (document.HasParseError()) {
    throw Unreadable{std::string("not JSON: ") + rapidjson::GetParseError_En(document.GetParseError()) + " (at byte " +
                     std::to_string(document.GetErrorOffset() + skipped) + ")"};
  }
  if (!document.IsObject()) throw Unreadable{"not an OTIO file: its JSON is no object"};
  const Value* schema = Member(document, "OTIO_SCHEMA");
  if (schema == nullptr || !schema->IsString()) throw Unreadable{"not an OTIO file: no OTIO_SCHEMA"};
  const std::string top = SchemaOf(document);
  Reader reader(list, counting);
  if (top == "Timeline") {
    reader.Timeline(document);
    return;
  }
  if (top != "SerializableCollection") {
    throw Unreadable{"an OTIO " + FullSchema(document) + " at the top, not a Timeline or SerializableCollection"};
  }
  std::vector<const Value*> timelines;
  Timelines(document, 0, &timelines);
  if (timelines.empty()) throw Unreadable{"a SerializableCollection without a Timeline"};
  if (timelines.size() > 1) {
    list->warnings.push_back(Message{0, "the collection holds " + std::to_string(timelines.size()) +
                                            " timelines: the first is loaded, the other " +
                                            std::to_string(timelines.size() - 1) + " not"});
  }
  reader.Timeline(*timelines[0]);
}

}  // namespace

ReadList ReadOtio(std::string_view text, const Counting& counting) {
  ReadList list;
  list.isOtio = true;
  list.drop = counting.drop;
  try {
    Read(text, counting, &list);
  } catch (const Unreadable& refused) {
    ReadList whole;
    whole.isOtio = true;
    whole.drop = counting.drop;
    whole.unreadable = Message{0, refused.text};
    return whole;
  }
  return list;
}

#endif

}  // namespace rbload
