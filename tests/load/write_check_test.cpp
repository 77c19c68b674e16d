// The checks before an EDL write: a source an EDL's two-digit hours cannot
// carry stops the write, clips the EDL leaves out are not checked, and a
// list that passes 24 hours is a warning.
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <reelbin/hxclipctl.h>

#include "load_support.h"
#include "support/test_support.h"

using rbltest::Notice;
using rbltest::Space;
using Lines = std::vector<std::string>;

namespace {

// The line each clip was read from, as a host that loaded them keeps it.
uint32_t LineOf(void*, const char* name) { return std::string(name) == "LONG" ? 7u : 3u; }

struct Checked {
  uint32_t status = 0;
  RBLWRITECHECK check{};
  std::vector<Notice> notices;

  Lines Said() const {
    Lines said;
    for (const Notice& notice : notices) said.push_back(notice.file + ":" + Shown(notice));
    return said;
  }
};

Checked Check(const Space& space, const EDLLISTSTRUCT& settings) {
  Checked checked;
  checked.check.dwSize = sizeof checked.check;
  checked.status = rblCheckEdlWrite(space.Handle(), &settings, "in.csv", "out.edl", &LineOf, &rbltest::Collect,
                                    &checked.notices, &checked.check);
  return checked;
}

EDLLISTSTRUCT Settings(uint32_t rate) {
  EDLLISTSTRUCT settings;
  edlInitEdlListStruct(&settings);
  settings.dwFrameRate = rate;
  return settings;
}

}  // namespace

// A source point of 24 hours or more at the write's rate cannot be carried:
// a "source" error at the clip's line in the input, then "not written" in
// the output's name.
TEST(EdlWriteCheck, SourcePastADayIsNotWritten) {
  struct Case {
    uint32_t rate;
    uint32_t srcIn, srcOut;
    const char* said;  // the source notice; null: written
  };
  for (const Case& c : std::vector<Case>{
           {30, 2591990, 2592010,
            "in.csv:source 7: LONG's source runs to 24:00:00:10, 24 hours or more, which an EDL's two-digit hours "
            "cannot carry"},
           {25, 0, 2160000,
            "in.csv:source 7: LONG's source runs to 24:00:00:00, 24 hours or more, which an EDL's two-digit hours "
            "cannot carry"},
           {25, 2159900, 2159999, nullptr},
           {30, 2159990, 2160000, nullptr},
       }) {
    SCOPED_TRACE(std::to_string(c.rate) + " fps, out " + std::to_string(c.srcOut));
    Space space;
    space.Add("A", "a.mov", 0, 100);
    space.Add("LONG", "long.mov", c.srcIn, c.srcOut);
    const Checked checked = Check(space, Settings(c.rate));
    EXPECT_EQ(checked.check.qwEvents, 2u);
    EXPECT_EQ(checked.check.qwLeftOut, 0u);
    if (c.said == nullptr) {
      EXPECT_EQ(checked.status, RBL_OK);
      EXPECT_EQ(checked.Said(), Lines{});
      EXPECT_EQ(checked.check.qwUncarried, 0u);
    } else {
      EXPECT_EQ(checked.status, RBL_E_UNWRITABLE);
      EXPECT_EQ(checked.Said(), (Lines{c.said, "out.edl:not written 0: EDL not written"}));
      EXPECT_EQ(checked.check.qwUncarried, 1u);
      for (const Notice& notice : checked.notices) EXPECT_EQ(notice.severity, RBL_SEVERITY_ERROR);
    }
  }
}

// Clips an EDL leaves out are counted, not checked: their sources do not
// stop the write.
TEST(EdlWriteCheck, LeftOutClipsDoNotStopTheWrite) {
  for (const char* name : {"~~TEMP", "::note"}) {
    SCOPED_TRACE(name);
    Space space;
    space.Add("A", "a.mov", 0, 100);
    space.Add(name, "long.mov", 2591990, 2592010);
    const Checked checked = Check(space, Settings(30));
    EXPECT_EQ(checked.status, RBL_OK);
    EXPECT_EQ(checked.Said(), Lines{});
    EXPECT_EQ(checked.check.qwEvents, 1u);
    EXPECT_EQ(checked.check.qwLeftOut, 1u);
    EXPECT_EQ(checked.check.qwUncarried, 0u);
  }
}

