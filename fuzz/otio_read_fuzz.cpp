// Fuzz target: the .otio reader on any bytes. The whole input is the text,
// in a buffer of exactly its length, at most 64 KiB, loaded with
// RBL_INPUT_OTIO into a fresh clip space without and with RBL_KEEP_GOING.
//
// Whatever the bytes, the load must answer a status of its header, after a
// notice when it is not RBL_OK, load nothing when it refuses the list, and
// leave exactly the clips its summary counts. What it loaded, written as an
// .otio, loads back to the same clips (the ones an EDL carries, their
// places counted from the first), unless the write warned that it could
// not carry a name as it is.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <reelbin/hxedlconv.h>
#include <reelbin/reelbin.h>
#include <reelbin/reelbin_load.h>

#include "fuzz_input.h"

namespace {

// Bounds each input's work: a file of this many bytes loads in milliseconds.
constexpr size_t kMaxInput = 64 * 1024;

struct Seen {
  std::vector<uint32_t> severities;
  std::string said;
};

void OnNotice(void* user, const RBLNOTICE* notice) {
  rbfuzz::Require(notice->pszKind != nullptr && notice->pszText != nullptr, "a notice's strings");
  Seen& seen = *static_cast<Seen*>(user);
  seen.severities.push_back(notice->dwSeverity);
  seen.said += std::string("\n  ") + notice->pszKind + " " + std::to_string(notice->dwLine) + ": " + notice->pszText;
}

uint64_t ClipsIn(void* space) {
  uint64_t count = 0;
  CMasterClip clip;
  for (uint32_t restart = 1; rbnGetClip(space, &clip, restart, 1) == RBN_OK; restart = 0) ++count;
  return count;
}

// The clips an .otio carries, as text: name, file, source points, place
// from the first and duration, one a line.
std::string Carried(void* space) {
  std::string text;
  CMasterClip clip;
  bool first = true;
  uint32_t start = 0;
  for (uint32_t restart = 1; rbnGetClip(space, &clip, restart, 1) == RBN_OK; restart = 0) {
    const HXCLIP& record = clip.Record();
    if (rbnEdlLeavesOut(record.pszClip) != 0) continue;
    if (first) start = clip.Range().dwIn;
    first = false;
    text += std::string(record.pszClip != nullptr ? record.pszClip : "") + "|" +
            (record.pszFile != nullptr ? record.pszFile : "") + "|" + std::to_string(record.dwSrcIn) + "-" +
            std::to_string(record.dwSrcOut) + "@" + std::to_string(clip.Range().dwIn - start) + "+" +
            std::to_string(clip.Range().dwDur) + "\n";
  }
  return text;
}

// A write's bytes and notices: one user value serves both callbacks.
struct Written {
  Seen seen;
  std::string bytes;
};

int32_t Append(void* user, const char* bytes, size_t length) {
  static_cast<Written*>(user)->bytes.append(bytes, length);
  return 1;
}

void OnWriteNotice(void* user, const RBLNOTICE* notice) { OnNotice(&static_cast<Written*>(user)->seen, notice); }

void Empty(void* space) {
  // Emptied first: the close sleeps a millisecond per clip it holds.
  rbnMarkAllClips(space);
  rbnDeleteMarkedClips(space);
  rbnClose(space);
}

// What space holds, written as an .otio and loaded into a fresh clip space,
// comes back the same.
void RequireReadsBack(void* space, const RBLSUMMARY& summary, const std::string& context) {
  EDLLISTSTRUCT settings;
  edlInitEdlListStruct(&settings);
  settings.dwFrameRate = summary.dwFrameRate;
  settings.dwDropFrame = summary.dwDropFrame;
  if (edlSettingsValid(&settings) == 0) return;
  Written out;
  const uint32_t status = rblWriteOtio(space, &settings, &Append, &OnWriteNotice, &out);
  rbfuzz::Require(status == RBL_OK, "what loaded is written", context + "\nwrite " + std::to_string(status) + out.seen.said);
  if (!out.seen.severities.empty()) return;  // a name JSON cannot carry as it is
  const std::string& written = out.bytes;
  void* again = rbnOpen(nullptr, nullptr, nullptr);
  RBLOPTIONS options{};
  options.dwSize = sizeof options;
  options.dwInput = RBL_INPUT_OTIO;
  Seen read;
  const uint32_t loaded = rblLoadBuffer(again, written.data(), written.size(), &options, &OnNotice, &read, nullptr);
  const std::string back = context + "\nwritten:\n" + written + read.said;
  rbfuzz::Require(loaded == RBL_OK, "what is written loads", back);
  rbfuzz::Require(Carried(again) == Carried(space), "what is written loads back to the same clips",
                  back + "\nbefore:\n" + Carried(space) + "after:\n" + Carried(again));
  Empty(again);
}

void LoadOnce(const char* text, size_t length, bool keepGoing) {
  RBLOPTIONS options{};
  options.dwSize = sizeof options;
  options.dwInput = RBL_INPUT_OTIO;
  options.dwFlags = keepGoing ? RBL_KEEP_GOING : 0u;
  void* space = rbnOpen(nullptr, nullptr, nullptr);
  rbfuzz::Require(space != nullptr, "a clip space opens");
  Seen seen;
  RBLSUMMARY summary{};
  summary.dwSize = sizeof summary;
  const uint32_t status = rblLoadBuffer(space, text, length, &options, &OnNotice, &seen, &summary);
  const uint64_t clips = ClipsIn(space);
  const std::string context = "status " + std::to_string(status) + (keepGoing ? " keep going" : "") + seen.said;
  rbfuzz::Require(rblStatusName(status) != nullptr, "a status of the header", context);
  rbfuzz::Require(status != RBL_E_ARGUMENT && status != RBL_E_OPTIONS, "a load the options allow", context);
  if (status != RBL_OK) {
    rbfuzz::Require(!seen.severities.empty() && seen.severities.back() == RBL_SEVERITY_ERROR,
                    "a failed load ends with an error notice", context);
  }
  if (status == RBL_E_UNREADABLE || status == RBL_E_LINES) {
    rbfuzz::Require(clips == 0, "a refused file loads nothing", context);
  }
  if (status == RBL_OK) {
    rbfuzz::Require(summary.dwInput == RBL_INPUT_OTIO, "read as an .otio", context);
    rbfuzz::Require(summary.qwStored == clips, "the summary counts the clips stored", context);
  }
  rbfuzz::RequireStoreSound(space);
  if (status == RBL_OK) RequireReadsBack(space, summary, context);
  Empty(space);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  const rbfuzz::Host host;
  // Exactly the text's bytes, with no zero after them, so that a read past
  // them is caught.
  const std::unique_ptr<char[]> text(new char[size != 0 ? size : 1]);
  if (size != 0) std::memcpy(text.get(), data, size);
  const char* bytes = size != 0 ? text.get() : nullptr;
  for (const bool keepGoing : {false, true}) LoadOnce(bytes, size, keepGoing);
  return 0;
}
