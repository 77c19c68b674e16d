// The stored form of a clip: a copy out of it gives back every byte a copy
// of the original object gives, whatever its names and reserved bytes hold,
// and a clip whose copy cannot be allocated is not stored.
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/stored_clip.h"
#include "support/alloc_failure.h"
#include "support/clip_bytes.h"

namespace {

using rbtest::FirstDifference;
using rbtest::kReserved;
using rbtest::PartOf;
using rbtest::Span;

std::string Text(const char* name) { return name != nullptr ? "\"" + std::string(name) + "\"" : "null"; }

// Every observable byte of two clips, and their names, alike.
void ExpectSameClip(CMasterClip& actual, CMasterClip& expected) {
  EXPECT_EQ(Text(actual.Record().pszClip), Text(expected.Record().pszClip));
  EXPECT_EQ(Text(actual.Record().pszFile), Text(expected.Record().pszFile));
  EXPECT_EQ(FirstDifference(actual, expected), "");
}

// Reserved data: none, every reserved byte set, or one byte at each end of
// every span.
enum class Reserved { kNone, kAll, kEdges };

CMasterClip Original(const char* name, const char* file, Reserved reserved) {
  CMasterClip clip(name);
  clip.SetName(file);
  clip.qwValue = 0x0123456789ABCDEFull;
  clip.dwMark = 2;
  clip.Range().dwIn = 10692000;
  clip.Range().dwDur = 77;
  HXCLIP& record = clip.Record();
  record.dwSrcIn = 5;
  record.dwSrcOut = 0xFFFFFFFFu;
  record.dwRangeIn = 1;
  record.dwRangeOut = 2;
  record.lOneFrame = -1;
  record.dwUser1 = 3;
  record.dwUser2 = 4;
  record.llCreated = -1;
  record.dwLineFlags = 0x100;
  record.dwRecIn = 6;
  record.dwRecOut = 7;
  for (const Span& span : kReserved) {
    uint8_t* part = PartOf(clip, span.part);
    if (reserved == Reserved::kAll) std::memset(part + span.from, 0xFF, span.to - span.from);
    if (reserved == Reserved::kEdges) {
      part[span.from] = 0xA5;
      part[span.to - 1] = 0x5A;
    }
  }
  return clip;
}

}  // namespace

TEST(StoredClip, ACopyOutGivesBackEveryByteOfTheOriginal) {
  const std::string name14(14, 'n');
  const std::string name15(15, 'N');
  const std::string file48(48, 'f');
  const std::string file49(49, 'F');
  const std::string file70(70, 'g');
  const std::string file71(71, 'G');
  const std::string file2000(2000, 'p');
  Folders folders;
  struct Case {
    const char* name;
    const char* file;
    Reserved reserved;
  };
  for (const Case& c : std::vector<Case>{
           {"ABCDEFGH", "/srv/media/archive/reel_0000001/take_01_av.mxf", Reserved::kNone},
           {nullptr, nullptr, Reserved::kNone},
           {"", "", Reserved::kNone},
           {name14.c_str(), file48.c_str(), Reserved::kAll},
           {name15.c_str(), file49.c_str(), Reserved::kEdges},
           {"ABCDEFGH", file70.c_str(), Reserved::kNone},
           {"ABCDEFGH", file71.c_str(), Reserved::kNone},
           {"A", file2000.c_str(), Reserved::kEdges},
           {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "a.mov", Reserved::kAll},
       }) {
    SCOPED_TRACE(Text(c.name) + " " + Text(c.file).substr(0, 60));
    CMasterClip original = Original(c.name, c.file, c.reserved);
    CMasterClip expected(original);
    expected.ResetIn(12345);
    const StoredClip stored(original, folders);
    // A target that held another clip before: every copied byte is written.
    CMasterClip out = Original("OLD", "old.mov", Reserved::kAll);
    ASSERT_EQ(stored.CopyTo(&out, 12345), 0);
    ExpectSameClip(out, expected);
  }
}

TEST(StoredClip, RenamedAndMovedItKeepsEverythingElse) {
  CMasterClip original = Original("ABCDEFGH", "a.mov", Reserved::kEdges);
  Folders folders;
  StoredClip stored(original, folders);
  stored.SetClipName("LONGER THAN FIFTEEN");
  stored.SetPlace(9, 10);
  stored.SetMark(0);
  CMasterClip expected(original);
  expected.SetClipName("LONGER THAN FIFTEEN");
  expected.Range().dwIn = 9;
  expected.Range().dwDur = 10;
  expected.dwMark = 0;
  CMasterClip out;
  ASSERT_EQ(stored.CopyTo(&out, 9), 0);
  ExpectSameClip(out, expected);
  EXPECT_EQ(stored.In(), 9u);
  EXPECT_EQ(stored.Duration(), 10u);
}

