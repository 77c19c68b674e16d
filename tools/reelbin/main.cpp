// reelbin: a command-line host of the library. Loads clip lists (CSV or CMX
// 3600 EDL) into a clip space and writes them out as an EDL, a table or a
// timeline picture, or drives a clip space line by line from a shell.
//
// Exit status 0 done, 1 failed, 2 usage. Messages go to standard error as
// "reelbin: FILE:LINE: what is wrong"; nothing is left half written.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include <reelbin/hxedlconv.h>
#include <reelbin/hxutil.h>
#include <reelbin/reelbin.h>

#if defined(_WIN32)
#  include <io.h>
#  include <process.h>
#  define REELBIN_ISATTY _isatty
#  define REELBIN_GETPID _getpid
#else
#  include <unistd.h>
#  define REELBIN_ISATTY isatty
#  define REELBIN_GETPID getpid
#endif

#include "tool.h"

#ifndef REELBIN_VERSION
#  define REELBIN_VERSION "0"
#endif

namespace fs = std::filesystem;

namespace rbtool {

namespace {

constexpr size_t kProgressFrom = 100000;

const char* const kUsageText =
    "usage: reelbin COMMAND [OPTIONS]\n"
    "\n"
    "Commands:\n"
    "  edl INPUT [-o OUT.edl]      write the clip list as a CMX 3600 EDL\n"
    "  list INPUT                  show the laid-out timeline as a table\n"
    "  timeline INPUT -o OUT.svg   draw the timeline as an SVG picture\n"
    "  shell [INPUT]               drive a clip space, one command a line\n"
    "\n"
    "INPUT is a CSV clip list (header line; columns name, file, in, out and\n"
    "optional dur, created, mark) or a CMX 3600 EDL.\n"
    "\n"
    "  reelbin COMMAND --help      the command's options\n"
    "  reelbin --version           the version\n";

const char* const kLoadOptions =
    "  --fps N           frame rate of timecodes: 24, 25, 30, 50 or 60 (default 30)\n"
    "  --drop-frame      drop-frame timecodes (at 30 or 60)\n"
    "  --spacing N       clip spacing in frames (default: an EDL input's own gap\n"
    "                    between its first two events, else 300)\n"
    "  --keep-going      use the good lines of an input that has bad ones\n";

struct Command {
  const char* name;
  const char* synopsis;
  const char* about;
  const char* options;
  bool needsInput;
};

const Command kCommands[] = {
    {"edl", "reelbin edl INPUT [-o OUT.edl] [OPTIONS]",
     "Loads the clip list and writes its EDL (standard output without -o).\n"
     "Every rename and replacement the clip space makes is reported on standard error.\n",
     "  -o, --output FILE  write the EDL to FILE\n"
     "  --title T         the EDL's title (default: an EDL input's own, else the file's name)\n"
     "  --start TC        record start timecode (default: an EDL input's own, else 00:00:00:00)\n",
     true},
    {"list", "reelbin list INPUT [OPTIONS]",
     "Shows the laid-out timeline: name, file, source in and out, timeline in and out,\n"
     "duration.\n",
     "  --frames          frame counts instead of timecodes\n", true},
    {"timeline", "reelbin timeline INPUT -o OUT.svg [OPTIONS]",
     "Draws the clips on the timeline in name order as an SVG picture.\n",
     "  -o, --output FILE  the SVG file (required)\n", true},
    {"shell", "reelbin shell [INPUT] [OPTIONS]",
     "Reads one command a line from standard input and answers each on one line,\n"
     "beginning with the library's status by name. 'help' lists the commands.\n",
     "", false},
};

const Command* FindCommand(const std::string& name) {
  for (const Command& command : kCommands) {
    if (name == command.name) return &command;
  }
  return nullptr;
}

void PrintHelp(const Command& command) {
  std::printf("usage: %s\n\n%s\nOptions:\n%s%s  -h, --help        this text\n", command.synopsis, command.about,
              command.options, kLoadOptions);
}

int UsageError(const std::string& text, const char* command) {
  Complain(text);
  std::fprintf(stderr, "Try 'reelbin %s--help'.\n", command != nullptr ? (std::string(command) + " ").c_str() : "");
  return kUsage;
}

// Whether the EDL library takes a frame rate with the drop-frame setting.
bool EdlTakes(uint32_t fps, uint32_t drop) {
  EDLLISTSTRUCT settings;
  edlInitEdlListStruct(&settings);
  settings.dwFrameRate = fps;
  settings.dwDropFrame = drop;
  return edlSettingsValid(&settings) != 0;
}

bool ParseInt(const std::string& text, int64_t low, int64_t high, int64_t* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long long parsed = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
  *value = parsed;
  return true;
}

// Parses the command's arguments; kDone to go on, or an exit status.
int ParseArguments(const Command& command, int argc, char** argv, Options* options, bool* help) {
  bool inputGiven = false;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    bool hasValue = false;
    if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
      value = arg.substr(arg.find('=') + 1);
      arg = arg.substr(0, arg.find('='));
      hasValue = true;
    }
    auto needValue = [&](std::string* out) -> bool {
      if (hasValue) {
        *out = value;
        return true;
      }
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    const std::string name = command.name;
    const bool takesOutput = name == "edl" || name == "timeline";
    if (arg == "-h" || arg == "--help") {
      *help = true;
      return kDone;
    } else if ((arg == "-o" || arg == "--output") && takesOutput) {
      if (!needValue(&options->output) || options->output.empty()) return UsageError(arg + " needs a file", command.name);
    } else if (arg == "--fps") {
      std::string text;
      int64_t fps = 0;
      if (!needValue(&text) || !ParseInt(text, 1, 1000, &fps) || !EdlTakes(static_cast<uint32_t>(fps), 0)) {
        return UsageError("--fps takes 24, 25, 30, 50 or 60", command.name);
      }
      options->counting.fps = static_cast<uint32_t>(fps);
      options->fpsGiven = true;
    } else if (arg == "--drop-frame" && !hasValue) {
      options->counting.drop = true;
      options->dropGiven = true;
    } else if (arg == "--spacing") {
      std::string text;
      int64_t spacing = 0;
      if (!needValue(&text) || !ParseInt(text, INT32_MIN, INT32_MAX, &spacing) || spacing == RBN_SPACING_READ) {
        return UsageError("--spacing takes a frame count (not -1)", command.name);
      }
      options->spacing = static_cast<int32_t>(spacing);
      options->spacingGiven = true;
    } else if (arg == "--keep-going" && !hasValue) {
      options->keepGoing = true;
    } else if (arg == "--title" && name == "edl") {
      std::string text;
      if (!needValue(&text)) return UsageError("--title needs a text", command.name);
      if (text.size() >= EDL_TITLE_SIZE) return UsageError("--title is longer than 255 bytes", command.name);
      options->title = text;
    } else if (arg == "--start" && name == "edl") {
      std::string text;
      if (!needValue(&text)) return UsageError("--start needs a timecode", command.name);
      options->start = text;
    } else if (arg == "--frames" && name == "list" && !hasValue) {
      options->frames = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return UsageError("unknown option '" + std::string(argv[i]) + "'", command.name);
    } else if (!inputGiven) {
      options->input = arg;
      inputGiven = true;
    } else {
      return UsageError("one INPUT only ('" + arg + "' is a second)", command.name);
    }
  }
  if (options->counting.drop && options->counting.fps != 30 && options->counting.fps != 60) {
    return UsageError("--drop-frame needs --fps 30 or 60", command.name);
  }
  if (command.needsInput && !inputGiven) return UsageError("no INPUT given", command.name);
  if (std::string(command.name) == "timeline" && options->output.empty()) {
    return UsageError("timeline needs -o OUT.svg", command.name);
  }
  return kDone;
}

std::string BaseName(const std::string& path) {
  std::string base = fs::path(path).filename().string();
  const size_t dot = base.find_last_of('.');
  if (dot != std::string::npos && dot > 0) base.erase(dot);
  return base;
}

// A path for a temporary file beside target (or in the temporary folder).
std::string TemporaryBeside(const std::string& target) {
  static unsigned sequence = 0;
  const std::string suffix = ".reelbin-" + std::to_string(REELBIN_GETPID()) + "-" + std::to_string(++sequence) + ".tmp";
  if (target.empty()) return (fs::temp_directory_path() / ("stdout" + suffix)).string();
  return target + suffix;
}

int RunEdl(const Options& options) {
  ClipSpace space;
  Input input;
  if (!LoadInput(options, space, &input)) return kFailed;

  EDLLISTSTRUCT settings;
  edlInitEdlListStruct(&settings);
  settings.dwFrameRate = options.counting.fps;
  settings.dwDropFrame = (options.dropGiven ? options.counting.drop : input.drop) ? 1 : 0;
  if (edlSettingsValid(&settings) == 0) {
    Complain(options.input + ": a drop-frame EDL needs --fps 30 or 60");
    return kFailed;
  }
  std::string title;
  if (options.title) {
    title = *options.title;
  } else if (input.hasTitle) {
    title = input.title;
  } else if (options.output.empty()) {
    title = BaseName(options.input);
  }  // else the writer names it after its file
  std::snprintf(settings.szTitle, sizeof settings.szTitle, "%s", title.c_str());
  // An EDL input keeps its own start unless another is asked for.
  if (input.recordStart) settings.dwRecordStart = *input.recordStart;
  if (options.start) {
    const EDLTIMECODE tc{settings.dwFrameRate, settings.dwDropFrame};
    if (edlParseTimecode(&tc, options.start->data(), options.start->size(), &settings.dwRecordStart) != 1) {
      Complain("--start '" + *options.start + "' is not a timecode at " + std::to_string(settings.dwFrameRate) +
               " frames per second" + (settings.dwDropFrame == 1 ? " drop frame" : ""));
      return kUsage;
    }
  }

  if (!options.output.empty()) {
    // The writer replaces the file only once every byte is written.
    const uint32_t status = rbnWriteEdl(space.handle(), options.output.c_str(), nullptr, &settings);
    if (status != RBN_OK) {
      Complain(options.output + ": EDL not written (" + StatusName(status) + ")");
      return kFailed;
    }
    return kDone;
  }
  const std::string temporary = TemporaryBeside("");
  const uint32_t status = rbnWriteEdl(space.handle(), temporary.c_str(), nullptr, &settings);
  if (status != RBN_OK) {
    Complain("EDL not written (" + StatusName(status) + ")");
    std::remove(temporary.c_str());
    return kFailed;
  }
  std::ifstream edl(temporary, std::ios::binary);
  std::cout << edl.rdbuf();
  edl.close();
  std::remove(temporary.c_str());
  std::cout.flush();
  if (!std::cout) {
    Complain("standard output: write failed");
    return kFailed;
  }
  return kDone;
}

int RunList(const Options& options) {
  ClipSpace space;
  Input input;
  if (!LoadInput(options, space, &input)) return kFailed;
  const std::vector<ClipRow> rows = space.List();
  std::vector<std::vector<std::string>> table = {
      {"NAME", "FILE", "SRC IN", "SRC OUT", "TL IN", "TL OUT", "DUR"}};
  for (const ClipRow& row : rows) {
    table.push_back({row.name, row.file, Show(row.srcIn, options.counting, options.frames),
                     Show(row.srcOut, options.counting, options.frames),
                     Show(row.tlIn, options.counting, options.frames),
                     Show(uint64_t{row.tlIn} + row.tlDur, options.counting, options.frames),
                     Show(row.tlDur, options.counting, options.frames)});
  }
  std::vector<size_t> width(table[0].size(), 0);
  for (const auto& line : table) {
    for (size_t i = 0; i < line.size(); ++i) width[i] = std::max(width[i], line[i].size());
  }
  std::string out;
  for (const auto& line : table) {
    std::string text;
    for (size_t i = 0; i < line.size(); ++i) {
      const size_t pad = width[i] - line[i].size();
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
  const uint32_t spacing = space.Spacing(RBN_SPACING_READ);
  out += std::to_string(rows.size()) + (rows.size() == 1 ? " clip" : " clips") + ", spacing " +
         std::to_string(static_cast<int32_t>(spacing)) + " frames\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  if (std::fflush(stdout) != 0) {
    Complain("standard output: write failed");
    return kFailed;
  }
  return kDone;
}

}  // namespace

std::string StatusName(uint32_t status) {
  if (const char* name = rbnStatusName(status)) return name;
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", status);
  return hex;
}

void Complain(const std::string& text) { std::fprintf(stderr, "reelbin: %s\n", text.c_str()); }

std::string Show(uint64_t frames, const Counting& counting, bool asFrames) {
  if (asFrames) return std::to_string(frames);
  const EDLTIMECODE tc{counting.fps, counting.drop ? 1u : 0u};
  char text[EDL_TIMECODE_SIZE];
  if (edlFormatTimecode(&tc, frames, text, sizeof text) == 0) return std::to_string(frames);
  return text;
}

bool WriteAtomically(const std::string& path, const std::string& text) {
  const std::string temporary = TemporaryBeside(path);
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) {
    Complain(path + ": cannot write: " + std::strerror(errno));
    return false;
  }
  bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  written = std::fflush(file) == 0 && written;
  const int error = errno;
  written = std::fclose(file) == 0 && written;
  std::error_code renamed;
  if (written) fs::rename(temporary, path, renamed);
  if (!written || renamed) {
    std::remove(temporary.c_str());
    Complain(path + ": cannot write: " + (renamed ? renamed.message() : std::string(std::strerror(error))));
    return false;
  }
  return true;
}