// Records that pass 24 hours, the record start included, wrap; the write
// goes ahead with one warning in the output's name.
TEST(EdlWriteCheck, ListPassingADayIsWarned) {
  struct Case {
    uint32_t recordStart;
    uint64_t lastOut;
    const char* said;  // null: no warning
  };
  for (const Case& c : std::vector<Case>{
           {2592000 - 200, 2592300,
            "out.edl:day 0: the list passes 24 hours (its last record out is 24:00:10:00); its record timecodes wrap "
            "at midnight as SMPTE timecode does"},
           {2592000 - 500, 2592000, nullptr},
           {0, 500, nullptr},
       }) {
    SCOPED_TRACE(c.recordStart);
    Space space;
    space.Add("A", "a.mov", 0, 100);
    space.Add("B", "b.mov", 0, 100);
    EDLLISTSTRUCT settings = Settings(30);
    settings.dwRecordStart = c.recordStart;
    const Checked checked = Check(space, settings);
    EXPECT_EQ(checked.status, RBL_OK);
    EXPECT_EQ(checked.check.qwLastRecordOut, c.lastOut);
    EXPECT_EQ(checked.check.dwPassesDay, c.said != nullptr ? 1u : 0u);
    EXPECT_EQ(checked.Said(), c.said != nullptr ? Lines{c.said} : Lines{});
    for (const Notice& notice : checked.notices) EXPECT_EQ(notice.severity, RBL_SEVERITY_WARNING);
  }
}

// A null space or settings and a record too small are refused; settings
// the writer refuses are RBL_E_OPTIONS. Nothing is said.
TEST(EdlWriteCheck, ArgumentsAndSettingsAreChecked) {
  Space space;
  space.Add("A", "a.mov", 0, 100);
  const EDLLISTSTRUCT good = Settings(30);
  EDLLISTSTRUCT bad = Settings(29);
  EDLLISTSTRUCT dropAt25 = Settings(25);
  dropAt25.dwDropFrame = 1;
  struct Case {
    const char* name;
    void* handle;
    const EDLLISTSTRUCT* settings;
    uint32_t size;
    uint32_t status;
  };
  for (const Case& c : std::vector<Case>{
           {"null space", nullptr, &good, sizeof(RBLWRITECHECK), RBL_E_ARGUMENT},
           {"null settings", space.Handle(), nullptr, sizeof(RBLWRITECHECK), RBL_E_ARGUMENT},
           {"record too small", space.Handle(), &good, sizeof(RBLWRITECHECK) - 1, RBL_E_ARGUMENT},
           {"rate 29", space.Handle(), &bad, sizeof(RBLWRITECHECK), RBL_E_OPTIONS},
           {"drop frame at 25", space.Handle(), &dropAt25, sizeof(RBLWRITECHECK), RBL_E_OPTIONS},
           {"good", space.Handle(), &good, sizeof(RBLWRITECHECK), RBL_OK},
       }) {
    SCOPED_TRACE(c.name);
    RBLWRITECHECK check{};
    check.dwSize = c.size;
    std::vector<Notice> notices;
    EXPECT_EQ(rblCheckEdlWrite(c.handle, c.settings, "in", "out", nullptr, &rbltest::Collect, &notices, &check), c.status);
    EXPECT_TRUE(notices.empty());
  }
  // The record and the callbacks are optional.
  EXPECT_EQ(rblCheckEdlWrite(space.Handle(), &good, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), RBL_OK);
}

