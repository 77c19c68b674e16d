// reelbin: a command-line host of the library. Loads clip lists (CSV or CMX
// 3600 EDL) into a clip space and writes them out as an EDL, a table or a
// timeline picture, or drives a clip space line by line from a shell.
//
// main only handles the global options and dispatches through the command
// table; each command lives in its own cmd_*.cpp with its own options.
// Exit status 0 done, 1 failed, 2 usage. Messages go to standard error as
// "reelbin: FILE:LINE: what is wrong"; every output is checked, and nothing
// is left half written.
#include <cstdio>
#include <exception>
#include <string>

#if defined(__GLIBC__)
#  include <malloc.h>
#endif

#include <reelbin/hxutil.h>

#include "commands.h"
#include "output.h"
#include "tool.h"

#ifndef REELBIN_VERSION
#  define REELBIN_VERSION "0"
#endif

namespace {

struct Command {
  const char* name;
  int (*run)(int argc, char** argv);
  const char* help;  // one line, after the synopsis in --help
};

const Command kCommands[] = {
    {"edl", &rbtool::RunEdl, "edl INPUT [-o OUT.edl]      write the clip list as a CMX 3600 EDL"},
    {"otio", &rbtool::RunOtio, "otio INPUT [-o OUT.otio]    write the clip list as an OpenTimelineIO timeline"},
    {"list", &rbtool::RunList, "list INPUT                  show the laid-out timeline as a table"},
    {"timeline", &rbtool::RunTimeline, "timeline INPUT -o OUT.svg   draw the timeline as an SVG picture"},
    {"shell", &rbtool::RunShell, "shell [INPUT]               drive a clip space, one command a line"},
    {"scan", &rbtool::RunScan, "scan PATH... [-o OUT]       make a clip list of media files (CSV, EDL, .otio, .html)"},
    {"conform", &rbtool::RunConform, "conform LIST --media PATH   check a list's clips against their media"},
};

std::string UsageText() {
  std::string text = "usage: reelbin COMMAND [OPTIONS]\n\nCommands:\n";
  for (const Command& command : kCommands) text += std::string("  ") + command.help + "\n";
  text +=
      "\n"
      "INPUT is a CSV clip list (header line; columns name, file, in, out and\n"
      "optional dur, created, mark) or a CMX 3600 EDL; '-' is standard input, and\n"
      "'-o -' standard output.\n"
      "\n"
      "  reelbin COMMAND --help      the command's options\n"
      "  reelbin --version           the version\n";
  return text;
}

// The library's own log lines, marked as such and one to a line.
void LogLine(void*, uint32_t, const char* text) {
  std::string line = text != nullptr ? text : "";
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  rbtool::Complain("library: " + line);
}

int Dispatch(int argc, char** argv) {
  using namespace rbtool;
  if (argc < 2) {
    std::fputs(UsageText().c_str(), stderr);
    return kUsage;
  }
  const std::string first = argv[1];
  if (first == "--help" || first == "-h" || first == "help") return WriteStandardOutput(UsageText()) ? kDone : kFailed;
  if (first == "--version") return WriteStandardOutput("reelbin " REELBIN_VERSION "\n") ? kDone : kFailed;
  for (const Command& command : kCommands) {
    // No clip space is emptied on the way out: emptying sleeps a
    // millisecond per clip, and the process is about to exit anyway.
    if (first == command.name) return command.run(argc - 1, argv + 1);
  }
  return UsageError("unknown command '" + first + "'", nullptr);
}

}  // namespace

int main(int argc, char** argv) {
#if defined(__GLIBC__)
  // A load frees a list's rows, a million small strings, while the clip
  // space allocates its aligned nodes; glibc's fast bins then make every
  // aligned allocation sort the freed ones first (a tenth of a large load).
  // Without fast bins the freed blocks merge as they are freed.
  mallopt(M_MXFAST, 0);
#endif
  rbtool::HandleSignals();
  hxSetLogSink(&LogLine, nullptr);
  rbtool::SetBinaryStandardStreams();
  int status = rbtool::kFailed;
  try {
    status = Dispatch(argc, argv);
  } catch (const std::exception& error) {
    rbtool::Complain(error.what());
  }
  if (!rbtool::CloseStandardOutput()) status = rbtool::kFailed;
  return status;
}
