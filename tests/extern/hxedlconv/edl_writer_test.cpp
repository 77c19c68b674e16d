// The CMX 3600 writer: settings, creation values, the event lines, the
// timecodes and the write through a temporary file.
#include <reelbin/hxedlconv.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#  include <sys/resource.h>
#  include <unistd.h>
#endif

#include "support/test_support.h"

namespace fs = std::filesystem;

using rbtest::LinesOf;
using rbtest::ReadFile;
using rbtest::WriteFile;

namespace {

// Joins the bits 0x80000000 and 0x40000000. CreationAndAccessValues expects 0x40000000 alone to
// open a writer and 0x80000000 alone to be refused.
constexpr uint32_t kAccess = 0xC0000000u;

// Owns the text that an HXCLIP only points to. The tests fill it by position, so the order of the
// fields matters, and noName stands last so that most of them can leave it out.
struct Line {
  std::string name;
  std::string file;
  uint32_t srcIn = 0, srcOut = 0, recIn = 0, recOut = 0;
  // Makes RecordOf pass a null clip pointer, which is a different input from an empty name.
  bool noName = false;
};

// The record borrows the buffers of the line's strings, so the line must outlive the record and
// stay unchanged until the write. A parameter taken by value would leave both pointers dangling on
// return.
HXCLIP RecordOf(Line& line) {
  HXCLIP record;
  // Clears the fields that are not set below, so that no stack garbage reaches the writer.
  std::memset(&record, 0, sizeof record);
  record.pszClip = line.noName ? nullptr : line.name.data();
  record.pszFile = line.file.data();
  record.dwSrcIn = line.srcIn;
  record.dwSrcOut = line.srcOut;
  record.dwRecIn = line.recIn;
  record.dwRecOut = line.recOut;
  record.dwLineFlags = EDL_LINE_VIDEO;
  return record;
}


// Names only, without descending into subfolders. They are sorted because a directory iterator
// promises no order, and the tests compare whole lists to show that no temporary file is left.
std::vector<std::string> FilesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

EDLLISTSTRUCT Settings(uint32_t rate = 30, uint32_t drop = 0, const char* title = "") {
  EDLLISTSTRUCT settings;
  edlInitEdlListStruct(&settings);
  settings.dwFrameRate = rate;
  settings.dwDropFrame = drop;
  // Copies one byte less than the field holds. The last byte stays the zero that
  // edlInitEdlListStruct put there, so a longer title is cut but still terminated.
  std::strncpy(settings.szTitle, title, sizeof settings.szTitle - 1);
  return settings;
}

// Writes the lines and closes; the close's result.
int32_t WriteEdl(const fs::path& path, const EDLLISTSTRUCT* settings, std::vector<Line> lines) {
  HXEDL edl = edlOpen(path.string().c_str(), kAccess, EDL_CREATE_ALWAYS, settings);
  // A refused open gives -1, to tell it from the 0 of a close that failed.
  if (edl == 0) return -1;
  for (Line& line : lines) {
    HXCLIP record = RecordOf(line);
    // ADD_FAILURE marks the test as failed but does not leave the function, so the remaining lines
    // are still tried and the writer is still closed.
    if (edlWriteLine(edl, &record) == 0) ADD_FAILURE() << "line not written";
  }
  return edlClose(edl);
}

// The first timecode field of the first event, frames at the settings' rate.
std::string SourceInTimecode(const fs::path& dir, uint32_t rate, uint32_t drop, uint32_t frames) {
  const fs::path path = dir / "tc.edl";
  const EDLLISTSTRUCT settings = Settings(rate, drop);
  // In and out are the same frame, and the reel is one word without spaces, which the field count
  // below depends on.
  Line line{"A", "a.mov", frames, frames, 0, 0};
  if (WriteEdl(path, &settings, {line}) != 1) return "not written";
  const std::vector<std::string> lines = LinesOf(ReadFile(path));
  // The title, the FCM line and a blank line come first, so the first event is lines[3]. The error
  // texts match no timecode and so fail the caller's comparison.
  if (lines.size() < 4) return "no event";
  std::istringstream fields(lines[3]);
  std::string field;
  // Splitting at white space gives the number, the reel, V, C and then the source in point, so the
  // fifth read leaves the wanted field.
  for (int i = 0; i < 5; ++i) fields >> field;
  return field;
}

TEST(EdlSettings, InitFillsTheDefaultsAndZeroesTheRest) {
  EDLLISTSTRUCT settings;
  // A nonzero pattern shows every byte that the init call fails to set; on fresh memory that
  // happened to be zero it would go unnoticed.
  std::memset(&settings, 0xAB, sizeof settings);
  edlInitEdlListStruct(&settings);
  EXPECT_EQ(settings.dwFormat, EDL_FORMAT_CMX3600);
  EXPECT_EQ(settings.dwFrameRate, 30u);
  EXPECT_EQ(settings.dwDropFrame, 0u);
  const auto* bytes = reinterpret_cast<const unsigned char*>(&settings);
  // The three 32-bit fields checked above take the first 12 bytes. Everything after them must be
  // zero, the title and the reserved bytes included.
  for (size_t i = 12; i < sizeof settings; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
}

// Format 0 is accepted as well as 2. Drop frame is either 0 or 1, and 1 goes only with the rates
// 30 and 60; a rate that is valid alone, such as 25, is refused together with it.
TEST(EdlSettings, OpenAcceptsOnlyKnownFormatsRatesAndDropFrame) {
  struct Case { uint32_t format, rate, drop; bool opens; };
  const fs::path dir = rbtest::ScratchDir("edl-settings");
  for (const Case& c : std::vector<Case>{
           {2, 30, 0, true}, {0, 30, 0, true}, {1, 30, 0, false}, {3, 30, 0, false},
           {2, 24, 0, true}, {2, 25, 0, true}, {2, 50, 0, true}, {2, 60, 0, true},
           {2, 0, 0, false}, {2, 29, 0, false}, {2, 120, 0, false},
           {2, 30, 1, true}, {2, 60, 1, true}, {2, 24, 1, false}, {2, 25, 1, false}, {2, 50, 1, false},
           {2, 30, 2, false}}) {
    SCOPED_TRACE(testing::Message() << c.format << " " << c.rate << " " << c.drop);
    EDLLISTSTRUCT settings = Settings(c.rate, c.drop);
    settings.dwFormat = c.format;
    const fs::path path = dir / "s.edl";
    HXEDL edl = edlOpen(path.string().c_str(), kAccess, EDL_CREATE_ALWAYS, &settings);
    EXPECT_EQ(edl != 0, c.opens);
    if (edl != 0) {
      EXPECT_EQ(edlClose(edl), 1);
    }
    // The file appears only if the open succeeded, so a refusal must not create the target.
    EXPECT_EQ(fs::exists(path), c.opens);
    fs::remove(path);
    // With the target removed, anything still listed would be a temporary file left by the open or
    // the close. It also gives the next case an empty folder.
    EXPECT_TRUE(FilesIn(dir).empty());
  }
}

// Without settings the title comes from the file name, and a list without events is just the
// title, the FCM line and a blank line.
TEST(EdlSettings, NullSettingsAreTheDefaults) {
  const fs::path dir = rbtest::ScratchDir("edl-null-settings");
  ASSERT_EQ(WriteEdl(dir / "reel.edl", nullptr, {}), 1);
  EXPECT_EQ(ReadFile(dir / "reel.edl"), "TITLE: reel\nFCM: NON-DROP FRAME\n\n");
}

// Creation 2 opens whether or not the file exists, while 5 needs an existing one and then replaces
// its whole content. For access, 0x40000000 or 0x10000000 alone is enough.
TEST(EdlOpen, CreationAndAccessValues) {
  struct Case { uint32_t access, creation; bool exists, opens; };
  const fs::path dir = rbtest::ScratchDir("edl-creation");
  for (const Case& c : std::vector<Case>{
           {kAccess, 2, false, true}, {kAccess, 2, true, true},
           {kAccess, 5, false, false}, {kAccess, 5, true, true},
           {kAccess, 1, false, false}, {kAccess, 3, true, false}, {kAccess, 4, true, false}, {kAccess, 0, true, false},
           {0x40000000u, 2, false, true}, {0x10000000u, 2, false, true},
           {0x80000000u, 2, false, false}, {0, 2, false, false}}) {
    SCOPED_TRACE(testing::Message() << std::hex << c.access << " " << c.creation << " " << c.exists);
    const fs::path path = dir / "c.edl";
    // Each case sets up its own starting state, since the case before may have left a file.
    fs::remove(path);
    if (c.exists) WriteFile(path, "old");
    HXEDL edl = edlOpen(path.string().c_str(), c.access, c.creation, nullptr);
    EXPECT_EQ(edl != 0, c.opens);
    if (edl != 0) {
      EXPECT_EQ(edlClose(edl), 1);
      EXPECT_EQ(ReadFile(path), "TITLE: c\nFCM: NON-DROP FRAME\n\n");
    } else if (c.exists) {
      // A refused open must not have truncated the file that was there.
      EXPECT_EQ(ReadFile(path), "old");
    }
    // One file is expected if it was there before or was written now. A leftover temporary file
    // would raise the count.
    EXPECT_EQ(FilesIn(dir).size(), c.exists || c.opens ? 1u : 0u);
  }
}

// A folder, a path whose parent folder does not exist, a null path and an empty path all give the
// handle 0.
TEST(EdlOpen, RefusesTargetsThatAreNoPlainFile) {
  const fs::path dir = rbtest::ScratchDir("edl-not-a-file");
  fs::create_directory(dir / "sub.edl");
  EXPECT_EQ(edlOpen((dir / "sub.edl").string().c_str(), kAccess, EDL_CREATE_ALWAYS, nullptr), 0u);
  EXPECT_EQ(edlOpen((dir / "missing" / "x.edl").string().c_str(), kAccess, EDL_CREATE_ALWAYS, nullptr), 0u);
  EXPECT_EQ(edlOpen(nullptr, kAccess, EDL_CREATE_ALWAYS, nullptr), 0u);
  EXPECT_EQ(edlOpen("", kAccess, EDL_CREATE_ALWAYS, nullptr), 0u);
  // The list shows that the missing parent was not created and that no temporary file was left
  // beside the folder.
  EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"sub.edl"});
  EXPECT_TRUE(fs::is_empty(dir / "sub.edl"));
}

