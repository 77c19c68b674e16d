// Fuzz target: the EDL round trip. The input is laid out as edl_read's (its
// first bytes choose the settings, the rest is the text). Whatever the reader
// takes, its events written by the writer and read again give the same
// events: clip names and files (control characters as '_', the writer's
// documented loss), source points and record places as times of day, a
// record that ends past midnight running on. Whatever the writer writes, the
// reader takes without an error, but for a source that runs past 24 hours:
// written as times of day its out point comes before its in, and the reader
// refuses that line. Written again from what it read, the EDL is the same
// bytes. The writer refuses only a line whose comment would be longer than
// the reader takes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <reelbin/hxclipctl.h>
#include <reelbin/hxedlconv.h>

#include "fuzz_input.h"

namespace {

struct Event {
  std::string clip, file;
  uint32_t srcIn, srcOut, recIn, recOut;
  bool operator==(const Event&) const = default;
};

void OnEvent(void* user, const EDLEVENT* e) {
  static_cast<std::vector<Event>*>(user)->push_back(
      {e->pszClip, e->pszFile, e->dwSrcIn, e->dwSrcOut, e->dwRecIn, e->dwRecOut});
}

std::string Carried(std::string text) {
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '_';
  }
  return text;
}

std::string FileText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Writes the events; false when the writer refused a line, which it may
// only for a comment line longer than the reader takes.
bool Write(const std::filesystem::path& path, const EDLLISTSTRUCT& settings, const std::vector<Event>& events) {
  const HXEDL edl = edlOpen(path.string().c_str(), EDL_ACCESS_WRITE, EDL_CREATE_ALWAYS, &settings);
  rbfuzz::Require(edl != 0, "the writer opens with the settings the reader took");
  bool refused = false;
  for (const Event& event : events) {
    HXCLIP record;
    std::memset(&record, 0, sizeof record);
    std::string clip = event.clip, file = event.file;
    record.pszClip = clip.data();
    record.pszFile = file.data();
    record.dwSrcIn = event.srcIn;
    record.dwSrcOut = event.srcOut;
    record.dwRecIn = event.recIn;
    record.dwRecOut = event.recOut;
    record.dwLineFlags = EDL_LINE_VIDEO;
    if (edlWriteLine(edl, &record) == 1) continue;
    rbfuzz::Require(clip.size() + std::strlen("* FROM CLIP NAME: ") > EDL_LINE_MAX ||
                        file.size() + std::strlen("* SOURCE FILE: ") > EDL_LINE_MAX,
                    "the writer refuses only a line longer than the reader takes");
    refused = true;
    break;
  }
  const int32_t closed = edlClose(edl);
  rbfuzz::Require(closed == (refused ? 0 : 1), "the close answers whether every line was written");
  return !refused;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const rbfuzz::EdlText in(data, size);
  std::vector<Event> first;
  EDLREADRESULT result;
  const int32_t status =
      edlReadBuffer(in.text(), in.length, in.Chosen(), &OnEvent, nullptr, &first, &result);
  if (status == -1) return 0;

  // The writer counts as the list's first FCM: line does.
  EDLLISTSTRUCT written;
  edlInitEdlListStruct(&written);
  written.dwFrameRate = in.settings.dwFrameRate;
  written.dwDropFrame = result.dwDropFrame;
  std::memcpy(written.szTitle, result.szTitle, sizeof written.szTitle);
  const uint64_t rate = written.dwFrameRate;
  const uint64_t day = (rate * 600 - 9 * (written.dwDropFrame == 1 ? rate / 15 : 0)) * 6 * 24;

  static const std::filesystem::path path = rbfuzz::TempFile("reelbin-fuzz-round-trip");
  if (!Write(path, written, first)) return 0;
  const std::string bytes = FileText(path);

  std::vector<Event> expected;
  for (const Event& e : first) {
    if (e.srcOut % day < e.srcIn % day) continue;  // a source past 24 hours, refused
    uint64_t recOut = e.recOut % day;
    if (recOut < e.recIn % day) recOut += day;
    expected.push_back({Carried(e.clip), Carried(e.file), static_cast<uint32_t>(e.srcIn % day),
                        static_cast<uint32_t>(e.srcOut % day), static_cast<uint32_t>(e.recIn % day),
                        static_cast<uint32_t>(recOut)});
  }
  const bool whole = expected.size() == first.size();
  std::vector<Event> second;
  EDLREADRESULT again;
  rbfuzz::Require(edlReadBuffer(bytes.data(), bytes.size(), &written, &OnEvent, nullptr, &second, &again) ==
                      (whole ? 1 : 0),
                  "what the writer writes reads back, without an error unless a source wrapped");
  rbfuzz::Require(again.dwErrors == first.size() - expected.size(), "one error for each source that wrapped");
  rbfuzz::Require(second.size() == expected.size(), "every event written reads back",
                  std::to_string(second.size()) + " of " + std::to_string(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) {
    rbfuzz::Require(second[i] == expected[i], "an event reads back as written", "event " + std::to_string(i));
  }

  // What was read back, written again, is the same list; without the
  // sources that wrapped, a list that reads back whole.
  rbfuzz::Require(Write(path, written, second), "what was read back is written again");
  const std::string rewritten = FileText(path);
  if (whole) {
    rbfuzz::Require(rewritten == bytes, "written again, the EDL is the same bytes");
  } else {
    std::vector<Event> third;
    rbfuzz::Require(edlReadBuffer(rewritten.data(), rewritten.size(), &written, &OnEvent, nullptr, &third, &again) == 1,
                    "without the sources that wrapped, the EDL reads back without an error");
    rbfuzz::Require(third == second, "without the sources that wrapped, the EDL reads back as written");
  }
  std::error_code error;
  std::filesystem::remove(path, error);
  return 0;
}
