// Reading an OpenTimelineIO timeline (.otio, its JSON form) as an EDL's
// events. Only this file sees RapidJSON: it relies on its SAX Reader, on
// its recursive parse being stopped by the handler (a bounded depth of
// stack), on its iterative parse, which takes no stack per level of
// nesting, and on its English parse error texts.
//
// The file is read as a stream of SAX events into a kept tree: only the
// keys the walk below reads are kept (of metadata, only reelbin's), and
// every Clip and Gap is summed up into a record at its object's end, its
// subtree dropped, so that a track of a million clips costs a record each
// and not a document. OTIO objects may list their keys in any order (the
// rate a track's times are read at can come after the track), so the walk
// runs once the whole file is read; it sees the kept tree exactly as it
// would see the whole document.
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
#include <limits>
#include <memory>
#include <type_traits>

#include <reelbin/hxedlconv.h>
#include <reelbin/reelbin.h>

#include "read.h"

#ifdef REELBIN_HAVE_RAPIDJSON
#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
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

// Deeper nesting is refused: every walk below is bounded by it.
constexpr int kMaxDepth = 64;
// Nesting RapidJSON's recursive parse is let read: a few kilobytes of
// stack, where OTIO's own files nest a dozen levels.
constexpr size_t kShallowDepth = 128;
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

// ---------------------------------------------------------------------------
// The kept tree.

// The keys the walk reads; every other key's value is skipped as it is read.
enum Field : uint8_t {
  kOther,
  kSchema,
  kName,
  kKind,
  kChildren,
  kTracks,
  kMetadata,
  kReelbin,
  kGlobalStart,
  kMarkers,
  kEffects,
  kSourceRange,
  kMediaReferences,
  kActiveKey,
  kMediaReference,
  kAvailableRange,
  kTargetUrl,
  kPadding,
  kUrlBase,
  kPrefix,
  kSuffix,
  kGeneratorKind,
  kTransitionType,
  kInOffset,
  kOutOffset,
  kStartTime,
  kDuration,
  kRate,
  kValue,
  kDropFrame,
  kSpacing,
  kMark,
  kCreated,
  kUser1,
  kUser2,
};

// Called for every key of the file: a switch on its length, then a compare
// or two.
template <size_t N>
bool Is(const char* text, const char (&name)[N]) {
  return std::memcmp(text, name, N - 1) == 0;  // of a constant length: a compare or two of words
}

Field KeyOf(const char* text, size_t length) {
  const auto is = [text](const auto& name) { return Is(text, name); };
  switch (length) {
    case 4:
      return is("name") ? kName : is("rate") ? kRate : is("kind") ? kKind : is("mark") ? kMark : kOther;
    case 5:
      return is("value") ? kValue : is("user1") ? kUser1 : is("user2") ? kUser2 : kOther;
    case 6:
      return is("tracks") ? kTracks : kOther;
    case 7:
      return is("markers")   ? kMarkers
             : is("effects") ? kEffects
             : is("reelbin") ? kReelbin
             : is("spacing") ? kSpacing
             : is("created") ? kCreated
                             : kOther;
    case 8:
      return is("duration") ? kDuration : is("metadata") ? kMetadata : is("children") ? kChildren : kOther;
    case 9:
      return is("in_offset") ? kInOffset : kOther;
    case 10:
      return is("start_time")   ? kStartTime
             : is("target_url") ? kTargetUrl
             : is("out_offset") ? kOutOffset
             : is("drop_frame") ? kDropFrame
                                : kOther;
    case 11:
      return is("OTIO_SCHEMA") ? kSchema : is("name_prefix") ? kPrefix : is("name_suffix") ? kSuffix : kOther;
    case 12:
      return is("source_range") ? kSourceRange : kOther;
    case 14:
      return is("generator_kind") ? kGeneratorKind : kOther;
    case 15:
      return is("available_range")   ? kAvailableRange
             : is("media_reference") ? kMediaReference
             : is("target_url_base") ? kUrlBase
             : is("transition_type") ? kTransitionType
                                     : kOther;
    case 16:
      return is("media_references") ? kMediaReferences : kOther;
    case 17:
      return is("global_start_time") ? kGlobalStart : kOther;
    case 18:
      return is("frame_zero_padding") ? kPadding : kOther;
    case 26:
      return is("active_media_reference_key") ? kActiveKey : kOther;
    default:
      return kOther;
  }
}

enum class Type : uint8_t { kNull, kFalse, kTrue, kNumber, kString, kObject, kArray, kClip, kGap, kTransition };

// A number's flags, as RapidJSON's values answer IsInt and IsInt64.
constexpr uint8_t kIsInt = 1;
constexpr uint8_t kIsInt64 = 2;
// An object whose keys are its own (media_references'): its members are
// pairs of a key string and a value.
constexpr uint8_t kNamedKeys = 4;

// One value of the kept tree. An object's or array's children are a block
// of nodes, a member's key in each; a Clip's or Gap's record is in the
// tree's records. Trivially copied: blocks move by memcpy.
struct Node {
  Type type = Type::kNull;
  Field key = kOther;
  uint8_t flags = 0;
  uint32_t size = 0;  // a string's bytes, a block's nodes
  uint64_t at = 0;    // a string's offset, a block's first node, a record's index, an integer's bits
  double number = 0;

  bool IsRecord() const { return type == Type::kClip || type == Type::kGap || type == Type::kTransition; }
  bool IsObject() const { return type == Type::kObject || IsRecord(); }
  int64_t Int() const { return static_cast<int64_t>(at); }
};
static_assert(std::is_trivially_copyable_v<Node>);

// A RationalTime as the walk reads it.
struct TimeView {
  bool rational = false;  // its schema is RationalTime
  bool hasRate = false;   // its rate is a number
  bool hasValue = false;  // its value is a number
  double rate = 0;
  double value = 0;
};

// A TimeRange as the walk reads it.
struct RangeView {
  bool timeRange = false;
  bool hasStart = false;
  bool hasDuration = false;
  TimeView start;
  TimeView duration;
};

// Markers or effects of an item: how many, and what the first says (a
// marker's name; an effect's schema and quoted name).
struct Listed {
  uint64_t count = 0;
  std::string first;
};

// A whole number of reelbin metadata: set when the key is there.
struct WholeView {
  bool present = false;
  bool isInt64 = false;
  int64_t value = 0;
};

