// Fuzz target: the EDL writer. Each input is a settings record (any 856
// bytes, or none) and a few clips; rbnWriteEdl writes the clip space and the
// file is read back. A written file holds the header and one event per clip
// that is not left out (names beginning with "::" or "~~", special names),
// each event its own lines; a refused write leaves no file. The EDL reader
// reads the file back without an error, event for event with the points
// written (source in and out; timeline place, plus the record start, as the
// record points; one frame on both sides for a one-frame clip), each a time
// of day, a record out point before its in point taken past midnight.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>


#include <reelbin/hxclipctl.h>
#include <reelbin/hxedlconv.h>
#include <reelbin/reelbin.h>

#include "fuzz_input.h"

namespace {

constexpr int kClips = 8;


struct Points {
  uint64_t srcIn, srcOut, recIn, recOut;
  bool operator==(const Points&) const = default;
};

void OnEvent(void* user, const EDLEVENT* event) {
  static_cast<std::vector<Points>*>(user)->push_back({event->dwSrcIn, event->dwSrcOut, event->dwRecIn, event->dwRecOut});
}

size_t CountOf(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rbfuzz::Host host;
  rbfuzz::Input in(data, size);
  static const std::filesystem::path path = rbfuzz::TempFile("reelbin-fuzz-edl");
  std::error_code error;
  std::filesystem::remove(path, error);

  EDLLISTSTRUCT settings;
  edlInitEdlListStruct(&settings);
  const uint8_t how = in.Byte();
  const bool given = how % 4 != 0;
  if (how % 4 == 1) {
    // Any bytes at all.
    auto* bytes = reinterpret_cast<unsigned char*>(&settings);
    for (size_t i = 0; i < sizeof settings; ++i) bytes[i] = in.Byte();
  } else if (how % 4 >= 2) {
    static const uint32_t kRates[] = {24, 25, 30, 50, 60, 0, 29, 0xFFFFFFFF};
    settings.dwFormat = in.Pick(5) == 0 ? in.U32() : EDL_FORMAT_CMX3600;
    settings.dwFrameRate = kRates[in.Pick(8)];
    settings.dwDropFrame = in.Pick(3);
    // A title of any bytes, with or without its zero.
    for (size_t i = 0, n = in.Pick(sizeof settings.szTitle + 1); i < n; ++i) {
      settings.szTitle[i] = static_cast<char>(in.Byte());
    }
  }

  void* space = rbnOpen(nullptr, nullptr, nullptr);
  for (int n = 0; n < kClips && !in.Empty(); ++n) {
    CMasterClip clip = rbfuzz::MakeClip(in);
    if (in.Bit()) clip.Record().lOneFrame = -1;
    rbnAddClip(space, &clip);
  }
  if (in.Bit()) rbnSetClipSpacing(space, in.Spacing());
  rbfuzz::RequireStoreSound(space);
  // The lines the store's clips make, in name order, as the reader takes
  // them back: every point a time of day, a record out before its in point
  // past midnight.
  const uint64_t start = given ? settings.dwRecordStart : 0;
  const uint64_t rate = given ? settings.dwFrameRate : EDL_DEFAULT_RATE;
  const uint64_t day = (rate * 600 - 9 * (given && settings.dwDropFrame == 1 ? rate / 15 : 0)) * 6 * 24;
  std::vector<Points> lines;
  size_t events = 0;
  size_t backwards = 0;
  CMasterClip clip;
  for (uint32_t restart = 1; rbnGetClip(space, &clip, restart, 1) == RBN_OK; restart = 0) {
    if (rbnEdlLeavesOut(clip.Record().pszClip) != 0) continue;
    const uint32_t srcIn = clip.Record().dwSrcIn;
    const uint32_t recIn = clip.Range().dwIn;
    const bool oneFrame = clip.Record().lOneFrame == -1;
    const uint32_t srcOut = oneFrame ? srcIn + 1 : clip.Record().dwSrcOut;
    const uint32_t recOut = oneFrame ? recIn + 1 : recIn + clip.Range().dwDur;
    if (day == 0) continue;  // a rate the writer refuses
    const uint64_t placeIn = (start + recIn) % day;
    uint64_t placeOut = (start + recOut) % day;
    if (placeOut < placeIn) placeOut += day;
    ++events;
    if (srcOut % day < srcIn % day) {
      ++backwards;
      continue;
    }
    lines.push_back({srcIn % day, srcOut % day, placeIn, placeOut});
  }

  const std::string target = path.string();
  const uint32_t status = rbnWriteEdl(space, target.c_str(), nullptr, given ? &settings : nullptr);
  rbfuzz::Require(rbnClose(space) == RBN_OK, "close of the clip space");

  const bool exists = std::filesystem::exists(path, error);
  if (status != RBN_OK) {
    rbfuzz::Require(status == RBN_FAILED, "rbnWriteEdl status");
    rbfuzz::Require(!exists, "a refused EDL left a file");
    return 0;
  }
  rbfuzz::Require(exists, "a written EDL is missing");
  std::ifstream file(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  rbfuzz::Require(text.rfind("TITLE: ", 0) == 0, "the EDL begins with its title");
  rbfuzz::Require(text.find('\0') == std::string::npos, "the EDL holds no zero byte");
  rbfuzz::Require(text.empty() || text.back() == '\n', "the EDL ends with a line end");
  const size_t header = text.find("\n\n");
  rbfuzz::Require(header != std::string::npos, "the header ends with a blank line");
  rbfuzz::Require(CountOf(text, "\n* FROM CLIP NAME: ") == events, "one event per clip written",
                  std::to_string(CountOf(text, "\n* FROM CLIP NAME: ")) + " of " + std::to_string(events));
  rbfuzz::Require(CountOf(text, "\n* SOURCE FILE: ") == events, "one file line per event");
  // Every event line, comment line and blank line stands on its own: the
  // file has exactly the lines its events make.
  rbfuzz::Require(CountOf(text, "\n") == 3 + 4 * events, "lines of the EDL",
                  std::to_string(CountOf(text, "\n")) + " for " + std::to_string(events) + " events");
  std::vector<Points> read;
  EDLREADRESULT result;
  const int32_t readStatus =
      edlReadBuffer(text.data(), text.size(), given ? &settings : nullptr, &OnEvent, nullptr, &read, &result);
  rbfuzz::Require(readStatus == (backwards == 0 ? 1 : 0), "the EDL written reads back with an error only for a source backwards");
  rbfuzz::Require(result.dwErrors == backwards, "one error per source backwards",
                  std::to_string(result.dwErrors) + " of " + std::to_string(backwards));
  rbfuzz::Require(read == lines, "the EDL reads back with the points written");
  std::filesystem::remove(path, error);
  return 0;
}
