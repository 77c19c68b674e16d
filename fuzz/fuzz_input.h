// What the fuzz targets share: the input as a stream of choices, the values
// a host is likely to get wrong (names, points, spacings), a driven clock and
// a quiet log.
//
// Every choice is taken from the input; once it runs out, every further
// choice is 0, so that each input is a finite, repeatable program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#if defined(_WIN32)
#  include <process.h>
#else
#  include <unistd.h>
#endif

#include <reelbin/hxedlconv.h>
#include <reelbin/hxsync.h>
#include <reelbin/hxutil.h>
#include <reelbin/reelbin.h>

#include "support/store_check.h"

namespace rbfuzz {

// A file in the temporary folder of this process's own, for a target's EDLs:
// runs side by side do not meet.
inline std::filesystem::path TempFile(const std::string& stem) {
#if defined(_WIN32)
  const int pid = _getpid();
#else
  const int pid = static_cast<int>(getpid());
#endif
  std::error_code error;
  return std::filesystem::temp_directory_path(error) / (stem + "-" + std::to_string(pid) + ".edl");
}

class Input {
public:
  Input(const uint8_t* data, size_t size) noexcept : m_data(data), m_size(size) {}

  bool Empty() const noexcept { return m_used >= m_size; }
  uint8_t Byte() noexcept { return Empty() ? 0 : m_data[m_used++]; }
  uint16_t U16() noexcept { return static_cast<uint16_t>(Byte() | Byte() << 8); }
  uint32_t U32() noexcept { return static_cast<uint32_t>(U16()) | static_cast<uint32_t>(U16()) << 16; }
  uint64_t U64() noexcept { return static_cast<uint64_t>(U32()) | static_cast<uint64_t>(U32()) << 32; }
  bool Bit() noexcept { return (Byte() & 1) != 0; }
  // One of n, n > 0.
  uint32_t Pick(size_t n) noexcept { return static_cast<uint32_t>(Byte() % n); }
  // Up to max raw bytes.
  std::string Bytes(size_t max) {
    const size_t length = Pick(max + 1);
    std::string text;
    for (size_t i = 0; i < length; ++i) text.push_back(static_cast<char>(Byte()));
    return text;
  }

  // Frame counts near the edges the library must handle.
  uint32_t Point() noexcept {
    static const uint32_t kEdges[] = {0,           1,           2,          99,         100,
                                      0x7FFFFFFF,  0x80000000,  0x80000001, 0x80000002, 0xFFFFFFFE,
                                      0xFFFFFFFF,  10691999,    10692000,   10692001,   5346000};
    const uint8_t how = Byte();
    if (how < 160) return kEdges[how % (sizeof kEdges / sizeof kEdges[0])] + (how >= 150 ? Byte() % 3 : 0);
    return U32();
  }
  int32_t Spacing() noexcept {
    static const int32_t kSpacings[] = {-1, 0, 300, 10692000, -300, 1, 10691999, INT32_MIN, INT32_MAX, -2};
    const uint8_t how = Byte();
    if (how < 200) return kSpacings[how % (sizeof kSpacings / sizeof kSpacings[0])];
    return static_cast<int32_t>(U32());
  }

