// Pieces the commands of the reelbin tool share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <reelbin/reelbin.h>

#include "clips.h"
#include "input.h"

namespace rbtool {

// Exit statuses.
constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

struct Options {
  std::string input;
  std::string output;   // -o; empty: standard output
  Counting counting;
  bool fpsGiven = false;
  bool dropGiven = false;
  int32_t spacing = RBN_SPACING_DEFAULT;
  bool spacingGiven = false;
  std::optional<std::string> title;
  std::optional<std::string> start;
  bool frames = false;
  bool keepGoing = false;
};

// The name of a status of reelbin.h ("RBN_E_NOT_ADDED"), or its hex value
// for one it does not define.
std::string StatusName(uint32_t status);

// "reelbin: " + text on standard error.
void Complain(const std::string& text);

// Frames as the user asked to see them: a timecode, or frames with --frames.
std::string Show(uint64_t frames, const Counting& counting, bool asFrames);

// Writes text to path through a temporary file beside it, renamed into place
// only when every byte is written; false (and a message) otherwise.
bool WriteAtomically(const std::string& path, const std::string& text);

// Reads and loads the input into space, reporting on standard error. False
// when the input had errors and --keep-going was not given, or could not be
// read at all.
bool LoadInput(const Options& options, ClipSpace& space, Input* input);

int RunTimeline(const Options& options);
int RunShell(const Options& options);

}  // namespace rbtool
