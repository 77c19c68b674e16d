// The one check of EDL settings: the writer, the reader and hosts all take
// the answer of edlSettingsValid.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <reelbin/hxedlconv.h>

#include "support/test_support.h"

namespace {

// The refused rows each differ from an accepted one in a single field, so a failure points at the
// rule that broke. Both tests walk this table, so a new row also reaches the writer and the
// reader.
struct Case {
  uint32_t format;
  uint32_t rate;
  uint32_t drop;
  bool valid;
};

// Drop 1 holds at 30 and 60 only, and drop 2 is refused even at 30, so the field is not read as
// zero or nonzero.
const std::vector<Case> kCases = {
    {EDL_FORMAT_CMX3600, 24, 0, true},  {EDL_FORMAT_CMX3600, 25, 0, true}, {EDL_FORMAT_CMX3600, 30, 0, true},
    {EDL_FORMAT_CMX3600, 50, 0, true},  {EDL_FORMAT_CMX3600, 60, 0, true}, {EDL_FORMAT_DEFAULT, 30, 0, true},
    {EDL_FORMAT_CMX3600, 30, 1, true},  {EDL_FORMAT_CMX3600, 60, 1, true}, {EDL_FORMAT_CMX3600, 24, 1, false},
    {EDL_FORMAT_CMX3600, 25, 1, false}, {EDL_FORMAT_CMX3600, 50, 1, false}, {EDL_FORMAT_CMX3600, 30, 2, false},
    {EDL_FORMAT_CMX3600, 29, 0, false}, {EDL_FORMAT_CMX3600, 0, 0, false}, {EDL_FORMAT_CMX3600, 120, 0, false},
    {1u, 30, 0, false},                 {3u, 30, 0, false},
};

EDLLISTSTRUCT Settings(const Case& c) {
  EDLLISTSTRUCT settings;
  // Runs before the assignments so that the case values are the last ones written.
  edlInitEdlListStruct(&settings);
  settings.dwFormat = c.format;
  settings.dwFrameRate = c.rate;
  settings.dwDropFrame = c.drop;
  return settings;
}

std::string Trace(const Case& c) {
  return "format " + std::to_string(c.format) + ", " + std::to_string(c.rate) + " fps, drop " + std::to_string(c.drop);
}

}  // namespace

TEST(EdlSettings, TheCheckTakesTheRatesAndDropFrameOfTheFormat) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(Trace(c));
    const EDLLISTSTRUCT settings = Settings(c);
    EXPECT_EQ(edlSettingsValid(&settings), c.valid ? 1 : 0);
  }
  EXPECT_EQ(edlSettingsValid(nullptr), 0);
  EDLLISTSTRUCT defaults;
  edlInitEdlListStruct(&defaults);
  EXPECT_EQ(edlSettingsValid(&defaults), 1);
}

TEST(EdlSettings, WriterAndReaderTakeExactlyWhatTheCheckTakes) {
  // All rows share this path, so a handle is closed before the next row opens it.
  const std::string path = (rbtest::ScratchDir("edl_settings") / "settings.edl").string();
  for (const Case& c : kCases) {
    SCOPED_TRACE(Trace(c));
    const EDLLISTSTRUCT settings = Settings(c);
    const HXEDL edl = edlOpen(path.c_str(), EDL_ACCESS_WRITE, EDL_CREATE_ALWAYS, &settings);
    EXPECT_EQ(edl != 0, c.valid);
    if (edl != 0) {
      EXPECT_EQ(edlClose(edl), 1);
    }
    // With a length of 0 there is no text to refuse, which leaves the answer to the settings. A
    // result of 0 or more counts as taken.
    EXPECT_EQ(edlReadBuffer("", 0, &settings, nullptr, nullptr, nullptr, nullptr) >= 0, c.valid);
  }
}