struct ReelbinView {
  bool present = false;  // metadata.reelbin is an object
  bool hasName = false;
  std::string name;
  WholeView mark, created, user1, user2;
};

// A clip's active media, as a clip takes it.
struct MediaView {
  enum What : uint8_t { kMissing, kFile, kGenerator } what = kMissing;
  std::string text;  // the file, or the generator's kind
  std::optional<RangeView> available;
};

// An item's markers and effects, kept apart: most items have none.
struct Lists {
  Listed markers, effects;
};

struct ClipRecord {
  uint32_t schema = 0;  // in the tree's schemas
  bool hasName = false;
  std::string name;
  std::optional<RangeView> sourceRange;
  MediaView media;
  std::unique_ptr<Lists> lists;
  ReelbinView reelbin;
};

struct GapRecord {
  uint32_t schema = 0;
  bool hasName = false;
  std::string name;
  std::optional<RangeView> sourceRange;
  std::unique_ptr<Lists> lists;  // its markers
};

// What the walk reads of a Transition: its type and its two offsets.
struct TransitionRecord {
  uint32_t schema = 0;
  bool hasName = false;
  std::string name;
  std::optional<std::string> type;  // its transition_type, when a string
  std::optional<TimeView> in, out;  // its offsets, when not null
};

// Records in blocks that never move: a million clips grow the list without
// copying it. A block is storage of its own, built into only as far as it
// is filled, and big enough that the heap maps it apart and unmaps it when
// freed however it has tuned itself (glibc maps what is 32 MiB or more).
template <typename T>
class Records {
public:
  Records() = default;
  Records(Records&& other) noexcept { Swap(other); }
  Records& operator=(Records&& other) noexcept {
    Records gone(std::move(*this));
    Swap(other);
    return *this;
  }
  Records(const Records&) = delete;
  Records& operator=(const Records&) = delete;
  ~Records() {
    resize(0);
    for (T* block : m_blocks) {
      if (block != nullptr) std::allocator<T>().deallocate(block, kBlock);
    }
  }

  size_t size() const { return m_size; }
  T& operator[](size_t index) { return m_blocks[index / kBlock][index % kBlock]; }
  const T& operator[](size_t index) const { return m_blocks[index / kBlock][index % kBlock]; }

  void push_back(T&& value) {
    if (m_size == m_blocks.size() * kBlock) {
      m_blocks.push_back(nullptr);
      m_blocks.back() = std::allocator<T>().allocate(kBlock);
    }
    std::construct_at(&(*this)[m_size], std::move(value));
    ++m_size;
  }

  // Drops the records from size on.
  void resize(size_t size) {
    for (; m_size > size; --m_size) {
      if ((m_size - 1) / kBlock >= m_released) std::destroy_at(&(*this)[m_size - 1]);
    }
  }

  // Frees the blocks wholly before index, which the walk has passed; they
  // are full, for index is a record's.
  void ReleaseBefore(size_t index) {
    for (; m_released < index / kBlock; ++m_released) {
      std::destroy_n(m_blocks[m_released], kBlock);
      std::allocator<T>().deallocate(m_blocks[m_released], kBlock);
      m_blocks[m_released] = nullptr;
    }
  }

private:
  static constexpr size_t kBlock = (size_t{32} << 20) / sizeof(T) + 1;

  void Swap(Records& other) noexcept {
    std::swap(m_blocks, other.m_blocks);
    std::swap(m_size, other.m_size);
    std::swap(m_released, other.m_released);
  }

  std::vector<T*> m_blocks;
  size_t m_size = 0;
  size_t m_released = 0;  // the blocks freed, from the first
};

// What the walk reads a value with. Member lookups find the first member
// of a key, as a JSON object's lookup does, and answer nothing for a null.
class Tree {
public:
  std::vector<Node> nodes;
  std::string chars;
  Records<ClipRecord> clips;
  Records<GapRecord> gaps;
  Records<TransitionRecord> transitions;
  std::vector<std::string> schemas;  // the records' schemas, each once

  // A schema's index in schemas. A file has a few; the search is bounded
  // all the same, whatever the file holds.
  uint32_t Schema(std::string_view schema) {
    for (size_t i = schemas.size(), seen = 0; i > 0 && seen < 16; --i, ++seen) {
      if (schemas[i - 1] == schema) return static_cast<uint32_t>(i - 1);
    }
    schemas.emplace_back(schema);
    return static_cast<uint32_t>(schemas.size() - 1);
  }

  std::string_view Text(const Node& node) const { return std::string_view(chars).substr(node.at, node.size); }
  const Node* begin(const Node& block) const { return nodes.data() + block.at; }
  const Node* end(const Node& block) const { return nodes.data() + block.at + block.size; }

  const Node* Member(const Node& object, Field key) const {
    if (object.type != Type::kObject || (object.flags & kNamedKeys) != 0) return nullptr;
    for (const Node* member = begin(object); member != end(object); ++member) {
      if (member->key == key) return member->type == Type::kNull ? nullptr : member;
    }
    return nullptr;
  }

  // A member of an object keyed by its own names.
  const Node* Named(const Node& object, std::string_view key) const {
    if (object.type != Type::kObject || (object.flags & kNamedKeys) == 0) return nullptr;
    for (const Node* member = begin(object); member + 1 < end(object); member += 2) {
      if (Text(*member) == key) return member[1].type == Type::kNull ? nullptr : member + 1;
    }
    return nullptr;
  }

  // A member's string, when it is one; a record answers its name.
  std::optional<std::string_view> StringMember(const Node& object, Field key) const {
    if (object.type == Type::kTransition) {
      const TransitionRecord& record = transitions[object.at];
      if (key == kSchema) return schemas[record.schema];
      if (key == kName && record.hasName) return record.name;
      if (key == kTransitionType && record.type) return *record.type;
      return std::nullopt;
    }
    if (object.type == Type::kClip || object.type == Type::kGap) {
      const bool clip = object.type == Type::kClip;
      if (key == kSchema) return schemas[clip ? clips[object.at].schema : gaps[object.at].schema];
      if (key == kName && (clip ? clips[object.at].hasName : gaps[object.at].hasName)) {
        return clip ? clips[object.at].name : gaps[object.at].name;
      }
      return std::nullopt;
    }
    const Node* value = Member(object, key);
    if (value == nullptr || value->type != Type::kString) return std::nullopt;
    return Text(*value);
  }