// At 25 frames a second, 100 frames are 4 seconds and 5000 are 200 seconds, hence 00:00:04:00 and
// 00:03:20:00. The shorter reel is padded to eight columns so that the fields after it line up,
// and a backslash in the file name is written unchanged.
TEST(EdlFile, EventsCarryReelTimecodesAndCommentLines) {
  const fs::path dir = rbtest::ScratchDir("edl-events");
  const EDLLISTSTRUCT settings = Settings(25, 0, "Night Edit");
  ASSERT_EQ(WriteEdl(dir / "n.edl", &settings,
                     {{"INTRO", "/media/intro.mxf", 100, 250, 5000, 5150},
                      {"ABCDEFGH", "C:\\clips\\b.mov", 0, 25, 5450, 5475}}),
            1);
  EXPECT_EQ(ReadFile(dir / "n.edl"),
            "TITLE: Night Edit\n"
            "FCM: NON-DROP FRAME\n"
            "\n"
            "001  INTRO    V     C        00:00:04:00 00:00:10:00 00:03:20:00 00:03:26:00\n"
            "* FROM CLIP NAME: INTRO\n"
            "* SOURCE FILE: /media/intro.mxf\n"
            "\n"
            "002  ABCDEFGH V     C        00:00:00:00 00:00:01:00 00:03:38:00 00:03:39:00\n"
            "* FROM CLIP NAME: ABCDEFGH\n"
            "* SOURCE FILE: C:\\clips\\b.mov\n"
            "\n");
}

