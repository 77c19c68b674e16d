// reelbin scan: a clip list made from the media itself. Each media file
// found is probed (reelbin_load's rblProbeMedia) and becomes a clip: its
// name its base name, cut and renamed by the clip space's own rules, its
// file the path, its source from its start timecode (else 0) for its
// length, its creation time the container's (else the file's).
//
// The list counts at --fps, else at the rate of the first file with
// pictures (where an EDL can count at it), else at 30; a file at another
// rate is converted, and said where the frames do not convert exactly.
// Drop frame likewise: --drop-frame, else the first picture file's own.
// A reel name the container carries is in the summary line, and in an
// .otio as OpenTimelineIO's CMX 3600 adapter keeps it.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <reelbin/reelbin.h>
#include <reelbin/reelbin_load.h>

#include "commands.h"
#include "media_walk.h"
#include "output.h"
#include "tool.h"
#include "viewer/html.h"

namespace rbtool {

namespace {

// Scans this long show their progress on a terminal.
constexpr size_t kProgressFrom = 20;

bool g_recursive = false;

bool SetRecursive(Options&, const std::string&, std::string*) {
  g_recursive = true;
  return true;
}

const Option kOptions[] = {
    {"--output", 'o', "FILE",
     "write the list to FILE: .csv (the default, on standard output), .edl, .otio or .html", &SetOutputOption},
    {"--recursive", 'r', nullptr, "walk the folders inside folders too", &SetRecursive},
    {"--title", 0, "T", "the EDL's, timeline's or page's title", &SetTitleOption},
};

const CommandHelp kHelp = {
    "reelbin scan PATH... [-o OUT.csv|.edl|.otio|.html] [--recursive] [OPTIONS]",
    "Probes every media file of the paths (a folder gives its media files, and\n"
    "numbered images as one sequence) and writes the clip list they make: a\n"
    "clip a file, named by its base name, its source from its start timecode\n"
    "for its length. Standard error reports each file that is not media, each\n"
    "rename and rate that does not convert, and ends with a summary line. Exit 1\n"
    "when a path or file could not be read as media (the list of the rest is\n"
    "still written).\n",
    kOptions, sizeof kOptions / sizeof kOptions[0], true, false};

// Whether the argument is an option of the table that takes a value.
bool TakesValue(const std::string& arg, const Option* table, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const Option& option = table[i];
    const bool named = arg == option.name || (option.letter != 0 && arg.size() == 2 && arg[0] == '-' && arg[1] == option.letter);
    if (named) return option.value != nullptr;
  }
  return false;
}

std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos && (text.empty() || (text.front() != ' ' && text.back() != ' '))) {
    return text;
  }
  std::string out = "\"";
  for (char c : text) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

