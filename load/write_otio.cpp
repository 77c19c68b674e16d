// Writing a clip space as an OpenTimelineIO timeline (.otio, its JSON form),
// through RapidJSON's Writer; only this file sees RapidJSON's types. The
// JSON is compact: indented as OTIO's own files are, a list's bytes grow
// about two and a half times, and the time of writing and reading them
// with it.
//
// One track in name order: each written clip's track duration is its
// timeline duration, a Gap is the room between two clips' timeline places,
// and where two clips overlap a Transition holds
// the overlap, half of it on each side, the odd frame on the in side, so
// that a reader puts every clip back at its own place. Where the timeline
// duration is not the source length, the source range's duration is the
// timeline duration and metadata.reelbin.src_out keeps the source out;
// every clip carries src_out so that a reader need not guess which.
//
// Bytes of a name or relative path that are not UTF-8, which JSON cannot
// carry, are written as U+FFFD after a "warning" notice; absolute paths
// are URLs, their non-ASCII bytes percent-encoded, and lose nothing.
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <cxxabi.h>

#include <reelbin/reelbin_load.h>

#include "notices.h"
#include "space.h"

#ifdef REELBIN_HAVE_RAPIDJSON
#  include <rapidjson/encodings.h>
#  include <rapidjson/prettywriter.h>
#  include <rapidjson/stringbuffer.h>
#endif

namespace rbload {

namespace {

#ifdef REELBIN_HAVE_RAPIDJSON

constexpr size_t kChunk = 64 * 1024;

// The length of the valid UTF-8 character at text[at], 0 when there is none.
size_t Utf8Length(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  size_t length = 0;
  uint32_t least = 0;
  uint32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, least = 0x80, code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, least = 0x800, code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, least = 0x10000, code = lead & 0x07u;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0u) != 0x80u) return 0;
    code = (code << 6) | (byte(at + i) & 0x3Fu);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// text with every byte that is not UTF-8 as U+FFFD; replaced tells whether any was.
std::string ValidUtf8(std::string_view text, bool* replaced) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const size_t length = Utf8Length(text, at);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      *replaced = true;
      ++at;
    } else {
      out.append(text, at, length);
      at += length;
    }
  }
  return out;
}

bool IsAbsolute(std::string_view path) {
  const bool drive = path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                     path[1] == ':' && (path[2] == '/' || path[2] == '\\');
  return (!path.empty() && path[0] == '/') || drive;
}

// An absolute path as a file:// URL: the bytes a URL's path cannot hold as
// they are percent-encoded, so that any path, bytes and all, reads back.
std::string FileUrl(std::string_view path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string url = path[0] == '/' ? "file://" : "file:///";
  // "/m:/x" would read back as the Windows drive m:, so that colon is
  // encoded too.
  const bool driveLike = path.size() >= 3 && path[0] == '/' && path[2] == ':' &&
                         ((path[1] >= 'A' && path[1] <= 'Z') || (path[1] >= 'a' && path[1] <= 'z'));
  for (size_t at = 0; at < path.size(); ++at) {
    const char c = path[at];
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F || c == '%' || c == '#' || c == '?' || c == '"' || c == '<' || c == '>' ||
        c == '\\' || c == '^' || c == '`' || c == '{' || c == '|' || c == '}' || c == '[' || c == ']' ||
        (driveLike && at == 2)) {
      url += '%';
      url += kHex[byte >> 4];
      url += kHex[byte & 0x0Fu];
    } else {
      url += c;
    }
  }
  return url;
}

// The writer's output, handed to the host a chunk at a time.
class Output {
public:
  Output(RBLWRITEPROC write, void* user) : m_write(write), m_user(user) {}
  rapidjson::StringBuffer& buffer() noexcept { return m_buffer; }
  // Hands over what is buffered once a chunk has gathered (always with
  // last); false once the host took no more.
  bool Send(bool last) {
    if (m_refused) return false;
    if (m_buffer.GetSize() == 0 || (!last && m_buffer.GetSize() < kChunk)) return true;
    if (m_write(m_user, m_buffer.GetString(), m_buffer.GetSize()) == 0) m_refused = true;
    m_buffer.Clear();
    return !m_refused;
  }

private:
  RBLWRITEPROC m_write;
  void* m_user;
  rapidjson::StringBuffer m_buffer;
  bool m_refused = false;
};

using Json = rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>,
                               rapidjson::CrtAllocator, rapidjson::kWriteNoFlags>;