// The reel and the clip comment clean the same name differently. The reel takes eight bytes, turns
// inner spaces, control characters and each non-ASCII byte into '_' and is padded with spaces; a
// two-byte UTF-8 letter therefore becomes "__". The comment keeps spaces, UTF-8 and the full
// length and replaces only control characters. Trailing spaces are dropped from both, and a name
// that is then empty, or null, gives the reel AX and an empty comment.
TEST(EdlFile, ReelFieldRules) {
  struct Case { const char* name; bool noName; const char* reel; const char* comment; };
  const fs::path dir = rbtest::ScratchDir("edl-reel");
  for (const Case& c : std::vector<Case>{
           {"AB      ", false, "AB      ", "AB"},
           {"A B", false, "A_B     ", "A B"},
           {"A\tB", false, "A_B     ", "A_B"},
           {"A\nB\r", false, "A_B_    ", "A_B_"},
           {"\xC3\xA9t\xC3\xA9", false, "__t__   ", "\xC3\xA9t\xC3\xA9"},
           {"ABCDEFGHIJ", false, "ABCDEFGH", "ABCDEFGHIJ"},
           {"        ", false, "AX      ", ""},
           {"", false, "AX      ", ""},
           {"", true, "AX      ", ""},
           {":Black", false, ":Black  ", ":Black"}}) {
    SCOPED_TRACE(c.reel);
    ASSERT_EQ(WriteEdl(dir / "r.edl", nullptr, {{c.name, "f", 0, 1, 0, 1, c.noName}}), 1);
    const std::vector<std::string> lines = LinesOf(ReadFile(dir / "r.edl"));
    // Three header lines, then the event, its two comment lines and a blank line.
    ASSERT_EQ(lines.size(), 7u);
    // Five characters of number and gap, eight of reel, then a space and the V make 15. Comparing
    // them all also checks the padding.
    EXPECT_EQ(lines[3].substr(0, 15), std::string("001  ") + c.reel + " V");
    EXPECT_EQ(lines[4], std::string("* FROM CLIP NAME: ") + c.comment);
  }
}

// A line feed copied from a title or a file name would begin a new line, and the text after it
// could be read as a statement of its own, here a second FCM line. The line count and lines[1]
// show that the text stayed inside its own line.
TEST(EdlFile, ControlCharactersNeverStartALine) {
  const fs::path dir = rbtest::ScratchDir("edl-control");
  const EDLLISTSTRUCT settings = Settings(30, 0, "T\nFCM: DROP FRAME");
  ASSERT_EQ(WriteEdl(dir / "c.edl", &settings, {{"A", "dir/\nfile\r\x7F.mov", 0, 1, 0, 1}}), 1);
  const std::vector<std::string> lines = LinesOf(ReadFile(dir / "c.edl"));
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "TITLE: T_FCM: DROP FRAME");
  EXPECT_EQ(lines[1], "FCM: NON-DROP FRAME");
  EXPECT_EQ(lines[5], "* SOURCE FILE: dir/_file__.mov");
}

