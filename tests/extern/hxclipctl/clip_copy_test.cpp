// Copies of clip objects are whole and deep, and the constructors from a
// record, a clip and a name take what they are given.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <reelbin/hxclipctl.h>

#include "support/test_support.h"

using rbtest::FileOf;
using rbtest::NameOf;

namespace {

// The packed record's fields are read by value: the assertion macros bind
// references, which would be misaligned for the 8-byte fields.
const char* ClipPtr(const CClip& clip) { return clip.Record().pszClip; }
const char* FilePtr(const CClip& clip) { return clip.Record().pszFile; }
int64_t Created(const CClip& clip) { return clip.Record().llCreated; }

const std::string kLongName(1000, 'N');
const std::string kLongFile = "/media/" + std::string(600, 'f') + ".mxf";

// A clip with every field, reserved bytes included, set to a value of its own.
CMasterClip FullClip() {
  CMasterClip clip(kLongName.c_str());
  clip.SetName(kLongFile.c_str());
  clip.qwValue = 0x8877665544332211ull;
  clip.dwReserved16 = 16;
  clip.dwMark = 2;
  clip.pUser = &clip;
  std::memset(clip.bReserved40, 0x40, sizeof clip.bReserved40);
  clip.Range().dwIn = 5000;
  clip.Range().dwDur = 150;
  std::memset(clip.Range().bReserved, 0x16, sizeof clip.Range().bReserved);
  clip.Record().dwSrcIn = 100;
  clip.Record().dwSrcOut = 250;
  clip.Record().dwRangeIn = 90;
  clip.Record().dwRangeOut = 260;
  clip.Record().lOneFrame = -1;
  clip.Record().dwReserved20 = 20;
  clip.Record().dwUser1 = 24;
  clip.Record().dwUser2 = 28;
  clip.Record().dwReserved32 = 32;
  std::memset(clip.Record().bReserved52, 0x52, sizeof clip.Record().bReserved52);
  clip.SetCreationTime(123456789);
  clip.Record().dwLineFlags = 0x100;
  clip.Record().dwReserved80 = 80;
  clip.Record().dwRecIn = 84;
  clip.Record().dwRecOut = 88;
  std::memset(clip.Record().bReserved92, 0x92, sizeof clip.Record().bReserved92);
  return clip;
}

// The object's bytes without its tables, its name pointers and the storage
// the names live in: what a whole copy must reproduce exactly.
std::vector<unsigned char> Contents(const CMasterClip& clip) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&clip);
  std::vector<unsigned char> contents(bytes, bytes + 1776 + sizeof(HXCLIP));
  auto blank = [&](std::size_t at, std::size_t size) { std::fill_n(contents.begin() + static_cast<std::ptrdiff_t>(at), size, 0); };
  blank(0, 8);
  blank(32, 1568);
  blank(1776 + 36, 16);
  return contents;
}

bool Inside(const void* object, std::size_t size, const char* text) {
  const auto* begin = static_cast<const char*>(object);
  return text >= begin && text < begin + size;
}

// Both clips carry the same names in storage of their own.
void ExpectOwnNames(const CClip& copy, const CClip& original) {
  EXPECT_EQ(NameOf(copy), NameOf(original));
  EXPECT_EQ(FileOf(copy), FileOf(original));
  if (original.Record().pszClip != nullptr) {
    EXPECT_NE(ClipPtr(copy), ClipPtr(original));
  }
  if (original.Record().pszFile != nullptr) {
    EXPECT_NE(FilePtr(copy), FilePtr(original));
  }
}

}  // namespace

