// reelbin edl: the clip list as a CMX 3600 EDL, written by the library's
// rbnWriteEdl into a file that the output rules of output.h then rename
// into place or copy out, never held in memory.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <reelbin/hxedlconv.h>
#include <reelbin/reelbin.h>
#include <reelbin/reelbin_load.h>

#include "commands.h"
#include "output.h"
#include "tool.h"

namespace rbtool {

namespace {

const Option kOptions[] = {
    {"--output", 'o', "FILE", "write the EDL to FILE ('-': standard output, the default)", &SetOutputOption},
    {"--title", 0, "T", "the EDL's title (default: an EDL input's own, else the output's or input's name)", &SetTitleOption},
    {"--start", 0, "TC", "record start timecode (default: an EDL input's own, else 00:00:00:00)", &SetStartOption},
};

const CommandHelp kHelp = {
    "reelbin edl INPUT [-o OUT.edl] [OPTIONS]",
    "Loads the clip list (INPUT '-': standard input) and writes its EDL. Standard\n"
    "error reports every rename, merge and line not applied, and ends with a\n"
    "summary line.\n",
    kOptions, sizeof kOptions / sizeof kOptions[0], true, true};

uint32_t LineOf(void* user, const char* name) {
  return static_cast<const Input*>(user)->lineOf.Find(name);
}

void OnNotice(void*, const RBLNOTICE* notice) { SayNotice(*notice, notice->pszText); }

}  // namespace

int WriteEdl(ClipSpace& space, const Input& input, const Options& options, const std::string& output) {
  EDLLISTSTRUCT settings;
  const int set = TimelineSettings(input, options, output, "a drop-frame EDL needs --fps 30 or 60", &settings);
  if (set != kDone) return set;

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
