// reelbin timeline: the clips on the timeline as an SVG picture.
//
// One bar per clip at its timeline place, in name order, on a timecode
// ruler whose step grows with the timeline. Overlapping clips (a negative
// spacing) go to further lanes so that each stays visible. When bars would
// be narrower than a pixel they merge into one bar per run, which names its
// first and last clip and counts the rest. The ruler counts from the list's
// record start (an EDL input's own, else 00:00:00:00). A label is drawn
// inside its bar when it fits there, else slanted above the bars when it
// keeps clear of the slanted label before it, else not at all: labels never
// overlap.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include <reelbin/reelbin.h>
#include <reelbin/reelbin_load.h>

#include "commands.h"
#include "output.h"
#include "tool.h"
#include "viewer/html.h"

namespace rbtool {

namespace {

constexpr double kLeft = 40, kRight = 40;
constexpr double kLaneHeight = 26, kBarHeight = 20;
constexpr double kCharWidth = 7.2;  // of the 11 px label font, generously
constexpr size_t kMaxLanes = 4;
constexpr size_t kMaxLabels = 400;
// Slanted labels run up at 45 degrees from their foot; one 11 px line of
// them needs this much room along the ruler before the next.
constexpr double kSlantedLabelRoom = 16;

// Text for XML: markup escaped, control bytes and broken UTF-8 as '?'.
std::string Xml(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const size_t length = rblCharacterLength(text.data() + i, text.size() - i);
      if (length > 0) {
        out.append(text, i, length);
        i += length - 1;
      } else {
        out += '?';
      }
      continue;
    }
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
    }
  }
  return out;
}

std::string Num(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

const char* const kColours[] = {"#4e79a7", "#f28e2b", "#59a14f", "#b07aa1", "#76b7b2", "#edc948"};

bool SetPosters(Options& options, const std::string&, std::string*) {
  options.posters = true;
  return true;
}

const Option kOptions[] = {
    {"--output", 'o', "FILE", "the SVG file, or with .html a page to zoom and search in (required; '-': SVG on standard output)", &SetOutputOption},
    {"--posters", 0, nullptr, "with .html, a poster frame of each clip's media (its source in) in the page", &SetPosters},
};

const CommandHelp kHelp = {
    "reelbin timeline INPUT -o OUT.svg|OUT.html [OPTIONS]",
    "Draws the clips on the timeline in name order as an SVG picture (INPUT '-':\n"
    "standard input), on a ruler that starts at the list's record start; an\n"
    "output ending in .html is a page to zoom, pan and search in.\n",
    kOptions, sizeof kOptions / sizeof kOptions[0], true, true};

struct Bar {
  double x0, x1;
  size_t first, last;  // rows
  size_t lane;
};

}  // namespace