bool LoadInput(const Options& options, ClipSpace& space, Input* input) {
  if (!space.ok()) {
    Complain("cannot open a clip space");
    return false;
  }
  *input = ReadInput(options.input, options.counting);
  for (const std::string& error : input->errors) Complain(error);
  for (const std::string& note : input->notes) Complain(note);
  if (input->unreadable) return false;
  if (!input->errors.empty() && !options.keepGoing) {
    Complain(options.input + ": " + std::to_string(input->errors.size()) +
             (input->errors.size() == 1 ? " line" : " lines") + " with errors, nothing loaded (--keep-going uses the rest)");
    return false;
  }
  // An EDL input keeps its own spacing unless another is asked for.
  const int32_t spacing = !options.spacingGiven && input->spacing && *input->spacing != RBN_SPACING_READ
                              ? *input->spacing
                              : options.spacing;
  const bool progress = input->rows.size() > kProgressFrom && REELBIN_ISATTY(2) != 0;
  const size_t total = input->rows.size();
  Load(
      space, input->rows, spacing,
      [&](const std::string& line) {
        if (progress) std::fputs("\r\x1b[K", stderr);
        std::fprintf(stderr, "%s\n", line.c_str());
      },
      progress ? std::function<void(size_t)>([total](size_t done) {
        std::fprintf(stderr, "\rloading %zu of %zu clips", done, total);
        if (done == total) std::fputs("\n", stderr);
      })
               : std::function<void(size_t)>());
  return true;
}

}  // namespace rbtool

