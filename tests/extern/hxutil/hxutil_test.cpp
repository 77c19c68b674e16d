// The utility layer as its callers rely on it: log lines reach the sink
// whole and exact, blanks are stripped in place without writing past the
// string, file times are on the 1601 scale, lists keep their order, and the
// critical section is re-entrant yet excludes other threads.
#include <reelbin/hxutil.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#if defined(_WIN32)
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  include <windows.h>
#else
#  include <fcntl.h>
#  include <sys/stat.h>
#endif

#include "support/test_support.h"

namespace {

using rbtest::LogCapture;
using rbtest::LogLine;

// ---- Logging -------------------------------------------------------------------

TEST(HxLog, LinesReachTheSinkWithExactTextAndLevel) {
  LogCapture log;
  ErrOut("rbnClose(0x%lX)", 0xE8090004u);
  ErrOut("rbnDelClip(0x%lX)", 0u);
  ErrFmtOut(HX_LEVEL_ERROR, 0, 0, "ERROR(reelbinXMap): %s\n", "exception-AddClip() ");
  ErrFmtOut(HX_LEVEL_WARNING, 0, 0, "WARNING(reelbin): %s\n", "path too long ");
  const std::vector<LogLine> expected{
      {0xC0000000u, "rbnClose(0xE8090004)"},
      {0xC0000000u, "rbnDelClip(0x0)"},
      {0xC0000000u, "ERROR(reelbinXMap): exception-AddClip() \n"},
      {0x80000000u, "WARNING(reelbin): path too long \n"},
  };
  EXPECT_EQ(log.Lines(), expected);
}

TEST(HxLog, LongLinesArriveWhole) {
  LogCapture log;
  const std::string text(100000, 'x');
  ErrFmtOut(HX_LEVEL_ERROR, 0, 0, "ERROR(reelbin): %s\n", (text + "END").c_str());
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0].text, "ERROR(reelbin): " + text + "END\n");
}

TEST(HxLog, NullSinkRestoresStandardErrorWithOneNewlinePerLine) {
  {
    LogCapture log;  // restores the default as it goes
    ErrOut("rbnClose(0x%lX)", 1u);
    ASSERT_EQ(log.Lines().size(), 1u);
  }
  testing::internal::CaptureStderr();
  ErrOut("rbnClose(0x%lX)", 0xE8090004u);
  ErrFmtOut(HX_LEVEL_WARNING, 0, 0, "WARNING(reelbin): %s\n", "exception-Destroy() ");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "rbnClose(0xE8090004)\nWARNING(reelbin): exception-Destroy() \n");
}

TEST(HxLog, ThreadsLoggingAtOnceEachDeliverWholeLines) {
  LogCapture log;  // its sink is not thread-safe itself: the layer serialises it
  constexpr int kThreads = 4;
  constexpr int kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      const std::string text = "thread-" + std::to_string(t) + std::string(500, static_cast<char>('a' + t));
      for (int i = 0; i < kLines; ++i) ErrFmtOut(HX_LEVEL_ERROR, 0, 0, "%s", text.c_str());
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::vector<int> seen(kThreads, 0);
  for (const LogLine& line : log.Lines()) {
    const int t = line.text[7] - '0';
    ASSERT_GE(t, 0);
    ASSERT_LT(t, kThreads);
    EXPECT_EQ(line.text, "thread-" + std::to_string(t) + std::string(500, static_cast<char>('a' + t)));
    ++seen[static_cast<size_t>(t)];
  }
  EXPECT_EQ(seen, std::vector<int>(kThreads, kLines));
}

// ---- Memory ----------------------------------------------------------------------

TEST(HxMemory, ZeroAndCopyTouchExactlyNBytes) {
  char buffer[8] = {'1', '2', '3', '4', '5', '6', '7', '8'};
  hxOSZeroMemory(buffer + 2, 3);
  EXPECT_EQ(std::string(buffer, 8), std::string("12\0\0\0" "678", 8));
  hxOSCopyMemory(buffer + 2, "abc", 2);
  EXPECT_EQ(std::string(buffer, 8), std::string("12ab\0" "678", 8));
  hxOSZeroMemory(buffer, 0);
  hxOSCopyMemory(buffer, "zz", 0);
  hxOSZeroMemory(nullptr, 0);
  hxOSCopyMemory(nullptr, nullptr, 0);
  EXPECT_EQ(std::string(buffer, 8), std::string("12ab\0" "678", 8));
}