std::string Csv(const std::vector<ClipRow>& rows, uint32_t fps, bool drop) {
  std::string text = "# scanned at " + std::to_string(fps) + " fps" + (drop ? " drop frame" : "") +
                     ": load with --fps " + std::to_string(fps) + (drop ? " --drop-frame" : "") + "\n";
  text += "name,file,in,out,dur,created,mark\n";
  for (const ClipRow& row : rows) {
    text += CsvField(row.name) + "," + CsvField(row.file) + "," + std::to_string(row.srcIn) + "," +
            std::to_string(row.srcOut) + ",," + (row.created >= 0 ? std::to_string(row.created) : "") + ",\n";
  }
  return text;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

bool EndsWith(const std::string& text, const char* end) {
  const std::string tail = end;
  return text.size() >= tail.size() && Lower(text.substr(text.size() - tail.size())) == tail;
}

void OnNotice(void*, const RBLNOTICE* notice) { SayNotice(*notice, notice->pszText); }

int32_t Append(void* user, const char* bytes, size_t length) {
  static_cast<std::string*>(user)->append(bytes, length);
  return 1;
}

// A reel as a JSON string: quotes, backslashes and control characters
// escaped, bytes that are not UTF-8 as U+FFFD.
std::string JsonText(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const size_t length = rblCharacterLength(text.data() + i, text.size() - i);
      if (length == 0) {
        out += "\xEF\xBF\xBD";
      } else {
        out.append(text, i, length);
        i += length - 1;
      }
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Each clip's reel into the .otio, as OpenTimelineIO's CMX 3600 adapter
// keeps one (metadata.cmx_3600.reel), beside the reelbin metadata that
// names the clip as it is stored. A clip whose name the writer would have
// escaped is left without (its reel is in the summary line).
void AddReels(std::string* otio, const std::map<std::string, std::string>& reels) {
  for (const auto& [name, reel] : reels) {
    if (name.find_first_of("\"\\") != std::string::npos ||
        std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
      continue;
    }
    const std::string mark = "\"metadata\":{\"reelbin\":{\"name\":\"" + name + "\",";
    const size_t at = otio->find(mark);
    if (at == std::string::npos) continue;
    otio->insert(at + std::string("\"metadata\":{").size(), "\"cmx_3600\":{\"reel\":" + JsonText(reel) + "},");
  }
}

int WriteList(ClipSpace& space, const Input& input, const Options& options,
              const std::map<std::string, std::string>& reels) {
  const std::string& output = options.output;
  const std::vector<ClipRow> rows = space.List();
  if (EndsWith(output, ".edl")) return WriteEdl(space, input, options, output);
  if (IsHtmlOutput(output)) {
    return WriteTimelineHtml(options, input, rows, static_cast<int32_t>(space.Spacing(RBN_SPACING_READ)));
  }
  if (EndsWith(output, ".otio")) {
    EDLLISTSTRUCT settings;
    const int set = TimelineSettings(input, options, output, "drop frame needs --fps 30 or 60", &settings);
    if (set != kDone) return set;
    std::string text;
    const uint32_t status = rblWriteOtio(space.handle(), &settings, &Append, &OnNotice, &text);
    if (status != RBL_OK) {
      Complain(OutputName(output) + ": timeline not written (" + StatusName(status) + ")");
      return kFailed;
    }
    AddReels(&text, reels);
    return WriteOutput(output, text) ? kDone : kFailed;
  }
  return WriteOutput(output, Csv(rows, input.fps, input.drop)) ? kDone : kFailed;
}

struct Probed {
  MediaFile file;
  RBLMEDIA media{};
};

void Say(const std::string& where, const std::string& text) {
  std::fprintf(stderr, "reelbin: %s: %s\n", Escaped(where).c_str(), text.c_str());
}

}  // namespace

int RunScan(int argc, char** argv) {
  // The PATHs are every argument that is neither an option nor its value.
  std::vector<std::string> paths;
  std::vector<char*> rest = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.size() > 1 && arg[0] == '-') {
      rest.push_back(argv[i]);
      if (arg.find('=') == std::string::npos &&
          (TakesValue(arg, kOptions, sizeof kOptions / sizeof kOptions[0]) || TakesValue(arg, kLoadOptions, kLoadOptionCount)) &&
          i + 1 < argc) {
        rest.push_back(argv[++i]);
      }
    } else {
      paths.push_back(arg);
    }
  }
  Options options;
  options.output = "-";
  g_recursive = false;
  if (const std::optional<int> done = ParseCommand("scan", kHelp, static_cast<int>(rest.size()), rest.data(), &options)) {
    return *done;
  }
  if (paths.empty()) return UsageError("no PATH given", "scan");
  // The first path names the list, as an input names it for the other commands.
  options.input = paths.front();
  if (!MediaBuiltIn()) {
    Complain("scan is not built in (this build has no FFmpeg libraries)");
    return kFailed;
  }

  const MediaWalk walk = WalkMedia(paths, g_recursive);
  for (const std::string& missing : walk.missing) Say(missing, "no such file or folder");

  // Probed first, at the rate asked or 30, then counted at the list's rate.
  const uint32_t probeFps = options.fpsGiven ? options.counting.fps : 30;
  std::vector<Probed> probed;
  uint64_t notMedia = 0;
  const bool progress = IsTerminal(2) && walk.files.size() >= kProgressFrom;
  for (size_t i = 0; i < walk.files.size(); ++i) {
    if (progress) std::fprintf(stderr, "\rscanning %zu of %zu files", i + 1, walk.files.size());
    Probed one{walk.files[i], {}};
    const uint32_t status = ProbeMediaFile(one.file, probeFps, &one.media);
    if (status != RBL_OK) {
      if (progress) std::fputs("\r\x1b[K", stderr);
      Say(one.file.path, std::string("not read as media: ") +
                             (status == RBL_E_MEDIA ? one.media.szWhy : StatusName(status).c_str()));
      ++notMedia;
      continue;
    }
    probed.push_back(one);
  }
  if (progress) std::fputs("\r\x1b[K", stderr);

  Counting counting = options.counting;
  if (!options.fpsGiven || !options.dropGiven) {
    for (const Probed& one : probed) {
      if ((one.media.dwFlags & RBL_MEDIA_COUNTED) != 0) continue;
      const bool drop = (one.media.dwFlags & RBL_MEDIA_DROP_FRAME) != 0;
      if (!options.fpsGiven && EdlTakes(one.media.dwFrameRate, options.dropGiven ? counting.drop : drop)) {
        counting.fps = one.media.dwFrameRate;
      }
      if (!options.dropGiven && EdlTakes(counting.fps, drop)) counting.drop = drop;
      break;
    }
  }

  // What has no rate of its own counts at the list's.
  for (Probed& one : probed) {
    if ((one.media.dwFlags & RBL_MEDIA_COUNTED) != 0 && one.media.dwFrameRate != counting.fps) {
      ProbeMediaFile(one.file, counting.fps, &one.media);
    }
  }

  ClipSpace space;
  if (!space.ok()) {
    Complain("cannot open a clip space");
    return kFailed;
  }
  if (options.spacingGiven) space.Spacing(options.spacing);
  uint64_t converted = 0, inexact = 0, renamed = 0, cutShort = 0, refused = 0;
  std::vector<std::string> reels;
  std::map<std::string, std::string> reelOf;  // by stored name
  for (const Probed& one : probed) {
    const RBLMEDIA& media = one.media;
    ClipRow row;
    row.name = one.file.name;
    row.file = one.file.path;
    row.created = media.llCreated;
    const uint32_t range = rblMediaRange(&media, counting.fps, &row.srcIn, &row.srcOut);
    if (range != RBL_OK && range != RBL_E_RATE) {
      Say(row.file, "its range cannot be counted at " + std::to_string(counting.fps) + " fps (" + StatusName(range) + ")");
      ++refused;
      continue;
    }
    if (media.dwFrameRate != counting.fps && (media.dwFlags & RBL_MEDIA_COUNTED) == 0) {
      ++converted;
      if (range == RBL_E_RATE) {
        ++inexact;
        Say(row.file, "its " + std::to_string(media.dwRateNum) + "/" + std::to_string(media.dwRateDen) +
                          " fps does not convert to whole frames at " + std::to_string(counting.fps) +
                          " fps: its range is rounded to the nearest frames");
      }
    }
    if ((media.dwFlags & RBL_MEDIA_CUT_SHORT) != 0) {
      ++cutShort;
      Say(row.file, "cut short: its header gives " + std::to_string(media.dwHeaderFrames) + " frames, it holds " +
                        std::to_string(media.dwFrames) + " whole");
    }
    const AddResult added = space.Add(row);
    if (added.status != RBN_OK) {
      Say(row.file, "not added (" + StatusName(added.status) + ")");
      ++refused;
      continue;
    }
    if (added.stored.name != CutName(row.name)) {
      ++renamed;
      Say(row.file, "renamed '" + Escaped(row.name) + "' to '" + Escaped(added.stored.name) + "'");
    }
    if (media.szReel[0] != '\0') {
      reels.push_back(std::string(media.szReel) + " (" + added.stored.name + ")");
      reelOf[added.stored.name] = media.szReel;
      Say(row.file, std::string("reel ") + Escaped(media.szReel));
    }
  }

  Input input;
  input.path = paths.front();
  input.shownPath = paths.front();
  input.isEdl = true;  // a rate and drop frame of its own, as an EDL has
  input.fps = counting.fps;
  input.drop = counting.drop;
  if (options.spacingGiven) input.spacing = options.spacing;

  const std::vector<ClipRow> rows = space.List();
  std::string summary = "scan: " + std::to_string(walk.files.size()) + (walk.files.size() == 1 ? " file, " : " files, ") +
                        std::to_string(rows.size()) + (rows.size() == 1 ? " clip" : " clips") + " at " +
                        std::to_string(counting.fps) + " fps" + (counting.drop ? " drop frame" : "");
  if (notMedia > 0) summary += ", " + std::to_string(notMedia) + " not media";
  if (converted > 0) summary += ", " + std::to_string(converted) + " converted from another rate";
  if (inexact > 0) summary += " (" + std::to_string(inexact) + " rounded)";
  if (cutShort > 0) summary += ", " + std::to_string(cutShort) + " cut short";
  if (renamed > 0) summary += ", " + std::to_string(renamed) + " renamed";
  if (refused > 0) summary += ", " + std::to_string(refused) + " not added";
  if (walk.skipped > 0) summary += ", " + std::to_string(walk.skipped) + " other files skipped";
  if (!reels.empty()) {
    summary += "; reels:";
    for (const std::string& reel : reels) summary += " " + reel;
  }
  Complain(summary);
  const int written = WriteList(space, input, options, reelOf);
  if (written != kDone) return written;
  return notMedia > 0 || !walk.missing.empty() || refused > 0 ? kFailed : kDone;
}

}  // namespace rbtool