// Every byte value at every place of a file name: exactly the control
// characters (below 0x20, and 0x7F) become '_', whatever bytes lie beside
// them, and every other byte (UTF-8's among them) is written as it is.
TEST(EdlFile, EveryControlByteAnywhereInACommentIsAnUnderscore) {
  const fs::path dir = rbtest::ScratchDir("edl-control-bytes");
  std::vector<Line> lines;
  std::vector<std::string> expected;
  // Starts at 1 because a zero byte would end the C string.
  for (int byte = 1; byte < 256; ++byte) {
    // Nineteen places reach past both the 8th and the 16th byte, so code that handles several
    // bytes at once is tried inside a block and in the rest after it.
    for (size_t at = 0; at < 19; ++at) {
      // Even values stand among bytes with the high bit set and odd values among plain letters, so
      // neighbours of both kinds are covered.
      std::string file(19, byte % 2 == 0 ? '\x80' : 'f');
      file[at] = static_cast<char>(byte);
      lines.push_back(Line{"A", file, 0, 1, 0, 1});
      if (byte < 0x20 || byte == 0x7F) file[at] = '_';
      expected.push_back("* SOURCE FILE: " + file);
    }
  }
  ASSERT_EQ(WriteEdl(dir / "b.edl", nullptr, lines), 1);
  const std::vector<std::string> text = LinesOf(ReadFile(dir / "b.edl"));
  // 255 values at 19 places give 4845 events of four lines each, after the three header lines.
  ASSERT_EQ(text.size(), 3 + 4 * expected.size());
  for (size_t e = 0; e < expected.size(); ++e) {
    // The file comment is the third line of an event, hence 5 + 4 * e. The message turns the index
    // back into its case: e = 37 is byte 2 at place 18.
    ASSERT_EQ(text[5 + 4 * e], expected[e]) << "byte " << e / 19 + 1 << " at " << e % 19;
  }
}

// The number is the event's index modulo 999, plus 1, so 000 does not occur. Index 998 gives 999,
// 999 gives 001, and 1998 gives 001 for the third time.
TEST(EdlFile, EventNumbersStartAgainAt001After999) {
  const fs::path dir = rbtest::ScratchDir("edl-numbers");
  std::vector<Line> lines(2000, Line{"A", "a", 0, 1, 0, 1});
  ASSERT_EQ(WriteEdl(dir / "n.edl", nullptr, lines), 1);
  const std::vector<std::string> text = LinesOf(ReadFile(dir / "n.edl"));
  ASSERT_EQ(text.size(), 3u + 4u * 2000u);
  struct Case { size_t event; const char* number; };
  for (const Case& c : std::vector<Case>{{0, "001  "}, {998, "999  "}, {999, "001  "}, {1000, "002  "},
                                         {1997, "999  "}, {1998, "001  "}, {1999, "002  "}}) {
    EXPECT_EQ(text[3 + 4 * c.event].substr(0, 5), c.number) << "event " << c.event;
  }
}

// Events of every length, many times what the writer gathers before it
// writes, each whole and in its place in the file.
TEST(EdlFile, EveryEventOfALongListIsWrittenWholeInItsPlace) {
  const fs::path dir = rbtest::ScratchDir("edl-long-list");
  // EDL_LINE_MAX counts the prefix but not the line feed, so this is the longest file name that
  // still fits.
  const size_t fileRoom = EDL_LINE_MAX - std::strlen("* SOURCE FILE: ");
  std::vector<Line> lines;
  std::string expected = "TITLE: long\nFCM: NON-DROP FRAME\n\n";
  for (uint32_t i = 0; i < 3000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "C%07u", i);
    // File names from none to the longest a line carries.
    const std::string file = std::string(i * 7919 % (fileRoom + 1), static_cast<char>('a' + i % 26));
    // The step of 7919 makes the lengths jump about instead of growing evenly, so event boundaries
    // fall at varied places in the writer's buffer. The first event has an empty file name.
    lines.push_back(Line{name, file, i, i + 25, 100 * i, 100 * i + 25});
    char event[128];
    // The names are always eight characters, a C and seven digits, so the reel needs no padding
    // here.
    std::snprintf(event, sizeof event, "%03u  %s V     C        ", i % 999 + 1, name);
    expected += event;
    const uint32_t points[] = {i, i + 25, 100 * i, 100 * i + 25};
    for (size_t p = 0; p < 4; ++p) {
      // At 30 frames a second an hour is 108000 frames and a minute 1800. Frame 299900, the last
      // event's record in point, gives 02:46:36:20. No point reaches 24 hours, so no wrap is
      // needed here.
      std::snprintf(event, sizeof event, "%02u:%02u:%02u:%02u", points[p] / 108000, points[p] / 1800 % 60,
                    points[p] / 30 % 60, points[p] % 30);
      expected += event;
      expected += p == 3 ? "\n" : " ";
    }
    expected += std::string("* FROM CLIP NAME: ") + name + "\n* SOURCE FILE: " + file + "\n\n";
  }
  // Guards the premise of the test: if the lengths or the count were cut, the list might no longer
  // be many times the size of the buffer.
  ASSERT_GT(expected.size(), size_t{4} << 20);
  ASSERT_EQ(WriteEdl(dir / "long.edl", nullptr, lines), 1);
  const std::string written = ReadFile(dir / "long.edl");
  ASSERT_EQ(written.size(), expected.size());
  // Compares inside EXPECT_TRUE so that a failure prints one offset rather than megabytes of text.
  // The mismatch call relies on the equal sizes asserted above.
  EXPECT_TRUE(written == expected) << "first difference at byte "
                                   << std::mismatch(written.begin(), written.end(), expected.begin()).first - written.begin();
}