class Writer {
public:
  Writer(rapidjson::StringBuffer& buffer, double rate, const Notices& notices)
      : m_json(buffer), m_rate(rate), m_notices(notices) {}

  Json& json() noexcept { return m_json; }

  void Key(const char* key) { m_json.Key(key, static_cast<rapidjson::SizeType>(std::strlen(key))); }
  void String(const std::string& text) { m_json.String(text.data(), static_cast<rapidjson::SizeType>(text.size())); }
  // A clip's name or file, made valid UTF-8 with a word when it was not.
  void Text(const std::string& text, const std::string& clip, const char* what) {
    bool replaced = false;
    const std::string valid = ValidUtf8(text, &replaced);
    if (replaced) {
      m_notices.Warning("warning", 0,
                        clip + "'s " + what + " is not UTF-8; its other bytes are written as U+FFFD, as JSON needs");
    }
    String(valid);
  }
  void Schema(const char* schema) {
    Key("OTIO_SCHEMA");
    m_json.String(schema);
  }
  void Time(const char* key, int64_t frames) {
    Key(key);
    m_json.StartObject();
    Schema("RationalTime.1");
    Key("rate");
    m_json.Double(m_rate);
    Key("value");
    m_json.Double(static_cast<double>(frames));
    m_json.EndObject();
  }
  void Range(const char* key, int64_t start, int64_t duration) {
    Key(key);
    m_json.StartObject();
    Schema("TimeRange.1");
    Time("duration", duration);
    Time("start_time", start);
    m_json.EndObject();
  }
  // What every item of a track has besides its kind and range.
  void ItemFields() {
    Key("effects");
    m_json.StartArray();
    m_json.EndArray();
    Key("markers");
    m_json.StartArray();
    m_json.EndArray();
    Key("enabled");
    m_json.Bool(true);
  }
  void EmptyMetadata() {
    Key("metadata");
    m_json.StartObject();
    m_json.EndObject();
  }
  void Gap(int64_t frames) {
    m_json.StartObject();
    Schema("Gap.1");
    Key("name");
    m_json.String("");
    EmptyMetadata();
    Range("source_range", 0, frames);
    ItemFields();
    m_json.EndObject();
  }
  void Transition(int64_t overlap) {
    m_json.StartObject();
    Schema("Transition.1");
    Key("name");
    m_json.String("");
    EmptyMetadata();
    Key("transition_type");
    m_json.String("SMPTE_Dissolve");
    Time("in_offset", overlap - overlap / 2);
    Time("out_offset", overlap / 2);
    m_json.EndObject();
  }
  void Clip(const ClipRow& clip) {
    m_json.StartObject();
    Schema("Clip.2");
    Key("name");
    Text(clip.name, clip.name, "name");
    Key("metadata");
    m_json.StartObject();
    Key("reelbin");
    m_json.StartObject();
    Key("name");
    Text(clip.name, clip.name, "name");
    Key("mark");
    m_json.Uint(clip.mark);
    Key("created");
    m_json.Int64(clip.created);
    Key("user1");
    m_json.Uint(clip.user1);
    Key("user2");
    m_json.Uint(clip.user2);
    Key("timeline_in");
    m_json.Uint(clip.tlIn);
    Key("timeline_dur");
    m_json.Uint(clip.tlDur);
    Key("src_out");
    m_json.Uint(clip.srcOut);
    m_json.EndObject();
    m_json.EndObject();
    // The track's time is the timeline's: the duration a clip lies there for.
    Range("source_range", clip.srcIn, clip.tlDur);
    ItemFields();
    Key("media_references");
    m_json.StartObject();
    Key("DEFAULT_MEDIA");
    m_json.StartObject();
    Schema("ExternalReference.1");
    Key("name");
    m_json.String("");
    EmptyMetadata();
    Key("available_range");
    m_json.Null();
    Key("target_url");
    if (IsAbsolute(clip.file)) {
      String(FileUrl(clip.file));
    } else {
      // A relative name that begins as a file URL reads back as one: it is
      // written as it is, with a word that it will not come back the same.
      if (clip.file.compare(0, 7, "file://") == 0) {
        m_notices.Warning("warning", 0, clip.name + "'s file " + clip.file +
                                            " is a relative name that reads back as a file URL");
      }
      Text(clip.file, clip.name, "file");
    }
    m_json.EndObject();
    m_json.EndObject();
    Key("active_media_reference_key");
    m_json.String("DEFAULT_MEDIA");
    m_json.EndObject();
  }

private:
  Json m_json;
  double m_rate;
  const Notices& m_notices;
};

