// Our layer of the clip-control library: clip objects and the name helpers.
//
// An object is set up with its class's tables and reached only through them,
// so the same code serves our CClip and CMasterClip and a host's own objects
// of the same layout.
//
// Where names live: a CMasterClip keeps a clip name of up to 63 characters in
// the first 64 spare bytes (48 to 111) and a file name in the rest (112 to
// 1599); longer names, and every name of a plain CClip, which has no spare
// bytes, go to this layer's heap. A heap name starts with a header that names
// the object it belongs to, and the head's name bits say which names are on
// the heap: only such a name, of that very object, is ever freed. So a host's
// object, whose pointers point at the host's own strings, is written through
// the same rules and its old strings are left alone. Calls nothing outside
// the standard library.
#include <reelbin/hxclipctl.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

constexpr std::size_t kHeadSize = HXCLIP_HEAD_SIZE;
constexpr std::size_t kClipSlot = 64;      // clip names of up to 63 characters
constexpr std::size_t kMinFileSlot = 64;   // no spare storage below this much room

enum Which : uint32_t { kClipName = 1u, kFileName = 2u };

void* DestroyPlainPart(void* range, uint32_t flags);
void* DestroyMasterPart(void* range, uint32_t flags);

const int32_t kPlainTable[3] = {0, 48, 224};
const int32_t kMasterTable[3] = {0, 1600, 1776};
const CTCRangeOps kPlainOps = {DestroyPlainPart};
const CTCRangeOps kMasterOps = {DestroyMasterPart};

// The slot of a range part's operations table: the clip is found at the
// part's fixed place in its class.
void* DestroyPlainPart(void* range, uint32_t) {
  hxClipDestroy(static_cast<unsigned char*>(range) - kPlainTable[1]);
  return range;
}
void* DestroyMasterPart(void* range, uint32_t) {
  hxClipDestroy(static_cast<unsigned char*>(range) - kMasterTable[1]);
  return range;
}

HXCLIPHEAD* Head(void* clip) noexcept { return static_cast<HXCLIPHEAD*>(clip); }
const HXCLIPHEAD* Head(const void* clip) noexcept { return static_cast<const HXCLIPHEAD*>(clip); }

// ---- Name storage ----

// A heap name: this header, then the text.
struct HeapHeader {
  uint64_t tag;
  const void* owner;
};
constexpr uint64_t kHeapTag = 0x454D414E50414548ull;  // "HEAPNAME"

HeapHeader* HeaderOf(char* text) noexcept { return static_cast<HeapHeader*>(static_cast<void*>(text)) - 1; }

// The record's name pointers sit at 4-byte alignment: read and written by
// value, never through a pointer to the field.
char* NameOf(const HXCLIP* record, Which which) noexcept {
  return which == kClipName ? record->pszClip : record->pszFile;
}
void SetNameOf(HXCLIP* record, Which which, char* text) noexcept {
  if (which == kClipName) {
    record->pszClip = text;
  } else {
    record->pszFile = text;
  }
}

struct Slot {
  char* at;
  std::size_t size;
};

// The spare bytes between the head and the first part hold the names, when
// there are enough of them.
Slot SlotOf(void* clip, Which which) noexcept {
  const int32_t* table = Head(clip)->pvbTable;
  const int32_t first = table[1] < table[2] ? table[1] : table[2];
  if (first < 0 || static_cast<std::size_t>(first) < kHeadSize + kClipSlot + kMinFileSlot) return {nullptr, 0};
  char* spare = static_cast<char*>(clip) + kHeadSize;
  if (which == kClipName) return {spare, kClipSlot};
  return {spare + kClipSlot, static_cast<std::size_t>(first) - kHeadSize - kClipSlot};
}

bool OnHeap(const void* clip, Which which) noexcept {
  const HXCLIPHEAD* head = Head(clip);
  return head->dwNameTag == HXCLIP_NAME_TAG && (head->dwNameHeap & which) != 0;
}

void MarkHeap(void* clip, Which which, bool onHeap) noexcept {
  HXCLIPHEAD* head = Head(clip);
  uint32_t bits = head->dwNameTag == HXCLIP_NAME_TAG ? head->dwNameHeap : 0u;
  bits = onHeap ? (bits | which) : (bits & ~static_cast<uint32_t>(which));
  head->dwNameHeap = bits;
  head->dwNameTag = bits != 0 ? HXCLIP_NAME_TAG : 0u;
}

