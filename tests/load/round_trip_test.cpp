// A list loaded, written as an EDL by the library and loaded again into a
// fresh clip space gives the same clips: names, files, source points,
// timeline places and durations.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <reelbin/hxedlconv.h>

#include "load_support.h"
#include "support/test_support.h"

using rbltest::Loaded;
using rbltest::LoadPath;
using rbltest::LoadText;
using rbltest::Options;
using rbltest::Space;
namespace fs = std::filesystem;

// Each list is loaded into one space, written from it as an EDL, and the file is loaded again; the
// two sets of clips are then compared.
TEST(RoundTrip, WrittenEdlLoadsBackToTheSameClips) {
  struct Case {
    const char* name;
    std::string list;
    Options options;
  };
  const std::string top = "TITLE: Reel\nFCM: NON-DROP FRAME\n\n";
  // In the overlap case each event starts 10 frames before the last one ends, as 10:00:00:20 does
  // against 10:00:01:00 at 30 frames. In the drop frame case the second event's source runs from
  // frame 17982 to 19782 and its record from 107894 to 109694, 1800 frames each, though the labels
  // differ.
  for (const Case& c : std::vector<Case>{
           {"CSV with renames and durs",
            "name,file,in,out,dur\n"
            "NEWS,/m/a.mov,0,100,\n"
            "NEWS,/m/b.mov,00:00:10:00,00:00:20:00,\n"
            "\xC3\x9C" "berfahrt,/m/\xC3\xBC.mxf,10,50,20\n"
            "Z LAST,C:\\clips\\z.mov,0,25,\n",
            Options(RBL_INPUT_CSV)},
           {"CSV at 25 fps, spacing given", "name,file,in,out\nA,a,0,00:00:04:00\nB,b,00:00:01:00,00:00:02:00\n",
            Options(RBL_INPUT_CSV).Rate(25).Spacing(12)},
           {"EDL with takes and merges",
            top + "001  CAM1 V C 00:00:10:00 00:00:11:00 01:00:00:00 01:00:01:00\n"
                  "001  CAM1 A C 00:00:10:00 00:00:11:00 01:00:00:00 01:00:01:00\n"
                  "002  CAM1 V C 00:00:20:00 00:00:22:00 01:00:01:10 01:00:03:10\n"
                  "* FROM CLIP NAME: harbour_wide\n"
                  "* SOURCE FILE: /media/harbour wide.mov\n"
                  "003  CAM2 V C 00:00:30:00 00:00:31:00 01:00:03:20 01:00:04:20\n"
                  "* FROM CLIP NAME: harbour_close\n",
            Options(RBL_INPUT_EDL)},
           {"EDL overlapping at its own spacing",
            top + "001  A V C 00:00:00:00 00:00:01:00 10:00:00:00 10:00:01:00\n"
                  "002  B V C 00:00:05:00 00:00:06:00 10:00:00:20 10:00:01:20\n"
                  "003  C V C 00:00:09:00 00:00:10:00 10:00:01:10 10:00:02:10\n",
            Options(RBL_INPUT_EDL)},
           {"EDL in drop frame",
            "TITLE: Drop\nFCM: DROP FRAME\n\n"
            "001  A V C 00:00:00;00 00:01:00;02 00:59:00;02 01:00:00;02\n"
            "002  B V C 00:10:00;00 00:11:00;02 01:00:00;02 01:01:00;04\n",
            Options(RBL_INPUT_EDL)},
       }) {
    SCOPED_TRACE(c.name);
    Space first;
    const Loaded loaded = LoadText(c.list, c.options, &first);
    ASSERT_EQ(loaded.status, RBL_OK) << testing::PrintToString(loaded.Said());
    // Two empty lists would compare equal below and prove nothing.
    ASSERT_FALSE(loaded.clips.empty());

    EDLLISTSTRUCT settings;
    edlInitEdlListStruct(&settings);
    // A rate of 0 in the options means the case names none, but the writer's settings need a real
    // one.
    settings.dwFrameRate = c.options.rate != 0 ? c.options.rate : EDL_DEFAULT_RATE;
    // Drop frame and record start come from what the first load found, so that the written EDL
    // counts the same way and starts at the same place.
    settings.dwDropFrame = loaded.summary.dwDropFrame;
    settings.dwRecordStart = loaded.summary.dwRecordStart;
    RBLWRITECHECK check{};
    check.dwSize = sizeof check;
    // A space that cannot be written as an EDL stops the case here, before a file is made.
    ASSERT_EQ(rblCheckEdlWrite(first.Handle(), &settings, "in", "out", nullptr, nullptr, nullptr, &check), RBL_OK);
    const fs::path path = rbtest::ScratchDir("load-round-trip") / "list.edl";
    ASSERT_EQ(rbnWriteEdl(first.Handle(), path.string().c_str(), nullptr, &settings), RBN_OK);

    // Only the rate is handed over again. The spacing, such as the 12 of the second case, has to
    // be found from the written timecodes, and the summary check below relies on that.
    const Loaded back = LoadPath(path, Options(RBL_INPUT_AUTO).Rate(c.options.rate));
    ASSERT_EQ(back.status, RBL_OK) << rbtest::ReadFile(path) << testing::PrintToString(back.Said());
    EXPECT_EQ(back.clips, loaded.clips) << rbtest::ReadFile(path);
    EXPECT_EQ(back.summary.dwRecordStart, loaded.summary.dwRecordStart);
    EXPECT_EQ(back.summary.lSpacing, loaded.summary.lSpacing);
    // The names written must already be distinct, even where the list repeats one as with NEWS, so
    // the second load has nothing to rename.
    EXPECT_EQ(back.Said("renamed"), std::vector<std::string>{});
  }
}
