// Fuzz target: the loader on any bytes. The first byte chooses how: its low
// two bits the kind (a CSV, an EDL, both, or RBL_INPUT_AUTO), the next three
// the rate (some no list has), then drop frame, then a spacing given (none,
// a negative one, the layout switched off, or one that runs past the
// timeline's end). The rest is
// the text, in a buffer of exactly its length, at most 64 KiB. Each kind is
// loaded into a fresh clip space without and with RBL_KEEP_GOING.
//
// Whatever the bytes, the load must answer a status of its header and
// notices of one line each, in the reader's order, and leave the clips the
// summary and the stored callback say. Every event the EDL reader hands
// over became a stored clip (the stored callback names its line) or was
// named at its line by a notice that accounts for it: merged into an
// earlier clip, an error, or refused.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <reelbin/hxedlconv.h>
#include <reelbin/reelbin.h>
#include <reelbin/reelbin_load.h>

#include "fuzz_input.h"
#include "load/notice_order.h"

namespace {

// Bounds each input's work: a list of this many bytes loads in milliseconds.
constexpr size_t kMaxInput = 64 * 1024;

struct Said {
  uint32_t severity;
  std::string kind;
  uint32_t line;
  std::string text;
};

struct Seen {
  std::vector<Said> notices;
  std::vector<std::pair<std::string, uint32_t>> stored;
};

void OnNotice(void* user, const RBLNOTICE* notice) {
  rbfuzz::Require(notice->dwSize == sizeof *notice, "a notice's dwSize");
  rbfuzz::Require(notice->pszKind != nullptr && notice->pszText != nullptr && notice->pszFile != nullptr,
                  "a notice's strings");
  static_cast<Seen*>(user)->notices.push_back(
      Said{notice->dwSeverity, notice->pszKind, notice->dwLine, notice->pszText});
}

void OnStored(void* user, const char* name, uint32_t line) {
  rbfuzz::Require(name != nullptr, "a stored clip's name");
  static_cast<Seen*>(user)->stored.emplace_back(name, line);
}

// One line, already escaped: escaping it again changes nothing.
bool OneEscapedLine(const std::string& text) {
  std::vector<char> again(text.size() * 4 + 1);
  const size_t length = rblEscape(text.data(), text.size(), again.data(), again.size());
  return length == text.size() && std::memcmp(again.data(), text.data(), length) == 0;
}

std::vector<uint32_t> EventLines(const char* text, size_t length, const EDLLISTSTRUCT& settings) {
  std::vector<uint32_t> lines;
  edlReadBuffer(
      text, length, &settings,
      [](void* user, const EDLEVENT* event) { static_cast<std::vector<uint32_t>*>(user)->push_back(event->dwLine); },
      nullptr, &lines, nullptr);
  return lines;
}

std::string Shown(const Seen& seen) {
  std::string shown;
  for (const Said& said : seen.notices) shown += "\n  " + said.kind + " " + std::to_string(said.line) + ": " + said.text;
  return shown;
}

std::vector<std::string> NamesIn(void* space) {
  std::vector<std::string> names;
  CMasterClip clip;
  for (uint32_t restart = 1; rbnGetClip(space, &clip, restart, 1) == RBN_OK; restart = 0) {
    names.push_back(clip.Record().pszClip != nullptr ? clip.Record().pszClip : "");
  }
  return names;
}

void LoadOnce(const char* text, size_t length, uint32_t input, uint32_t how, bool keepGoing) {
  static const uint32_t kRates[] = {30, 25, 24, 50, 60, 29, 0, 30};
  static const int32_t kSpacings[] = {0, -300, RBN_SPACING_OFF, 6000000};
  RBLOPTIONS options{};
  options.dwSize = sizeof options;
  options.dwInput = input;
  options.dwFrameRate = kRates[(how >> 2) & 7];
  options.dwFlags = ((how >> 5) & 1 ? RBL_DROP_FRAME : 0u) | (keepGoing ? RBL_KEEP_GOING : 0u);
  const uint32_t spacing = (how >> 6) & 3;
  if (spacing != 0) {
    options.dwFlags |= RBL_SPACING_GIVEN;
    options.lSpacing = kSpacings[spacing];
  }
  options.pfnStored = &OnStored;

  void* space = rbnOpen(nullptr, nullptr, nullptr);
  rbfuzz::Require(space != nullptr, "a clip space opens");
  Seen seen;
  RBLSUMMARY summary{};
  summary.dwSize = sizeof summary;
  const uint32_t status = rblLoadBuffer(space, text, length, &options, &OnNotice, &seen, &summary);
  const std::vector<std::string> names = NamesIn(space);
  const std::string context = "status " + std::to_string(status) + " input " + std::to_string(input) + " how " +
                              std::to_string(how) + (keepGoing ? " keep going" : "") + Shown(seen);

  EDLLISTSTRUCT settings;
  edlInitEdlListStruct(&settings);
  settings.dwFrameRate = options.dwFrameRate == 0 ? EDL_DEFAULT_RATE : options.dwFrameRate;
  settings.dwDropFrame = (options.dwFlags & RBL_DROP_FRAME) != 0 ? 1 : 0;
  const bool counts = edlSettingsValid(&settings) != 0;
  rbfuzz::Require(rblStatusName(status) != nullptr, "a status of the header", context);
  rbfuzz::Require((status == RBL_E_OPTIONS) == !counts, "RBL_E_OPTIONS exactly for a counting no list has", context);
  for (const Said& said : seen.notices) {
    rbfuzz::Require(OneEscapedLine(said.text), "a notice's text is one escaped line", context);
    rbfuzz::Require(said.severity <= RBL_SEVERITY_ERROR, "a notice's severity", context);
  }
  if (status != RBL_OK) {
    rbfuzz::Require(!seen.notices.empty(), "a status other than RBL_OK comes after a notice", context);
    rbfuzz::Require(seen.notices.back().severity == RBL_SEVERITY_ERROR, "the last notice of a failed load", context);
  }
  if (status == RBL_E_LINES || status == RBL_E_UNREADABLE || status == RBL_E_OPTIONS) {
    rbfuzz::Require(names.empty() && seen.stored.empty(), "a refused list loads nothing", context);
  }
  if (status == RBL_E_LINES) {
    rbfuzz::Require(!keepGoing && summary.qwErrorLines > 0, "RBL_E_LINES only for errors without RBL_KEEP_GOING",
                    context);
  }
  if (status == RBL_E_LAYOUT) {
    rbfuzz::Require(options.lSpacing < 0, "only a negative spacing given is refused in an empty clip space", context);
  }
  if (status == RBL_OK) {
    rbfuzz::Require(seen.notices.back().kind == "summary", "the summary is the last notice", context);
    for (size_t i = 0; i < seen.notices.size(); ++i) {
      const int group = rbltest::GroupOf(seen.notices[i].kind);
      rbfuzz::Require(group >= 0, "a kind a load says", context);
      if (i > 0) rbfuzz::Require(rbltest::GroupOf(seen.notices[i - 1].kind) <= group, "notices in the reader's order", context);
    }
    // The stored callback names every clip, once, and nothing else: the
    // clip space was empty, and the list's clips have names of their own.
    std::vector<std::string> stored;
    for (const auto& clip : seen.stored) stored.push_back(clip.first);
    std::sort(stored.begin(), stored.end());
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    rbfuzz::Require(stored == sorted, "the clips stored are the ones the stored callback named", context);
    rbfuzz::Require(summary.qwStored == names.size(), "the summary counts the clips stored", context);
    if (summary.dwInput == RBL_INPUT_EDL) {
      const std::vector<uint32_t> events = EventLines(text, length, settings);
      rbfuzz::Require(summary.qwRead == events.size(), "every event the reader hands over is read", context);
      rbfuzz::Require(summary.qwReplaced == 0, "an EDL's event is never a replacement", context);
      std::set<uint32_t> accounted;
      for (const auto& clip : seen.stored) accounted.insert(clip.second);
      for (const Said& said : seen.notices) {
        if (said.kind == "merged" || said.kind == "error" || said.kind == "refused") accounted.insert(said.line);
      }
      for (const uint32_t line : events) {
        rbfuzz::Require(accounted.count(line) != 0, "every event is a clip or a notice at its line",
                        "line " + std::to_string(line) + " " + context);
      }
    }
  }
  rbfuzz::RequireStoreSound(space);
  rbnMarkAllClips(space);
  rbnDeleteMarkedClips(space);
  rbnClose(space);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > kMaxInput + 1) return 0;
  const rbfuzz::Host host;
  const uint32_t how = data[0];
  const size_t length = size - 1;
  // Exactly the text's bytes, with no zero after them, so that a read past
  // them is caught.
  const std::unique_ptr<char[]> text(new char[length != 0 ? length : 1]);
  if (length != 0) std::memcpy(text.get(), data + 1, length);
  const char* bytes = length != 0 ? text.get() : nullptr;
  std::vector<uint32_t> inputs;
  switch (how & 3) {
    case 0: inputs = {RBL_INPUT_CSV}; break;
    case 1: inputs = {RBL_INPUT_EDL}; break;
    case 2: inputs = {RBL_INPUT_CSV, RBL_INPUT_EDL}; break;
    default: inputs = {RBL_INPUT_AUTO}; break;
  }
  for (const uint32_t input : inputs) {
    for (const bool keepGoing : {false, true}) LoadOnce(bytes, length, input, how, keepGoing);
  }
  return 0;
}