// Frees text if it is the heap name this layer made for this clip.
void FreeIfOurs(const void* clip, Which which, char* text) noexcept {
  if (text == nullptr || !OnHeap(clip, which)) return;
  HeapHeader* header = HeaderOf(text);
  if (header->tag != kHeapTag || header->owner != clip) return;
  header->tag = 0;
  std::free(header);
}

// Where a name of `length` characters goes in clip: a slot, or a new heap
// block (null when memory ran out).
struct Place {
  char* at;
  bool heap;
};
Place PlaceFor(void* clip, Which which, std::size_t length) noexcept {
  const Slot slot = SlotOf(clip, which);
  if (length < slot.size) return {slot.at, false};
  void* block = std::malloc(sizeof(HeapHeader) + length + 1);
  if (block == nullptr) return {nullptr, true};
  auto* header = static_cast<HeapHeader*>(block);
  header->tag = kHeapTag;
  header->owner = clip;
  return {static_cast<char*>(static_cast<void*>(header + 1)), true};
}

void DropPlace(Place place) noexcept {
  if (place.heap && place.at != nullptr) std::free(HeaderOf(place.at));
}

// Names of a few characters (clip names have eight) are measured and moved
// in loops, where the calls of strlen and memmove cost more than the bytes.
constexpr std::size_t kShortName = 16;

// Puts text (length characters) at its place and points the record there,
// freeing the name it replaces when that was ours.
void Commit(void* clip, Which which, Place place, const char* text, std::size_t length) noexcept {
  HXCLIP* record = hxClipRecord(clip);
  char* old = NameOf(record, which);
  char* now = nullptr;
  if (text != nullptr) {
    const auto to = reinterpret_cast<std::uintptr_t>(place.at);
    const auto from = reinterpret_cast<std::uintptr_t>(text);
    // Forward, byte by byte, is a move too when the text lies after its place
    // or apart from it.
    if (length < kShortName && (from >= to || from + length < to)) {
      for (std::size_t i = 0; i < length; ++i) place.at[i] = text[i];
    } else {
      std::memmove(place.at, text, length);
    }
    place.at[length] = '\0';
    now = place.at;
  }
  if (old != now) FreeIfOurs(clip, which, old);
  SetNameOf(record, which, now);
  MarkHeap(clip, which, text != nullptr && place.heap);
}

std::size_t TextLength(const char* text) noexcept {
  std::size_t length = 0;
  while (length < kShortName && text[length] != '\0') ++length;
  return length < kShortName ? length : kShortName + std::strlen(text + kShortName);
}

int SetText(void* clip, Which which, const char* text) noexcept {
  if (clip == nullptr) return -1;
  const std::size_t length = text != nullptr ? TextLength(text) : 0;
  Place place{nullptr, false};
  if (text != nullptr) {
    place = PlaceFor(clip, which, length);
    if (place.at == nullptr) return -1;
  }
  Commit(clip, which, place, text, length);
  return 0;
}

void Setup(void* clip, std::size_t size, const int32_t* table, const CTCRangeOps* ops) noexcept {
  std::memset(clip, 0, size);
  Head(clip)->pvbTable = table;
  hxClipRange(clip)->pOps = ops;
  hxClipRecord(clip)->llCreated = -1;
}

// ---- Name helpers ----

// Length of text, reading no more than limit bytes of it.
std::size_t BoundedLength(const char* text, std::size_t limit) noexcept {
  std::size_t length = 0;
  while (length < limit && text[length] != '\0') ++length;
  return length;
}

char AsciiLower(char c) noexcept {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether text begins with prefix (lower case), ASCII letter case ignored.
// Stops at the first difference, so a shorter text is never read past its end.
bool BeginsWith(const char* text, const char* prefix) noexcept {
  for (; *prefix != '\0'; ++text, ++prefix) {
    if (AsciiLower(*text) != *prefix) return false;
  }
  return true;
}

constexpr std::size_t kClipNameLength = HXCLIP_NAME_LENGTH;

}  // namespace

// ---- Sizes and names for hosts without C headers ----