TEST(StoredClip, OutOfMemoryMakesNoStoredClip) {
  const std::string longName(20, 'L');
  const std::string longFile(100, 'F');
  Folders folders;
  struct Case {
    const char* what;
    size_t failing;
    Reserved reserved;
  };
  for (const Case& c : std::vector<Case>{
           {"the long file name", longFile.size() + 1, Reserved::kNone},
           {"the side block", StoredClip::SideBlockBytes(), Reserved::kEdges},
           {"the small side block", StoredClip::SeldomBlockBytes(), Reserved::kNone},
       }) {
    SCOPED_TRACE(c.what);
    // The clip name is allocated first: a later failure must give it back
    // (the leak checker of the sanitizer build sees one that is not).
    const CMasterClip original = Original(longName.c_str(), longFile.c_str(), c.reserved);
    rbtest::FailNextAllocationOf(c.failing);
    EXPECT_THROW((StoredClip{original, folders}), std::bad_alloc);
    EXPECT_TRUE(rbtest::AllocationFailed());
  }
}

// The record fields and the 8-byte value that only some clips set, each on
// its own in a clip whose reserved bytes are all zero: a copy out gives each
// back, and the others as zero.
TEST(StoredClip, EachSeldomFieldComesBackOnItsOwn) {
  Folders folders;
  struct Case {
    const char* field;
    void (*set)(CMasterClip&);
  };
  for (const Case& c : std::vector<Case>{
           {"none", [](CMasterClip&) {}},
           {"8-byte value", [](CMasterClip& clip) { clip.qwValue = 0x8000000000000000ull; }},
           {"range start", [](CMasterClip& clip) { clip.Record().dwRangeIn = 1; }},
           {"range end", [](CMasterClip& clip) { clip.Record().dwRangeOut = 0x80000000u; }},
           {"one-frame marker", [](CMasterClip& clip) { clip.Record().lOneFrame = -1; }},
           {"second extra value", [](CMasterClip& clip) { clip.Record().dwUser2 = 9; }},
           {"line flags", [](CMasterClip& clip) { clip.Record().dwLineFlags = 0x100; }},
           {"record in", [](CMasterClip& clip) { clip.Record().dwRecIn = 10692000; }},
           {"record out", [](CMasterClip& clip) { clip.Record().dwRecOut = 2; }},
       }) {
    SCOPED_TRACE(c.field);
    CMasterClip original("ABCDEFGH");
    original.SetName("/media/a.mov");
    original.Record().dwSrcIn = 3;
    original.Record().dwSrcOut = 300;
    original.Record().dwUser1 = 4;
    original.Record().llCreated = 1234567890123;
    original.dwMark = 1;
    c.set(original);
    CMasterClip expected(original);
    expected.ResetIn(77);
    const StoredClip stored(original, folders);
    CMasterClip out = Original("OLD", "old.mov", Reserved::kAll);
    ASSERT_EQ(stored.CopyTo(&out, 77), 0);
    ExpectSameClip(out, expected);
  }
}

// A file name comes back whole, and as one text, whether it is kept whole
// inline, whole on the heap or in two pieces, the folder in the table.
TEST(StoredClip, AFileNameComesBackWholeHoweverItIsKept) {
  const std::string leaf30(30, 'l');
  const std::string longest = "/" + std::string(StoredClip::kMaxPieced - 1 - leaf30.size() - 1, 'd') + "/" + leaf30;
  ASSERT_EQ(longest.size(), StoredClip::kMaxPieced);
  struct Case {
    std::string file;
    size_t folders;  // folders the clip holds in the table
  };
  for (const Case& c : std::vector<Case>{
           {"", 0},
           {std::string(30, 'a'), 0},                                  // whole inline
           {std::string(31, 'a'), 0},                                  // no folder: whole on the heap
           {"/srv/media/projects/news_/bin_0001/" + leaf30, 1},        // in pieces
           {"/srv/media/projects/news_/bin_0001/" + leaf30 + "x", 0},  // the rest too long for the slot
           {"C:\\media\\projects\\bin_0001\\clip_0001.mxf", 1},        // the last separator either way
           {"/srv/media/projects/news_/bin_0001\\A/b.mxf", 1},
           {"/srv/media/projects/news_/bin_0001/reel_0002/", 1},      // nothing after the folder
           {"/" + std::string(30, 'x'), 1},                            // the root folder
           {longest, 1},
           {"/" + longest, 0},  // past the longest kept in pieces
       }) {
    SCOPED_TRACE(c.file.substr(0, 60));
    Folders folders;
    {
      CMasterClip original = Original("ABCDEFGH", c.file.c_str(), Reserved::kNone);
      CMasterClip expected(original);
      expected.ResetIn(5);
      const StoredClip stored(original, folders);
      EXPECT_EQ(folders.Count(), c.folders);
      EXPECT_STREQ(StoredClip::FilePath(stored).Text(), c.file.c_str());
      // Targets whose file name the layer kept in place, or on its heap
      // (which the copy must free: the leak checker sees one it does not).
      for (const std::string& old : {std::string("/old/folder/of/another/clip/old.mov"), std::string(2000, 'o')}) {
        CMasterClip out = Original("OLD", old.c_str(), Reserved::kAll);
        ASSERT_EQ(stored.CopyTo(&out, 5), 0);
        ExpectSameClip(out, expected);
      }
    }
    EXPECT_EQ(folders.Count(), 0u);
  }
}

