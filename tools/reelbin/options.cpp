// The options every command parses with, and the messages every command
// writes. A command's own options are a table in its file; the options that
// load an input are the table below, shared.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <reelbin/hxedlconv.h>
#include <reelbin/reelbin.h>
#include <reelbin/reelbin_load.h>

#include "output.h"
#include "tool.h"

namespace rbtool {

namespace {

// The clip space's default spacing as the help text shows it.
#define RBTOOL_TEXT(value) #value
// The extra step expands the argument before # turns it into text; used directly, RBTOOL_TEXT
// would give the macro's name and not its value.
#define RBTOOL_VALUE_TEXT(value) RBTOOL_TEXT(value)
#define kDefaultSpacingText RBTOOL_VALUE_TEXT(RBN_SPACING_DEFAULT)

// Takes the text only if all of it is a decimal number from low to high; "24x" fails at the 'x'.
// On failure value is left alone.
bool ParseInt(const std::string& text, int64_t low, int64_t high, int64_t* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an older error would
  // otherwise be taken for this call's.
  errno = 0;
  const long long parsed = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
  *value = parsed;
  return true;
}

bool SetFps(Options& options, const std::string& text, std::string* why) {
  int64_t fps = 0;
  // The range keeps the cast exact; EdlTakes then decides which rates are accepted. It is asked
  // without drop frame because --drop-frame may still follow; ParseArguments checks the pair at
  // the end.
  if (!ParseInt(text, 1, 1000, &fps) || !EdlTakes(static_cast<uint32_t>(fps), false)) {
    *why = "--fps takes 24, 25, 30, 50 or 60";
    return false;
  }
  options.counting.fps = static_cast<uint32_t>(fps);
  // Tells an explicit --fps 30 from the default 30, so that ShownCounting and TimelineSettings
  // know whether the input's own rate may replace it.
  options.fpsGiven = true;
  return true;
}

bool SetDrop(Options& options, const std::string&, std::string*) {
  options.counting.drop = true;
  options.dropGiven = true;
  return true;
}

bool SetSpacing(Options& options, const std::string& text, std::string* why) {
  int64_t spacing = 0;
  // RBN_SPACING_READ is refused because it is a reserved value and not a frame count. Other
  // negative numbers within int32_t are accepted.
  if (!ParseInt(text, INT32_MIN, INT32_MAX, &spacing) || spacing == RBN_SPACING_READ) {
    *why = "--spacing takes a frame count (not -1)";
    return false;
  }
  options.spacing = static_cast<int32_t>(spacing);
  options.spacingGiven = true;
  return true;
}

bool SetKeepGoing(Options& options, const std::string&, std::string*) {
  options.keepGoing = true;
  return true;
}

// "a file" for FILE, as a message names an option's missing value.
std::string Article(const std::string& value) {
  if (value == "FILE") return "a file";
  if (value == "N") return "a number";
  if (value == "TC") return "a timecode";
  return "a text";
}

// The left column is padded to 22 characters; a longer one pushes its help text to the right
// without being cut.
void Print(const Option& option) {
  std::string left = "  ";
  left += option.letter != 0 ? std::string("-") + option.letter + ", " : "";
  left += option.name;
  if (option.value != nullptr) left += std::string(" ") + option.value;
  std::printf("%-22s %s\n", left.c_str(), option.help);
}

}  // namespace

bool SetOutputOption(Options& options, const std::string& value, std::string* why) {
  if (value.empty()) {
    *why = "-o needs a file";
    return false;
  }
  options.output = value;
  return true;
}

// In each row: long name, letter or 0, value placeholder or nullptr for a flag, help text, setter.
// ParseArguments and PrintHelp both read this table, so a row added here is parsed and shown for
// each command whose help sets loads.
const Option kLoadOptions[] = {
    {"--fps", 0, "N", "frame rate of timecodes: 24, 25, 30, 50 or 60 (default 30)", &SetFps},
    {"--drop-frame", 0, nullptr, "drop-frame timecodes (at 30 or 60)", &SetDrop},
    {"--spacing", 0, "N",
     "clip spacing in frames (default: an EDL input's own gap between events, else " kDefaultSpacingText ")", &SetSpacing},
    {"--keep-going", 0, nullptr, "load the good lines of an input that has bad ones", &SetKeepGoing},
};
const size_t kLoadOptionCount = sizeof kLoadOptions / sizeof kLoadOptions[0];

// Returns kUsage so a caller can report and return in one statement. With command "edl" the hint
// reads "reelbin edl --help", with nullptr "reelbin --help".
int UsageError(const std::string& text, const char* command) {
  Complain(text);
  std::fprintf(stderr, "Try 'reelbin %s--help'.\n", command != nullptr ? (std::string(command) + " ").c_str() : "");
  return kUsage;
}

void PrintHelp(const CommandHelp& help) {
  std::printf("usage: %s\n\n%s\nOptions:\n", help.synopsis, help.about);
  for (size_t i = 0; i < help.optionCount; ++i) Print(help.options[i]);
  if (help.loads) {
    for (size_t i = 0; i < kLoadOptionCount; ++i) Print(kLoadOptions[i]);
  }
  std::printf("%-22s %s\n", "  -h, --help", "this text");
}

// Applies options as they are met, so a repeated one takes its last value. Returns kUsage after a
// message, else kDone; helpAsked tells a request for help from a finished parse.
int ParseArguments(const char* command, const CommandHelp& help, int argc, char** argv, int first,
                   Options* options, bool* helpAsked) {
  bool inputGiven = false;
  for (int i = first; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    bool hasValue = false;
    // Only long options take "=value", split at the first '=', so "--name=a=b" has the value
    // "a=b".
    if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
      value = arg.substr(arg.find('=') + 1);
      arg = arg.substr(0, arg.find('='));
      hasValue = true;
    }
    if (arg == "-h" || arg == "--help") {
      *helpAsked = true;
      // Returns before the checks below, so help works without an INPUT; a mistake earlier on the
      // line is still reported first.
      return kDone;
    }
    const Option* found = nullptr;
    // Stops at the first match across both calls, so a command's own option hides a shared one of
    // the same name.
    auto look = [&](const Option* table, size_t count) {
      for (size_t k = 0; k < count && found == nullptr; ++k) {
        const Option& option = table[k];
        if (arg == option.name || (option.letter != 0 && arg.size() == 2 && arg[0] == '-' && arg[1] == option.letter)) {
          found = &option;
        }
      }
    };
    look(help.options, help.optionCount);
    if (help.loads) look(kLoadOptions, kLoadOptionCount);
    if (found != nullptr) {
      if (found->value == nullptr && hasValue) return UsageError(arg + " takes no value", command);
      if (found->value != nullptr && !hasValue) {
        if (i + 1 >= argc) return UsageError(arg + " needs " + Article(found->value), command);
        // The next argument is taken whatever it looks like, which lets "--spacing -5" and "-o -"
        // through.
        value = argv[++i];
      }
      std::string why;
      if (!found->set(*options, value, &why)) return UsageError(why, command);
    } else if (arg.size() > 1 && arg[0] == '-') {
      // Quotes argv[i] because arg may have lost its "=value" by now.
      return UsageError("unknown option '" + std::string(argv[i]) + "'", command);
    } else if (!inputGiven) {
      // A lone "-" arrives here too, as the option test asks for more than one character;
      // LoadInput shows it as "<stdin>".
      options->input = arg;
      inputGiven = true;
    } else {
      return UsageError("one INPUT only ('" + arg + "' is a second)", command);
    }
  }
  // Checked after the loop so that the two options may come in either order. SetFps has already
  // vetted the rate by itself, so only the combination with drop frame can fail here.
  if (!EdlTakes(options->counting.fps, options->counting.drop)) {
    return UsageError("--drop-frame needs --fps 30 or 60", command);
  }
  if (help.needsInput && !inputGiven) return UsageError("no INPUT given", command);
  return kDone;
}

