// The timeline as one self-contained HTML page: a canvas viewer whose
// script, style and clip data are all inline, so that the file opens offline
// and loads nothing.
#pragma once

#include <reelbin/reelbin.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "../clips.h"
#include "../input.h"

namespace rbtool {

struct Options;

// What the page says about the list besides its clips.
struct ViewInfo {
  std::string title;
  uint32_t fps = 30;
  bool drop = false;
  uint64_t recordStart = 0;  // the timeline's frame 0 as a record frame
  int32_t spacing = RBN_SPACING_DEFAULT;
  // The load's notice of clips clamped at the timeline's end; empty: none.
  std::string clamped;
  // With --posters, one a row: the JPEG of its source in, empty where its
  // media is missing. Empty: no posters.
  std::vector<std::string> posters;
  // The input as notices name it, and what the load said of it: the
  // notices kept, in the load's order, and how many of each kind it said.
  std::string shownPath;
  std::vector<Input::Notice> notices;
  std::map<std::string, uint64_t> noticeCounts;
};

// The page for rows (in name order, as the clip space lists them).
std::string TimelineHtml(const std::vector<ClipRow>& rows, const ViewInfo& info);

// True for an output named *.html or *.htm, letter case ignored.
bool IsHtmlOutput(const std::string& path);

// The timeline command's HTML output: the page for rows written to
// options.output; an exit status.
int WriteTimelineHtml(const Options& options, const Input& input, const std::vector<ClipRow>& rows, int32_t spacing);

}  // namespace rbtool