// No line longer than the reader takes: a line record whose comment line
// would be is refused, and the write fails with the old file kept.
TEST(EdlFile, ALineLongerThanTheReaderTakesIsRefused) {
  const size_t clipRoom = EDL_LINE_MAX - std::strlen("* FROM CLIP NAME: ");
  const size_t fileRoom = EDL_LINE_MAX - std::strlen("* SOURCE FILE: ");
  struct Case { size_t clip, file; bool written; };
  const fs::path dir = rbtest::ScratchDir("edl-long-lines");
  // The first case fills both comment lines exactly. The next two go one byte over, first in the
  // clip name and then in the file name, and the last is far over in the file name only.
  for (const Case& c : std::vector<Case>{{clipRoom, fileRoom, true}, {clipRoom + 1, 1, false},
                                         {1, fileRoom + 1, false}, {8, 4100, false}}) {
    SCOPED_TRACE(testing::Message() << c.clip << " " << c.file);
    const fs::path path = dir / "l.edl";
    WriteFile(path, "old");
    HXEDL edl = edlOpen(path.string().c_str(), kAccess, EDL_CREATE_ALWAYS, nullptr);
    ASSERT_NE(edl, 0u);
    Line line{std::string(c.clip, 'n'), std::string(c.file, 'f'), 0, 1, 0, 1};
    HXCLIP record = RecordOf(line);
    EXPECT_EQ(edlWriteLine(edl, &record), c.written ? 1 : 0);
    Line small{"B", "b", 0, 1, 0, 1};
    HXCLIP next = RecordOf(small);
    // A refused long line spoils the whole writer: a short, valid line after it is refused too,
    // and the close returns 0.
    EXPECT_EQ(edlWriteLine(edl, &next), c.written ? 1 : 0);
    EXPECT_EQ(edlClose(edl), c.written ? 1 : 0);
    // Holds for success and failure alike: the temporary file is gone after the close.
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"l.edl"});
    if (!c.written) {
      EXPECT_EQ(ReadFile(path), "old");
      continue;
    }
    const std::vector<std::string> lines = LinesOf(ReadFile(path));
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[4].size(), EDL_LINE_MAX);
    EXPECT_EQ(lines[5].size(), EDL_LINE_MAX);
    // Reads the file back to show that the writer's limit is one the reader accepts, not merely
    // one the writer keeps.
    EXPECT_EQ(edlReadFile(path.string().c_str(), nullptr, nullptr, nullptr, nullptr, nullptr), 1);
  }
}

// Only the last extension is cut, so my.show.edl keeps "my.show". A name whose only dot comes
// first counts as having no extension and is kept whole.
TEST(EdlFile, TitleDefaultsToTheBaseNameWithoutExtension) {
  struct Case { const char* file; const char* title; };
  const fs::path dir = rbtest::ScratchDir("edl-title");
  std::vector<Case> cases = {{"show.edl", "show"}, {"my.show.edl", "my.show"}, {"plain", "plain"}, {".edl", ".edl"}};
#if !defined(_WIN32)
  // Only '/' separates here: a colon or a backslash belongs to the name.
  cases.insert(cases.end(), {{"take:2.edl", "take:2"}, {"a\\b.edl", "a\\b"}, {"C:show.edl", "C:show"}});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_EQ(WriteEdl(dir / c.file, nullptr, {}), 1);
    EXPECT_EQ(LinesOf(ReadFile(dir / c.file)).at(0), std::string("TITLE: ") + c.title);
    fs::remove(dir / c.file);
  }
}

#if defined(_WIN32)
TEST(EdlFile, TitleAfterEitherSlashOrADrive) {
  // A path relative to the current folder of a drive, "X:name", has its base
  // name after the drive's colon.
  const fs::path dir = rbtest::ScratchDir("edl-title-drive");
  fs::create_directory(dir / "sub");
  const fs::path before = fs::current_path();
  // "X:name" is resolved against the current folder, so the test moves into its scratch folder.
  // The current folder belongs to the whole process and is set back at the end.
  fs::current_path(dir);
  const std::string drive = fs::absolute(dir).string().substr(0, 2);
  ASSERT_EQ(drive[1], ':');
  struct Case { std::string path; const char* file; const char* title; };
  // The first two paths join the drive and the rest without a slash, which makes them relative to
  // the drive's current folder.
  for (const Case& c : std::vector<Case>{{drive + "drive.edl", "drive.edl", "drive"},
                                         {drive + "sub/fwd.edl", "sub/fwd.edl", "fwd"},
                                         {"sub\\back.edl", "sub/back.edl", "back"}}) {
    SCOPED_TRACE(c.path);
    HXEDL edl = edlOpen(c.path.c_str(), kAccess, EDL_CREATE_ALWAYS, nullptr);
    ASSERT_NE(edl, 0u);
    ASSERT_EQ(edlClose(edl), 1);
    EXPECT_EQ(LinesOf(ReadFile(dir / c.file)).at(0), std::string("TITLE: ") + c.title);
  }
  fs::current_path(before);
}
#endif