// An empty result means the command should run; a number is the exit status to return at once,
// after help or a usage error. Parsing starts at 1 because argv[0] is the command's name.
std::optional<int> ParseCommand(const char* command, const CommandHelp& help, int argc, char** argv,
                                Options* options) {
  bool helpAsked = false;
  const int parsed = ParseArguments(command, help, argc, argv, 1, options, &helpAsked);
  if (parsed != kDone) return parsed;
  if (!helpAsked) return std::nullopt;
  PrintHelp(help);
  return kDone;
}

// Asks both libraries in turn and falls back to hexadecimal, so an unknown status still gives
// something to print: 5 becomes "0x00000005".
std::string StatusName(uint32_t status) {
  if (const char* name = rbnStatusName(status)) return name;
  if (const char* name = rblStatusName(status)) return name;
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", status);
  return hex;
}

// Leaves the rule to the library's own check, so the tool keeps no second list of rates. The
// struct is initialised first so that the fields not set here hold the library's defaults.
bool EdlTakes(uint32_t fps, bool drop) {
  EDLLISTSTRUCT settings;
  edlInitEdlListStruct(&settings);
  settings.dwFrameRate = fps;
  settings.dwDropFrame = drop ? 1 : 0;
  return edlSettingsValid(&settings) != 0;
}

