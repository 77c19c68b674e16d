// EDL export as a host sees it: the EDL file a clip space becomes, the
// settings record, a write that fails, and the two EDL-line functions.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <reelbin/hxedlconv.h>
#include <reelbin/reelbin.h>

#if !defined(_WIN32)
#  include <csignal>
#  include <sys/resource.h>
#endif

#include "support/clip_space.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using rbtest::CallbackLog;
using rbtest::ClipSpace;
using rbtest::LogCapture;
using rbtest::LinesOf;
using rbtest::MakeClip;
using rbtest::ReadFile;
using rbtest::WriteFile;
using Names = std::vector<std::string>;

namespace {

// Taken from the path the compiler was given for this source, so the source tree has to be in
// place when the test runs.
const fs::path kGolden = fs::path(__FILE__).parent_path() / "golden";


// Sorted because a directory is iterated in no fixed order. The tests use the full list to show
// that a write leaves no extra file beside its target, whether it succeeds or fails.
Names FilesIn(const fs::path& dir) {
  Names names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// With null settings the defaults apply, and the title is taken from the file name.
uint32_t WriteEdl(void* handle, const fs::path& path, const EDLLISTSTRUCT* settings = nullptr) {
  return rbnWriteEdl(handle, path.string().c_str(), nullptr, settings);
}

// The in and out points are stored as given, and lOneFrame alone marks the clip. A failed ASSERT
// in here only leaves this helper, so the calling test would go on without the clip.
void AddOneFrame(ClipSpace& space, const char* name, const char* file, uint32_t in, uint32_t out) {
  CMasterClip clip = MakeClip(name, file, in, out);
  clip.Record().lOneFrame = -1;
  ASSERT_EQ(rbnAddClip(space.Handle(), &clip), RBN_OK);
}

}  // namespace

// Clips in name order with their timeline places as record points; names
// with two leading colons or tildes and special clips left out; a one-frame
// clip one frame long on both sides. The left-out clips keep their places on
// the timeline.
TEST(EdlExport, ClipSpaceBecomesTheGoldenFile) {
  ClipSpace space;
  space.Add("::Black", "", 0, 10);
  space.Add("::note", "/m/note.txt", 0, 20);
  space.Add(":Single", "/m/single.mov", 0, 30);
  space.Add("INTRO", "/media/intro.mxf", 100, 250);
  AddOneFrame(space, "STILL", "/m/still.png", 40, 90);
  space.Add("Z LAST", "C:\\clips\\z.mov", 0, 25);
  space.Add("~Tilde", "/m/t.mov", 0, 5);
  space.Add("~~temp", "/m/tmp.mov", 0, 7);
  const fs::path dir = rbtest::ScratchDir("edl-golden");
  LogCapture capture;
  ASSERT_EQ(WriteEdl(space.Handle(), dir / "reel_one.edl"), RBN_OK);
  EXPECT_EQ(ReadFile(dir / "reel_one.edl"), ReadFile(kGolden / "reel_one.edl"));
  EXPECT_TRUE(capture.Texts().empty());
  EXPECT_EQ(FilesIn(dir), Names{"reel_one.edl"});
}

// Record in and out are the timeline place; a one-frame line is one frame
// long from its source and record in points, wrapping at 2^32.
TEST(EdlExport, RecordPointsAreTheTimelinePlace) {
  // Timecodes count 30 frames to the second: 100 frames are 3 seconds and 10 frames, and B's place
  // at 5000 is 166 seconds and 20 frames, or 00:02:46:20. For the wrap case, 2^32 - 1 leaves 23295
  // frames after whole days of 2592000, which is 00:12:56:15, and one frame more wraps the 32-bit
  // count to 0.
  struct Case { uint32_t srcIn, srcOut; bool oneFrame; const char* event; };
  for (const Case& c : std::vector<Case>{
           {100, 250, false, "002  B        V     C        00:00:03:10 00:00:08:10 00:02:46:20 00:02:51:20"},
           {100, 250, true, "002  B        V     C        00:00:03:10 00:00:03:11 00:02:46:20 00:02:46:21"},
           // Timecodes are times of day: 2^32 - 1 frames wrap at 24 hours.
           {0xFFFFFFFFu, 0xFFFFFFFFu, true, "002  B        V     C        00:12:56:15 00:00:00:00 00:02:46:20 00:02:46:21"}}) {
    SCOPED_TRACE(c.event);
    ClipSpace space;
    // The length of 4700 puts B at 5000, since B's place starts 300 frames after A's end. The
    // expected record timecodes all rest on this, so it is asserted below before the export.
    space.Add("A", "a", 0, 4700);
    if (c.oneFrame) {
      AddOneFrame(space, "B", "b", c.srcIn, c.srcOut);
    } else {
      space.Add("B", "b", c.srcIn, c.srcOut);
    }
    ASSERT_EQ(space.InPoints(), (std::vector<uint32_t>{0, 5000}));
    const fs::path dir = rbtest::ScratchDir("edl-lines");
    ASSERT_EQ(WriteEdl(space.Handle(), dir / "l.edl"), RBN_OK);
    const std::vector<std::string> lines = LinesOf(ReadFile(dir / "l.edl"));
    // Three header lines and four lines for each of the two clips. Indexes 0 to 2 are the header
    // and 3 to 6 belong to A, so B's event line is at index 7.
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[7], c.event);
  }
}