uint32_t hxMasterClipSize(void) { return HXMASTERCLIP_SIZE; }
uint32_t hxMasterClipAlign(void) { return static_cast<uint32_t>(alignof(HXMASTERCLIPLAYOUT)); }
uint32_t hxClipSize(void) { return HXCLIP_SIZE; }
uint32_t hxClipAlign(void) { return static_cast<uint32_t>(alignof(HXCLIPLAYOUT)); }

const char* hxClipGetClipName(const void* clip) {
  if (clip == nullptr) return nullptr;
  const char* name = hxClipRecord(clip)->pszClip;
  return name != nullptr ? name : "";
}

const char* hxClipGetFileName(const void* clip) {
  if (clip == nullptr) return nullptr;
  const char* name = hxClipRecord(clip)->pszFile;
  return name != nullptr ? name : "";
}

// ---- Construction and destruction ----

int hxClipInit(void* clip) {
  if (clip == nullptr) return -1;
  Setup(clip, HXCLIP_SIZE, kPlainTable, &kPlainOps);
  return 0;
}

int hxClipInitRecord(void* clip, const HXCLIP* record, uint32_t in, uint32_t dur, void* user) {
  if (hxClipInit(clip) != 0) return -1;
  Head(clip)->pUser = user;
  CTCRange* range = hxClipRange(clip);
  range->dwIn = in;
  range->dwDur = dur;
  if (record == nullptr) return 0;
  hxClipSetRecord(clip, record);
  if (SetText(clip, kClipName, record->pszClip) != 0 || SetText(clip, kFileName, record->pszFile) != 0) {
    hxClipDestroy(clip);
    hxClipInit(clip);
    return -1;
  }
  return 0;
}

int hxMasterClipInit(void* clip) {
  if (clip == nullptr) return -1;
  Setup(clip, HXMASTERCLIP_SIZE, kMasterTable, &kMasterOps);
  return 0;
}

int hxMasterClipInitKey(void* clip, const char* name) {
  if (hxMasterClipInit(clip) != 0) return -1;
  return SetText(clip, kClipName, name);
}

int hxMasterClipInitFrom(void* clip, const void* from) {
  if (hxMasterClipInit(clip) != 0) return -1;
  return from != nullptr ? hxClipCopy(clip, from) : 0;
}

int hxClipDestroy(void* clip) {
  if (clip == nullptr) return -1;
  HXCLIP* record = hxClipRecord(clip);
  for (Which which : {kClipName, kFileName}) {
    FreeIfOurs(clip, which, NameOf(record, which));
    SetNameOf(record, which, nullptr);
  }
  Head(clip)->dwNameHeap = 0;
  Head(clip)->dwNameTag = 0;
  return 0;
}

// ---- Changing a clip ----

int hxClipCopy(void* clip, const void* from) {
  if (clip == nullptr || from == nullptr) return -1;
  if (clip == from) return 0;
  const HXCLIP* source = hxClipRecord(from);
  const char* texts[2] = {source->pszClip, source->pszFile};
  std::size_t lengths[2] = {0, 0};
  Place places[2] = {{nullptr, false}, {nullptr, false}};
  // Every allocation first: running out of memory leaves the clip as it was.
  for (int i = 0; i < 2; ++i) {
    if (texts[i] == nullptr) continue;
    lengths[i] = std::strlen(texts[i]);
    places[i] = PlaceFor(clip, i == 0 ? kClipName : kFileName, lengths[i]);
    if (places[i].at == nullptr) {
      DropPlace(places[0]);
      return -1;
    }
  }

  HXCLIPHEAD* head = Head(clip);
  const HXCLIPHEAD* other = Head(from);
  head->qwValue = other->qwValue;
  head->dwReserved16 = other->dwReserved16;
  head->dwMark = other->dwMark;
  head->pUser = other->pUser;
  std::memcpy(head->bReserved40, other->bReserved40, sizeof head->bReserved40);

  CTCRange* range = hxClipRange(clip);
  const CTCRange* otherRange = hxClipRange(from);
  range->dwIn = otherRange->dwIn;
  range->dwDur = otherRange->dwDur;
  std::memcpy(range->bReserved, otherRange->bReserved, sizeof range->bReserved);

  hxClipSetRecord(clip, source);
  Commit(clip, kClipName, places[0], texts[0], lengths[0]);
  Commit(clip, kFileName, places[1], texts[1], lengths[1]);
  return 0;
}

int hxClipSetClipName(void* clip, const char* name) { return SetText(clip, kClipName, name); }