std::string Escaped(const std::string& text) {
  // The first call, with no buffer, only measures; the second writes. The size + 1 covers the
  // terminator a std::string keeps after its characters.
  std::string out(rblEscape(text.data(), text.size(), nullptr, 0), '\0');
  rblEscape(text.data(), text.size(), out.data(), out.size() + 1);
  return out;
}

void Complain(const std::string& text) { std::fprintf(stderr, "reelbin: %s\n", Escaped(text).c_str()); }

void SayNotice(const RBLNOTICE& notice, const std::string& text) {
  std::string where = notice.pszFile;
  if (notice.dwLine > 0) {
    where += ':';
    where += std::to_string(notice.dwLine);
  }
  std::fprintf(stderr, "reelbin: %s: %s\n", where.c_str(), text.c_str());
}

// Options given win; the input's rate and drop are adopted only where the pair stays valid. The
// second test uses the rate just chosen: a 30 drop-frame EDL with --fps 25 is shown at 25 without
// drop.
Counting ShownCounting(const Options& options, const Input& input) {
  Counting counting = options.counting;
  if (!options.fpsGiven && input.isEdl && EdlTakes(input.fps, counting.drop)) counting.fps = input.fps;
  if (!options.dropGiven && input.isEdl && EdlTakes(counting.fps, input.drop)) counting.drop = input.drop;
  return counting;
}

bool SetTitleOption(Options& options, const std::string& value, std::string*) {
  options.title = value;
  return true;
}

// Kept as text because its frame number depends on the rate and drop, which TimelineSettings
// settles once the input is loaded.
bool SetStartOption(Options& options, const std::string& value, std::string*) {
  options.start = value;
  return true;
}

namespace {

// "cuts/reel1.csv" gives "reel1"; a name whose only dot is the first character stays whole.
std::string BaseName(const std::string& path) {
  if (path == "-") return "stdin";
  std::string base = std::filesystem::path(path).filename().string();
  const size_t dot = base.find_last_of('.');
  if (dot != std::string::npos && dot > 0) base.erase(dot);
  return base;
}

}  // namespace

// Unlike ShownCounting, does not fall back when rate and drop do not fit: a drop-frame EDL with
// --fps 25 is refused with the dropNeeds text. Settings are complete only when kDone is returned.
int TimelineSettings(const Input& input, const Options& options, const std::string& output, const char* dropNeeds,
                     EDLLISTSTRUCT* settings) {
  edlInitEdlListStruct(settings);
  // A list with a rate of its own (an .otio) keeps it unless --fps says otherwise.
  settings->dwFrameRate = options.fpsGiven ? options.counting.fps : input.fps;
  settings->dwDropFrame = (options.dropGiven ? options.counting.drop : input.drop) ? 1 : 0;
  if (edlSettingsValid(settings) == 0) {
    Complain(input.shownPath + ": " + dropNeeds);
    return kFailed;
  }
  std::string title;
  // The title asked for comes first, then the input's own, then the output's base name, or the
  // input's when the output is a standard stream.
  if (options.title) {
    title = *options.title;
  } else if (input.hasTitle) {
    title = input.title;
  } else {
    title = BaseName(IsStandardStream(output) ? input.path : output);
  }
  // EDL_TITLE_SIZE includes the terminator. A longer title is refused here because the snprintf
  // below would cut it silently.
  if (title.size() >= EDL_TITLE_SIZE) {
    Complain("the title is longer than " + std::to_string(EDL_TITLE_SIZE - 1) + " bytes");
    return kFailed;
  }
  std::snprintf(settings->szTitle, sizeof settings->szTitle, "%s", title.c_str());
  // An input with a record start of its own keeps it unless another is asked for.
  if (input.recordStart) settings->dwRecordStart = *input.recordStart;
  if (options.start) {
    // Must follow the choice of rate and drop above, since the same timecode counts to a different
    // frame under each.
    const EDLTIMECODE tc{settings->dwFrameRate, settings->dwDropFrame};
    if (edlParseTimecode(&tc, options.start->data(), options.start->size(), &settings->dwRecordStart) != 1) {
      Complain("--start '" + *options.start + "' is not a timecode at " + std::to_string(settings->dwFrameRate) +
               " frames per second" + (settings->dwDropFrame == 1 ? " drop frame" : ""));
      return kUsage;
    }
  }
  return kDone;
}

std::string Show(uint64_t frames, const Counting& counting, bool asFrames) {
  if (asFrames) return std::to_string(frames);
  const EDLTIMECODE tc{counting.fps, counting.drop ? 1u : 0u};
  char text[EDL_TIMECODE_SIZE];
  // Where the frames cannot be formatted as a timecode, the plain frame count is shown instead.
  if (edlFormatTimecode(&tc, frames, text, sizeof text) == 0) return std::to_string(frames);
  return text;
}

}  // namespace rbtool
