// The bytes of a clip object that a host can read back, for tests that
// compare clips byte for byte: the head's data, the range part after its
// operations table, and the record but for its two name pointers (their
// texts are compared as names). The name area between the head and the
// parts is the clip-control layer's storage, not data. Header-only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <reelbin/hxclipctl.h>

namespace rbtest {

// A run of bytes in one of a clip's three places.
struct Span {
  int part;  // 0 the head, 1 the range part, 2 the record
  size_t from;
  size_t to;
};

constexpr Span kObservable[] = {{0, 8, sizeof(HXCLIPHEAD)},
                                {1, 8, sizeof(CTCRange)},
                                {2, 0, offsetof(HXCLIP, pszClip)},
                                {2, offsetof(HXCLIP, pszFile) + sizeof(char*), sizeof(HXCLIP)}};

// The reserved bytes of the three places: what the library never reads but
// every copy keeps.
constexpr Span kReserved[] = {{0, 16, 20}, {0, 24, 32}, {0, 40, 48}, {1, 16, 176}, {2, 20, 24},
                              {2, 32, 36}, {2, 52, 68}, {2, 80, 84}, {2, 92, 188}};

inline uint8_t* PartOf(CMasterClip& clip, int part) {
  if (part == 0) return reinterpret_cast<uint8_t*>(static_cast<HXCLIPHEAD*>(&clip));
  if (part == 1) return reinterpret_cast<uint8_t*>(&clip.Range());
  return reinterpret_cast<uint8_t*>(&clip.Record());
}

inline const uint8_t* PartOf(const CMasterClip& clip, int part) {
  return PartOf(const_cast<CMasterClip&>(clip), part);
}

// Where two clips' observable bytes first differ ("head byte 16: 1 against
// 0"), or "" when they agree.
inline std::string FirstDifference(const CMasterClip& a, const CMasterClip& b) {
  static const char* const kParts[] = {"head", "range part", "record"};
  for (const Span& span : kObservable) {
    const uint8_t* x = PartOf(a, span.part);
    const uint8_t* y = PartOf(b, span.part);
    for (size_t i = span.from; i < span.to; ++i) {
      if (x[i] != y[i]) {
        return std::string(kParts[span.part]) + " byte " + std::to_string(i) + ": " + std::to_string(x[i]) +
               " against " + std::to_string(y[i]);
      }
    }
  }
  return "";
}

}  // namespace rbtest