TEST(EdlFile, ATitleOfAll256BytesIsReadNoFurther) {
  const fs::path dir = rbtest::ScratchDir("edl-long-title");
  EDLLISTSTRUCT settings = Settings();
  // Fills the field to its last byte and leaves no terminator, so only the size of the field can
  // stop the read.
  std::memset(settings.szTitle, 'T', sizeof settings.szTitle);
  // Would show up as an X in the title if the writer read on into this field.
  settings.bReserved[0] = 'X';
  ASSERT_EQ(WriteEdl(dir / "t.edl", &settings, {}), 1);
  EXPECT_EQ(LinesOf(ReadFile(dir / "t.edl")).at(0), "TITLE: " + std::string(256, 'T'));
}

// Each case writes a real file and reads the source in point back from it. The cases stand in
// pairs around the places where a field carries over: the second, the minute, the tenth minute,
// the hour and the day.
TEST(EdlTimecode, FramesAtEachRate) {
  struct Case { uint32_t rate, drop, frames; const char* timecode; };
  const fs::path dir = rbtest::ScratchDir("edl-timecode");
  // Timecodes wrap at 24 hours: at rate 24 a day is 2073600 frames, so 8640000 frames, or 100
  // hours, read 04:00:00:00. Drop frame skips labels, not frames: 2 at rate 30 and 4 at rate 60,
  // at each minute not divisible by ten. At 30, frame 1799 is 00:00:59;29 and 1800 is 00:01:00;02;
  // a dropping minute has 1798 frames, ten minutes 17982 and a day 2589408. The separator before
  // the frames is then ';'.
  for (const Case& c : std::vector<Case>{
           {24, 0, 0, "00:00:00:00"}, {24, 0, 23, "00:00:00:23"}, {24, 0, 24, "00:00:01:00"},
           {24, 0, 1439, "00:00:59:23"}, {24, 0, 1440, "00:01:00:00"},
           {24, 0, 14399, "00:09:59:23"}, {24, 0, 14400, "00:10:00:00"},
           {24, 0, 86399, "00:59:59:23"}, {24, 0, 86400, "01:00:00:00"},
           {24, 0, 2073599, "23:59:59:23"}, {24, 0, 2073600, "00:00:00:00"}, {24, 0, 8640000, "04:00:00:00"},
           {24, 0, 4294967295u, "06:16:10:15"},
           {25, 0, 1499, "00:00:59:24"}, {25, 0, 1500, "00:01:00:00"},
           {25, 0, 14999, "00:09:59:24"}, {25, 0, 15000, "00:10:00:00"},
           {25, 0, 89999, "00:59:59:24"}, {25, 0, 2159999, "23:59:59:24"}, {25, 0, 9000000, "04:00:00:00"},
           {30, 0, 1799, "00:00:59:29"}, {30, 0, 1800, "00:01:00:00"},
           {30, 0, 17999, "00:09:59:29"}, {30, 0, 18000, "00:10:00:00"},
           {30, 0, 107999, "00:59:59:29"}, {30, 0, 2592000, "00:00:00:00"}, {30, 0, 10800000, "04:00:00:00"},
           {50, 0, 2999, "00:00:59:49"}, {50, 0, 3000, "00:01:00:00"},
           {30, 1, 1, "00:00:00;01"}, {30, 1, 2, "00:00:00;02"},
           {30, 1, 1799, "00:00:59;29"}, {30, 1, 1800, "00:01:00;02"}, {30, 1, 1801, "00:01:00;03"},
           {30, 1, 3597, "00:01:59;29"}, {30, 1, 3598, "00:02:00;02"},
           {30, 1, 17981, "00:09:59;29"}, {30, 1, 17982, "00:10:00;00"}, {30, 1, 17983, "00:10:00;01"},
           {30, 1, 19781, "00:10:59;29"}, {30, 1, 19782, "00:11:00;02"},
           {30, 1, 107891, "00:59:59;29"}, {30, 1, 107892, "01:00:00;00"},
           {30, 1, 2589407, "23:59:59;29"}, {30, 1, 2589408, "00:00:00;00"}, {30, 1, 2589410, "00:00:00;02"},
           {30, 1, 4294967295u, "16:01:25;11"},
           {60, 1, 3, "00:00:00;03"}, {60, 1, 3599, "00:00:59;59"}, {60, 1, 3600, "00:01:00;04"},
           {60, 1, 35963, "00:09:59;59"}, {60, 1, 35964, "00:10:00;00"}, {60, 1, 35965, "00:10:00;01"},
           {60, 1, 39563, "00:10:59;59"}, {60, 1, 39564, "00:11:00;04"},
           {60, 1, 215783, "00:59:59;59"}, {60, 1, 215784, "01:00:00;00"},
           {60, 1, 5178815, "23:59:59;59"}, {60, 1, 5178816, "00:00:00;00"}, {60, 1, 4294967295u, "08:00:42;39"}}) {
    SCOPED_TRACE(testing::Message() << c.rate << (c.drop != 0 ? " drop " : " ") << c.frames);
    EXPECT_EQ(SourceInTimecode(dir, c.rate, c.drop, c.frames), c.timecode);
  }
}