// The title is the file name without its extension, blanks kept. The header is written even when
// no event follows.
TEST(EdlExport, EmptyStoreGivesAnEdlWithoutEvents) {
  ClipSpace space;
  const fs::path dir = rbtest::ScratchDir("edl-empty");
  LogCapture capture;
  EXPECT_EQ(WriteEdl(space.Handle(), dir / "Empty Show.edl"), RBN_OK);
  EXPECT_EQ(ReadFile(dir / "Empty Show.edl"), "TITLE: Empty Show\nFCM: NON-DROP FRAME\n\n");
  EXPECT_TRUE(capture.Texts().empty());
}

// A bad handle does not make the export fail: it is treated as an empty store, and the only sign
// is what rbnGetClip logs. The third handle is the address of a local variable that rbnOpen never
// returned.
TEST(EdlExport, NullOrClosedHandleWritesAnEdlWithoutEvents) {
  void* closed = rbnOpen(nullptr, nullptr, nullptr);
  ASSERT_EQ(rbnClose(closed), RBN_OK);
  int never = 0;
  for (void* handle : {static_cast<void*>(nullptr), closed, static_cast<void*>(&never)}) {
    const fs::path dir = rbtest::ScratchDir("edl-null-handle");
    // The old content shows that the existing file really is replaced, even though the handle is
    // bad.
    WriteFile(dir / "n.edl", "old");
    LogCapture capture;
    EXPECT_EQ(WriteEdl(handle, dir / "n.edl"), RBN_OK);
    EXPECT_EQ(ReadFile(dir / "n.edl"), "TITLE: n\nFCM: NON-DROP FRAME\n\n");
    EXPECT_EQ(capture.Texts(), (Names{"rbnGetClip(0xE8090004)", "rbnGetClip(0xE8090004)"}));
  }
}

TEST(EdlExport, HostSettingsTakeEffect) {
  ClipSpace space;
  space.Add("A", "a", 0, 50);
  const fs::path dir = rbtest::ScratchDir("edl-settings");
  EDLLISTSTRUCT settings;
  // Fills in the whole record first, so that the fields the test does not set hold valid values.
  edlInitEdlListStruct(&settings);
  settings.dwFormat = EDL_FORMAT_DEFAULT;
  // At 25 frames to the second, the 50 frames of the clip end at 00:00:02:00. At 30 they would end
  // at 00:00:01:20, so the expected text proves that the host's rate was used.
  settings.dwFrameRate = 25;
  std::strcpy(settings.szTitle, "HOST EDIT");
  const EDLLISTSTRUCT before = settings;
  ASSERT_EQ(WriteEdl(space.Handle(), dir / "s.edl", &settings), RBN_OK);
  EXPECT_EQ(ReadFile(dir / "s.edl"),
            "TITLE: HOST EDIT\n"
            "FCM: NON-DROP FRAME\n"
            "\n"
            "001  A        V     C        00:00:00:00 00:00:02:00 00:00:00:00 00:00:02:00\n"
            "* FROM CLIP NAME: A\n"
            "* SOURCE FILE: a\n"
            "\n");
  // The record belongs to the host, so the export must not write defaults or results back into it.
  EXPECT_EQ(std::memcmp(&settings, &before, sizeof settings), 0);
}