namespace {

// The library's own log lines, marked as such and one to a line.
void LogLine(void*, uint32_t, const char* text) {
  std::string line = text != nullptr ? text : "";
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  std::fprintf(stderr, "reelbin: library: %s\n", line.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  using namespace rbtool;
  hxSetLogSink(&LogLine, nullptr);
  if (argc < 2) {
    std::fputs(kUsageText, stderr);
    return kUsage;
  }
  const std::string first = argv[1];
  if (first == "--help" || first == "-h" || first == "help") {
    std::fputs(kUsageText, stdout);
    return kDone;
  }
  if (first == "--version") {
    std::printf("reelbin %s\n", REELBIN_VERSION);
    return kDone;
  }
  const Command* command = FindCommand(first);
  if (command == nullptr) return UsageError("unknown command '" + first + "'", nullptr);
  Options options;
  bool help = false;
  const int parsed = ParseArguments(*command, argc, argv, &options, &help);
  if (parsed != kDone) return parsed;
  if (help) {
    PrintHelp(*command);
    return kDone;
  }
  // No clip space is emptied on the way out: emptying sleeps a millisecond
  // per clip, and the process is about to exit anyway.
  try {
    if (first == "edl") return RunEdl(options);
    if (first == "list") return RunList(options);
    if (first == "timeline") return RunTimeline(options);
    return RunShell(options);
  } catch (const std::exception& error) {
    Complain(error.what());
    return kFailed;
  }
}