int RunTimeline(int argc, char** argv) {
  Options options;
  if (const std::optional<int> done = ParseCommand("timeline", kHelp, argc, argv, &options)) return *done;
  if (options.output.empty()) return UsageError("timeline needs -o OUT.svg", "timeline");
  if (options.posters && !IsHtmlOutput(options.output)) return UsageError("--posters needs -o OUT.html", "timeline");
  ClipSpace space;
  Input input;
  if (!LoadInput(options, space, &input)) return kFailed;
  const std::vector<ClipRow> rows = space.List();
  const Counting counting = ShownCounting(options, input);
  const int32_t spacing = static_cast<int32_t>(space.Spacing(RBN_SPACING_READ));
  if (IsHtmlOutput(options.output)) return WriteTimelineHtml(options, input, rows, spacing);
  const uint64_t start = input.recordStart.value_or(0);

  uint64_t end = 1;
  for (const ClipRow& row : rows) end = std::max<uint64_t>(end, uint64_t{row.tlIn} + row.tlDur);
  const double width = std::clamp(static_cast<double>(rows.size()) * 80.0, 1000.0, 2400.0);
  const auto x = [&](uint64_t frames) { return kLeft + static_cast<double>(frames) * width / static_cast<double>(end); };

  // Lanes: a clip goes to the first lane free at its in point.
  std::vector<uint64_t> laneEnd;
  std::vector<size_t> laneOf(rows.size(), 0);
  for (size_t i = 0; i < rows.size(); ++i) {
    size_t lane = 0;
    while (lane < laneEnd.size() && laneEnd[lane] > rows[i].tlIn) ++lane;
    lane = std::min(lane, kMaxLanes - 1);
    if (lane >= laneEnd.size()) laneEnd.resize(lane + 1, 0);
    laneEnd[lane] = std::max<uint64_t>(laneEnd[lane], uint64_t{rows[i].tlIn} + rows[i].tlDur);
    laneOf[i] = lane;
  }
  const size_t lanes = std::max<size_t>(laneEnd.size(), 1);

  // Bars; runs of bars that would touch within a pixel merge.
  std::vector<Bar> bars;
  std::vector<size_t> open(lanes, SIZE_MAX);  // each lane's last bar
  const bool merge = rows.size() > kMaxLabels;
  for (size_t i = 0; i < rows.size(); ++i) {
    const double x0 = x(rows[i].tlIn);
    const double x1 = std::max(x(uint64_t{rows[i].tlIn} + rows[i].tlDur), x0 + 0.5);
    const size_t last = open[laneOf[i]];
    if (merge && last != SIZE_MAX && x0 - bars[last].x1 < 1.0) {
      bars[last].x1 = std::max(bars[last].x1, x1);
      bars[last].last = i;
      continue;
    }
    open[laneOf[i]] = bars.size();
    bars.push_back(Bar{x0, x1, i, i, laneOf[i]});
  }

  const bool labels = rows.size() <= kMaxLabels;
  const double labelRoom = labels ? 70 : 0;
  const double top = 56 + labelRoom;
  const double rulerY = top + static_cast<double>(lanes) * kLaneHeight + 6;
  const double height = rulerY + 40;
  const double totalWidth = kLeft + width + kRight;

  std::string svg;
  svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Num(totalWidth) + "\" height=\"" + Num(height) +
         "\" viewBox=\"0 0 " + Num(totalWidth) + " " + Num(height) + "\" font-family=\"sans-serif\">\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  const std::string title =
      options.input == "-" ? std::string("standard input") : std::filesystem::path(options.input).filename().string();
  svg += "<text x=\"" + Num(kLeft) + "\" y=\"22\" font-size=\"15\" font-weight=\"bold\">" + Xml(title) + "</text>\n";
  svg += "<text class=\"spacing\" x=\"" + Num(kLeft) + "\" y=\"40\" font-size=\"12\" fill=\"#444\">" +
         std::to_string(rows.size()) + (rows.size() == 1 ? " clip" : " clips") + " in name order, spacing " +
         std::to_string(spacing) + " frames (" + (spacing < 0 ? "-" : "") +
         Show(static_cast<uint64_t>(spacing < 0 ? -int64_t{spacing} : spacing), counting, false) +
         "), timeline " + Show(start, counting, false) + " to " + Show(start + end, counting, false) +
         "</text>\n";
  // The timeline's extent, so that gaps show against it.
  svg += "<rect x=\"" + Num(kLeft) + "\" y=\"" + Num(top - 3) + "\" width=\"" + Num(width) + "\" height=\"" +
         Num(static_cast<double>(lanes) * kLaneHeight + 2) + "\" fill=\"#f2f2f2\"/>\n";

  svg += "<g class=\"bars\">\n";
  double slantedFree = -1e9;  // where the next slanted label may stand
  for (const Bar& bar : bars) {
    const double y = top + static_cast<double>(bar.lane) * kLaneHeight;
    const ClipRow& first = rows[bar.first];
    const bool special = first.name.rfind("::", 0) == 0;
    const char* colour = special ? "#222222" : kColours[bar.first % (sizeof kColours / sizeof kColours[0])];
    const std::string place = "x=\"" + Num(bar.x0) + "\" y=\"" + Num(y) + "\" width=\"" + Num(bar.x1 - bar.x0) +
                              "\" height=\"" + Num(kBarHeight) + "\"";
    if (bar.first == bar.last) {
      svg += "<rect class=\"clip\" data-name=\"" + Xml(first.name) + "\" " + place + " fill=\"" + colour +
             "\" stroke=\"#ffffff\" stroke-width=\"0.5\"><title>" + Xml(first.name) + " (" + Xml(first.file) + ") " +
             Show(first.tlIn, counting, false) + " to " +
             Show(uint64_t{first.tlIn} + first.tlDur, counting, false) + "</title></rect>\n";
    } else {
      const size_t count = bar.last - bar.first + 1;
      svg += "<rect class=\"clips\" data-clips=\"" + std::to_string(count) + "\" " + place + " fill=\"" +
             kColours[bar.lane % 6] + "\"><title>" + std::to_string(count) + " clips: " + Xml(first.name) +
             " to " + Xml(rows[bar.last].name) + "</title></rect>\n";
    }
    if (!labels) continue;
    const double room = bar.x1 - bar.x0 - 6;
    const auto inBar = [&](const std::string& text) {
      svg += "<text x=\"" + Num(bar.x0 + 3) + "\" y=\"" + Num(y + 14) + "\" font-size=\"11\" fill=\"#ffffff\">" +
             Xml(text) + "</text>\n";
    };
    if (room >= static_cast<double>(first.name.size()) * kCharWidth) {
      inBar(first.name);
    } else if (bar.x0 + 2 >= slantedFree) {
      // Too narrow: the name above the bars, slanted.
      slantedFree = bar.x0 + 2 + kSlantedLabelRoom;
      svg += "<text x=\"" + Num(bar.x0 + 2) + "\" y=\"" + Num(top - 6) + "\" font-size=\"11\" transform=\"rotate(-45 " +
             Num(bar.x0 + 2) + " " + Num(top - 6) + ")\">" + Xml(first.name) + "</text>\n";
    } else if (room >= 3 * kCharWidth) {
      // No room above either: as much of the name as the bar holds, with
      // a dot for the rest.
      const size_t keep = static_cast<size_t>(room / kCharWidth) - 1;
      inBar(CutName(first.name, keep) + ".");
    }
  }
  svg += "</g>\n";

  // The ruler: the smallest step of whole seconds, minutes or hours that
  // leaves room for its labels.
  const uint64_t fps = counting.fps;
  const uint64_t seconds[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 18000, 36000};
  uint64_t step = 0;
  for (uint64_t s : seconds) {
    if (x(s * fps) - x(0) >= 90) {
      step = s * fps;
      break;
    }
  }
  if (step == 0) {
    step = 36000 * fps;
    while (x(step) - x(0) < 90) step *= 2;
  }
  svg += "<g class=\"ruler\" font-size=\"10\" fill=\"#333\">\n";
  svg += "<line x1=\"" + Num(kLeft) + "\" y1=\"" + Num(rulerY) + "\" x2=\"" + Num(kLeft + width) + "\" y2=\"" +
         Num(rulerY) + "\" stroke=\"#333\"/>\n";
  for (uint64_t at = 0; at <= end; at += step) {
    svg += "<line x1=\"" + Num(x(at)) + "\" y1=\"" + Num(rulerY) + "\" x2=\"" + Num(x(at)) + "\" y2=\"" +
           Num(rulerY + 6) + "\" stroke=\"#333\"/><text x=\"" + Num(x(at)) + "\" y=\"" + Num(rulerY + 18) +
           "\" text-anchor=\"middle\">" + Show(start + at, counting, false) + "</text>\n";
  }
  svg += "</g>\n</svg>\n";
  return WriteOutput(options.output, svg) ? kDone : kFailed;
}

}  // namespace rbtool