// The host's first field is used as given: a format the EDL layer does not
// write is refused, not replaced by the default.
TEST(EdlExport, HostFormatIsKeptEvenWhenNotTwo) {
  struct Case { uint32_t format, rate, drop; };
  // The first two cases fail on the format. The last two keep format 2 and fail on a frame rate of
  // 0 and on drop frame at a rate of 25.
  for (const Case& c : std::vector<Case>{{7, 30, 0}, {1, 30, 0}, {2, 0, 0}, {2, 25, 1}}) {
    SCOPED_TRACE(testing::Message() << c.format << " " << c.rate << " " << c.drop);
    ClipSpace space;
    space.Add("A", "a");
    const fs::path dir = rbtest::ScratchDir("edl-format");
    WriteFile(dir / "f.edl", "old");
    EDLLISTSTRUCT settings;
    edlInitEdlListStruct(&settings);
    settings.dwFormat = c.format;
    settings.dwFrameRate = c.rate;
    settings.dwDropFrame = c.drop;
    EXPECT_EQ(WriteEdl(space.Handle(), dir / "f.edl", &settings), RBN_FAILED);
    // The refusal must come before the target is touched, so the old file keeps its content and
    // nothing new lies beside it.
    EXPECT_EQ(ReadFile(dir / "f.edl"), "old");
    EXPECT_EQ(FilesIn(dir), Names{"f.edl"});
  }
}

// Three paths that cannot be written: one in a folder that does not exist, one that is itself a
// folder, and a null pointer. The final listing also shows that the missing folder was not created
// on the way.
TEST(EdlExport, FileThatCannotBeOpenedFails) {
  ClipSpace space;
  space.Add("A", "a");
  const fs::path dir = rbtest::ScratchDir("edl-unopened");
  fs::create_directory(dir / "folder.edl");
  LogCapture capture;
  EXPECT_EQ(WriteEdl(space.Handle(), dir / "missing" / "x.edl"), RBN_FAILED);
  EXPECT_EQ(WriteEdl(space.Handle(), dir / "folder.edl"), RBN_FAILED);
  EXPECT_EQ(rbnWriteEdl(space.Handle(), nullptr, nullptr, nullptr), RBN_FAILED);
  EXPECT_EQ(FilesIn(dir), Names{"folder.edl"});
  EXPECT_TRUE(capture.Texts().empty());
}

#if !defined(_WIN32)
namespace {
// rbnWriteEdl while the files of this process cannot grow past limit bytes,
// as on a full disk.
uint32_t WriteEdlWithin(rlim_t limit, void* handle, const fs::path& path) {
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  // Growing a file past the limit raises SIGXFSZ, which by default ends the process. While it is
  // ignored, the write call returns an error instead, and that is the failure the tests need.
  auto* savedSignal = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
  // soft one again afterwards without special rights.
  small.rlim_cur = limit;
  setrlimit(RLIMIT_FSIZE, &small);
  const uint32_t result = WriteEdl(handle, path);
  // The limit holds for the whole process, so it is lifted before returning. Otherwise later
  // writes by the test, or by the test runner, would fail too.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, savedSignal);
  return result;
}
}  // namespace
#endif

