// reelbin otio: the clip list as an OpenTimelineIO timeline (.otio), written
// by the loading library's rblWriteOtio.
#include <cstdio>
#include <string>

#include <reelbin/hxedlconv.h>
#include <reelbin/reelbin.h>
#include <reelbin/reelbin_load.h>

#include "commands.h"
#include "output.h"
#include "tool.h"

namespace rbtool {

namespace {

const Option kOptions[] = {
    {"--output", 'o', "FILE", "write the timeline to FILE ('-': standard output, the default)", &SetOutputOption},
    {"--title", 0, "T", "the timeline's name (default: the input's own, else the output's or input's name)", &SetTitleOption},
    {"--start", 0, "TC", "global start timecode (default: the input's own record start, else 00:00:00:00)", &SetStartOption},
};

const CommandHelp kHelp = {
    "reelbin otio INPUT [-o OUT.otio] [OPTIONS]",
    "Loads the clip list (INPUT '-': standard input) and writes it as an\n"
    "OpenTimelineIO timeline: one video track, gaps where the timeline has room,\n"
    "dissolves where clips overlap; the clips an EDL leaves out are left out.\n"
    "Standard error reports the load as for every command.\n",
    kOptions, sizeof kOptions / sizeof kOptions[0], true, true};

void OnNotice(void*, const RBLNOTICE* notice) { SayNotice(*notice, notice->pszText); }

// Adds one piece of the writer's output to the string passed as user. The length is explicit, so
// nothing here depends on a terminating zero.
int32_t Append(void* user, const char* bytes, size_t length) {
  static_cast<std::string*>(user)->append(bytes, length);
  return 1;
}

int WriteOtio(ClipSpace& space, const Input& input, const Options& options, const std::string& output) {
  EDLLISTSTRUCT settings;
  // Anything but kDone is already the exit code to return, and the writer is then not called.
  const int set = TimelineSettings(input, options, output, "drop frame needs --fps 30 or 60", &settings);
  if (set != kDone) return set;

  // Gathered whole, so that the output rules replace a file only when it is.
  std::string text;
  // Both callbacks are given the same user pointer: Append casts it to std::string, OnNotice
  // ignores it. The compiler cannot check that cast, so a change of the last argument needs a
  // matching change in Append.
  const uint32_t status = rblWriteOtio(space.handle(), &settings, &Append, &OnNotice, &text);
  if (status == RBL_E_NO_OTIO) {
    Complain(OutputName(output) + ": this build writes no .otio (built without RapidJSON)");
    return kFailed;
  }
  if (status != RBL_OK) {
    // A null from rblStatusName means it has no name for this status, and StatusName then supplies
    // the text.
    const char* name = rblStatusName(status);
    Complain(OutputName(output) + ": timeline not written (" + (name != nullptr ? name : StatusName(status)) + ")");
    return kFailed;
  }
  // Reached only after RBL_OK, so a timeline that failed part way does not touch the output.
  return WriteOutput(output, text) ? kDone : kFailed;
}

}  // namespace

int RunOtio(int argc, char** argv) {
  Options options;
  // A value from ParseCommand is an exit code that ends the command here; an empty optional means
  // go on and load.
  if (const std::optional<int> done = ParseCommand("otio", kHelp, argc, argv, &options)) return *done;
  ClipSpace space;
  Input input;
  if (!LoadInput(options, space, &input)) return kFailed;
  return WriteOtio(space, input, options, options.output);
}

}  // namespace rbtool