uint32_t Write(void* handle, const EDLLISTSTRUCT& settings, RBLWRITEPROC write, const Notices& notices, void* user) {
  Space space(handle);
  std::vector<ClipRow> clips;
  if (!space.List(&clips)) return RBL_E_NOT_CLIPS;
  const int32_t spacing = space.Spacing();
  const bool drop = settings.dwDropFrame == 1;
  const double rate = drop ? settings.dwFrameRate * 1000.0 / 1001.0 : static_cast<double>(settings.dwFrameRate);
  // The clips an EDL leaves out take their room with them, as in an EDL:
  // the first written clip starts the track, at the record start moved on
  // by its timeline place, so that the file reads back and writes again to
  // the same bytes.
  int64_t firstIn = 0;
  for (const ClipRow& clip : clips) {
    if (rbnEdlLeavesOut(clip.name.c_str()) != 0) continue;
    firstIn = clip.tlIn;
    break;
  }
  const uint64_t start = uint64_t{settings.dwRecordStart} + static_cast<uint64_t>(firstIn);

  Output output(write, user);
  Writer out(output.buffer(), rate, notices);
  Json& json = out.json();
  json.StartObject();
  out.Schema("Timeline.1");
  out.Key("name");
  out.Text(std::string(settings.szTitle, strnlen(settings.szTitle, sizeof settings.szTitle)), "the title", "text");
  out.Key("metadata");
  json.StartObject();
  out.Key("reelbin");
  json.StartObject();
  out.Key("version");
  json.Uint(1);
  out.Key("rate");
  json.Uint(settings.dwFrameRate);
  out.Key("drop_frame");
  json.Bool(drop);
  out.Key("spacing");
  json.Int(spacing);
  out.Key("record_start");
  json.Uint64(start);
  json.EndObject();
  json.EndObject();
  out.Time("global_start_time", static_cast<int64_t>(start));
  out.Key("tracks");
  json.StartObject();
  out.Schema("Stack.1");
  out.Key("name");
  json.String("tracks");
  out.EmptyMetadata();
  out.Key("source_range");
  json.Null();
  out.ItemFields();
  out.Key("children");
  json.StartArray();
  json.StartObject();
  out.Schema("Track.1");
  out.Key("name");
  json.String("V1");
  out.EmptyMetadata();
  out.Key("source_range");
  json.Null();
  out.ItemFields();
  out.Key("kind");
  json.String("Video");
  out.Key("children");
  json.StartArray();
  int64_t end = 0;  // where the last written clip ends on the track
  for (ClipRow clip : clips) {
    if (rbnEdlLeavesOut(clip.name.c_str()) != 0) continue;
    // Places on the track, which starts with the first clip written.
    clip.tlIn -= static_cast<uint32_t>(firstIn);
    const int64_t room = int64_t{clip.tlIn} - end;
    if (room > 0) out.Gap(room);
    if (room < 0) out.Transition(-room);
    out.Clip(clip);
    end = int64_t{clip.tlIn} + clip.tlDur;
    if (!output.Send(false)) return RBL_E_WRITE;
  }
  json.EndArray();
  json.EndObject();
  json.EndArray();
  json.EndObject();
  json.EndObject();
  output.buffer().Put('\n');
  return output.Send(true) ? RBL_OK : RBL_E_WRITE;
}

#endif

}  // namespace

}  // namespace rbload

extern "C" RBL_API uint32_t rblWriteOtio(void* space, const EDLLISTSTRUCT* settings, RBLWRITEPROC write,
                                         RBLNOTICEPROC onNotice, void* user) {
  if (space == nullptr || write == nullptr) return RBL_E_ARGUMENT;
  EDLLISTSTRUCT defaults;
  edlInitEdlListStruct(&defaults);
  if (settings == nullptr) settings = &defaults;
  if (edlSettingsValid(settings) == 0) return RBL_E_OPTIONS;
#ifdef REELBIN_HAVE_RAPIDJSON
  try {
    const rbload::Notices notices("", onNotice, user);
    return rbload::Write(space, *settings, write, notices, user);
  } catch (const abi::__forced_unwind&) {
    throw;  // a thread being ended or cancelled in a callback goes on ending
  } catch (...) {
    return RBL_E_NO_MEMORY;
  }
#else
  (void)onNotice;
  (void)user;
  return RBL_E_NO_OTIO;
#endif
}
