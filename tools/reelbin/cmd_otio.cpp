// reelbin otio: the clip list as an OpenTimelineIO timeline (.otio), written
// by the loading library's rblWriteOtio.
#include <cstdio>
#include <filesystem>
#include <string>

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
    {"--output", 'o', "FILE", "write the timeline to FILE ('-': standard output, the default)", &SetOutputOption},
    {"--title", 0, "T", "the timeline's name (default: the input's own, else the output's or input's name)", &SetTitle},
    {"--start", 0, "TC", "global start timecode (default: the input's own record start, else 00:00:00:00)", &SetStart},
};

const CommandHelp kHelp = {
    "reelbin otio INPUT [-o OUT.otio] [OPTIONS]",
    "Loads the clip list (INPUT '-': standard input) and writes it as an\n"
    "OpenTimelineIO timeline: one video track, gaps where the timeline has room,\n"
    "dissolves where clips overlap; the clips an EDL leaves out are left out.\n"
    "Standard error reports the load as for every command.\n",
    kOptions, sizeof kOptions / sizeof kOptions[0], true, true};

std::string BaseName(const std::string& path) {
  if (path == "-") return "stdin";
  std::string base = fs::path(path).filename().string();
  const size_t dot = base.find_last_of('.');
  if (dot != std::string::npos && dot > 0) base.erase(dot);
  return base;
}

void OnNotice(void*, const RBLNOTICE* notice) { SayNotice(*notice, notice->pszText); }

int32_t Append(void* user, const char* bytes, size_t length) {
  static_cast<std::string*>(user)->append(bytes, length);
  return 1;
}

int WriteOtio(ClipSpace& space, const Input& input, const Options& options, const std::string& output) {
  EDLLISTSTRUCT settings;
  edlInitEdlListStruct(&settings);
  // A list with a rate of its own (an .otio) keeps it unless --fps says otherwise.
  settings.dwFrameRate = options.fpsGiven ? options.counting.fps : input.fps;
  settings.dwDropFrame = (options.dropGiven ? options.counting.drop : input.drop) ? 1 : 0;
  if (edlSettingsValid(&settings) == 0) {
    Complain(input.shownPath + ": drop frame needs --fps 30 or 60");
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
  if (input.recordStart) settings.dwRecordStart = *input.recordStart;
  if (options.start) {
    const EDLTIMECODE tc{settings.dwFrameRate, settings.dwDropFrame};
    if (edlParseTimecode(&tc, options.start->data(), options.start->size(), &settings.dwRecordStart) != 1) {
      Complain("--start '" + *options.start + "' is not a timecode at " + std::to_string(settings.dwFrameRate) +
               " frames per second" + (settings.dwDropFrame == 1 ? " drop frame" : ""));
      return kUsage;
    }
  }

  // Gathered whole, so that the output rules replace a file only when it is.
  std::string text;
  const uint32_t status = rblWriteOtio(space.handle(), &settings, &Append, &OnNotice, &text);
  if (status == RBL_E_NO_OTIO) {
    Complain(OutputName(output) + ": this build writes no .otio (built without RapidJSON)");
    return kFailed;
  }
  if (status != RBL_OK) {
    const char* name = rblStatusName(status);
    Complain(OutputName(output) + ": timeline not written (" + (name != nullptr ? name : StatusName(status)) + ")");
    return kFailed;
  }
  return WriteOutput(output, text) ? kDone : kFailed;
}

}  // namespace

int RunOtio(int argc, char** argv) {
  Options options;
  if (const std::optional<int> done = ParseCommand("otio", kHelp, argc, argv, &options)) return *done;
  ClipSpace space;
  Input input;
  if (!LoadInput(options, space, &input)) return kFailed;
  return WriteOtio(space, input, options, options.output);
}

}  // namespace rbtool