// The check's verdict is what the EDL, once written, reads back as: where
// it lets the write go, rbnWriteEdl's file loads into the same clips at the
// same places relative to the first; where it stops the write ("read
// back"), the file would load otherwise, first at the clip it names.
// Short, blank, '~' and colliding names, clamped and overlapping clips, a
// record start near midnight and every kind of spacing, negative ones and
// the layout switched off among them.
TEST(EdlWriteCheck, ItsVerdictIsWhatTheWrittenEdlReadsBackAs) {
  std::mt19937 random(20270104);
  const auto pick = [&random](uint32_t n) { return static_cast<uint32_t>(random() % n); };
  const std::string letters = "ABZ~ :";
  const int32_t spacings[] = {0, 1, 7, 300, -2, -40, static_cast<int32_t>(RBN_SPACING_OFF)};
  const uint32_t starts[] = {0, 3600, 2591000, 2591990};
  const std::filesystem::path edl = rbtest::ScratchDir("write-check-read-back") / "back.edl";
  for (int round = 0; round < 600; ++round) {
    Space space;
    std::ostringstream made;
    const int32_t placeAt = spacings[pick(7)];
    rbnSetClipSpacing(space.Handle(), placeAt);
    made << "spacing " << placeAt;
    for (uint32_t i = 0, count = 1 + pick(7); i < count; ++i) {
      std::string name(1, "ABZ"[pick(3)]);
      for (uint32_t length = pick(8); length > 0; --length) name += letters[pick(static_cast<uint32_t>(letters.size()))];
      CMasterClip clip;
      clip.SetClipName(name.c_str());
      std::string file(1, 'f');
      file += std::to_string(pick(3));
      clip.SetName(file.c_str());
      clip.Record().dwSrcIn = pick(100) * (pick(9) == 0 ? 100000 : 1);
      clip.Record().dwSrcOut = clip.Record().dwSrcIn + pick(40);
      clip.Range().dwDur = pick(50);
      rbnAddClip(space.Handle(), &clip);
      made << " | " << name << " " << clip.Record().dwSrcIn << "-" << clip.Record().dwSrcOut << " dur "
           << clip.Range().dwDur;
    }
    if (pick(3) == 0) rbnSetClipSpacing(space.Handle(), spacings[pick(7)]);
    EDLLISTSTRUCT settings = Settings(30);
    settings.dwRecordStart = starts[pick(4)];
    made << " | start " << settings.dwRecordStart;
    SCOPED_TRACE(made.str());

    const Checked checked = Check(space, settings);
    bool sourceStopped = false;
    for (const Notice& notice : checked.notices) sourceStopped = sourceStopped || notice.kind == "source";
    if (sourceStopped) continue;
    std::vector<rbltest::Clip> written;
    for (const rbltest::Clip& clip : space.Clips()) {
      if (rbnEdlLeavesOut(clip.name.c_str()) == 0) written.push_back(clip);
    }
    if (written.empty()) continue;
    ASSERT_EQ(rbnWriteEdl(space.Handle(), edl.string().c_str(), nullptr, &settings), RBN_OK);
    const rbltest::Loaded back = rbltest::LoadPath(edl, rbltest::Options(RBL_INPUT_EDL).Rate(30));
    // The first clip that does not read back where it lies.
    size_t differs = written.size();
    if (back.status != RBL_OK) differs = 0;
    for (size_t i = 0; i < written.size() && differs == written.size(); ++i) {
      if (i >= back.clips.size()) {
        differs = i;
        break;
      }
      const rbltest::Clip& a = written[i];
      const rbltest::Clip& b = back.clips[i];
      if (a.name != b.name || a.srcIn != b.srcIn || a.srcOut != b.srcOut || a.tlDur != b.tlDur ||
          a.tlIn - written[0].tlIn != b.tlIn - back.clips[0].tlIn) {
        differs = i;
      }
    }
    if (differs == written.size() && back.clips.size() != written.size()) differs = back.clips.size();
    if (checked.status == RBL_OK) {
      EXPECT_EQ(differs, written.size()) << "written, yet it reads back otherwise";
    } else {
      ASSERT_EQ(checked.status, RBL_E_UNWRITABLE);
      EXPECT_LT(differs, written.size()) << "stopped, yet it reads back as it lies";
      ASSERT_FALSE(checked.notices.empty());
      EXPECT_EQ(checked.notices[0].kind, "read back");
      if (differs < written.size() && back.status == RBL_OK) {
        EXPECT_EQ(checked.notices[0].text.substr(0, written[differs].name.size() + 1), written[differs].name + " ");
      }
    }
  }
}
