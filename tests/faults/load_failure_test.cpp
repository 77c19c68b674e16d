// Running out of memory in the middle of a load, at every allocation: the
// load either stores every clip and says what a load without failure says,
// or says once that memory ran out and stops; it never reports the clips it
// could not add as refused, one after another.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <reelbin/reelbin.h>
#include <reelbin/reelbin_load.h>

#include "failing_allocator.h"

#if !defined(_WIN32)
namespace {

struct Said {
  std::vector<std::string> kinds;
};

void Collect(void* user, const RBLNOTICE* notice) {
  // Kinds are the library's constant strings; copying one may fail too,
  // so it is copied only while no failure is armed.
  static_cast<Said*>(user)->kinds.emplace_back(notice->pszKind);
}

size_t Count(const std::vector<std::string>& kinds, const std::string& kind) {
  size_t n = 0;
  for (const std::string& seen : kinds) {
    if (seen == kind) ++n;
  }
  return n;
}

uint64_t ClipsIn(void* space) {
  uint64_t count = 0;
  CMasterClip clip;
  for (uint32_t restart = 1; rbnGetClip(space, &clip, restart, 0) == RBN_OK; restart = 0) ++count;
  return count;
}

}  // namespace
#endif

TEST(LoadFailure, MemoryRunningOutIsSaidOnceAndStopsTheLoad) {
#if defined(_WIN32)
  GTEST_SKIP() << "on Windows a program's allocator does not serve the libraries' DLLs";
#else
  std::string csv = "name,file,in,out\n";
  std::string edl = "TITLE: t\nFCM: NON-DROP FRAME\n\n";
  for (int i = 0; i < 40; ++i) {
    const std::string n = std::to_string(100 + i);
    csv += "CLIP" + n + ",/media/clip-" + n + ".mxf,0," + std::to_string(25 + i) + "\n";
    edl += n.substr(1) + "0  R" + n + "     V     C        00:00:00:00 00:00:01:00 00:00:" + std::to_string(10 + i % 40) +
           ":00 00:00:" + std::to_string(11 + i % 40) + ":00\n* FROM CLIP NAME: TAKE" + n + "\n";
  }
  struct Case {
    const char* name;
    const std::string& text;
    uint32_t input;
  };
  for (const Case& c : {Case{"CSV", csv, RBL_INPUT_CSV}, Case{"EDL", edl, RBL_INPUT_EDL}}) {
    SCOPED_TRACE(c.name);
    RBLOPTIONS options{};
    options.dwSize = sizeof options;
    options.dwInput = c.input;
    options.dwFlags = RBL_NO_ADD_CALLBACK;
    bool failedOnce = false;
    for (uint64_t n = 1;; ++n) {
      void* space = rbnOpen(nullptr, nullptr, nullptr);
      ASSERT_NE(space, nullptr);
      Said said;
      said.kinds.reserve(256);
      rbfailArm(n);
      const uint32_t status = rblLoadBuffer(space, c.text.data(), c.text.size(), &options, &Collect, &said, nullptr);
      const bool failed = rbfailFailed() != 0;
      rbfailDisarm();
      SCOPED_TRACE("allocation " + std::to_string(n));
      const uint64_t clips = ClipsIn(space);
      EXPECT_EQ(Count(said.kinds, "refused"), 0u);
      if (status == RBL_OK) {
        EXPECT_EQ(clips, 40u);
        EXPECT_EQ(Count(said.kinds, "summary"), 1u);
      } else {
        EXPECT_EQ(status, RBL_E_NO_MEMORY);
        EXPECT_EQ(Count(said.kinds, "memory"), 1u);
        EXPECT_EQ(Count(said.kinds, "summary"), 0u);
        EXPECT_FALSE(said.kinds.empty() || said.kinds.back() != "memory");
        failedOnce = true;
      }
      rbnMarkAllClips(space);
      rbnDeleteMarkedClips(space);
      rbnClose(space);
      if (!failed) break;  // a run that failed no allocation: every one has been tried
      ASSERT_LT(n, 200000u) << "the walk never ends";
    }
    EXPECT_TRUE(failedOnce) << "no allocation of the load failed it";
  }
#endif
}