  std::string StringOf(const Node& object, Field key) const { return std::string(StringMember(object, key).value_or("")); }

  // The schema's name without its version: "Clip" of "Clip.2".
  std::string_view SchemaOf(const Node& object) const {
    const std::string_view schema = StringMember(object, kSchema).value_or("");
    return schema.substr(0, schema.find('.'));
  }

  // The schema with its version ("Stack.1"), or "object" for one without.
  std::string FullSchema(const Node& object) const {
    return std::string(StringMember(object, kSchema).value_or("object"));
  }

  // Whether the object has an OTIO_SCHEMA of any kind.
  bool HasSchema(const Node& object) const {
    return object.IsRecord() || Member(object, kSchema) != nullptr;
  }

  TimeView TimeOf(const Node& time) const {
    TimeView view;
    view.rational = SchemaOf(time) == "RationalTime";
    if (const Node* rate = Member(time, kRate); rate != nullptr && rate->type == Type::kNumber) {
      view.hasRate = true;
      view.rate = rate->number;
    }
    if (const Node* value = Member(time, kValue); value != nullptr && value->type == Type::kNumber) {
      view.hasValue = true;
      view.value = value->number;
    }
    return view;
  }

  RangeView RangeOf(const Node& range) const {
    RangeView view;
    view.timeRange = SchemaOf(range) == "TimeRange";
    if (const Node* start = Member(range, kStartTime)) {
      view.hasStart = true;
      view.start = TimeOf(*start);
    }
    if (const Node* duration = Member(range, kDuration)) {
      view.hasDuration = true;
      view.duration = TimeOf(*duration);
    }
    return view;
  }

  std::optional<RangeView> OptionalRange(const Node* range) const {
    return range != nullptr ? std::optional<RangeView>(RangeOf(*range)) : std::nullopt;
  }

  // An item's own source_range.
  std::optional<RangeView> SourceRangeOf(const Node& item) const {
    if (item.type == Type::kClip) return clips[item.at].sourceRange;
    if (item.type == Type::kGap) return gaps[item.at].sourceRange;
    return OptionalRange(Member(item, kSourceRange));
  }

  Listed MarkersOf(const Node& item) const {
    if (item.type == Type::kClip) return clips[item.at].lists ? clips[item.at].lists->markers : Listed();
    if (item.type == Type::kGap) return gaps[item.at].lists ? gaps[item.at].lists->markers : Listed();
    Listed listed;
    const Node* markers = Member(item, kMarkers);
    if (markers == nullptr || markers->type != Type::kArray) return listed;
    listed.count = markers->size;
    if (listed.count > 0) listed.first = StringOf(*begin(*markers), kName);
    return listed;
  }

  // Walked only for timelines' stacks, tracks and clips: a gap's record
  // keeps no effects.
  Listed EffectsOf(const Node& item) const {
    if (item.type == Type::kClip) return clips[item.at].lists ? clips[item.at].lists->effects : Listed();
    Listed listed;
    const Node* effects = Member(item, kEffects);
    if (effects == nullptr || effects->type != Type::kArray) return listed;
    listed.count = effects->size;
    if (listed.count > 0) {
      const Node& effect = *begin(*effects);
      listed.first = (effect.IsObject() && !SchemaOf(effect).empty() ? FullSchema(effect) : std::string("effect")) +
                     " '" + StringOf(effect, kName);
    }
    return listed;
  }

  // Clip.2's active media reference, else Clip.1's media_reference.
  const Node* ActiveMedia(const Node& clip) const {
    if (const Node* references = Member(clip, kMediaReferences); references != nullptr && references->IsObject()) {
      std::string key = StringOf(clip, kActiveKey);
      if (key.empty()) key = "DEFAULT_MEDIA";
      // Looked up as a C string: a key's NUL ends it.
      return Named(*references, std::string_view(key.c_str()));
    }
    return Member(clip, kMediaReference);
  }

  MediaView MediaOf(const Node* media) const;
  // The records of a Clip or a Gap still a tree.
  ClipRecord ClipOf(const Node& clip);
  GapRecord GapOf(const Node& gap);
  TransitionRecord TransitionOf(const Node& transition);

  // A transition's offset, when it has one that is not null.
  std::optional<TimeView> OffsetOf(const Node& transition, Field key) const {
    if (transition.type == Type::kTransition) {
      return key == kInOffset ? transitions[transition.at].in : transitions[transition.at].out;
    }
    const Node* offset = Member(transition, key);
    return offset != nullptr ? std::optional<TimeView>(TimeOf(*offset)) : std::nullopt;
  }
};