TEST(EdlExport, WriteThatFailsLeavesTheOldFileWhole) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows has no file size limit to make a write fail as on a full disk";
#else
  ClipSpace space;
  const std::string longFile(900, 'f');
  // Eight clips with file names of 900 characters need more than 7200 bytes, so a limit of 2048
  // stops the write after it has begun.
  for (const char* name : {"A", "B", "C", "D", "E", "F", "G", "H"}) space.Add(name, longFile.c_str());
  const fs::path dir = rbtest::ScratchDir("edl-write-fails");
  const std::string old(4096, 'o');
  WriteFile(dir / "w.edl", old);
  EXPECT_EQ(WriteEdlWithin(2048, space.Handle(), dir / "w.edl"), RBN_FAILED);
  EXPECT_EQ(ReadFile(dir / "w.edl"), old);
  EXPECT_EQ(FilesIn(dir), Names{"w.edl"});
  // The clip space is as it was, and the next write succeeds.
  EXPECT_EQ(space.Names().size(), 8u);
  EXPECT_EQ(WriteEdl(space.Handle(), dir / "w.edl"), RBN_OK);
  // Three header lines and four lines for each of the eight clips, 35 in all, so the second export
  // is complete.
  EXPECT_EQ(LinesOf(ReadFile(dir / "w.edl")).size(), 3u + 4u * 8u);
#endif
}

TEST(EdlExport, WriteThatFailsStillEndsTheWalk) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows has no file size limit to make a write fail as on a full disk";
#else
  // Every line is longer than the file may grow, so the first one fails
  // (and still within the longest line the writer writes).
  ClipSpace space;
  const std::string longFile(4000, 'f');
  for (const char* name : {"A", "B", "C", "D"}) space.Add(name, longFile.c_str());
  const fs::path dir = rbtest::ScratchDir("edl-walk-ends");
  CMasterClip next;
  // A limit of 0 stands for no limit here and goes through plain WriteEdl. That round shows where
  // a complete walk leaves the cursor, and the round with 2048 must end in the same place.
  for (uint32_t limit : {0u, 2048u}) {
    SCOPED_TRACE(limit);
    // Cursor 0 moved off the first clip by a host walk.
    ASSERT_EQ(rbnGetClip(space.Handle(), &next, 1, 0), RBN_OK);
    const uint32_t expected = limit == 0 ? RBN_OK : RBN_FAILED;
    EXPECT_EQ(limit == 0 ? WriteEdl(space.Handle(), dir / "w.edl") : WriteEdlWithin(limit, space.Handle(), dir / "w.edl"),
              expected);
    // Where a whole walk leaves cursor 0: the next step answers the first clip.
    ASSERT_EQ(rbnGetClip(space.Handle(), &next, 0, 0), RBN_OK);
    // A walk dropped halfway would leave cursor 0 among the later clips, and the host's next step
    // would answer one of those instead of A.
    EXPECT_EQ(rbtest::NameOf(next), "A");
  }
#endif
}

TEST(EdlLine, AddMakesAClipOfTheRecord) {
  CallbackLog log;  // outlives the clip space, whose close calls it
  ClipSpace space;
  space.Add("A", "a");
  space.Watch(log);
  HXCLIP record{};
  char name[] = "EDLCLIP";
  char file[] = "/media/edl.mov";
  record.pszClip = name;
  record.pszFile = file;
  record.dwSrcIn = 10;
  record.dwSrcOut = 70;
  record.llCreated = 987654321;
  int user = 0;
  EXPECT_EQ(_rbnAddEdlLine(space.Handle(), &record, &user), RBN_OK);
  ASSERT_EQ(log.added.size(), 1u);
  const std::vector<CMasterClip> clips = space.Clips();
  // EDLCLIP sorts after A, so the new clip is at index 1.
  ASSERT_EQ(clips.size(), 2u);
  EXPECT_EQ(rbtest::NameOf(clips[1]), "EDLCLIP");
  EXPECT_EQ(rbtest::FileOf(clips[1]), "/media/edl.mov");
  EXPECT_EQ(clips[1].Record().dwSrcIn, 10u);
  EXPECT_EQ(clips[1].Record().dwSrcOut, 70u);
  // Copied to a local because EXPECT_EQ takes its arguments by reference, and a reference must not
  // be bound to an unaligned field.
  const int64_t created = clips[1].Record().llCreated;  // unaligned in the record
  EXPECT_EQ(created, 987654321);
  // The new clip gets a place on the timeline behind A. Its source points 10 and 70 stay in the
  // record and do not decide where it starts.
  EXPECT_EQ(clips[1].Range().dwIn, 400u);
}

