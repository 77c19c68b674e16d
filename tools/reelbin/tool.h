// Pieces the commands of the reelbin tool share: exit statuses, messages,
// the option table every command parses with, and loading an input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <reelbin/hxedlconv.h>
#include <reelbin/reelbin.h>
#include <reelbin/reelbin_load.h>

#include "clips.h"
#include "input.h"

namespace rbtool {

// Exit statuses.
constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// What the options of every command may set.
struct Options {
  std::string input;   // "-": standard input
  std::string output;  // -o; "-" or empty: standard output
  Counting counting;
  bool fpsGiven = false;
  bool dropGiven = false;
  int32_t spacing = RBN_SPACING_DEFAULT;
  bool spacingGiven = false;
  std::optional<std::string> title;
  std::optional<std::string> start;
  bool frames = false;
  bool keepGoing = false;
  bool posters = false;  // timeline --posters
};

// One option of a command. value names its argument ("N"), or is null for a
// flag; set stores it, or returns false with the usage message in why.
struct Option {
  const char* name;  // "--spacing"
  char letter;       // 'o' for -o, 0 for none
  const char* value;
  const char* help;
  bool (*set)(Options& options, const std::string& value, std::string* why);
};

// -o, --output FILE of the commands that write a file.
bool SetOutputOption(Options& options, const std::string& value, std::string* why);
// --title T and --start TC of the commands that write a timeline.
bool SetTitleOption(Options& options, const std::string& value, std::string* why);
bool SetStartOption(Options& options, const std::string& value, std::string* why);

// The options that load an input, shared by every command that takes one.
extern const Option kLoadOptions[];
extern const size_t kLoadOptionCount;

// A command: its table row in main.cpp points here.
struct CommandHelp {
  const char* synopsis;      // "reelbin edl INPUT [-o OUT.edl] [OPTIONS]"
  const char* about;         // a paragraph
  const Option* options;     // the command's own
  size_t optionCount;
  bool loads;                // takes the load options
  bool needsInput;
};

// Parses argv[first..] against the command's options. kDone to go on (with
// help set when --help was asked), or an exit status after a message.
int ParseArguments(const char* command, const CommandHelp& help, int argc, char** argv, int first,
                   Options* options, bool* helpAsked);
void PrintHelp(const CommandHelp& help);

// ParseArguments from argv[1] and --help: an exit status when the command
// is done (help printed, or a usage error), else nothing and options set.
std::optional<int> ParseCommand(const char* command, const CommandHelp& help, int argc, char** argv,
                                Options* options);

// The name of a status of reelbin.h ("RBN_E_NOT_ADDED"), or its hex value
// for one it does not define.
std::string StatusName(uint32_t status);

// Text as a message shows it: control characters as \t, \r, \n or \xNN, so
// that one message stays one line.
std::string Escaped(const std::string& text);

// "reelbin: " + text, escaped, on standard error.
void Complain(const std::string& text);

// A notice of reelbin_load as "reelbin: FILE:LINE: text" on standard
// error; text is the notice's (escaped already) or the tool's words for it.
void SayNotice(const RBLNOTICE& notice, const std::string& text);

// The counting timecodes are shown in: the options', with an EDL input's
// own drop frame (its FCM:) unless --drop-frame was given.
Counting ShownCounting(const Options& options, const Input& input);

// Whether the EDL library takes the frame rate with the drop-frame setting.
bool EdlTakes(uint32_t fps, bool drop);

// Frames as the user asked to see them: a timecode, or frames with --frames.
std::string Show(uint64_t frames, const Counting& counting, bool asFrames);

// A usage error of a command: the message and a hint; kUsage.
int UsageError(const std::string& text, const char* command);

// Reads and loads the input into space, reporting on standard error and
// ending with the summary line. False when the input had errors and
// --keep-going was not given, could not be read at all, or asks for a
// layout the clip space cannot hold.
bool LoadInput(const Options& options, ClipSpace& space, Input* input);

// The settings a timeline (an EDL, an .otio) is written to output with: the
// input's own rate, drop frame, title and record start unless the options
// say otherwise, the title else the output's base name (the input's for
// standard output). kDone, or kFailed (dropNeeds says what a drop frame
// asked at another rate needs) or kUsage (a --start that is no timecode)
// after a message.
int TimelineSettings(const Input& input, const Options& options, const std::string& output, const char* dropNeeds,
                     EDLLISTSTRUCT* settings);

// Writes the clip space as an EDL to the output (see output.h), with the
// input's own title, rate and record start unless the options say
// otherwise: kDone, or kFailed or kUsage (a --start that is no timecode)
// after a message.
int WriteEdl(ClipSpace& space, const Input& input, const Options& options, const std::string& output);

}  // namespace rbtool