// A file:// URL as the path it names, percent-decoded; any other target as
// it is.
int HexDigit(char c) {
  return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

std::string PathOf(std::string_view url) {
  if (url.substr(0, 7) != "file://") return std::string(url);
  std::string_view rest = url.substr(7);
  if (rest.substr(0, 9) == "localhost" && (rest.size() == 9 || rest[9] == '/')) rest.remove_prefix(9);
  std::string path;
  path.reserve(rest.size() + 2);
  if (!rest.empty() && rest[0] != '/') path = "//";  // a host's share
  // "/C:/..." is a Windows drive's path.
  if (rest.size() >= 3 && rest[0] == '/' && std::isalpha(static_cast<unsigned char>(rest[1])) != 0 && rest[2] == ':') {
    rest.remove_prefix(1);
  }
  for (size_t i = 0; i < rest.size(); ++i) {
    const size_t escape = rest.find('%', i);
    path.append(rest.substr(i, escape - i));
    if (escape == std::string_view::npos) break;
    i = escape;
    if (i + 2 < rest.size() && HexDigit(rest[i + 1]) >= 0 && HexDigit(rest[i + 2]) >= 0) {
      path += static_cast<char>(HexDigit(rest[i + 1]) * 16 + HexDigit(rest[i + 2]));
      i += 2;
    } else {
      path += '%';
    }
  }
  return path;
}

MediaView Tree::MediaOf(const Node* media) const {
  MediaView view;
  if (media == nullptr) return view;
  view.available = OptionalRange(Member(*media, kAvailableRange));
  const std::string_view schema = SchemaOf(*media);
  if (schema == "GeneratorReference") {
    view.what = MediaView::kGenerator;
    view.text = StringOf(*media, kGeneratorKind);
    if (view.text.empty()) view.text = "generator";
  } else if (schema == "ExternalReference") {
    // A clip of no file is written so, and reads back so.
    if (const std::optional<std::string_view> url = StringMember(*media, kTargetUrl)) {
      view.what = MediaView::kFile;
      view.text = PathOf(*url);
    }
  } else if (schema == "ImageSequenceReference") {
    const Node* padding = Member(*media, kPadding);
    const int digits = padding != nullptr && padding->type == Type::kNumber && (padding->flags & kIsInt) != 0
                           ? std::clamp(static_cast<int>(padding->Int()), 0, 32)
                           : 0;
    std::string base = StringOf(*media, kUrlBase);
    if (!base.empty() && base.back() != '/') base += '/';
    // Only the base is a URL: the frame pattern's '%' is no escape.
    view.what = MediaView::kFile;
    view.text = (base.empty() ? std::string() : PathOf(base)) + StringOf(*media, kPrefix) + "%0" +
                std::to_string(digits) + "d" + StringOf(*media, kSuffix);
  }
  return view;
}

std::unique_ptr<Lists> ListsOf(Listed markers, Listed effects) {
  if (markers.count == 0 && effects.count == 0) return nullptr;
  return std::make_unique<Lists>(Lists{std::move(markers), std::move(effects)});
}

ClipRecord Tree::ClipOf(const Node& clip) {
  ClipRecord record;
  record.schema = Schema(FullSchema(clip));
  if (const std::optional<std::string_view> name = StringMember(clip, kName)) {
    record.hasName = true;
    record.name = *name;
  }
  record.sourceRange = SourceRangeOf(clip);
  record.media = MediaOf(ActiveMedia(clip));
  record.lists = ListsOf(MarkersOf(clip), EffectsOf(clip));
  const Node* metadata = Member(clip, kMetadata);
  const Node* reelbin = metadata != nullptr ? Member(*metadata, kReelbin) : nullptr;
  if (reelbin != nullptr && reelbin->IsObject()) {
    ReelbinView& view = record.reelbin;
    view.present = true;
    if (const std::optional<std::string_view> name = StringMember(*reelbin, kName)) {
      view.hasName = true;
      view.name = *name;
    }
    const auto whole = [&](Field key, WholeView* out) {
      if (const Node* value = Member(*reelbin, key)) {
        out->present = true;
        out->isInt64 = value->type == Type::kNumber && (value->flags & kIsInt64) != 0;
        out->value = out->isInt64 ? value->Int() : 0;
      }
    };
    whole(kMark, &view.mark);
    whole(kCreated, &view.created);
    whole(kUser1, &view.user1);
    whole(kUser2, &view.user2);
  }
  return record;
}

GapRecord Tree::GapOf(const Node& gap) {
  GapRecord record;
  record.schema = Schema(FullSchema(gap));
  if (const std::optional<std::string_view> name = StringMember(gap, kName)) {
    record.hasName = true;
    record.name = *name;
  }
  record.sourceRange = SourceRangeOf(gap);
  record.lists = ListsOf(MarkersOf(gap), Listed());
  return record;
}

TransitionRecord Tree::TransitionOf(const Node& transition) {
  TransitionRecord record;
  record.schema = Schema(FullSchema(transition));
  if (const std::optional<std::string_view> name = StringMember(transition, kName)) {
    record.hasName = true;
    record.name = *name;
  }
  if (const std::optional<std::string_view> type = StringMember(transition, kTransitionType)) record.type.emplace(*type);
  record.in = OffsetOf(transition, kInOffset);
  record.out = OffsetOf(transition, kOutOffset);
  return record;
}

// Whether an object of these keys is the whole of what its record keeps:
// anything else it holds could be read in a role its record does not
// answer, so it stays a tree.
bool OnlyKeys(const Tree& tree, const Node& object, std::initializer_list<Field> keys) {
  for (const Node* member = tree.begin(object); member != tree.end(object); ++member) {
    if (std::find(keys.begin(), keys.end(), member->key) == keys.end()) return false;
  }
  return true;
}

// RapidJSON's SAX handler: builds the kept tree without recursion, one
// frame per open object or array.
class Builder {
public:
  // Stops the parse at an object or array nested deeper than depth (0: no
  // bound).
  Builder(Tree* tree, size_t depth) : m_tree(*tree), m_depth(depth) {
    m_stack.reserve(1024);
    m_tree.nodes.reserve(4096);
  }

  // The root, once the parse succeeded.
  Node Root() const { return m_stack.empty() ? Node{} : m_stack.back(); }

  bool Null() { return Value(Node{}); }
  bool Bool(bool value) {
    Node node;
    node.type = value ? Type::kTrue : Type::kFalse;
    return Value(node);
  }
  // The flags RapidJSON's own values would have for the number.
  bool Int(int value) { return Integer(value, kIsInt | kIsInt64, static_cast<double>(value)); }
  bool Uint(unsigned value) {
    return Integer(value, kIsInt64 | (value <= INT32_MAX ? kIsInt : 0), static_cast<double>(value));
  }
  bool Int64(int64_t value) {
    return Integer(value, kIsInt64 | (value >= INT32_MIN && value <= INT32_MAX ? kIsInt : 0), static_cast<double>(value));
  }
  bool Uint64(uint64_t value) {
    const uint8_t flags = (value <= INT64_MAX ? kIsInt64 : 0) | (value <= INT32_MAX ? kIsInt : 0);
    return Integer(static_cast<int64_t>(value), flags, static_cast<double>(value));
  }
  bool Double(double value) {
    Node node;
    node.type = Type::kNumber;
    node.number = value;
    return Value(node);
  }
  bool RawNumber(const char*, rapidjson::SizeType, bool) { return true; }  // never asked for
  bool String(const char* text, rapidjson::SizeType length, bool) {
    if (Skipped()) return true;
    return Value(Chars(Type::kString, text, length));
  }

  bool StartObject() { return Start(true); }
  bool StartArray() { return Start(false); }

  bool Key(const char* text, rapidjson::SizeType length, bool) {
    if (m_skip > 0) return true;
    if (m_frames.back().named) {
      m_stack.push_back(Chars(Type::kString, text, length));
      return true;
    }
    m_key = KeyOf(text, length);
    m_skipNext = m_key == kOther;
    return true;
  }

  bool EndObject(rapidjson::SizeType) {
    if (m_skip > 0) return --m_skip, true;
    Node object = Close(Type::kObject);
    const Frame& frame = m_frames.back();
    if (frame.named) {
      object.flags = kNamedKeys;
    } else {
      Record(&object);
    }
    m_frames.pop_back();
    m_stack.push_back(object);
    return true;
  }

  bool EndArray(rapidjson::SizeType) {
    if (m_skip > 0) return --m_skip, true;
    const Node array = Close(Type::kArray);
    m_frames.pop_back();
    m_stack.push_back(array);
    return true;
  }

private:
  struct Frame {
    size_t stack;  // where its children begin on the stack
    size_t nodes, chars, clips, gaps, transitions;  // the tree's sizes when it opened
    Field key;     // its key in its parent
    bool named;  // media_references': its keys are its own
  };

  // Whether this value is one no walk reads: the value of a key not kept,
  // or inside one.
  bool Skipped() {
    if (m_skip > 0) return true;
    if (!m_skipNext) return false;
    m_skipNext = false;
    m_key = kOther;
    return true;
  }

  Node Chars(Type type, const char* text, size_t length) {
    Node node;
    node.type = type;
    node.at = m_tree.chars.size();
    node.size = static_cast<uint32_t>(length);
    m_tree.chars.append(text, length);
    return node;
  }

  bool Integer(int64_t value, uint8_t flags, double number) {
    Node node;
    node.type = Type::kNumber;
    node.flags = flags;
    node.at = static_cast<uint64_t>(value);
    node.number = number;
    return Value(node);
  }

  bool Value(Node node) {
    if (Skipped()) return true;
    node.key = m_key;
    m_key = kOther;
    m_stack.push_back(node);
    return true;
  }

  bool Start(bool object) {
    if (m_depth != 0 && m_frames.size() + m_skip >= m_depth) return false;
    if (Skipped()) {
      ++m_skip;
      return true;
    }
    m_frames.push_back(Frame{m_stack.size(), m_tree.nodes.size(), m_tree.chars.size(), m_tree.clips.size(),
                             m_tree.gaps.size(), m_tree.transitions.size(), m_key,
                             object && m_key == kMediaReferences});
    m_key = kOther;
    return true;
  }

  // The open object's or array's children moved to a block of the tree.
  Node Close(Type type) {
    const Frame& frame = m_frames.back();
    const size_t count = m_stack.size() - frame.stack;
    // A block's size is 32-bit, as RapidJSON's own counts are.
    if (count > UINT32_MAX) throw Unreadable{"an object or array of more than 2^32 values"};
    Node node;
    node.type = type;
    node.key = frame.key;
    node.size = static_cast<uint32_t>(count);
    node.at = m_tree.nodes.size();
    if (count > 0) {
      m_tree.nodes.resize(node.at + count);
      std::memcpy(m_tree.nodes.data() + node.at, m_stack.data() + frame.stack, count * sizeof(Node));
      m_stack.resize(frame.stack);
    }
    return node;
  }

  // A Clip, Gap or Transition summed up into its record, its subtree
  // dropped: all the tree holds past the object's opening is its own.
  void Record(Node* object) {
    const std::string_view schema = m_tree.SchemaOf(*object);
    if (schema == "Clip" && OnlyKeys(m_tree, *object,
                                     {kSchema, kName, kMetadata, kSourceRange, kMarkers, kEffects, kMediaReferences,
                                      kActiveKey, kMediaReference})) {
      Keep(object, Type::kClip, m_tree.ClipOf(*object), &m_tree.clips);
    } else if (schema == "Gap" &&
               OnlyKeys(m_tree, *object, {kSchema, kName, kMetadata, kSourceRange, kMarkers, kEffects})) {
      Keep(object, Type::kGap, m_tree.GapOf(*object), &m_tree.gaps);
    } else if (schema == "Transition" &&
               OnlyKeys(m_tree, *object, {kSchema, kName, kMetadata, kTransitionType, kInOffset, kOutOffset})) {
      Keep(object, Type::kTransition, m_tree.TransitionOf(*object), &m_tree.transitions);
    }
  }

  // The object made the record, in place of its subtree.
  template <typename T>
  void Keep(Node* object, Type type, T&& record, Records<std::decay_t<T>>* records) {
    const Frame& frame = m_frames.back();
    m_tree.nodes.resize(frame.nodes);
    m_tree.chars.resize(frame.chars);
    m_tree.clips.resize(frame.clips);
    m_tree.gaps.resize(frame.gaps);
    m_tree.transitions.resize(frame.transitions);
    object->type = type;
    object->size = 0;
    object->at = records->size();
    records->push_back(std::forward<T>(record));
  }

  Tree& m_tree;
  size_t m_depth;
  std::vector<Frame> m_frames;
  std::vector<Node> m_stack;
  Field m_key = kOther;
  bool m_skipNext = false;
  uint64_t m_skip = 0;  // depth inside a skipped value
};

// ---------------------------------------------------------------------------
// The walk.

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
double TimeRate(const TimeView& time, const std::string& what) {
  if (!time.rational) throw ClipError{what + " is not a RationalTime"};
  if (!time.hasRate) throw ClipError{what + " has no rate"};
  const double r = time.rate;
  if (!std::isfinite(r) || r <= 0) throw ClipError{what + " has rate " + Number(r) + ", not a positive rate"};
  return r;
}

// Reads times in frames at the list's rate.
class Clock {
public:
  explicit Clock(const Rate& rate) : m_rate(rate) {}

  // A RationalTime as whole frames at the list's rate, 0 to kMaxFrames
  // (negative ones only when allowed).
  int64_t Frames(const TimeView& time, const std::string& what, bool negative = false) const {
    const double rate = TimeRate(time, what);
    if (!time.hasValue) throw ClipError{what + " has no value"};
    const double v = time.value;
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
  std::pair<int64_t, int64_t> Range(const RangeView& range, const std::string& what) const {
    if (!range.timeRange) throw ClipError{what + " is not a TimeRange"};
    if (!range.hasStart || !range.hasDuration) throw ClipError{what + " lacks its start_time or duration"};
    return {Frames(range.start, what + " start_time"), Frames(range.duration, what + " duration")};
  }

private:
  Rate m_rate;
};

// An item's place, said only when a notice needs it: "track 1, item 7".
struct Place {
  const std::string& track;
  uint32_t index;
  std::string Text() const { return track + ", item " + std::to_string(index); }
};

// A text said as it is, where a notice asks for one.
auto Said(const char* text) {
  return [text] { return std::string(text); };
}

class Reader {
public:
  // The walk takes each clip's file out of its record.
  Reader(Tree* tree, ReadList* list, const Counting& counting) : m_tree(*tree), m_list(list), m_options(counting) {}

  void Timeline(const Node& timeline) {
    m_list->title = m_tree.StringOf(timeline, kName);
    m_list->hasTitle = !m_list->title.empty();
    const Node* stack = m_tree.Member(timeline, kTracks);
    if (stack == nullptr || m_tree.SchemaOf(*stack) != "Stack") throw Unreadable{"a Timeline without a Stack of tracks"};
    const Node* children = m_tree.Member(*stack, kChildren);
    if (children == nullptr || children->type != Type::kArray) throw Unreadable{"the tracks Stack has no children list"};

    // The first video track's clips are the events.
    const Node* video = nullptr;
    uint32_t videoNumber = 0;
    uint32_t number = 0;
    for (const Node* child = m_tree.begin(*children); child != m_tree.end(*children); ++child) {
      ++number;
      const std::string_view schema = m_tree.SchemaOf(*child);
      if (video == nullptr && schema == "Track" && m_tree.StringOf(*child, kKind) == "Video") {
        video = child;
        videoNumber = number;
      } else if (schema == "Track") {
        CountNotApplied(&m_list->notApplied, "track", 0,
                        "tracks other than the first video track not applied, the first '" +
                            m_tree.StringOf(*child, kName) + "' (track " + std::to_string(number) + ", " +
                            m_tree.StringOf(*child, kKind) + "): a clip space holds one track");
      } else {
        CountNotApplied(&m_list->notApplied, "nesting", 0,
                        "nested compositions not applied, the first a " + m_tree.FullSchema(*child) + " (track " +
                            std::to_string(number) + "): a clip space holds one track of clips");
      }
    }

    ChooseRate(timeline, video);
    const Clock clock(m_rate);
    if (const Node* start = m_tree.Member(timeline, kGlobalStart)) {
      try {
        m_start = clock.Frames(m_tree.TimeOf(*start), "global_start_time");
      } catch (const ClipError& error) {
        throw Unreadable{error.text};
      }
      m_list->recordStart = static_cast<uint32_t>(m_start);
    }
    ReadMetadata(timeline);

    Markers(m_tree.MarkersOf(timeline), 0, Said("the timeline"));
    Markers(m_tree.MarkersOf(*stack), 0, Said("the tracks Stack"));
    Effects(m_tree.EffectsOf(*stack), 0, Said("the tracks Stack"));
    // Each clip record is at most one event.
    m_list->events.reserve(m_tree.clips.size());
    if (video != nullptr) Track(*video, videoNumber, clock);
    if (m_missing > 0) {
      m_list->warnings.push_back(Message{m_missingLine, std::to_string(m_missing) + (m_missing == 1 ? " clip" : " clips") +
                                                            " with missing media, stored with their name as their file, the first " +
                                                            m_missingFirst});
    }
  }

private:
  const Node* Reelbin(const Node& object) const {
    const Node* metadata = m_tree.Member(object, kMetadata);
    return metadata != nullptr ? m_tree.Member(*metadata, kReelbin) : nullptr;
  }

  // The list's rate: metadata.reelbin's, else the first clip's source
  // range's, else the options'.
  void ChooseRate(const Node& timeline, const Node* video) {
    const Node* reelbin = Reelbin(timeline);
    const Node* given = reelbin != nullptr ? m_tree.Member(*reelbin, kRate) : nullptr;
    if (given != nullptr) {
      if (given->type != Type::kNumber) throw Unreadable{"metadata.reelbin.rate is not a number"};
      const std::optional<Rate> rate = RateOf(given->number);
      if (!rate) throw Unreadable{"metadata.reelbin.rate " + Number(given->number) + " is no frame rate"};
      m_rate = *rate;
      const Node* drop = m_tree.Member(*reelbin, kDropFrame);
      if (drop != nullptr && drop->type == Type::kTrue && !m_rate.counting.drop) {
        m_rate.counting.drop = true;
        m_rate.exact = m_rate.counting.fps * 1000.0 / 1001;
      }
    } else if (const std::optional<TimeView> time = FirstClipTime(video)) {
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

  // A clip's source range, else its media's available range.
  std::optional<RangeView> PlayedRange(const Node& clip) const {
    if (clip.type == Type::kClip) {
      const ClipRecord& record = m_tree.clips[clip.at];
      return record.sourceRange ? record.sourceRange : record.media.available;
    }
    if (std::optional<RangeView> range = m_tree.SourceRangeOf(clip)) return range;
    const Node* media = m_tree.ActiveMedia(clip);
    return media != nullptr ? m_tree.OptionalRange(m_tree.Member(*media, kAvailableRange)) : std::nullopt;
  }

  std::optional<TimeView> FirstClipTime(const Node* video) const {
    if (video == nullptr) return std::nullopt;
    const Node* items = m_tree.Member(*video, kChildren);
    if (items == nullptr || items->type != Type::kArray) return std::nullopt;
    for (const Node* item = m_tree.begin(*items); item != m_tree.end(*items); ++item) {
      if (m_tree.SchemaOf(*item) != "Clip") continue;
      const std::optional<RangeView> range = PlayedRange(*item);
      if (!range) return std::nullopt;
      if (range->hasDuration) return range->duration;
      if (range->hasStart) return range->start;
      return std::nullopt;
    }
    return std::nullopt;
  }

  void ReadMetadata(const Node& timeline) {
    const Node* reelbin = Reelbin(timeline);
    const Node* spacing = reelbin != nullptr ? m_tree.Member(*reelbin, kSpacing) : nullptr;
    if (spacing == nullptr) return;
    if (spacing->type == Type::kNumber && (spacing->flags & kIsInt) != 0 && spacing->Int() != RBN_SPACING_READ) {
      m_list->spacing = static_cast<int32_t>(spacing->Int());
    } else {
      m_list->warnings.push_back(Message{0, "metadata.reelbin.spacing is no spacing a clip space takes, ignored"});
    }
  }

  // Counts a kind of object count times, the first one's text said.
  void CountMany(const char* kind, uint32_t line, const std::string& text, uint64_t count) {
    CountNotApplied(&m_list->notApplied, kind, line, text);
    for (NotApplied& known : m_list->notApplied) {
      if (known.kind == kind) known.count += count - 1;
    }
  }

  // where() says on what, asked only when there are some.
  template <typename Where>
  void Markers(const Listed& markers, uint32_t line, const Where& where) {
    if (markers.count == 0) return;
    CountMany("marker", line,
              "markers not applied, the first '" + markers.first + "' on " + where() + ": a clip holds no markers",
              markers.count);
  }

  template <typename Where>
  void Effects(const Listed& effects, uint32_t line, const Where& where) {
    if (effects.count == 0) return;
    CountMany("effect", line,
              "effects not applied, the first " + effects.first + "' on " + where() + ": a clip plays its source as it is",
              effects.count);
  }

  void Track(const Node& track, uint32_t number, const Clock& clock) {
    const std::string where = "track " + std::to_string(number);
    const auto said = [&where] { return where; };
    Markers(m_tree.MarkersOf(track), 0, said);
    Effects(m_tree.EffectsOf(track), 0, said);
    if (m_tree.Member(track, kSourceRange) != nullptr) {
      CountNotApplied(&m_list->notApplied, "track range", 0,
                      "the source_range of " + where + " not applied: every item of the track is read");
    }
    const Node* items = m_tree.Member(track, kChildren);
    if (items == nullptr || items->type != Type::kArray) throw Unreadable{where + " has no children list"};
    int64_t place = 0;    // track time from the track's start
    int64_t overlap = 0;  // what transitions so far pulled the items back
    uint32_t index = 0;
    for (const Node* item = m_tree.begin(*items); item != m_tree.end(*items); ++item) {
      const Place at{where, ++index};
      const std::string_view schema = m_tree.SchemaOf(*item);
      // The walk reads records in the file's order and never goes back:
      // the blocks of the records behind it are freed as it goes, so that
      // the events grow as the records go.
      if (schema == "Clip") {
        place += Clip(*item, at, place - overlap, clock);
        if (item->type == Type::kClip) m_tree.clips.ReleaseBefore(item->at);
      } else if (schema == "Gap") {
        Markers(m_tree.MarkersOf(*item), 0, [&at] { return "the gap (" + at.Text() + ")"; });
        place += Duration(*item, at, clock, 0);
        if (item->type == Type::kGap) m_tree.gaps.ReleaseBefore(item->at);
      } else if (schema == "Transition") {
        overlap += Transition(*item, at.Text(), clock);
        if (item->type == Type::kTransition) m_tree.transitions.ReleaseBefore(item->at);
      } else if (schema == "Stack" || schema == "Track") {
        CountNotApplied(&m_list->notApplied, "nesting", 0,
                        "nested compositions not applied, the first a " + m_tree.FullSchema(*item) + " '" +
                            m_tree.StringOf(*item, kName) + "' (" + at.Text() + "): its time is kept as a gap");
        place += Duration(*item, at, clock, 0);
      } else {
        const std::string name =
            item->IsObject() && m_tree.HasSchema(*item) ? m_tree.FullSchema(*item) : "no OTIO object";
        CountNotApplied(&m_list->notApplied, "unknown item", 0,
                        "items of unknown kinds not applied, the first " + name + " (" + at.Text() +
                            "): its time is kept as a gap");
        if (item->IsObject() && m_tree.SourceRangeOf(*item)) place += Duration(*item, at, clock, 0);
      }
    }
  }

  // An item's track time: its source range's duration, else for a
  // composition the time of its children. Unreadable when it cannot be
  // read, for every place after it would be wrong.
  int64_t Duration(const Node& item, const Place& at, const Clock& clock, int depth) {
    if (depth > kMaxDepth) throw Unreadable{at.Text() + ": nested deeper than " + std::to_string(kMaxDepth) + " levels"};
    try {
      if (const std::optional<RangeView> range = m_tree.SourceRangeOf(item)) {
        return clock.Range(*range, "source_range").second;
      }
    } catch (const ClipError& error) {
      throw Unreadable{at.Text() + ": " + error.text};
    }
    const std::string_view schema = m_tree.SchemaOf(item);
    const Node* children = m_tree.Member(item, kChildren);
    if ((schema != "Stack" && schema != "Track") || children == nullptr || children->type != Type::kArray) return 0;
    int64_t total = 0;
    for (const Node* child = m_tree.begin(*children); child != m_tree.end(*children); ++child) {
      const std::string_view kind = m_tree.SchemaOf(*child);
      if (kind == "Transition") continue;
      const int64_t d = Duration(*child, at, clock, depth + 1);
      if (kind == "Clip" && !m_tree.SourceRangeOf(*child)) {
        // A clip without its own range plays its media's.
        if (const std::optional<RangeView> range = PlayedRange(*child)) {
          try {
            const int64_t own = clock.Range(*range, "available_range").second;
            total = schema == "Stack" ? std::max(total, own) : total + own;
          } catch (const ClipError& error) {
            throw Unreadable{at.Text() + ": " + error.text};
          }
          continue;
        }
      }
      total = schema == "Stack" ? std::max(total, d) : total + d;
    }
    if (total > static_cast<int64_t>(kMaxFrames)) {
      throw Unreadable{at.Text() + ": its time is too large for 32-bit frames"};
    }
    return total;
  }

  int64_t Transition(const Node& item, const std::string& at, const Clock& clock) {
    int64_t in = 0, out = 0;
    try {
      if (const std::optional<TimeView> offset = m_tree.OffsetOf(item, kInOffset)) in = clock.Frames(*offset, "in_offset");
      if (const std::optional<TimeView> offset = m_tree.OffsetOf(item, kOutOffset)) {
        out = clock.Frames(*offset, "out_offset");
      }
    } catch (const ClipError& error) {
      throw Unreadable{"transition (" + at + "): " + error.text};
    }
    std::string type = m_tree.StringOf(item, kTransitionType);
    if (type.empty()) type = "transition";
    CountNotApplied(&m_list->notApplied, "transition", m_clips + 1,
                    "transitions not applied, the first " + type + " of " + std::to_string(in + out) + " frames (" +
                        at + "): the clip space holds cuts only, both clips are stored");
    return in + out;
  }

  // One clip read into an event, or an error at it; its track time.
  int64_t Clip(const Node& item, const Place& at, int64_t record, const Clock& clock) {
    ClipRecord own;
    if (item.type != Type::kClip) own = m_tree.ClipOf(item);
    ClipRecord& clip = item.type == Type::kClip ? m_tree.clips[item.at] : own;
    const uint32_t line = ++m_clips;
    const std::string& otioName = clip.name;
    const auto label = [&] { return "clip '" + otioName + "' (" + at.Text() + ")"; };
    if (clip.lists) {
      Markers(clip.lists->markers, line, label);
      Effects(clip.lists->effects, line, label);
    }
    int64_t duration = 0;
    try {
      const RangeView* range = clip.sourceRange ? &*clip.sourceRange : nullptr;
      const char* rangeName = "source_range";
      if (range == nullptr) {
        range = clip.media.available ? &*clip.media.available : nullptr;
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
      if (!Media(clip.media, label, line, &event)) return duration;
      ClipMetadata(clip.reelbin, label, &event);
      m_list->events.push_back(std::move(event));
    } catch (const ClipError& error) {
      m_list->errors.push_back(Message{line, label() + ": " + error.text});
    }
    return duration;
  }

  // The clip's file from its media; false for media no clip holds.
  // Takes the file out of media: each clip is walked once.
  template <typename Label>
  bool Media(MediaView& media, const Label& label, uint32_t line, EdlEvent* event) {
    if (media.what == MediaView::kGenerator) {
      CountNotApplied(&m_list->notApplied, "generator", line,
                      "generated media not applied, the first " + media.text + " of " + label() +
                          ": a generator has no media file, no clip is stored");
      return false;
    }
    if (media.what == MediaView::kFile) {
      event->file = std::move(media.text);
      event->fileFrom = EDL_FILE_COMMENT;
      return true;
    }
    if (m_missing++ == 0) {
      m_missingLine = line;
      m_missingFirst = label();
    }
    event->file = event->clip;
    return true;
  }

  template <typename T, typename Label>
  void Whole(const WholeView& value, const char* key, const Label& label, int64_t least, int64_t most, T* out) {
    if (!value.present) return;
    if (value.isInt64 && value.value >= least && value.value <= most) {
      *out = static_cast<T>(value.value);
    } else {
      m_list->warnings.push_back(Message{m_clips, label() + ": metadata.reelbin." + key + " is no whole number from " +
                                                      std::to_string(least) + " to " + std::to_string(most) + ", ignored"});
    }
  }

  // What the reelbin metadata restores of a clip; other tools' metadata is
  // theirs.
  template <typename Label>
  void ClipMetadata(const ReelbinView& reelbin, const Label& label, EdlEvent* event) {
    if (!reelbin.present) return;
    if (reelbin.hasName) {
      event->clip = reelbin.name;
      if (event->fileFrom != EDL_FILE_COMMENT) event->file = event->clip;
    }
    Whole(reelbin.mark, "mark", label, 0, UINT32_MAX, &event->mark);
    Whole(reelbin.created, "created", label, -1, INT64_MAX, &event->created);
    Whole(reelbin.user1, "user1", label, 0, UINT32_MAX, &event->user1);
    Whole(reelbin.user2, "user2", label, 0, UINT32_MAX, &event->user2);
  }

  Tree& m_tree;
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
void Timelines(const Tree& tree, const Node& collection, int depth, std::vector<const Node*>* found) {
  if (depth > kMaxDepth) throw Unreadable{"collections nested deeper than " + std::to_string(kMaxDepth) + " levels"};
  const Node* children = tree.Member(collection, kChildren);
  if (children == nullptr || children->type != Type::kArray) throw Unreadable{"a SerializableCollection without its children list"};
  for (const Node* child = tree.begin(*children); child != tree.end(*children); ++child) {
    const std::string_view schema = tree.SchemaOf(*child);
    if (schema == "Timeline") found->push_back(child);
    if (schema == "SerializableCollection") Timelines(tree, *child, depth + 1, found);
  }
}

// The kept tree of json, nested at most depth levels (0: any); the parse's
// result. The fast reading of numbers is exact for the whole frame counts
// times are, and within a unit of the last place for a rate, which is
// compared with a tolerance.
template <unsigned flags>
rapidjson::ParseResult Build(std::string_view json, size_t depth, Tree* tree, Node* root) {
  Builder builder(tree, depth);
  rapidjson::MemoryStream bytes(json.data(), json.size());
  rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(bytes);
  rapidjson::Reader reader;
  const rapidjson::ParseResult parsed = reader.Parse<flags>(stream, builder);
  *root = builder.Root();
  return parsed;
}

void Read(std::string_view text, const Counting& counting, ReadList* list) {
  size_t skipped = 0;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") skipped = 3;
  const std::string_view json = text.substr(skipped);
  Tree tree;
  Node document;
  // RapidJSON's recursive parse is the faster by half; nested past
  // kShallowDepth it stops, and the iterative one, which takes no stack
  // per level, reads the file again. So does any error, so that what a bad
  // file is refused with is the iterative parse's own word.
  if (!Build<0>(json, kShallowDepth, &tree, &document)) {
    tree = Tree();
    const rapidjson::ParseResult parsed = Build<rapidjson::kParseIterativeFlag>(json, 0, &tree, &document);
    if (parsed.IsError()) {
      throw Unreadable{std::string("not JSON: ") + rapidjson::GetParseError_En(parsed.Code()) + " (at byte " +
                       std::to_string(parsed.Offset() + skipped) + ")"};
    }
  }
  if (!document.IsObject()) throw Unreadable{"not an OTIO file: its JSON is no object"};
  if (!tree.StringMember(document, kSchema)) throw Unreadable{"not an OTIO file: no OTIO_SCHEMA"};
  const std::string_view top = tree.SchemaOf(document);
  Reader walk(&tree, list, counting);
  if (top == "Timeline") {
    walk.Timeline(document);
    return;
  }
  if (top != "SerializableCollection") {
    throw Unreadable{"an OTIO " + tree.FullSchema(document) + " at the top, not a Timeline or SerializableCollection"};
  }
  std::vector<const Node*> timelines;
  Timelines(tree, document, 0, &timelines);
  if (timelines.empty()) throw Unreadable{"a SerializableCollection without a Timeline"};
  if (timelines.size() > 1) {
    list->warnings.push_back(Message{0, "the collection holds " + std::to_string(timelines.size()) +
                                            " timelines: the first is loaded, the other " +
                                            std::to_string(timelines.size() - 1) + " not"});
  }
  walk.Timeline(*timelines[0]);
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