TEST(EdlFile, DropFrameIsNamedInTheHeader) {
  const fs::path dir = rbtest::ScratchDir("edl-fcm");
  const EDLLISTSTRUCT settings = Settings(60, 1, "DF");
  ASSERT_EQ(WriteEdl(dir / "d.edl", &settings, {}), 1);
  EXPECT_EQ(ReadFile(dir / "d.edl"), "TITLE: DF\nFCM: DROP FRAME\n\n");
}

TEST(EdlWrite, TargetKeepsItsOldContentUntilTheClose) {
  const fs::path dir = rbtest::ScratchDir("edl-until-close");
  const fs::path path = dir / "t.edl";
  WriteFile(path, "old edl");
  HXEDL edl = edlOpen(path.string().c_str(), kAccess, EDL_CREATE_ALWAYS, nullptr);
  ASSERT_NE(edl, 0u);
  Line line{"A", "a", 0, 1, 0, 1};
  HXCLIP record = RecordOf(line);
  ASSERT_EQ(edlWriteLine(edl, &record), 1);
  EXPECT_EQ(ReadFile(path), "old edl");
  // The second file is the temporary one. It lies in the target's own folder, so that folder must
  // allow new files while a list is being written.
  EXPECT_EQ(FilesIn(dir).size(), 2u);
  ASSERT_EQ(edlClose(edl), 1);
  EXPECT_EQ(LinesOf(ReadFile(path)).size(), 7u);
  EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"t.edl"});
}

// Unlike a line that is too long, a null line does no lasting harm: the writer goes on, the next
// line succeeds, and the refused one uses up no event number, so the event is still 001.
TEST(EdlWrite, NullWriterOrLineIsRefused) {
  const fs::path dir = rbtest::ScratchDir("edl-null");
  Line line{"A", "a", 0, 1, 0, 1};
  HXCLIP record = RecordOf(line);
  EXPECT_EQ(edlWriteLine(0, &record), 0);
  EXPECT_EQ(edlClose(0), 0);
  HXEDL edl = edlOpen((dir / "n.edl").string().c_str(), kAccess, EDL_CREATE_ALWAYS, nullptr);
  ASSERT_NE(edl, 0u);
  EXPECT_EQ(edlWriteLine(edl, nullptr), 0);
  EXPECT_EQ(edlWriteLine(edl, &record), 1);
  EXPECT_EQ(edlClose(edl), 1);
  EXPECT_EQ(LinesOf(ReadFile(dir / "n.edl")).at(3).substr(0, 5), "001  ");
}

#if !defined(_WIN32)
// Files of this process may grow to a few bytes only while it lives, so that
// a write fails as on a full disk.
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &m_old);
    // Going over the limit raises SIGXFSZ, which ends the process by default. Once it is ignored,
    // the write returns an error instead, so this must come before the limit is lowered.
    m_oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = m_old;
    // Only the soft limit is lowered. The hard limit stays as it was, so the destructor can raise
    // the soft one again without special rights.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    // The limit goes back first, while the signal is still ignored. In the other order, a write in
    // between could end the process.
    setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_oldSignal);
  }
  // A copy would restore the limit and the signal handler a second time, at a moment when they may
  // be wanted lowered.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
  rlimit m_old{};
  void (*m_oldSignal)(int);
};
#endif

TEST(EdlWrite, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows has no file size limit to make a write fail as on a full disk";
#else
  const fs::path dir = rbtest::ScratchDir("edl-write-fails");
  const fs::path path = dir / "t.edl";
  // Longer than the limit set below and written before it applies, so truncated or partly
  // rewritten content would show in the comparison.
  const std::string old(8192, 'o');
  WriteFile(path, old);
  int32_t closed = -1;
  {
    // The limit holds for every file the process writes, so its scope ends before the checks
    // report anything.
    FileSizeLimit limit(1024);
    HXEDL edl = edlOpen(path.string().c_str(), kAccess, EDL_CREATE_ALWAYS, nullptr);
    ASSERT_NE(edl, 0u);
    Line line{"A", std::string(600, 'f'), 0, 1, 0, 1};
    HXCLIP record = RecordOf(line);
    int32_t written = 1;
    // Forty events with 600-byte file names come to over 24000 bytes, far past the limit of 1024.
    // Whether a line or only the close notices depends on buffering, so this test checks just the
    // close.
    for (int i = 0; i < 40 && written == 1; ++i) written = edlWriteLine(edl, &record);
    closed = edlClose(edl);
  }
  EXPECT_EQ(closed, 0);
  EXPECT_EQ(ReadFile(path), old);
  EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"t.edl"});
