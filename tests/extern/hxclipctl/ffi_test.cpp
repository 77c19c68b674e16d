// What a host without C headers (ctypes, C#, Rust) relies on: it allocates a
// clip object from the sizes the layer reports and reads names through the
// getters, never through the record's unaligned pointers.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <reelbin/hxclipctl.h>

namespace {

// A block of raw memory of the reported size and alignment, as an FFI host
// allocates one.
struct RawClip {
  RawClip(uint32_t size, uint32_t align) : bytes(size + align, 0xA5) {
    auto address = reinterpret_cast<uintptr_t>(bytes.data());
    address = (address + align - 1) / align * align;
    at = reinterpret_cast<void*>(address);
  }
  std::vector<unsigned char> bytes;
  void* at;
};

}  // namespace

TEST(ClipFfi, SizesAndAlignmentsAreTheClassesOwn) {
  EXPECT_EQ(hxMasterClipSize(), sizeof(CMasterClip));
  EXPECT_EQ(hxMasterClipAlign(), alignof(CMasterClip));
  EXPECT_EQ(hxClipSize(), sizeof(CClip));
  EXPECT_EQ(hxClipAlign(), alignof(CClip));
  EXPECT_EQ(hxMasterClipSize(), HXMASTERCLIP_SIZE);
  EXPECT_EQ(hxClipSize(), HXCLIP_SIZE);
}

TEST(ClipFfi, GettersReturnTheStoredNames) {
  struct Case {
    const char* what;
    bool master;
    std::string name;
    std::string file;
  };
  const std::string longName(300, 'N');
  const std::string longFile(2000, 'F');
  for (const Case& c : std::vector<Case>{{"master, short names", true, "ALPHA", "/media/alpha.mxf"},
                                         {"master, names on the heap", true, longName, longFile},
                                         {"plain clip", false, "BETA", "/media/beta.mxf"}}) {
    SCOPED_TRACE(c.what);
    RawClip raw(c.master ? hxMasterClipSize() : hxClipSize(), c.master ? hxMasterClipAlign() : hxClipAlign());
    if (c.master) {
      hxMasterClipInit(raw.at);
    } else {
      hxClipInit(raw.at);
    }
    EXPECT_STREQ(hxClipGetClipName(raw.at), "");
    EXPECT_STREQ(hxClipGetFileName(raw.at), "");
    ASSERT_EQ(hxClipSetClipName(raw.at, c.name.c_str()), 0);
    ASSERT_EQ(hxClipSetName(raw.at, c.file.c_str()), 0);
    EXPECT_EQ(hxClipGetClipName(raw.at), c.name);
    EXPECT_EQ(hxClipGetFileName(raw.at), c.file);
    // The getters answer the record's own pointers, not a copy; the packed
    // record's pointers are read by value.
    const char* const storedName = hxClipRecord(raw.at)->pszClip;
    const char* const storedFile = hxClipRecord(raw.at)->pszFile;
    EXPECT_EQ(hxClipGetClipName(raw.at), storedName);
    EXPECT_EQ(hxClipGetFileName(raw.at), storedFile);
    ASSERT_EQ(hxClipSetName(raw.at, nullptr), 0);
    EXPECT_STREQ(hxClipGetFileName(raw.at), "");
    EXPECT_EQ(hxClipGetClipName(raw.at), c.name);
    hxClipDestroy(raw.at);
  }
}

TEST(ClipFfi, GettersOfANullClipAreNull) {
  EXPECT_EQ(hxClipGetClipName(nullptr), nullptr);
  EXPECT_EQ(hxClipGetFileName(nullptr), nullptr);
}

TEST(ClipFfi, GettersReadAHostsOwnPointers) {
  // A host's object whose names point at the host's strings.
  CMasterClip clip;
  char name[] = "HOSTNAME";
  char file[] = "/host/file.mxf";
  hxClipRecord(&clip)->pszClip = name;
  hxClipRecord(&clip)->pszFile = file;
  EXPECT_EQ(hxClipGetClipName(&clip), name);
  EXPECT_EQ(hxClipGetFileName(&clip), file);
  hxClipRecord(&clip)->pszClip = nullptr;
  hxClipRecord(&clip)->pszFile = nullptr;
}
