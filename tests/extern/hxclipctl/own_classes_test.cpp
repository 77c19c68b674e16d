// The terms of hxclipctl.h for a host's own clip classes: which bytes of a
// host's object the layer writes when it copies a clip in, and what it frees.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <reelbin/hxclipctl.h>

#include "support/test_support.h"

namespace {

constexpr unsigned char kHostByte = 0xA5;

struct Range {
  std::size_t from;
  std::size_t to;  // exclusive
};

bool Inside(std::size_t at, const std::vector<Range>& ranges) {
  for (const Range& r : ranges) {
    if (at >= r.from && at < r.to) return true;
  }
  return false;
}

// A host's object of the given layout: its own table, its own operations
// pointer, every other byte the host's, but for the head and names the
// terms ask it to clear.
struct HostObject {
  HostObject(int32_t range, int32_t record, std::size_t size) : table{0, range, record}, bytes(size) {
    std::memset(bytes.data(), kHostByte, size);
    const int32_t* at = table;
    std::memcpy(bytes.data(), &at, sizeof at);
    std::memset(bytes.data() + 8, 0, 40);
    const void* ops = &table;
    std::memcpy(bytes.data() + range, &ops, sizeof ops);
    char* none = nullptr;
    std::memcpy(bytes.data() + record + 36, &none, sizeof none);
    std::memcpy(bytes.data() + record + 44, &none, sizeof none);
  }
  void* Object() { return bytes.data(); }
  int32_t table[3];
  std::vector<unsigned char> bytes;
};

}  // namespace

TEST(OwnClasses, ACopyWritesOnlyTheLayersBytes) {
  struct Case {
    const char* what;
    int32_t range;
    int32_t record;
    std::size_t size;
    bool nameArea;
  };
  for (const Case& c : std::vector<Case>{{"master layout", 1600, 1776, 1968, true},
                                         {"parts swapped", 1792, 1600, 1968, true},
                                         {"no room for names", 48, 224, 416, false}}) {
    SCOPED_TRACE(c.what);
    HostObject host(c.range, c.record, c.size);
    const std::vector<unsigned char> before = host.bytes;
    CMasterClip source = rbtest::MakeClip("ALPHA", "/media/alpha.mxf", 10, 90);
    source.Range().dwIn = 400;
    source.dwMark = 1;
    ASSERT_EQ(hxClipCopy(host.Object(), &source), 0);

    const auto range = static_cast<std::size_t>(c.range);
    const auto record = static_cast<std::size_t>(c.record);
    const std::size_t first = range < record ? range : record;
    std::vector<Range> layers = {{8, 48}, {range + 8, range + 176}, {record, record + 188}};
    if (c.nameArea) layers.push_back({48, first});
    for (std::size_t at = 0; at < c.size; ++at) {
      if (!Inside(at, layers)) {
        ASSERT_EQ(host.bytes[at], before[at]) << "byte " << at << " is the host's, but the copy wrote it";
      }
    }
    // The names went to the name area when there is one, else to the heap.
    EXPECT_EQ(hxClipGetClipName(host.Object()), std::string("ALPHA"));
    EXPECT_EQ(hxClipGetFileName(host.Object()), std::string("/media/alpha.mxf"));
    const auto* name = reinterpret_cast<const unsigned char*>(hxClipGetClipName(host.Object()));
    const auto* file = reinterpret_cast<const unsigned char*>(hxClipGetFileName(host.Object()));
    EXPECT_EQ(name == host.bytes.data() + 48, c.nameArea);
    EXPECT_EQ(file == host.bytes.data() + 112, c.nameArea);
    hxClipDestroy(host.Object());
    EXPECT_EQ(hxClipGetClipName(host.Object()), std::string(""));
  }
}

TEST(OwnClasses, TheHostsOwnStringsAreNeverFreed) {
  // The sanitizer builds fail on a free of the host's strings, and on a leak
  // of the heap names that hxClipDestroy releases.
  HostObject host(48, 224, 416);
  std::string name = "HOSTNAME";
  std::string file = "/host/file.mxf";
  char* namePtr = name.data();
  char* filePtr = file.data();
  std::memcpy(host.bytes.data() + 224 + 36, &namePtr, sizeof namePtr);
  std::memcpy(host.bytes.data() + 224 + 44, &filePtr, sizeof filePtr);
  ASSERT_EQ(hxClipSetClipName(host.Object(), std::string(200, 'L').c_str()), 0);
  CMasterClip source = rbtest::MakeClip("BETA", "/media/beta.mxf");
  ASSERT_EQ(hxClipCopy(host.Object(), &source), 0);
  EXPECT_EQ(name, "HOSTNAME");
  EXPECT_EQ(file, "/host/file.mxf");
  EXPECT_EQ(hxClipGetClipName(host.Object()), std::string("BETA"));
  hxClipDestroy(host.Object());
}