#endif
}

TEST(EdlWrite, AFailedLineMakesTheCloseFail) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows has no file size limit to make a write fail as on a full disk";
#else
  const fs::path dir = rbtest::ScratchDir("edl-line-fails");
  const fs::path path = dir / "t.edl";
  WriteFile(path, "old");
  // Opened before the limit applies, so that the failure comes from writing lines and not from the
  // open.
  HXEDL edl = edlOpen(path.string().c_str(), kAccess, EDL_CREATE_ALWAYS, nullptr);
  ASSERT_NE(edl, 0u);
  int32_t written = 1;
  {
    // Lines as long as the reader takes soon fill the stream's buffer and
    // reach the file, which may not grow.
    FileSizeLimit limit(1024);
    Line line{std::string(4000, 'n'), std::string(4000, 'f'), 0, 1, 0, 1};
    HXCLIP record = RecordOf(line);
    for (int i = 0; i < 40 && written == 1; ++i) written = edlWriteLine(edl, &record);
  }
  // Here the line itself must report the failure, unlike in the test before, which accepts it as
  // late as the close.
  EXPECT_EQ(written, 0);
  Line small{"B", "b", 0, 1, 0, 1};
  HXCLIP record = RecordOf(small);
  // The limit is lifted by now, so this write and the close could succeed on their own. They must
  // still fail because the writer remembers the earlier error; otherwise a list with a gap would
  // replace the old file.
  EXPECT_EQ(edlWriteLine(edl, &record), 0);
  EXPECT_EQ(edlClose(edl), 0);
  EXPECT_EQ(ReadFile(path), "old");
  EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"t.edl"});
#endif
}

TEST(EdlWrite, ReplacingKeepsTheFilesPermissions) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows files carry no POSIX permission bits";
#else
  const fs::path dir = rbtest::ScratchDir("edl-mode");
  const fs::path path = dir / "m.edl";
  WriteFile(path, "old");
  // Read and write for the owner and read for the group, a mode that a newly created file would
  // not normally get by default.
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_EQ(WriteEdl(path, nullptr, {}), 1);
  EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
#endif
}

TEST(EdlWrite, ALinkedTargetIsWrittenThroughTheLink) {
#if defined(_WIN32)
  GTEST_SKIP() << "symbolic links need a privilege on Windows";
#else
  const fs::path dir = rbtest::ScratchDir("edl-link");
  WriteFile(dir / "real.edl", "old");
  // The link's target is relative, so it is resolved from the folder that holds the link.
  fs::create_symlink("real.edl", dir / "link.edl");
  ASSERT_EQ(WriteEdl(dir / "link.edl", nullptr, {}), 1);
  EXPECT_TRUE(fs::is_symlink(dir / "link.edl"));
  // The content lands in real.edl, yet the title is "link": it comes from the path given to
  // edlOpen, not from the file the link leads to.
  EXPECT_EQ(ReadFile(dir / "real.edl"), "TITLE: link\nFCM: NON-DROP FRAME\n\n");
  EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"link.edl", "real.edl"}));
#endif
}

TEST(EdlWrite, LinksPlantedAtTemporaryNamesAreNeverWrittenThrough) {
#if defined(_WIN32)
  GTEST_SKIP() << "symbolic links need a privilege on Windows";
#else
  const fs::path dir = rbtest::ScratchDir("edl-planted");
  WriteFile(dir / "victim", "victim");
  WriteFile(dir / "t.edl", "old");
  // Every name a temporary of this process took from its id and a count.
  const std::string pid = std::to_string(getpid());
  // Each link leads to the victim file, so opening one of these names for writing without
  // insisting on a new file would overwrite it.
  for (int n = 1; n <= 100; ++n) fs::create_symlink(dir / "victim", dir / ("t.edl." + pid + "-" + std::to_string(n) + ".tmp"));
  const std::vector<std::string> before = FilesIn(dir);
  ASSERT_EQ(WriteEdl(dir / "t.edl", nullptr, {}), 1);
  EXPECT_EQ(ReadFile(dir / "victim"), "victim");
  EXPECT_EQ(ReadFile(dir / "t.edl"), "TITLE: t\nFCM: NON-DROP FRAME\n\n");
  // The same list as before: the planted links are left in place and no further temporary file
  // remains.
  EXPECT_EQ(FilesIn(dir), before);
#endif
}

TEST(EdlWrite, ALongTargetNameGetsATemporaryWithinTheNameLimit) {
#if defined(_WIN32)
  GTEST_SKIP() << "a name of 255 bytes in a folder passes Windows' 260-character path limit";
#endif
  const fs::path dir = rbtest::ScratchDir("edl-long-name");
  // 251 + 4 makes 255 bytes, the usual limit for one file name on POSIX file systems. Adding a
  // suffix to the full name would pass it and make the temporary file impossible to create.
  const std::string name = std::string(251, 'n') + ".edl";
  ASSERT_EQ(WriteEdl(dir / name, nullptr, {}), 1);
  EXPECT_EQ(FilesIn(dir), std::vector<std::string>{name});
}

}  // namespace