TEST(EdlLine, AddRefusedByTheCallbackIsStillAnswered0) {
  CallbackLog log;
  // Any caller has to look at the store to learn of a refusal: the callback is asked once and the
  // clip is not kept, yet the status is the same as for a clip that was added.
  log.addAnswer = 5;
  ClipSpace space;
  space.Watch(log);
  HXCLIP record{};
  char name[] = "X";
  record.pszClip = name;
  record.dwSrcOut = 10;
  EXPECT_EQ(_rbnAddEdlLine(space.Handle(), &record, nullptr), RBN_OK);
  EXPECT_EQ(log.added.size(), 1u);
  EXPECT_TRUE(space.Names().empty());
}

TEST(EdlLine, AddWithoutHandleOrRecordIsAMissingArgument) {
  ClipSpace space;
  void* closed = rbnOpen(nullptr, nullptr, nullptr);
  ASSERT_EQ(rbnClose(closed), RBN_OK);
  HXCLIP record{};
  char name[] = "X";
  record.pszClip = name;
  struct Case { const char* what; void* handle; HXCLIP* record; };
  for (const Case& c : std::vector<Case>{{"null handle", nullptr, &record},
                                         {"closed handle", closed, &record},
                                         {"null record", space.Handle(), nullptr}}) {
    SCOPED_TRACE(c.what);
    LogCapture capture;
    EXPECT_EQ(_rbnAddEdlLine(c.handle, c.record, nullptr), RBN_E_MISSING_ARG);
    // All three cases log the same code, and the logged name lacks the leading underscore of the
    // function.
    EXPECT_EQ(capture.Texts(), Names{"rbnAddEdlLine(0xE8090005)"});
  }
  EXPECT_TRUE(space.Names().empty());
}

TEST(EdlLine, GetAnswersAnEmptyRecord) {
  ClipSpace space;
  HXCLIP record;
  // Fills the record with a value other than zero, so the check below passes only if the call
  // itself clears every byte.
  std::memset(&record, 0xAB, sizeof record);
  LogCapture capture;
  EXPECT_EQ(_rbnGetEdlLine(space.Handle(), &record), RBN_OK);
  const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
  EXPECT_TRUE(std::all_of(bytes, bytes + sizeof record, [](unsigned char b) { return b == 0; }));
  EXPECT_TRUE(capture.Texts().empty());
}

TEST(EdlLine, GetWithoutHandleOrRecordIsRefused) {
  ClipSpace space;
  void* closed = rbnOpen(nullptr, nullptr, nullptr);
  ASSERT_EQ(rbnClose(closed), RBN_OK);
  HXCLIP record;
  std::memset(&record, 0xAB, sizeof record);
  struct Case { const char* what; void* handle; HXCLIP* record; };
  for (const Case& c : std::vector<Case>{{"null handle", nullptr, &record},
                                         {"closed handle", closed, &record},
                                         {"null record", space.Handle(), nullptr}}) {
    SCOPED_TRACE(c.what);
    LogCapture capture;
    EXPECT_EQ(_rbnGetEdlLine(c.handle, c.record), RBN_E_EDL_LINE);
    EXPECT_EQ(capture.Texts(), Names{"Reelbin(0xA8092005)"});
  }
  // Neither of the two refused calls that were given this record may have cleared it, so it still
  // holds the fill pattern.
  EXPECT_EQ(record.dwSrcIn, 0xABABABABu);
}
