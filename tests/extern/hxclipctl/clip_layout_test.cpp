// The places of the clip object's fields, as a host built by another compiler
// of the same ABI reads and writes them by offset, and the empty state every
// constructor leaves.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <reelbin/hxclipctl.h>

#include "support/test_support.h"

namespace {

// The packed record's fields are read by value: the assertion macros bind
// references, which would be misaligned for the 8-byte fields.
const char* ClipPtr(const CClip& clip) { return clip.Record().pszClip; }
const char* FilePtr(const CClip& clip) { return clip.Record().pszFile; }
int64_t Created(const CClip& clip) { return clip.Record().llCreated; }

constexpr std::size_t kMasterRange = 1600;  // CTCRange part of a CMasterClip
constexpr std::size_t kMasterRecord = 1776; // HXCLIP part of a CMasterClip
constexpr std::size_t kClipRange = 48;      // CTCRange part of a plain CClip
constexpr std::size_t kClipRecord = 224;    // HXCLIP part of a plain CClip

template <typename T>
T ReadAt(const void* object, std::size_t offset) {
  T value;
  std::memcpy(&value, static_cast<const unsigned char*>(object) + offset, sizeof value);
  return value;
}

template <typename T>
void WriteAt(void* object, std::size_t offset, T value) {
  std::memcpy(static_cast<unsigned char*>(object) + offset, &value, sizeof value);
}

std::ptrdiff_t PartOffset(const void* object, const void* part) {
  return static_cast<const unsigned char*>(part) - static_cast<const unsigned char*>(object);
}

}  // namespace

TEST(ClipLayout, SizesAndPartsSitWhereHostsExpectThem) {
  EXPECT_EQ(sizeof(HXCLIP), 188u);
  EXPECT_EQ(sizeof(CMasterClip), 1968u);
  CMasterClip master;
  EXPECT_EQ(PartOffset(&master, &master.Range()), static_cast<std::ptrdiff_t>(kMasterRange));
  EXPECT_EQ(PartOffset(&master, &master.Record()), static_cast<std::ptrdiff_t>(kMasterRecord));
  EXPECT_EQ(PartOffset(&master, static_cast<CClip*>(&master)), 0);
  CClip clip;
  EXPECT_EQ(PartOffset(&clip, &clip.Range()), static_cast<std::ptrdiff_t>(kClipRange));
  EXPECT_EQ(PartOffset(&clip, &clip.Record()), static_cast<std::ptrdiff_t>(kClipRecord));
  // Both objects begin with their table pointer.
  const auto* masterTable = ReadAt<const int32_t*>(&master, 0);
  const auto* clipTable = ReadAt<const int32_t*>(&clip, 0);
  EXPECT_EQ(std::vector<int32_t>(masterTable, masterTable + 3), (std::vector<int32_t>{0, 1600, 1776}));
  EXPECT_EQ(std::vector<int32_t>(clipTable, clipTable + 3), (std::vector<int32_t>{0, 48, 224}));
  EXPECT_EQ(sizeof(CClip), 416u);
}

TEST(ClipLayout, MasterClipFieldsReadAndWriteThroughTheirOffsets) {
  CMasterClip clip("ALPHA");
  clip.qwValue = 0x1122334455667788ull;
  clip.dwMark = 1;
  clip.Range().dwIn = 5000;
  clip.Range().dwDur = 150;
  clip.Record().dwSrcIn = 100;
  clip.Record().dwSrcOut = 250;
  clip.Record().lOneFrame = -1;
  clip.SetCreationTime(0x0102030405060708ll);
  clip.Record().dwLineFlags = 0x100;
  clip.Record().dwRecIn = 7;
  clip.Record().dwRecOut = 9;

  EXPECT_EQ(ReadAt<uint64_t>(&clip, 8), 0x1122334455667788ull);
  EXPECT_EQ(ReadAt<uint32_t>(&clip, 20), 1u);
  EXPECT_EQ(ReadAt<uint32_t>(&clip, kMasterRange + 8), 5000u);
  EXPECT_EQ(ReadAt<uint32_t>(&clip, kMasterRange + 12), 150u);
  EXPECT_EQ(ReadAt<uint32_t>(&clip, kMasterRecord + 0), 100u);
  EXPECT_EQ(ReadAt<uint32_t>(&clip, kMasterRecord + 4), 250u);
  EXPECT_EQ(ReadAt<int32_t>(&clip, kMasterRecord + 16), -1);
  EXPECT_STREQ(ReadAt<const char*>(&clip, kMasterRecord + 36), "ALPHA");
  EXPECT_EQ(ReadAt<int64_t>(&clip, kMasterRecord + 68), 0x0102030405060708ll);
  EXPECT_EQ(ReadAt<uint32_t>(&clip, kMasterRecord + 76), 0x100u);
  EXPECT_EQ(ReadAt<uint32_t>(&clip, kMasterRecord + 84), 7u);
  EXPECT_EQ(ReadAt<uint32_t>(&clip, kMasterRecord + 88), 9u);

  WriteAt<uint64_t>(&clip, 8, 42);
  WriteAt<uint32_t>(&clip, 20, 2);
  WriteAt<uint32_t>(&clip, kMasterRange + 8, 10692000);
  WriteAt<uint32_t>(&clip, kMasterRange + 12, 1);
  WriteAt<uint32_t>(&clip, kMasterRecord + 8, 11);
  WriteAt<uint32_t>(&clip, kMasterRecord + 12, 12);
  WriteAt<uint32_t>(&clip, kMasterRecord + 24, 24);
  WriteAt<uint32_t>(&clip, kMasterRecord + 28, 28);
  EXPECT_EQ(clip.qwValue, 42u);
  EXPECT_EQ(clip.dwMark, 2u);
  EXPECT_EQ(clip.Range().dwIn, 10692000u);
  EXPECT_EQ(clip.Range().dwDur, 1u);
  EXPECT_EQ(clip.Record().dwRangeIn, 11u);
  EXPECT_EQ(clip.Record().dwRangeOut, 12u);
  EXPECT_EQ(clip.Record().dwUser1, 24u);
  EXPECT_EQ(clip.Record().dwUser2, 28u);
  // Reached through the part pointers a host gets with static_cast.
  EXPECT_EQ(clip.Range().dwIn, 10692000u);
  EXPECT_EQ(clip.Record().dwRangeOut, 12u);
}

