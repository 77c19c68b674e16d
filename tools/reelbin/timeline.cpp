// reelbin timeline: the clips on the timeline as an SVG picture.
//
// One bar per clip at its timeline place, in name order, on a timecode
// ruler whose step grows with the timeline. Overlapping clips (a negative
// spacing) go to further lanes so that each stays visible. When bars would
// be narrower than a pixel they merge into one bar per run, which names its
// first and last clip and counts the rest; labels are drawn only where they
// can be read.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include <reelbin/reelbin.h>

#include "tool.h"
#include "viewer/html.h"

namespace rbtool {

namespace {

constexpr double kLeft = 40, kRight = 40;
constexpr double kLaneHeight = 26, kBarHeight = 20;
constexpr double kCharWidth = 7.2;  // of the 11 px label font, generously
constexpr size_t kMaxLanes = 4;
constexpr size_t kMaxLabels = 400;

// Text for XML: markup escaped, control bytes and broken UTF-8 as '?'.
std::string Xml(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t follow = c >= 0xF0 && c <= 0xF4 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 ? 1 : 0;
    if (c >= 0x80) {
      bool valid = follow > 0 && i + follow < text.size() + 0;
      for (size_t k = 1; valid && k <= follow; ++k) {
        valid = i + k < text.size() && (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
      }
      if (valid) {
        out.append(text, i, follow + 1);
        i += follow;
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

struct Bar {
  double x0, x1;
  size_t first, last;  // rows
  size_t lane;
};

}  // namespace

int RunTimeline(const Options& options) {
  ClipSpace space;
  Input input;
  if (!LoadInput(options, space, &input)) return kFailed;
  const std::vector<ClipRow> rows = space.List();
  const int32_t spacing = static_cast<int32_t>(space.Spacing(RBN_SPACING_READ));
  if (IsHtmlOutput(options.output)) return WriteTimelineHtml(options, input, rows, spacing);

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
  const std::string title = std::filesystem::path(options.input).filename().string();
  svg += "<text x=\"" + Num(kLeft) + "\" y=\"22\" font-size=\"15\" font-weight=\"bold\">" + Xml(title) + "</text>\n";
  svg += "<text class=\"spacing\" x=\"" + Num(kLeft) + "\" y=\"40\" font-size=\"12\" fill=\"#444\">" +
         std::to_string(rows.size()) + (rows.size() == 1 ? " clip" : " clips") + " in name order, spacing " +
         std::to_string(spacing) + " frames (" + (spacing < 0 ? "-" : "") +
         Show(static_cast<uint64_t>(spacing < 0 ? -int64_t{spacing} : spacing), options.counting, false) +
         "), timeline " + Show(0, options.counting, false) + " to " + Show(end, options.counting, false) +
         "</text>\n";
  // The timeline's extent, so that gaps show against it.
  svg += "<rect x=\"" + Num(kLeft) + "\" y=\"" + Num(top - 3) + "\" width=\"" + Num(width) + "\" height=\"" +
         Num(static_cast<double>(lanes) * kLaneHeight + 2) + "\" fill=\"#f2f2f2\"/>\n";

  svg += "<g class=\"bars\">\n";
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
             Show(first.tlIn, options.counting, false) + " to " +
             Show(uint64_t{first.tlIn} + first.tlDur, options.counting, false) + "</title></rect>\n";
    } else {
      const size_t count = bar.last - bar.first + 1;
      svg += "<rect class=\"clips\" data-clips=\"" + std::to_string(count) + "\" " + place + " fill=\"" +
             kColours[bar.lane % 6] + "\"><title>" + std::to_string(count) + " clips: " + Xml(first.name) +
             " to " + Xml(rows[bar.last].name) + "</title></rect>\n";
    }
    if (!labels) continue;
    const double fits = static_cast<double>(first.name.size()) * kCharWidth + 6;
    if (bar.x1 - bar.x0 >= fits) {
      svg += "<text x=\"" + Num(bar.x0 + 3) + "\" y=\"" + Num(y + 14) + "\" font-size=\"11\" fill=\"#ffffff\">" +
             Xml(first.name) + "</text>\n";
    } else {
      // Too narrow: the name above the bars, slanted.
      svg += "<text x=\"" + Num(bar.x0 + 2) + "\" y=\"" + Num(top - 6) + "\" font-size=\"11\" transform=\"rotate(-45 " +
             Num(bar.x0 + 2) + " " + Num(top - 6) + ")\">" + Xml(first.name) + "</text>\n";
    }
  }
  svg += "</g>\n";

  // The ruler: the smallest step of whole seconds, minutes or hours that
  // leaves room for its labels.
  const uint64_t fps = options.counting.fps;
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
           "\" text-anchor=\"middle\">" + Show(at, options.counting, false) + "</text>\n";
  }
  svg += "</g>\n</svg>\n";
  return WriteAtomically(options.output, svg) ? kDone : kFailed;
}

}  // namespace rbtool