TEST(HxMemory, StripEndRemovesTrailingBlanksOfTheFirstNCharacters) {
  struct Case { const char* text; size_t n; const char* stripped; };
  for (const Case& c : std::vector<Case>{
           {"ABC     ", 8, "ABC"},
           {"AB  CD  ", 8, "AB  CD"},
           {"ABCDEF  XY", 8, "ABCDEF"},      // blanks ending the first 8 go, the string ends there
           {"ABCDEFGH  ", 8, "ABCDEFGH  "},  // no blank among the first 8
           {"        ", 8, ""},
           {"", 8, ""},
           {"A B", 2, "A"},
           {"AB  ", 0, "AB  "},
           {" AB", 8, " AB"},               // leading blanks stay
           // Fields longer than a name: the count goes on past 16 characters.
           {"ABCDEFGHIJKLMNO ", 16, "ABCDEFGHIJKLMNO"},
           {"ABCDEFGHIJKLMNOP  ", 16, "ABCDEFGHIJKLMNOP  "},
           {"ABCDEFGHIJKLMNOPQR   tail", 21, "ABCDEFGHIJKLMNOPQR"},
           {"ABCDEFGHIJKLMNOPQ   ", 40, "ABCDEFGHIJKLMNOPQ"},
           {"ABCDEFGHIJKLMNOPQRSTUVWXYZ  ", 28, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
       }) {
    SCOPED_TRACE(std::string("\"") + c.text + "\" n=" + std::to_string(c.n));
    std::string buffer(c.text);
    EXPECT_EQ(strStripEnd(buffer.data(), c.n), buffer.data());
    EXPECT_STREQ(buffer.c_str(), c.stripped);
  }
  EXPECT_EQ(strStripEnd(nullptr, 8), nullptr);
}

TEST(HxMemory, StripEndReadsNoFurtherThanAFieldWithoutTerminator) {
  // Fields of exactly n characters and no terminator, alone in their heap
  // blocks, so that a read past them is caught by the address sanitizer.
  struct Case { const char* field; size_t n; const char* stripped; };
  for (const Case& c : std::vector<Case>{
           {"ABCDEF  ", 8, "ABCDEF"},
           {"ABCDEFGHIJKLMN  ", 16, "ABCDEFGHIJKLMN"},
           {"ABCDEFGHIJKLMNOPQRS ", 20, "ABCDEFGHIJKLMNOPQRS"},
       }) {
    SCOPED_TRACE(c.field);
    const std::unique_ptr<char[]> field(new char[c.n]);
    std::memcpy(field.get(), c.field, c.n);
    strStripEnd(field.get(), c.n);
    EXPECT_EQ(std::string(field.get(), strnlen(field.get(), c.n)), c.stripped);
  }
}

TEST(HxMemory, StripEndNeverWritesPastTheTerminator) {
  // A short name in a larger buffer: the bytes after its terminator are not
  // part of the string and must keep their values.
  char buffer[16];
  std::memset(buffer, '#', sizeof buffer);
  std::memcpy(buffer, "AB  ", 5);
  buffer[6] = ' ';  // a blank beyond the terminator is not trailing text
  strStripEnd(buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, sizeof buffer), std::string("AB\0\0\0# #########", 16));
}

// ---- File times --------------------------------------------------------------------

constexpr int64_t kUnixEpoch = 116444736000000000;  // 1970-01-01 on the 1601 scale

std::filesystem::path MakeFile(const std::string& folder, const char* text = "clip") {
  const std::filesystem::path path = rbtest::ScratchDir(folder) / "watched.txt";
  std::ofstream(path) << text;
  return path;
}

