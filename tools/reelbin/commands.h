// The tool's commands: each lives in its own cmd_*.cpp with its own option
// table, and main.cpp's command table points at these.
#pragma once

namespace rbtool {

// Each takes the arguments after "reelbin" (argv[0] is the command's name)
// and returns the exit status.
int RunEdl(int argc, char** argv);
int RunList(int argc, char** argv);
int RunOtio(int argc, char** argv);
int RunTimeline(int argc, char** argv);
int RunShell(int argc, char** argv);
int RunScan(int argc, char** argv);
int RunConform(int argc, char** argv);

}  // namespace rbtool