// The clips of one folder hold one entry between them, whatever else they
// keep (a side block holds the folder's pointer then), and it goes with
// the last of them.
TEST(StoredClip, ClipsOfOneFolderShareItsEntry) {
  Folders folders;
  std::vector<std::unique_ptr<StoredClip>> clips;
  const char* const kFiles[] = {
      "/srv/media/projects/news_/bin_0001/C0000001_take01_video_v01.mxf",
      "/srv/media/projects/news_/bin_0001/C0000002_take01_video_v01.mxf",
      "/srv/media/projects/news_/bin_0002/C0000003_take01_video_v01.mxf",
      "/srv/media/projects/news_/bin_0001/C0000004_take01_video_v01.mxf",
  };
  const Reserved kKept[] = {Reserved::kNone, Reserved::kAll, Reserved::kNone, Reserved::kEdges};
  for (size_t i = 0; i < std::size(kFiles); ++i) {
    CMasterClip original = Original("ABCDEFGH", kFiles[i], kKept[i]);
    clips.push_back(std::make_unique<StoredClip>(original, folders));
  }
  EXPECT_EQ(folders.Count(), 2u);
  EXPECT_EQ(folders.References(), 4u);
  for (size_t i = 0; i < std::size(kFiles); ++i) {
    CMasterClip out;
    ASSERT_EQ(clips[i]->CopyTo(&out, 0), 0);
    EXPECT_STREQ(out.Record().pszFile, kFiles[i]);
  }
  // The folder of 1, 2 and 4 stays while one of them does.
  struct Step {
    size_t gone;
    size_t folders;
  };
  for (const Step& s : std::vector<Step>{{0, 2}, {2, 1}, {3, 1}, {1, 0}}) {
    clips[s.gone].reset();
    EXPECT_EQ(folders.Count(), s.folders) << "after clip " << s.gone;
  }
}

// A clip whose folder cannot be allocated is not stored, gives back what it
// took, and the table stays as it was.
TEST(StoredClip, AFolderThatCannotBeAllocatedMakesNoStoredClip) {
  Folders folders;
  const std::string shared = "/srv/media/projects/news_/bin_0001/";
  const std::string fresh = "/srv/media/projects/news_/bin_0002/";
  const CMasterClip first = Original("ABCDEFGH", (shared + "a.mxf").c_str(), Reserved::kNone);
  const StoredClip kept(first, folders);
  for (const Reserved reserved : {Reserved::kNone, Reserved::kAll}) {
    // A long clip name is allocated before the folder, and must come back.
    const CMasterClip original = Original("LONGER THAN NINE", (fresh + "b.mxf").c_str(), reserved);
    rbtest::FailNextAllocationOf(sizeof(Folders::Folder) + fresh.size());
    EXPECT_THROW((StoredClip{original, folders}), std::bad_alloc);
    EXPECT_TRUE(rbtest::AllocationFailed());
    EXPECT_EQ(folders.Count(), 1u);
    EXPECT_EQ(folders.References(), 1u);
  }
  // The side block is the last allocation: a failure there gives the
  // folder back too.
  const CMasterClip sided = Original("ABCDEFGH", (fresh + "b.mxf").c_str(), Reserved::kAll);
  rbtest::FailNextAllocationOf(StoredClip::SideBlockBytes());
  EXPECT_THROW((StoredClip{sided, folders}), std::bad_alloc);
  EXPECT_TRUE(rbtest::AllocationFailed());
  EXPECT_EQ(folders.Count(), 1u);
  EXPECT_EQ(folders.References(), 1u);
}