// Sets the file's modification time to a moment given in Unix seconds and
// nanoseconds.
void SetModified(const std::filesystem::path& path, int64_t seconds, int64_t nanoseconds) {
#if defined(_WIN32)
  const uint64_t ticks = static_cast<uint64_t>(kUnixEpoch + seconds * 10000000 + nanoseconds / 100);
  FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  HANDLE file = CreateFileA(path.string().c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ASSERT_NE(SetFileTime(file, nullptr, nullptr, &time), 0);
  CloseHandle(file);
#else
  const struct timespec times[2] = {{static_cast<time_t>(seconds), static_cast<long>(nanoseconds)},
                                    {static_cast<time_t>(seconds), static_cast<long>(nanoseconds)}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
#endif
}

TEST(HxFileTime, ModifiedIsTheMtimeOnThe1601Scale) {
  const std::filesystem::path path = MakeFile("hxutil-mtime");
  const std::string name = path.string();
  struct Case { int64_t seconds; int64_t nanoseconds; int64_t ticks; };
  for (const Case& c : std::vector<Case>{
           {0, 0, 116444736000000000},
           {1, 500, 116444736010000005},
           {1700000000, 123456700, 133444736001234567},
           {-86400, 0, 116443872000000000},  // the day before 1970
       }) {
    SCOPED_TRACE(c.seconds);
    SetModified(path, c.seconds, c.nanoseconds);
    EXPECT_EQ(hxOSFileTimeModified(name.c_str()), c.ticks);
  }
}

TEST(HxFileTime, MissingFileGivesUnsetCreationAndZeroModification) {
  const std::filesystem::path missing = rbtest::ScratchDir("hxutil-missing") / "absent.txt";
  const std::string name = missing.string();
  for (const char* path : {name.c_str(), "", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(path != nullptr ? path : "(null)");
    EXPECT_EQ(hxOSFileTimeCreated(path), -1);
    EXPECT_EQ(hxOSFileTimeModified(path), 0);
  }
}

// Whether the file system keeps birth times for this file; where it does not,
// the creation time is the modification time.
bool HasBirthTime(const std::filesystem::path& path) {
#if defined(_WIN32)
  (void)path;
  // Windows keeps them; Wine, which runs the Windows build on Linux, reports
  // the modification time as the creation time.
  return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") == nullptr;
#elif defined(__linux__) && defined(STATX_BTIME)
  struct statx info;
  return statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &info) == 0 && (info.stx_mask & STATX_BTIME) != 0;
#else
  (void)path;
  return false;
#endif
}

TEST(HxFileTime, CreatedIsTheBirthTimeAndDoesNotFollowLaterWrites) {
  const auto before = std::chrono::system_clock::now();
  const std::filesystem::path path = MakeFile("hxutil-birth");
  const std::string name = path.string();
  const int64_t created = hxOSFileTimeCreated(name.c_str());
  const int64_t modified = hxOSFileTimeModified(name.c_str());
  EXPECT_LE(created, modified);

  // The creation time is now, on the 1601 scale (within a generous minute).
  const int64_t nowTicks =
      kUnixEpoch + std::chrono::duration_cast<std::chrono::microseconds>(before.time_since_epoch()).count() * 10;
  EXPECT_NEAR(static_cast<double>(created), static_cast<double>(nowTicks), 600000000.0);

  SetModified(path, 4000000000, 0);  // a modification time far in the future
  const int64_t later = hxOSFileTimeModified(name.c_str());
  ASSERT_EQ(later, kUnixEpoch + int64_t{4000000000} * 10000000);
  if (HasBirthTime(path)) {
    EXPECT_EQ(hxOSFileTimeCreated(name.c_str()), created);
  } else {
    EXPECT_EQ(hxOSFileTimeCreated(name.c_str()), later);
  }
}

// ---- Lists ---------------------------------------------------------------------------

struct Entry {
  HXLISTNODE link;
  int id;
};

class HxListTest : public testing::Test {
protected:
  HxListTest() {
    hxListInit(&list);
    for (int i = 0; i < 4; ++i) {
      entries[i].id = i + 1;
      hxListInitNode(&entries[i]);
    }
  }
  void AddAll() {
    for (Entry& entry : entries) hxListAddTail(&list, &entry);
  }
  // The ids a walk sees; bounded, so a list tied into a loop fails instead of hanging.
  static std::vector<int> Walk(HXLIST* of) {
    std::vector<int> ids;
    for (void* node = hxListHead(of); node != nullptr && ids.size() < 16; node = hxListNext(node)) {
      ids.push_back(static_cast<Entry*>(node)->id);
    }
    return ids;
  }
  HXLIST list;
  Entry entries[4];
};

TEST_F(HxListTest, WalksSeeNodesInTheOrderAdded) {
  EXPECT_EQ(hxListHead(&list), nullptr);
  AddAll();
  EXPECT_EQ(hxListHead(&list), &entries[0]);  // the node's own address comes back
  EXPECT_EQ(Walk(&list), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(hxListNext(&entries[3]), nullptr);
}

TEST_F(HxListTest, RemoveUnlinksFromAnyPlace) {
  struct Case { int removed; std::vector<int> left; };
  for (const Case& c : std::vector<Case>{{1, {2, 3, 4}}, {2, {1, 3, 4}}, {4, {1, 2, 3}}}) {
    SCOPED_TRACE(c.removed);
    hxListInit(&list);
    for (Entry& entry : entries) hxListInitNode(&entry);
    AddAll();
    Entry& removed = entries[c.removed - 1];
    hxListRemove(&list, &removed);
    EXPECT_EQ(Walk(&list), c.left);
    // The removed node may be added again, and goes to the tail.
    hxListAddTail(&list, &removed);
    std::vector<int> again = c.left;
    again.push_back(c.removed);
    EXPECT_EQ(Walk(&list), again);
  }
}

TEST_F(HxListTest, RemovingANodeOfAnotherListChangesNeither) {
  HXLIST other;
  hxListInit(&other);
  hxListAddTail(&list, &entries[0]);
  hxListAddTail(&list, &entries[1]);
  hxListAddTail(&other, &entries[2]);
  hxListRemove(&list, &entries[2]);  // in the other list
  hxListRemove(&list, &entries[3]);  // in no list
  hxListRemove(&list, &entries[3]);
  EXPECT_EQ(Walk(&list), (std::vector<int>{1, 2}));
  EXPECT_EQ(Walk(&other), (std::vector<int>{3}));
  hxListRemove(&list, &entries[1]);
  hxListRemove(&list, &entries[1]);  // already removed
  EXPECT_EQ(Walk(&list), (std::vector<int>{1}));
}

TEST_F(HxListTest, AddingALinkedNodeAgainKeepsTheListWhole) {
  AddAll();
  hxListAddTail(&list, &entries[1]);
  hxListAddTail(&list, &entries[3]);
  EXPECT_EQ(Walk(&list), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(HxListTest, CloseForgetsTheNodesAndLeavesThemToTheCaller) {
  // The entries live on the stack: a close that freed them would not survive.
  AddAll();
  hxListClose(&list);
  EXPECT_EQ(hxListHead(&list), nullptr);
  EXPECT_EQ(entries[2].id, 3);
  // They are free to join a list again.
  hxListInit(&list);
  hxListAddTail(&list, &entries[2]);
  hxListAddTail(&list, &entries[0]);
  EXPECT_EQ(Walk(&list), (std::vector<int>{3, 1}));
}

// ---- Critical section ---------------------------------------------------------------------

static_assert(sizeof(HXCRITICAL_SECTION) == 40, "the lock area is 40 bytes");

TEST(HxCriticalSection, OwnerMayReenterAndOthersWaitUntilFullyReleased) {
  HXCRITICAL_SECTION cs;
  hxOSInitializeCriticalSection(&cs);
  hxOSEnterCriticalSection(&cs);
  hxOSEnterCriticalSection(&cs);  // would deadlock if the lock were not re-entrant

  std::atomic<bool> entered{false};
  std::thread other([&] {
    hxOSEnterCriticalSection(&cs);
    entered = true;
    hxOSLeaveCriticalSection(&cs);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(entered);
  hxOSLeaveCriticalSection(&cs);  // still held once
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(entered);
  hxOSLeaveCriticalSection(&cs);
  other.join();
  EXPECT_TRUE(entered);
  hxOSDeleteCriticalSection(&cs);
}

}  // namespace
