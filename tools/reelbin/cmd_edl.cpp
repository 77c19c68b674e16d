// reelbin edl: the clip list as a CMX 3600 EDL, written by the library's
// rbnWriteEdl into a file that the output rules of output.h then rename
// into place or copy out, never held in memory.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <reelbin/hxedlconv.h>
#include <reelbin/reelbin.h>
#include <reelbin/reelbin_load.h>

#include "commands.h"
#include "output.h"
#include "tool.h"

namespace fs = std::filesystem;

namespace rbtool {

namespace {

bool SetTitle(Options& options, const std::string& value, std::string*) {
  options.title = value;
  return true;
}

bool SetStart(Options& options, const std::string& value, std::string*) {
  options.start = value;
  return true;
}

const Option kOptions[] = {
    {"--output", 'o', "FILE", "write the EDL to FILE ('-': standard output, the default)", &SetOutputOption},
    {"--title", 0, "T", "the EDL's title (default: an EDL input's own, else the output's or input's name)", &SetTitle},
    {"--start", 0, "TC", "record start timecode (default: an EDL input's own, else 00:00:00:00)", &SetStart},
};

const CommandHelp kHelp = {
    "reelbin edl INPUT [-o OUT.edl] [OPTIONS]",
    "Loads the clip list (INPUT '-': standard input) and writes its EDL. Standard\n"
    "error reports every rename, merge and line not applied, and ends with a\n"
    "summary line.\n",
    kOptions, sizeof kOptions / sizeof kOptions[0], true, true};

std::string BaseName(const std::string& path) {
  if (path == "-") return "stdin";
  std::string base = fs::path(path).filename().string();
  const size_t dot = base.find_last_of('.');
  if (dot != std::string::npos && dot > 0) base.erase(dot);
  return base;
}

uint32_t LineOf(void* user, const char* name) {
  const Input& input = *static_cast<const Input*>(user);
  const auto found = input.lineOf.find(name);
  return found != input.lineOf.end() ? found->second : 0;
}

void OnNotice(void*, const RBLNOTICE* notice) { SayNotice(*notice, notice->pszText); }

}  // namespace

int WriteEdl(ClipSpace& space, const Input& input, const Options& options, const std::string& output) {
  EDLLISTSTRUCT settings;
  edlInitEdlListStruct(&settings);
  // A list with a rate of its own (an .otio) keeps it unless --fps says otherwise.
  settings.dwFrameRate = options.fpsGiven ? options.counting.fps : input.fps;
  settings.dwDropFrame = (options.dropGiven ? options.counting.drop : input.drop) ? 1 : 0;
  if (edlSettingsValid(&settings) == 0) {
    Complain(input.shownPath + ": a drop-frame EDL needs --fps 30 or 60");
    return kFailed;
  }
  std::string title;
  if (options.title) {
    title = *options.title;
  } else if (input.hasTitle) {
    title = input.title;
  } else {
    title = BaseName(IsStandardStream(output) ? input.path : output);
  }
  if (title.size() >= EDL_TITLE_SIZE) {
    Complain("the title is longer than " + std::to_string(EDL_TITLE_SIZE - 1) + " bytes");
    return kFailed;
  }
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

  RBLWRITECHECK check{};
  check.dwSize = sizeof check;
  const uint32_t checked = rblCheckEdlWrite(space.handle(), &settings, input.shownPath.c_str(), OutputName(output).c_str(),
                                            &LineOf, &OnNotice, const_cast<Input*>(&input), &check);
  if (checked != RBL_OK) {
    if (checked != RBL_E_UNWRITABLE) Complain(OutputName(output) + ": EDL not written (" + StatusName(checked) + ")");
    return kFailed;
  }

  // The library writes a file by name; the tool's output rules say which.
  return WriteOutputByName(output, [&](const std::string& file) {
           errno = 0;
           const uint32_t status = rbnWriteEdl(space.handle(), file.c_str(), nullptr, &settings);
           if (status == RBN_OK) return true;
           // The library says only that it failed; the system's reason is
           // what a user can act on (a full disk, a file size limit).
           const int error = errno;
           if (error != 0) {
             Complain(OutputName(output) + ": write failed: " + std::strerror(error));
           } else {
             Complain(OutputName(output) + ": EDL not written (" + StatusName(status) + ")");
           }
           return false;
         })
             ? kDone
             : kFailed;
}

int RunEdl(int argc, char** argv) {
  Options options;
  if (const std::optional<int> done = ParseCommand("edl", kHelp, argc, argv, &options)) return *done;
  ClipSpace space;
  Input input;
  if (!LoadInput(options, space, &input)) return kFailed;
  return WriteEdl(space, input, options, options.output);
}

}  // namespace rbtool
