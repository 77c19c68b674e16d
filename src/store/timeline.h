// The rules of the timeline and of the clip key, in one place.
//
// Clips lie end to end in name order: the first starts at 0, each further one
// at the previous clip's in point plus its duration plus the clip spacing. In
// point plus duration is an exclusive end; all of it is unsigned 32-bit
// arithmetic that wraps, so a negative spacing makes clips overlap by that
// many frames, and a layout applies no upper bound.
//
//   0          in+dur   +spacing
//   |== clip A ==|.........|== clip B ==|.........|== clip C ==|
//
// So after a layout the clip of rank r (0 for the first) starts at the sum of
// the durations before it plus r times the spacing, modulo 2^32.
//
// The spacing 10692000 switches the layout off: in points stay as they are
// until another spacing is set, which lays everything out at once.
//
// A new clip's in point and duration are clamped to what the timeline holds:
// no in point above 10692000, and in point plus duration at most 10692001
// unless the source length is exactly 10692000.
//
// Clip keys: a clip name has at most eight significant characters. A key
// agrees with a stored name over min(length of the key, 8) characters; names
// order by unsigned bytes, a prefix first, a null name before every name.
#pragma once

#include <cstddef>
#include <cstdint>

#include <reelbin/reelbin.h>

namespace timeline {

inline constexpr size_t kNameChars = RBN_NAME_LENGTH;
inline constexpr int32_t kDefaultSpacing = RBN_SPACING_DEFAULT;
// The clip spacing that switches the layout off.
inline constexpr int32_t kLayoutOff = RBN_SPACING_OFF;
// The largest in point the clamp leaves, and the bound of in point plus duration.
inline constexpr uint32_t kMaxIn = RBN_MAX_TIMELINE_IN;
inline constexpr uint32_t kMaxEnd = RBN_MAX_TIMELINE_IN + 1;

// Where the clip after a clip at in with duration dur starts.
constexpr uint32_t NextIn(uint32_t in, uint32_t dur, int32_t spacing) noexcept {
  return in + dur + static_cast<uint32_t>(spacing);
}

// The frames a negative spacing overlaps each clip with the next; 0 for any other.
constexpr uint64_t Overlap(int32_t spacing) noexcept {
  return spacing < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(spacing)) : 0;
}

// Where a layout puts the clip of the given rank, from the exact sum of the
// durations before it, on the timeline unwrapped: its in point is this
// modulo 2^32. For a spacing that is not negative it rises with the rank; a
// negative one takes the overlap off per clip before, which rises too while
// no clip is shorter than the overlap.
constexpr uint64_t LaidOutStart(uint64_t durationsBefore, uint64_t rank, int32_t spacing) noexcept {
  if (spacing >= 0) return durationsBefore + rank * static_cast<uint32_t>(spacing);
  return durationsBefore - rank * Overlap(spacing);
}

// Whether a clip at in with duration dur shows the timeline position; the
// difference wraps like the timeline.
constexpr bool Holds(uint32_t in, uint32_t dur, uint32_t position) noexcept { return position - in < dur; }

struct Place {
  uint32_t in;
  uint32_t dur;
};

// The in point cut to the largest the timeline holds.
constexpr uint32_t CapIn(uint32_t in) noexcept { return in > kMaxIn ? kMaxIn : in; }

// A clip of the given source length at in, made to fit: the in point capped,
// the whole length as duration where it fits, else up to the bound.
constexpr Place Fit(uint32_t in, uint32_t length) noexcept {
  in = CapIn(in);
  return Place{in, (in + length <= kMaxIn || length == kMaxIn) ? length : kMaxEnd - in};
}

// A new clip's place as the timeline can hold it; length is the clip's
// source length (out minus in, wrapping). A place that fits its source and
// ends past 1 is kept.
constexpr Place Clamp(Place place, uint32_t length) noexcept {
  if (place.in + place.dur > length || place.in + place.dur <= 1) return Fit(place.in, length);
  return place;
}

// Name order: unsigned bytes, a prefix first, a null name before every name.
constexpr bool NameBefore(const char* a, const char* b) noexcept {
  if (a == nullptr || b == nullptr) return a == nullptr && b != nullptr;
  for (;; ++a, ++b) {
    const auto x = static_cast<unsigned char>(*a);
    const auto y = static_cast<unsigned char>(*b);
    if (x != y) return x < y;
    if (x == 0) return false;
  }
}

// The length of a name, counted no further than n characters, as strnlen
// does: the names' rules look at a few bytes, which a call costs more than.
constexpr size_t BoundedLength(const char* text, size_t n) noexcept {
  size_t length = 0;
  while (length < n && text[length] != '\0') ++length;
  return length;
}

// Whether a stored name agrees with a key of keyLength characters over
// min(keyLength, 8) characters (strncmp: a name that ends first differs).
constexpr bool KeyAgrees(const char* stored, const char* key, size_t keyLength) noexcept {
  const size_t n = keyLength < kNameChars ? keyLength : kNameChars;
  for (size_t i = 0; i < n; ++i) {
    if (stored[i] != key[i]) return false;
    if (stored[i] == '\0') return true;
  }
  return true;
}

}  // namespace timeline
