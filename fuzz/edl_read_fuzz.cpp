// Fuzz target: the EDL reader on any text. The input's first bytes choose the
// settings (none, the defaults, or a rate and counting of the input's); the
// rest is the text, in a buffer of exactly its length with no zero after it,
// so that a read past it is caught. The reader must hand over whole strings
// and records that end at or after their start, count what it handed over
// and reported, and answer 1 only when it reported no error.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include <reelbin/hxedlconv.h>

#include "fuzz_input.h"

namespace {

struct Seen {
  uint32_t events = 0;
  uint32_t errors = 0;
  uint32_t notApplied = 0;
  uint32_t warnings = 0;
};

void OnEvent(void* user, const EDLEVENT* event) {
  auto* seen = static_cast<Seen*>(user);
  ++seen->events;
  rbfuzz::Require(event->dwRecOut >= event->dwRecIn, "a record out point at or after its in point");
  for (const char* text : {event->pszReel, event->pszChannels, event->pszClip, event->pszFile}) {
    if (text != nullptr) (void)std::strlen(text);
  }
}

void OnMessage(void* user, uint32_t kind, uint32_t, const char* text) {
  auto* seen = static_cast<Seen*>(user);
  if (kind == EDL_MSG_ERROR) ++seen->errors;
  if (kind == EDL_MSG_NOT_APPLIED) ++seen->notApplied;
  if (kind == EDL_MSG_WARNING) ++seen->warnings;
  rbfuzz::Require(kind == EDL_MSG_ERROR || kind == EDL_MSG_NOT_APPLIED || kind == EDL_MSG_WARNING, "message kind");
  if (text != nullptr) (void)std::strlen(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const rbfuzz::EdlText in(data, size);

  Seen seen;
  EDLREADRESULT result;
  std::memset(&result, 0x5A, sizeof result);
  const int32_t status = edlReadBuffer(in.text(), in.length, in.Chosen(), &OnEvent, &OnMessage, &seen, &result);
  rbfuzz::Require(status == 1 || status == 0 || status == -1, "reader status");
  if (status == -1) return 0;
  rbfuzz::Require(result.dwEvents == seen.events, "events counted as handed over");
  rbfuzz::Require(result.dwErrors == seen.errors, "errors counted as reported");
  rbfuzz::Require(result.dwNotApplied == seen.notApplied, "lines not applied counted as reported");
  rbfuzz::Require(result.dwWarnings == seen.warnings, "warnings counted as reported");
  rbfuzz::Require((status == 1) == (seen.errors == 0), "a read answers 1 exactly when no line was an error");
  rbfuzz::Require(std::memchr(result.szTitle, 0, sizeof result.szTitle) != nullptr, "the title is terminated");
  // The callbacks are optional.
  rbfuzz::Require(edlReadBuffer(in.text(), in.length, in.Chosen(), nullptr, nullptr, nullptr, nullptr) == status,
                  "a read without callbacks answers alike");
  return 0;
}