int hxClipSetName(void* clip, const char* name) { return SetText(clip, kFileName, name); }

int hxClipSetCreationTime(void* clip, int64_t created) {
  if (clip == nullptr) return -1;
  hxClipRecord(clip)->llCreated = created;
  return 0;
}

int hxClipResetIn(void* clip, uint32_t in) {
  if (clip == nullptr) return -1;
  hxClipRange(clip)->dwIn = in;
  return 0;
}

// ---- Reading and writing fields ----

int hxClipGetPoints(const void* clip, uint32_t* in, uint32_t* out) {
  if (clip == nullptr) return -1;
  const HXCLIP* record = hxClipRecord(clip);
  if (in != nullptr) *in = record->dwSrcIn;
  if (out != nullptr) *out = record->dwSrcOut;
  return 0;
}

int hxClipSetPoints(void* clip, uint32_t in, uint32_t out) {
  if (clip == nullptr) return -1;
  HXCLIP* record = hxClipRecord(clip);
  record->dwSrcIn = in;
  record->dwSrcOut = out;
  return 0;
}

int hxClipGetPlace(const void* clip, uint32_t* in, uint32_t* dur) {
  if (clip == nullptr) return -1;
  const CTCRange* range = hxClipRange(clip);
  if (in != nullptr) *in = range->dwIn;
  if (dur != nullptr) *dur = range->dwDur;
  return 0;
}

int hxClipSetPlace(void* clip, uint32_t in, uint32_t dur) {
  if (clip == nullptr) return -1;
  CTCRange* range = hxClipRange(clip);
  range->dwIn = in;
  range->dwDur = dur;
  return 0;
}

uint32_t hxClipGetMark(const void* clip) { return clip != nullptr ? Head(clip)->dwMark : 0u; }

int hxClipSetMark(void* clip, uint32_t mark) {
  if (clip == nullptr) return -1;
  Head(clip)->dwMark = mark;
  return 0;
}

int hxClipGetClip(const void* clip, HXCLIP* record) {
  if (clip == nullptr || record == nullptr) return -1;
  std::memcpy(record, hxClipRecord(clip), sizeof *record);
  return 0;
}

int hxClipSetRecord(void* clip, const HXCLIP* record) {
  if (clip == nullptr || record == nullptr) return -1;
  HXCLIP* target = hxClipRecord(clip);
  char* const name = target->pszClip;
  char* const file = target->pszFile;
  std::memmove(target, record, sizeof *target);
  target->pszClip = name;
  target->pszFile = file;
  return 0;
}

int hxClipGetString(char* dst, const char* src, size_t n) {
  if (n == 0) return 0;
  if (dst == nullptr) return -1;
  if (src == nullptr) src = "";
  const std::size_t length = BoundedLength(src, n);
  std::memcpy(dst, src, length);
  if (length < n) dst[length] = '\0';
  return 0;
}

// ---- Name helpers ----

int padClip(char* name, size_t n) {
  if (name == nullptr) return -1;
  const std::size_t length = BoundedLength(name, n);
  std::memset(name + length, ' ', n - length);
  name[n] = '\0';
  return 0;
}

int termClip(char* text, size_t n) {
  if (text == nullptr) return -1;
  if (BoundedLength(text, n + 1) > n) text[n] = '\0';
  return 0;
}

int strcmpClip(const unsigned char* a, const char* b) {
  static const unsigned char kEmpty[1] = {0};
  const unsigned char* left = a != nullptr ? a : kEmpty;
  const unsigned char* right = b != nullptr ? reinterpret_cast<const unsigned char*>(b) : kEmpty;
  bool leftEnded = false;
  bool rightEnded = false;
  for (std::size_t i = 0; i < kClipNameLength; ++i) {
    // Past its end a name reads as blanks; its bytes are not touched again.
    leftEnded = leftEnded || left[i] == 0;
    rightEnded = rightEnded || right[i] == 0;
    const int l = leftEnded ? ' ' : left[i];
    const int r = rightEnded ? ' ' : right[i];
    if (l != r) return l - r;
  }
  return 0;
}

int IsSpecialClip(const char* name) {
  if (name == nullptr) return 0;
  static const char* const kGenerators[] = {"::black", "::bars", "::test", "::vtr_tc"};
  for (const char* prefix : kGenerators) {
    if (BeginsWith(name, prefix)) return 1;
  }
  return 0;
}