TEST(ClipCopy, EveryWayOfCopyingTakesTheWholeClip) {
  struct Case {
    const char* what;
    std::unique_ptr<CMasterClip> (*copy)(const CMasterClip& from);
  };
  const std::vector<Case> cases = {
      {"copy constructor", [](const CMasterClip& from) { return std::make_unique<CMasterClip>(from); }},
      {"operator= over a named clip", [](const CMasterClip& from) {
         auto to = std::make_unique<CMasterClip>("OLD");
         to->SetName("old.mxf");
         *to = from;
         return to;
       }},
      {"SetClip over a named clip", [](const CMasterClip& from) {
         auto to = std::make_unique<CMasterClip>("OLD");
         to->SetName("old.mxf");
         EXPECT_EQ(to->SetClip(from), 0);
         return to;
       }},
      {"SetClip over an empty clip", [](const CMasterClip& from) {
         auto to = std::make_unique<CMasterClip>();
         to->SetClip(from);
         return to;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto original = std::make_unique<CMasterClip>(FullClip());
    const std::vector<unsigned char> before = Contents(*original);
    std::unique_ptr<CMasterClip> copy = c.copy(*original);
    EXPECT_EQ(Contents(*copy), before);
    EXPECT_EQ(copy->dwMark, 2u);
    EXPECT_EQ(copy->qwValue, 0x8877665544332211ull);
    EXPECT_EQ(copy->Range().dwIn, 5000u);
    EXPECT_EQ(copy->Range().dwDur, 150u);
    EXPECT_EQ(Created(*copy), 123456789);
    ExpectOwnNames(*copy, *original);
    EXPECT_EQ(NameOf(*copy).size(), 1000u);

    // The copy lives on unchanged when the original changes and goes.
    original->SetClipName("CHANGED");
    original->SetName(nullptr);
    original->dwMark = 0;
    original->Range().dwIn = 1;
    original->Record().dwSrcIn = 2;
    original.reset();
    EXPECT_EQ(Contents(*copy), before);
    EXPECT_EQ(NameOf(*copy), kLongName);
    EXPECT_EQ(FileOf(*copy), kLongFile);
  }
}

// A host's own subclass copies the whole clip through the base's copy.
TEST(ClipCopy, AHostSubclassCopiesTheWholeClip) {
  struct HostClip : CMasterClip {
    explicit HostClip(const CMasterClip& from) : CMasterClip(from) {}
  };
  const CMasterClip original = FullClip();
  const CMasterClip copied(original);
  const HostClip hosted(original);
  for (const CMasterClip* copy : {&copied, static_cast<const CMasterClip*>(&hosted)}) {
    EXPECT_EQ(copy->Range().dwIn, 5000u);
    EXPECT_EQ(copy->Range().dwDur, 150u);
    EXPECT_EQ(copy->Record().dwSrcOut, 250u);
    EXPECT_EQ(Created(*copy), 123456789);
    EXPECT_EQ(Contents(*copy), Contents(original));
    ExpectOwnNames(*copy, original);
  }
}

TEST(ClipCopy, CopyingAClipOntoItselfKeepsIt) {
  CMasterClip clip = FullClip();
  const std::vector<unsigned char> before = Contents(clip);
  CMasterClip& same = clip;
  clip = same;
  EXPECT_EQ(clip.SetClip(same), 0);
  EXPECT_EQ(Contents(clip), before);
  EXPECT_EQ(NameOf(clip), kLongName);
  EXPECT_EQ(FileOf(clip), kLongFile);
}

// Names that fit are kept inside the object, so a copy allocates nothing for
// them; longer ones, and every name of a plain clip, go to the layer's heap.
// Either way a copy's names are its own.
TEST(ClipCopy, NamesThatFitLiveInsideTheObject) {
  struct Case {
    std::string name;
    std::string file;
    bool nameInside;
    bool fileInside;
  };
  const std::vector<Case> cases = {
      {"NEWS", "/media/news.mxf", true, true},
      {std::string(63, 'N'), std::string(1487, 'f'), true, true},
      {std::string(64, 'N'), std::string(1488, 'f'), false, false},
      {"", "", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.name.size()) + "/" + std::to_string(c.file.size()));
    CMasterClip clip(c.name.c_str());
    clip.SetName(c.file.c_str());
    const CMasterClip copy(clip);
    CMasterClip assigned("OLD");
    assigned = copy;
    for (const CMasterClip* each : {static_cast<const CMasterClip*>(&clip), &copy, static_cast<const CMasterClip*>(&assigned)}) {
      EXPECT_EQ(Inside(each, 1600, ClipPtr(*each)), c.nameInside);
      EXPECT_EQ(Inside(each, 1600, FilePtr(*each)), c.fileInside);
      EXPECT_EQ(NameOf(*each), c.name);
      EXPECT_EQ(FileOf(*each), c.file);
    }
    ExpectOwnNames(copy, clip);
    ExpectOwnNames(assigned, clip);

    const CClip plain(clip);
    EXPECT_FALSE(Inside(&plain, sizeof plain, ClipPtr(plain)));
    ExpectOwnNames(plain, clip);
    const CMasterClip back(&plain);
    EXPECT_EQ(Inside(&back, 1600, ClipPtr(back)), c.nameInside);
    EXPECT_EQ(NameOf(back), c.name);
  }
}

TEST(ClipCopy, NamesAreCopiedAndCleared) {
  CMasterClip clip;
  std::string text = "FIRST";
  EXPECT_EQ(clip.SetClipName(text.c_str()), 0);
  EXPECT_EQ(clip.SetName(kLongFile.c_str()), 0);
  text[0] = 'X';  // the caller's text is not kept
  EXPECT_EQ(NameOf(clip), "FIRST");
  EXPECT_EQ(FileOf(clip), kLongFile);

  // A clip's own name may be set again from itself.
  clip.SetClipName(clip.Record().pszClip);
  clip.SetName(clip.Record().pszFile);
  EXPECT_EQ(NameOf(clip), "FIRST");
  EXPECT_EQ(FileOf(clip), kLongFile);

  clip.SetClipName(nullptr);
  clip.SetName(nullptr);
  EXPECT_EQ(ClipPtr(clip), nullptr);
  EXPECT_EQ(FilePtr(clip), nullptr);
  clip.SetClipName("");
  ASSERT_NE(ClipPtr(clip), nullptr);
  EXPECT_STREQ(clip.Record().pszClip, "");
}

TEST(ClipCopy, NamesSetFromAnyPlaceKeepTheirText) {
  // Lengths about the point where a short name's copy gives way to the
  // general one; each name is set from a host's text, then from a part of
  // its own place, then from the other name's place.
  for (const size_t length : std::vector<size_t>{0, 1, 8, 15, 16, 17, 40, 63}) {
    SCOPED_TRACE(length);
    std::string text;
    for (size_t i = 0; i < length; ++i) text.push_back(static_cast<char>('A' + i % 26));
    const std::string file = "/m/" + text;
    CMasterClip clip;
    ASSERT_EQ(clip.SetClipName(text.c_str()), 0);
    ASSERT_EQ(clip.SetName(file.c_str()), 0);
    EXPECT_EQ(NameOf(clip), text);
    EXPECT_EQ(FileOf(clip), file);

    for (const size_t skip : std::vector<size_t>{0, std::min<size_t>(1, length), length / 2, length}) {
      SCOPED_TRACE(skip);
      CMasterClip own(clip);
      ASSERT_EQ(own.SetClipName(own.Record().pszClip + skip), 0);
      ASSERT_EQ(own.SetName(own.Record().pszFile + skip), 0);
      EXPECT_EQ(NameOf(own), text.substr(skip));
      EXPECT_EQ(FileOf(own), file.substr(skip));
    }

    CMasterClip crossed(clip);
    ASSERT_EQ(crossed.SetName(crossed.Record().pszClip), 0);
    EXPECT_EQ(FileOf(crossed), text);
    EXPECT_EQ(NameOf(crossed), text);
    ASSERT_EQ(crossed.SetClipName(clip.Record().pszFile), 0);
    EXPECT_EQ(NameOf(crossed), file);
    EXPECT_EQ(FileOf(crossed), text);
  }
}

TEST(ClipCopy, RecordConstructorCopiesTheRecordAndPlacesTheClip) {
  HXCLIP record;
  std::memset(&record, 0x5A, sizeof record);
  std::string name = "EDL LINE";
  std::string file = kLongFile;
  record.pszClip = name.data();
  record.pszFile = file.data();
  record.dwSrcIn = 100;
  record.dwSrcOut = 250;
  record.llCreated = 42;
  record.dwRecIn = 5000;
  int host = 0;

  const CClip clip(&record, record.dwRecIn, 0, &host);
  name[0] = 'X';
  file[0] = 'X';
  EXPECT_EQ(NameOf(clip), "EDL LINE");
  EXPECT_EQ(FileOf(clip), kLongFile);
  EXPECT_EQ(clip.Range().dwIn, 5000u);
  EXPECT_EQ(clip.Range().dwDur, 0u);
  EXPECT_EQ(clip.pUser, &host);
  EXPECT_EQ(clip.dwMark, 0u);
  EXPECT_EQ(clip.qwValue, 0u);
  HXCLIP copied;
  EXPECT_EQ(clip.GetClip(&copied), 0);
  EXPECT_TRUE(copied.pszClip == ClipPtr(clip));
  EXPECT_TRUE(copied.pszFile == FilePtr(clip));
  copied.pszClip = record.pszClip;
  copied.pszFile = record.pszFile;
  EXPECT_EQ(std::memcmp(&copied, &record, sizeof record), 0);

  // And a CMasterClip made from it keeps its names, points and place.
  const CMasterClip master(&clip);
  ExpectOwnNames(master, clip);
  EXPECT_EQ(master.Record().dwSrcIn, 100u);
  EXPECT_EQ(master.Record().dwSrcOut, 250u);
  EXPECT_EQ(master.Record().dwRecIn, 5000u);
  EXPECT_EQ(Created(master), 42);
  EXPECT_EQ(master.Range().dwIn, 5000u);
  EXPECT_EQ(master.Range().dwDur, 0u);
}

TEST(ClipCopy, NameConstructorMakesAKeyWithOnlyAName) {
  const CMasterClip key(kLongName.c_str());
  EXPECT_EQ(NameOf(key), kLongName);
  EXPECT_EQ(FilePtr(key), nullptr);
  EXPECT_EQ(key.Range().dwIn, 0u);
  EXPECT_EQ(key.Record().dwSrcOut, 0u);
  EXPECT_EQ(Created(key), -1);
}

TEST(ClipCopy, PointsAndTimes) {
  CMasterClip clip;
  clip.Record().dwSrcIn = 100;
  clip.Record().dwSrcOut = 250;
  EXPECT_EQ(clip.ClipDur(), 150u);
  clip.Record().dwSrcIn = 250;
  clip.Record().dwSrcOut = 100;
  EXPECT_EQ(clip.ClipDur(), 0xFFFFFF6Au);  // wraps, no error

  clip.Range().dwIn = 10;
  clip.Range().dwDur = 150;
  clip.ResetIn(5000);
  EXPECT_EQ(clip.Range().dwIn, 5000u);
  EXPECT_EQ(clip.Range().dwDur, 150u);

  EXPECT_EQ(clip.SetCreationTime(-5), 0);
  EXPECT_EQ(Created(clip), -5);
  EXPECT_EQ(clip.GetClip(nullptr), -1);
}

TEST(ClipCopy, GetStringWritesAtMostNBytes) {
  struct Case {
    const char* src;
    uint64_t n;
    const char* written;  // the bytes written, a terminating zero included where it fits
    std::size_t count;
  };
  const std::vector<Case> cases = {
      {"ABCDEFGH", 3, "ABC", 3},
      {"ABCDEFGH", 8, "ABCDEFGH", 8},
      {"ABCDEFGH", 9, "ABCDEFGH", 9},
      {"ABCDEFGH", 20, "ABCDEFGH", 9},
      {"AB", 14, "AB", 3},
      {"", 5, "", 1},
      {nullptr, 5, "", 1},
      {nullptr, 0, "", 0},
      {"ABCDEFGH", 0, "", 0},
  };
  const CClip clip;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.src != nullptr ? c.src : "(null)") + " n=" + std::to_string(c.n));
    char dst[32];
    std::memset(dst, '#', sizeof dst);
    EXPECT_EQ(clip.GetString(dst, c.src, c.n), 0);
    std::string expected = c.written;
    expected.resize(c.count, '\0');
    expected.resize(sizeof dst, '#');
    EXPECT_EQ(std::string(dst, sizeof dst), expected);
  }
  EXPECT_EQ(clip.GetString(nullptr, "AB", 3), -1);
}

// A source without a terminator inside the limit is read no further than it.
TEST(ClipCopy, GetStringReadsNoFurtherThanTheLimit) {
  const CClip clip;
  const auto src = std::make_unique<char[]>(8);
  std::memset(src.get(), 'A', 8);
  char dst[9] = "########";
  clip.GetString(dst, src.get(), 8);
  EXPECT_STREQ(dst, "AAAAAAAA");
}
