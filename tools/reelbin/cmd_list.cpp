// reelbin list: the laid-out timeline as a table on standard output.
#include <algorithm>

#include <reelbin/reelbin.h>

#include "commands.h"
#include "output.h"
#include "tool.h"

namespace rbtool {

namespace {

// Columns line up by characters, not bytes: a UTF-8 name is shorter than
// its bytes.
size_t Width(const std::string& text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    // A UTF-8 continuation byte has 10 as its top two bits, so this test skips it and counts one
    // for each character: "é" is the bytes C3 A9 and counts 1.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

bool SetFrames(Options& options, const std::string&, std::string*) {
  options.frames = true;
  return true;
}

const Option kOptions[] = {
    {"--frames", 0, nullptr, "frame counts instead of timecodes", &SetFrames},
};

const CommandHelp kHelp = {
    "reelbin list INPUT [OPTIONS]",
    "Shows the laid-out timeline (INPUT '-': standard input): name, file, source in\n"
    "and out, timeline in and out, duration, and a last line with the clip count\n"
    "and the spacing.\n",
    kOptions, sizeof kOptions / sizeof kOptions[0], true, true};

}  // namespace

int RunList(int argc, char** argv) {
  Options options;
  if (const std::optional<int> done = ParseCommand("list", kHelp, argc, argv, &options)) return *done;
  ClipSpace space;
  Input input;
  if (!LoadInput(options, space, &input)) return kFailed;
  const std::vector<ClipRow> rows = space.List();
  const Counting counting = ShownCounting(options, input);
  // The header is the table's first row, so its captions take part in the widths and its cell
  // count sizes the width vector. A row pushed below must not hold more cells than it does.
  std::vector<std::vector<std::string>> table = {
      {"NAME", "FILE", "SRC IN", "SRC OUT", "TL IN", "TL OUT", "DUR"}};
  for (const ClipRow& row : rows) {
    // Cells follow the header's order. The timeline out point is summed in 64 bits, because tlIn
    // plus tlDur could pass what 32 bits hold.
    table.push_back({row.name, row.file, Show(row.srcIn, counting, options.frames),
                     Show(row.srcOut, counting, options.frames),
                     Show(row.tlIn, counting, options.frames),
                     Show(uint64_t{row.tlIn} + row.tlDur, counting, options.frames),
                     Show(row.tlDur, counting, options.frames)});
  }
  std::vector<size_t> width(table[0].size(), 0);
  for (const auto& line : table) {
    for (size_t i = 0; i < line.size(); ++i) width[i] = std::max(width[i], Width(line[i]));
  }
  std::string out;
  for (const auto& line : table) {
    std::string text;
    for (size_t i = 0; i < line.size(); ++i) {
      // This cannot go below zero, since the widths are the maxima over these same cells. The 5
      // characters of "TL IN" above an 11-character timecode get 6 blanks in front.
      const size_t pad = width[i] - Width(line[i]);
      // Names and files to the left, numbers to the right.
      if (i < 2) {
        text += line[i] + (i + 1 < line.size() ? std::string(pad, ' ') : "");
      } else {
        text += std::string(pad, ' ') + line[i];
      }
      if (i + 1 < line.size()) text += "  ";
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out += text + "\n";
  }
  // RBN_SPACING_READ asks for the spacing instead of setting one. The result is unsigned, and the
  // cast below lets a negative spacing print with its sign.
  const uint32_t spacing = space.Spacing(RBN_SPACING_READ);
  out += std::to_string(rows.size()) + (rows.size() == 1 ? " clip" : " clips") + ", spacing " +
         std::to_string(static_cast<int32_t>(spacing)) + " frames\n";
  return WriteStandardOutput(out) ? kDone : kFailed;
}

}  // namespace rbtool