  // A clip name, or nothing (null) when null is allowed.
  struct Name {
    bool null;
    std::string text;
  };
  Name ClipName() {
    static const char* const kNames[] = {
        "",         "        ", "A",         "AB",        "AB      ",  "ABAAAAAA", "ABCDEFGH", "ABCDEFGHIJK",
        "ABCDEFG ", " lead",    "\xE9t\xE9", "\x01ctl",   "::Black",   "::BLACK2", "::Bars",   "::Test",
        "::VTR_TC", "::Film",   "::Edit",    "~~tilde",   "::colon",   ":single",  "~single",  "zz",
        "AB CD",    "AA000001", "\x7F\xFF",  "12345678",
    };
    const uint8_t how = Byte();
    if (how < 8) return {true, ""};
    if (how < 200) return {false, kNames[how % (sizeof kNames / sizeof kNames[0])]};
    std::string text = Bytes(12);
    text = text.substr(0, std::strlen(text.c_str()));  // a name ends at its first zero
    return {false, text};
  }
  std::string FileName() {
    static const char* const kFiles[] = {"", "a.mov", "A.MOV", "b.mov", "\xE9.mxf", "dir/clip.mxf"};
    const uint8_t how = Byte();
    if (how < 220) return kFiles[how % (sizeof kFiles / sizeof kFiles[0])];
    std::string text = Bytes(16);
    return text.substr(0, std::strlen(text.c_str()));
  }

private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_used = 0;
};

// A clip object made from the input: names, points, timeline values, marks,
// times and the record's other fields.
inline CMasterClip MakeClip(Input& in) {
  CMasterClip clip;
  const Input::Name name = in.ClipName();
  clip.SetClipName(name.null ? nullptr : name.text.c_str());
  const std::string file = in.FileName();
  clip.SetName(in.Pick(16) == 0 ? nullptr : file.c_str());
  clip.Record().dwSrcIn = in.Point();
  clip.Record().dwSrcOut = in.Point();
  clip.Range().dwIn = in.Point();
  clip.Range().dwDur = in.Point();
  static const uint32_t kMarks[] = {0, 1, 2, 0xFFFFFFFF};
  clip.dwMark = kMarks[in.Pick(4)];
  clip.Record().lOneFrame = in.Bit() ? -1 : 0;
  clip.Record().llCreated = in.Bit() ? -1 : static_cast<int64_t>(in.U64() % 1000);
  clip.Record().dwRangeIn = in.Point();
  clip.Record().dwRangeOut = in.Point();
  return clip;
}

// A name as a host hands it over: a heap block of exactly the name and its
// zero, or (unterminated) exactly eight bytes without one, so that a read
// past it is caught.
inline std::unique_ptr<char[]> HostName(const Input::Name& name, bool unterminated) {
  if (name.null) return nullptr;
  if (unterminated) {
    std::unique_ptr<char[]> field(new char[8]);
    std::memset(field.get(), 'Q', 8);
    std::memcpy(field.get(), name.text.data(), std::min<size_t>(name.text.size(), 8));
    for (size_t i = 0; i < 8; ++i) {
      if (field[i] == '\0') field[i] = 'Q';
    }
    return field;
  }
  std::unique_ptr<char[]> text(new char[name.text.size() + 1]);
  std::memcpy(text.get(), name.text.c_str(), name.text.size() + 1);
  return text;
}

// A driven clock and a log that goes nowhere, for as long as one input runs.
class Host {
public:
  Host() {
    s_now = 1000;
    vsyncSetClock(&Host::Now);
    hxSetLogSink(&Host::Discard, nullptr);
  }
  ~Host() {
    vsyncSetClock(nullptr);
    hxSetLogSink(nullptr, nullptr);
  }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  static void Advance(uint32_t ms) noexcept { s_now += ms; }

private:
  static uint32_t Now() { return s_now; }
  static void Discard(void*, uint32_t, const char*) {}
  static inline uint32_t s_now = 0;
};

// Stops the run on a broken invariant, with what broke, so that libFuzzer
// keeps the input and the replay fails on it.
// The input of an EDL reader's target: its first byte chooses the settings
// (none, the defaults, or a rate and counting of the next two bytes, not all
// of them valid); from the fourth byte on it is the text, in a buffer of
// exactly its length with no zero after it, so that a read past it is caught.
struct EdlText {
  EdlText(const uint8_t* data, size_t size) {
    Input in(data, size);
    edlInitEdlListStruct(&settings);
    const uint8_t how = in.Byte();
    given = how % 3 != 0;
    if (how % 3 == 2) {
      static const uint32_t kRates[] = {24, 25, 30, 50, 60, 29, 0};
      settings.dwFrameRate = kRates[in.Pick(7)];
      settings.dwDropFrame = in.Pick(3);
    }
    const size_t skip = size > 3 ? 3 : size;
    length = size - skip;
    bytes.reset(new char[length != 0 ? length : 1]);
    if (length != 0) std::memcpy(bytes.get(), data + skip, length);
  }
  const char* text() const noexcept { return length != 0 ? bytes.get() : nullptr; }
  // The settings to read with: null for the library's defaults.
  const EDLLISTSTRUCT* Chosen() const noexcept { return given ? &settings : nullptr; }

  EDLLISTSTRUCT settings;
  bool given = false;
  std::unique_ptr<char[]> bytes;
  size_t length = 0;
};

inline void Require(bool holds, const char* what, const std::string& detail = "") {
  if (holds) return;
  std::fprintf(stderr, "invariant broken: %s %s\n", what, detail.c_str());
  std::abort();
}

inline void RequireStoreSound(void* handle) {
  const std::string problem = rbcheck::Problem(handle);
  Require(problem.empty(), "store:", problem);
}

}  // namespace rbfuzz