TEST(ClipLayout, PlainClipFieldsReadAndWriteThroughTheirOffsets) {
  HXCLIP record{};
  char name[] = "EDL1";
  record.pszClip = name;
  record.dwSrcIn = 3;
  CClip clip(&record, 5000, 20, nullptr);
  clip.qwValue = 77;
  clip.dwMark = 1;
  EXPECT_EQ(ReadAt<uint64_t>(&clip, 8), 77u);
  EXPECT_EQ(ReadAt<uint32_t>(&clip, 20), 1u);
  EXPECT_EQ(ReadAt<uint32_t>(&clip, kClipRange + 8), 5000u);
  EXPECT_EQ(ReadAt<uint32_t>(&clip, kClipRange + 12), 20u);
  EXPECT_EQ(ReadAt<uint32_t>(&clip, kClipRecord + 0), 3u);
  EXPECT_STREQ(ReadAt<const char*>(&clip, kClipRecord + 36), "EDL1");

  WriteAt<uint32_t>(&clip, kClipRange + 8, 9);
  WriteAt<uint32_t>(&clip, kClipRecord + 4, 33);
  EXPECT_EQ(clip.Range().dwIn, 9u);
  EXPECT_EQ(clip.Record().dwSrcOut, 33u);
}

// Every constructor leaves every byte but the table pointers zero, with the
// creation time unset. The object is built over garbage to show it.
TEST(ClipLayout, EveryConstructorStartsFromAnEmptyClip) {
  struct Case {
    const char* what;
    CMasterClip* (*make)(void* place);
  };
  const std::vector<Case> cases = {
      {"default", [](void* p) { return new (p) CMasterClip(); }},
      {"null name", [](void* p) { return new (p) CMasterClip(static_cast<const char*>(nullptr)); }},
      {"null clip", [](void* p) { return new (p) CMasterClip(static_cast<const CClip*>(nullptr)); }},
      {"empty clip", [](void* p) {
         const CClip empty;
         return new (p) CMasterClip(&empty);
       }},
      {"copy of default", [](void* p) {
         const CMasterClip empty;
         return new (p) CMasterClip(empty);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    alignas(CMasterClip) unsigned char place[sizeof(CMasterClip)];
    std::memset(place, 0xAB, sizeof place);
    CMasterClip* clip = c.make(place);
    std::vector<std::size_t> dirty;
    for (std::size_t i = 8; i < kMasterRecord + sizeof(HXCLIP); ++i) {
      if (i >= kMasterRange && i < kMasterRange + 8) continue;  // CTCRange table pointer
      const bool created = i >= kMasterRecord + 68 && i < kMasterRecord + 76;
      if (place[i] != (created ? 0xFF : 0x00)) dirty.push_back(i);
    }
    EXPECT_EQ(dirty, std::vector<std::size_t>{});
    EXPECT_EQ(ClipPtr(*clip), nullptr);
    EXPECT_EQ(FilePtr(*clip), nullptr);
    EXPECT_EQ(Created(*clip), -1);
    clip->~CMasterClip();
  }
}

TEST(ClipLayout, PlainClipConstructorsStartEmpty) {
  struct Case {
    const char* what;
    CClip* (*make)(void* place);
  };
  const std::vector<Case> cases = {
      {"default", [](void* p) { return new (p) CClip(); }},
      {"null record", [](void* p) { return new (p) CClip(nullptr, 0, 0, nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    alignas(CClip) unsigned char place[sizeof(CClip)];
    std::memset(place, 0xAB, sizeof place);
    CClip* clip = c.make(place);
    std::vector<std::size_t> dirty;
    for (std::size_t i = 8; i < kClipRecord + sizeof(HXCLIP); ++i) {
      if (i >= kClipRange && i < kClipRange + 8) continue;
      const bool created = i >= kClipRecord + 68 && i < kClipRecord + 76;
      if (place[i] != (created ? 0xFF : 0x00)) dirty.push_back(i);
    }
    EXPECT_EQ(dirty, std::vector<std::size_t>{});
    clip->~CClip();
  }
}

// A clip object that a host laid out itself: its own table, its names at its
// own strings, its spare bytes zero. The layer reads and writes it through its
// table and never frees the host's strings (the sanitizer build would see it).
TEST(ClipLayout, AHostsOwnObjectIsWrittenThroughItsTable) {
  struct Case {
    const char* what;
    int32_t range;
    int32_t record;
    std::size_t size;
    bool namesInside;
  };
  const std::vector<Case> cases = {
      {"master layout", 1600, 1776, 1968, true},
      {"plain layout", 48, 224, 416, false},
      {"parts swapped", 1792, 1600, 1968, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    static int32_t table[3];
    table[0] = 0;
    table[1] = c.range;
    table[2] = c.record;
    std::vector<uint64_t> memory(c.size / 8, 0);
    void* object = memory.data();
    WriteAt<const int32_t*>(object, 0, table);
    char hostName[] = "HOSTNAME";
    char hostFile[] = "host.mov";
    WriteAt<char*>(object, static_cast<std::size_t>(c.record) + 36, hostName);
    WriteAt<char*>(object, static_cast<std::size_t>(c.record) + 44, hostFile);
    WriteAt<uint32_t>(object, static_cast<std::size_t>(c.record) + 4, 250);
    WriteAt<uint32_t>(object, static_cast<std::size_t>(c.range) + 8, 77);

    // Read through the table.
    const CMasterClip copy(static_cast<const CClip*>(object));
    EXPECT_EQ(rbtest::NameOf(copy), "HOSTNAME");
    EXPECT_EQ(rbtest::FileOf(copy), "host.mov");
    EXPECT_EQ(copy.Record().dwSrcOut, 250u);
    EXPECT_EQ(copy.Range().dwIn, 77u);

    // Written through the table: new names in the object or on the heap, the
    // host's strings untouched, the tables kept.
    CMasterClip other = rbtest::MakeClip("RENAMED", "other.mov", 5, 9);
    other.Range().dwIn = 300;
    ASSERT_EQ(hxClipCopy(object, &other), 0);
    EXPECT_STREQ(hostName, "HOSTNAME");
    EXPECT_STREQ(hostFile, "host.mov");
    EXPECT_EQ(ReadAt<const int32_t*>(object, 0), table);
    const char* name = ReadAt<const char*>(object, static_cast<std::size_t>(c.record) + 36);
    EXPECT_STREQ(name, "RENAMED");
    const auto* begin = static_cast<const char*>(object);
    EXPECT_EQ(name >= begin && name < begin + c.size, c.namesInside);
    EXPECT_EQ(ReadAt<uint32_t>(object, static_cast<std::size_t>(c.range) + 8), 300u);
    EXPECT_EQ(ReadAt<uint32_t>(object, static_cast<std::size_t>(c.record) + 0), 5u);
    ASSERT_EQ(hxClipSetClipName(object, std::string(100, 'L').c_str()), 0);
    EXPECT_EQ(std::string(ReadAt<const char*>(object, static_cast<std::size_t>(c.record) + 36)), std::string(100, 'L'));
    hxClipDestroy(object);
    EXPECT_EQ(ReadAt<const char*>(object, static_cast<std::size_t>(c.record) + 36), nullptr);
  }
}

// The range part's one operation, as a Microsoft host's virtual destructor
// call reaches it, releases the clip's names.
TEST(ClipLayout, TheRangePartsDestructorSlotReleasesTheNames) {
  for (const bool master : {true, false}) {
    SCOPED_TRACE(master ? "CMasterClip" : "CClip");
    std::vector<uint64_t> memory(HXMASTERCLIP_SIZE / 8);
    void* object = memory.data();
    if (master) {
      hxMasterClipInit(object);
    } else {
      hxClipInit(object);
    }
    ASSERT_EQ(hxClipSetClipName(object, std::string(200, 'N').c_str()), 0);
    CTCRange* range = hxClipRange(object);
    ASSERT_NE(range->pOps, nullptr);
    EXPECT_EQ(range->pOps->pfnDestroy(range, 0), range);
    const char* name = hxClipRecord(object)->pszClip;
    EXPECT_EQ(name, nullptr);
  }
}
