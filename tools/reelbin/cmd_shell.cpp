// reelbin shell: one command a line from standard input, each answered on
// one line of standard output that begins with the library's status by name
// (or ERROR for a line the shell cannot carry out). Points and positions are
// frames or timecodes in, frames out. Blank lines and lines beginning with
// '#' are skipped.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <vector>

#include <reelbin/reelbin.h>

#include "commands.h"
#include "output.h"
#include "tool.h"

namespace rbtool {

namespace {

// Words of a line; "double quotes" keep blanks inside one word.
bool SplitWords(const std::string& line, std::vector<std::string>* words) {
  // Works as a small state machine over the characters. Quotes may open in the middle of a word
  // and join what they hold to it, so a"b c"d is the one word ab cd. There is no escape, so a word
  // cannot contain a double quote.
  words->clear();
  std::string word;
  bool inWord = false, quoted = false;
  for (char c : line) {
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else {
        word += c;
      }
    } else if (c == '"') {
      // Setting inWord here is what makes "" an empty word instead of nothing, so an argument can
      // be given as empty.
      quoted = inWord = true;
    } else if (c == ' ' || c == '\t' || c == '\r') {
      // A carriage return counts as a blank, so lines of a script with CRLF ends split like the
      // others.
      if (inWord) words->push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  // On an open quote the words found so far stay in the vector; the result must be checked before
  // they are used.
  if (quoted) return false;
  if (inWord) words->push_back(word);
  return true;
}

// The clip as answers show it, in frames: a "a.mov" src 0-10 at 0 dur 10, with the mark added only
// when it is not zero.
std::string Clip(const ClipRow& row) {
  return row.name + " \"" + row.file + "\" src " + std::to_string(row.srcIn) + "-" + std::to_string(row.srcOut) +
         " at " + std::to_string(row.tlIn) + " dur " + std::to_string(row.tlDur) +
         (row.mark != 0 ? " marked " + std::to_string(row.mark) : "");
}

const CommandHelp kHelp = {
    "reelbin shell [INPUT] [OPTIONS]",
    "Loads INPUT, if given, then reads one command a line from standard input and\n"
    "answers each on one line of standard output, beginning with the library's\n"
    "status by name (ERROR for a line it cannot carry out; a script's errors are\n"
    "also named with their line on standard error). 'help' lists the commands; on\n"
    "a terminal the shell prompts with '> '.\n",
    nullptr, 0, true, false};

// Declared ahead because Verb holds a pointer to a member function of Shell, while the class
// itself comes after it.
class Shell;
using Words = std::vector<std::string>;

// A verb of the shell: its word, its arguments as help shows them, and the
// handler that answers it.
struct Verb {
  const char* verb;
  const char* arguments;
  std::string (Shell::*handler)(const Words& w);
};

class Shell {
public:
  // Keeps references only, so the clip space and the options must outlive the shell; RunShell
  // declares both before it.
  Shell(ClipSpace& space, const Options& options) : m_space(space), m_options(options) {}

  // The answer to one line; empty for a line to skip.
  std::string Answer(const std::string& line);

  std::string Help(const Words& w);
  std::string Add(const Words& w);
  std::string Del(const Words& w);
  std::string Find(const Words& w);
  std::string Step(const Words& w);
  std::string List(const Words& w);
  std::string Mark(const Words& w);
  std::string Unmark(const Words& w);
  std::string DelMarked(const Words& w);
  std::string Spacing(const Words& w);
  std::string Translate(const Words& w);
  std::string Edl(const Words& w);
  std::string Quit(const Words& w);
  std::string Mode(const Words& w);

private:
  static std::string Usage(const std::string& form) { return "ERROR usage: " + form; }

  // Reads at the rate and drop frame of the options. At 30 fps without drop frame, 00:00:01:00 and
  // 30 both give 30.
  bool Frames(const std::string& text, uint32_t* frames) const {
    return rblParseFrames(text.data(), text.size(), m_options.counting.fps, m_options.counting.drop ? 1 : 0, frames) == 1;
  }

  static bool Integer(const std::string& text, long long* value) {
    // Without this test an empty word would pass as 0, since strtoll would stop at once on the
    // terminating zero.
    if (text.empty()) return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it, so an older error would otherwise
    // refuse a good number. The check of *end below refuses trailing text such as 12x.
    errno = 0;
    *value = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0';
  }

  ClipSpace& m_space;
  const Options& m_options;
};

// Every form of the mode verb, as its usage error shows them; help shows
// them after the verb's own word.
const char* const kModeForms =
    "mode get first|next|after [NAME]|points NAME|stamp | mode add NAME FILE IN OUT [POS] | "
    "mode delete NAME|all | mode set points NAME IN OUT | mode set name NAME NEW | mode set trim N | mode ack";

// Drives both the lookup and the help, in this order. The mode row steps over the five characters
// of "mode " because Form puts the verb in front again. Most handlers spell out their own usage
// text, so a changed argument list has to be changed there too.
const Verb kVerbs[] = {
    {"add", "NAME FILE IN OUT [DUR]", &Shell::Add},
    {"del", "NAME", &Shell::Del},
    {"find", "NAME", &Shell::Find},
    {"first", "", &Shell::Step},
    {"next", "", &Shell::Step},
    {"list", "", &Shell::List},
    {"mark", "", &Shell::Mark},
    {"unmark", "NAME", &Shell::Unmark},
    {"delmarked", "", &Shell::DelMarked},
    {"spacing", "[N]", &Shell::Spacing},
    {"translate", "POS", &Shell::Translate},
    {"edl", "FILE", &Shell::Edl},
    {"mode", kModeForms + std::strlen("mode "), &Shell::Mode},
    {"help", "", &Shell::Help},
    {"quit", "", &Shell::Quit},
    {"exit", "", &Shell::Quit},
};

const Verb* FindVerb(const std::string& word) {
  for (const Verb& verb : kVerbs) {
    if (word == verb.verb) return &verb;
  }
  return nullptr;
}

std::string Form(const Verb& verb) {
  return std::string(verb.verb) + (verb.arguments[0] != '\0' ? std::string(" ") + verb.arguments : "");
}

std::string Shell::Answer(const std::string& line) {
  Words w;
  if (!SplitWords(line, &w)) return "ERROR unterminated quote";
  // An empty first word, typed as "", is no danger to w[0][0]: indexing a std::string at its size
  // gives a zero character. Such a line ends as an unknown command.
  if (w.empty() || w[0][0] == '#') return "";
  const Verb* verb = FindVerb(w[0]);
  if (verb == nullptr) return "ERROR unknown command '" + w[0] + "' (help lists them)";
  // The handler gets the verb as w[0], so its word counts are one above its argument counts, and
  // Step and Quit can tell which word was typed.
  return (this->*verb->handler)(w);
}

std::string Shell::Help(const Words&) {
  std::string answer = "RBN_OK";
  const char* separator = " ";
  for (const Verb& verb : kVerbs) {
    // The second word for quit is left out, so the list shows that action once.
    if (std::string(verb.verb) == "exit") continue;
    answer += separator + Form(verb);
    separator = " | ";
  }
  return answer;
}

std::string Shell::Add(const Words& w) {
  const size_t n = w.size();
  if (n < 5 || n > 6) return Usage("add NAME FILE IN OUT [DUR]");
  ClipRow row;
  row.name = w[1];
  row.file = w[2];
  uint32_t dur = 0;
  if (!Frames(w[3], &row.srcIn) || !Frames(w[4], &row.srcOut)) return "ERROR IN and OUT are frames or timecodes";
  if (n == 6) {
    if (!Frames(w[5], &dur)) return "ERROR DUR is frames or a timecode";
    row.dur = dur;
  }
  char why[256];
  // Checked before the add, so that a refusal comes with a reason in words and leaves the clip
  // space as it was. Testing row.dur rather than dur keeps a given DUR of 0 apart from none given.
  if (rblCheckClip(row.name.c_str(), row.file.c_str(), row.srcIn, row.srcOut, row.dur ? &dur : nullptr, why, sizeof why) != RBL_OK) {
    return std::string("ERROR ") + why;
  }
  const AddResult added = m_space.Add(row);
  std::string answer = StatusName(added.status);
  if (added.status != RBN_OK) return answer;
  answer += " " + Clip(added.stored);
  if (added.stored.name != row.name) answer += " (stored as " + added.stored.name + ")";
  for (const ClipRow& gone : added.replaced) answer += " (replaced " + Describe(gone) + ")";
  // Compares the length asked for with the one laid out: DUR 50 stored as 40 at frame 100 adds
  // "(DUR 50 not kept at 100)".
  if (row.dur && added.stored.tlDur != *row.dur) {
    answer += " (DUR " + std::to_string(*row.dur) + " not kept at " + std::to_string(added.stored.tlIn) + ")";
  }
  return answer;
}

std::string Shell::Del(const Words& w) {
  if (w.size() != 2) return Usage("del NAME");
  ClipRow removed;
  const uint32_t status = m_space.Del(w[1], &removed);
  std::string answer = StatusName(status);
  if (status == RBN_OK && !removed.name.empty()) answer += ' ' + Clip(removed);
  return answer;
}

std::string Shell::Find(const Words& w) {
  if (w.size() != 2) return Usage("find NAME");
  ClipRow found;
  const uint32_t value = m_space.Find(w[1], 0, &found);
  // Find returns a value rather than a status, with RBN_NOT_FOUND as its one failure, so the
  // RBN_OK below is written out by hand.
  if (value == RBN_NOT_FOUND) return StatusName(value);
  return "RBN_OK " + Clip(found);
}

std::string Shell::Step(const Words& w) {
  if (w.size() != 1) return Usage(w[0]);
  ClipRow row;
  // Serves both first and next. The shell has no position of its own to keep between lines; only
  // the flag says whether to start over.
  const uint32_t status = m_space.Step(w[0] == "first", 1, &row);
  std::string answer = StatusName(status);
  if (status == RBN_OK) answer += ' ' + Clip(row);
  return answer;
}

std::string Shell::List(const Words& w) {
  if (w.size() != 1) return Usage("list");
  const std::vector<ClipRow> rows = m_space.List();
  std::string answer = "RBN_OK " + std::to_string(rows.size()) + (rows.size() == 1 ? " clip" : " clips");
  for (const ClipRow& row : rows) answer += " " + row.name;
  return answer;
}

std::string Shell::Mark(const Words& w) {
  // The word count is tested first, here and in the two handlers below, so a line with stray words
  // changes nothing.
  return w.size() == 1 ? StatusName(rbnMarkAllClips(m_space.handle())) : Usage("mark");
}

std::string Shell::Unmark(const Words& w) {
  return w.size() == 2 ? StatusName(rbnUnMarkClip(m_space.handle(), w[1].c_str())) : Usage("unmark NAME");
}

std::string Shell::DelMarked(const Words& w) {
  return w.size() == 1 ? StatusName(rbnDeleteMarkedClips(m_space.handle())) : Usage("delmarked");
}

std::string Shell::Spacing(const Words& w) {
  const size_t n = w.size();
  if (n == 1) return "RBN_OK " + std::to_string(static_cast<int32_t>(m_space.Spacing(RBN_SPACING_READ)));
  long long value = 0;
  // Negative numbers are allowed, but 2147483648 is refused because the cast below could not keep
  // it. RBN_SPACING_READ is refused as a number, since passing it on would read the spacing
  // instead of setting it.
  if (n != 2 || !Integer(w[1], &value) || value < INT32_MIN || value > INT32_MAX || value == RBN_SPACING_READ) {
    return Usage("spacing [N]");
  }
  return StatusName(m_space.Spacing(static_cast<int32_t>(value)));
}

std::string Shell::Translate(const Words& w) {
  uint32_t position = 0;
  if (w.size() != 2 || !Frames(w[1], &position)) return Usage("translate POS");
  const uint32_t value = rbnTranslate(m_space.handle(), 0, position);
  // Any other value is the translated frame, not a status.
  if (value == RBN_NOT_FOUND) return StatusName(value);
  return "RBN_OK frame " + std::to_string(value);
}

std::string Shell::Edl(const Words& w) {
  if (w.size() != 2) return Usage("edl FILE");
  // Written as the edl command writes, to a file, a device or '-'.
  Input shell;
  // No input file stands behind this write, so a fixed name takes its place. The target is the
  // verb's own argument, not the --output of the options.
  shell.path = shell.shownPath = "shell";
  return WriteEdl(m_space, shell, m_options, w[1]) == kDone ? "RBN_OK " + w[1] : "ERROR EDL not written to " + w[1];
}

// Only answers. RunShell ends the loop by its own test of the line, and the two must agree on what
// counts as a valid quit.
std::string Shell::Quit(const Words& w) { return w.size() == 1 ? "RBN_OK" : Usage(w[0]); }

// One command packet, built from the words after "mode".
std::string Shell::Mode(const Words& w) {
  // The packet is its fixed fields up to MODECMD_MIN_SIZE, then the file text in the rest of the
  // 1024 bytes. The zero fill leaves each field that a form does not set at 0 and both texts
  // empty.
  constexpr uint32_t kSize = 1024;
  std::vector<uint32_t> storage(kSize / 4, 0);  // aligned for the packet's fields
  auto* cmd = reinterpret_cast<MODECMD*>(storage.data());
  cmd->dwTag = MODECMD_TAG;
  cmd->dwSize = kSize;
  const size_t fileRoom = kSize - MODECMD_MIN_SIZE;
  // snprintf cuts a text that is too long and still terminates it, here and in setFile, so neither
  // can run past its room.
  auto setName = [&](const std::string& name) { std::snprintf(cmd->szClip, sizeof cmd->szClip, "%s", name.c_str()); };
  auto setFile = [&](const std::string& file) {
    std::snprintf(reinterpret_cast<char*>(cmd) + MODECMD_MIN_SIZE, fileRoom, "%s", file.c_str());
  };
  const size_t n = w.size();
  // Missing words become empty strings, which match none of the forms, so a bare "mode" falls
  // through to the usage error.
  const std::string what = n >= 2 ? w[1] : "";
  const std::string sub = n >= 3 ? w[2] : "";
  if (what == "get" && (sub == "first" || sub == "next" || sub == "stamp") && n == 3) {
    cmd->dwClass = MC_GET;
    cmd->dwCode = sub == "first" ? MC_CODE_FIRST : sub == "next" ? MC_CODE_NEXT : MC_CODE_STAMP;
  } else if (what == "get" && sub == "after" && (n == 3 || n == 4)) {
    cmd->dwClass = MC_GET;
    cmd->dwCode = MC_CODE_AFTER;
    // Without NAME the packet is sent with an empty clip name rather than refused.
    setName(n == 4 ? w[3] : "");
  } else if (what == "get" && sub == "points" && n == 4) {
    cmd->dwClass = MC_GET;
    cmd->dwCode = MC_CODE_POINTS;
    setName(w[3]);
  } else if (what == "add" && (n == 6 || n == 7)) {
    cmd->dwClass = MC_ADD;
    // MCF_POS is set even when POS is left out, which places the clip at position 0. The position
    // travels in lResult.
    cmd->dwFlags = MCF_NAME | MCF_IN | MCF_OUT | MCF_POS;
    setName(w[2]);
    setFile(w[3]);
    uint32_t position = 0;
    if (!Frames(w[4], &cmd->dwIn) || !Frames(w[5], &cmd->dwOut) || (n == 7 && !Frames(w[6], &position))) {
      return "ERROR IN, OUT and POS are frames or timecodes";
    }
    cmd->lResult = static_cast<int32_t>(position);
  } else if (what == "delete" && n == 3) {
    cmd->dwClass = MC_DELETE;
    // The word all sets MCF_ALL in place of a name, quoted or not, since SplitWords drops the
    // quotes. The del verb has no such word and takes it as a name.
    if (sub == "all") {
      cmd->dwFlags = MCF_ALL;
    } else {
      cmd->dwFlags = MCF_NAME;
      setName(sub);
    }
  } else if (what == "set" && sub == "points" && n == 6) {
    cmd->dwClass = MC_SET;
    cmd->dwCode = MC_CODE_POINTS;
    cmd->dwFlags = MCF_NAME | MCF_IN | MCF_OUT;
    setName(w[3]);
    if (!Frames(w[4], &cmd->dwIn) || !Frames(w[5], &cmd->dwOut)) return "ERROR IN and OUT are frames or timecodes";
  } else if (what == "set" && sub == "name" && n == 5) {
    cmd->dwClass = MC_SET;
    cmd->dwCode = MC_CODE_NAME;
    cmd->dwFlags = MCF_NAME;
    setName(w[3]);
    // The new name travels in the packet's file area, as szClip already holds the name of the clip
    // to change.
    setFile(w[4]);
  } else if (what == "set" && sub == "trim" && n == 4) {
    long long count = 0;
    // The count travels in the signed 32-bit lResult, hence the upper bound.
    if (!Integer(w[3], &count) || count < 0 || count > INT32_MAX) return "ERROR usage: mode set trim N";
    cmd->dwClass = MC_SET;
    cmd->dwCode = MC_CODE_TRIM;
    cmd->lResult = static_cast<int32_t>(count);
  } else if (what == "ack" && n == 2) {
    cmd->dwClass = MC_ACK;
  } else {
    return Usage(kModeForms);
  }
  // The call takes the packet by pointer, and the answer is then read from that same packet. A
  // field the library leaves alone shows what was sent.
  const uint32_t status = rbnSetMode(m_space.handle(), cmd);
  // Queries answer values (1, a stamp) where other commands answer a status.
  std::string answer = StatusName(status);
  // Tells a status from a value by the RBN_ at the start of its name; without that prefix the
  // number itself is shown, as in "VALUE 1".
  if (answer.rfind("RBN_", 0) != 0) answer = "VALUE " + std::to_string(status);
  char fields[160];
  // The longest numbers make 65 characters, well within the buffer.
  std::snprintf(fields, sizeof fields, " result %d flags 0x%X in %u out %u", cmd->lResult, cmd->dwFlags, cmd->dwIn,
                cmd->dwOut);
  answer += fields;
  // strnlen bounds the read, so the name need not be terminated when it fills its field; the file
  // text below is bounded by its room in the same way.
  if (cmd->szClip[0] != '\0') answer += " clip \"" + std::string(cmd->szClip, strnlen(cmd->szClip, RBN_NAME_LENGTH)) + "\"";
  const char* file = reinterpret_cast<const char*>(cmd) + MODECMD_MIN_SIZE;
  if (file[0] != '\0') answer += " file \"" + std::string(file, strnlen(file, fileRoom)) + "\"";
  return answer;
}



}  // namespace

int RunShell(int argc, char** argv) {
  Options options;
  if (const std::optional<int> done = ParseCommand("shell", kHelp, argc, argv, &options)) return *done;
  // The clip list and the commands would otherwise be read from the same stream.
  if (options.input == "-") return UsageError("the shell reads its commands from standard input; INPUT is a file", "shell");
  ClipSpace space;
  if (!options.input.empty()) {
    Input input;
    if (!LoadInput(options, space, &input)) return kFailed;
  } else {
    if (!space.ok()) {
      Complain("cannot open a clip space");
      return kFailed;
    }
    // LoadInput is not called on this path, so the open check and the spacing option are dealt
    // with here.
    space.Spacing(options.spacing);
  }
  Shell shell(space, options);
  const bool terminal = IsTerminal(0);
  std::string line;
  uint32_t lineNo = 0;
  for (;;) {
    // Prompts go only to a terminal, so a script's output holds its answers and nothing between
    // them.
    if (terminal && !WriteStandardOutput("> ")) return kFailed;
    if (!std::getline(std::cin, line)) {
      // End of input: the prompt's line ends, as a shell's does.
      if (terminal && !WriteStandardOutput("\n")) return kFailed;
      break;
    }
    // Counted before blank and comment lines are skipped, so the number in an error is the line's
    // place in the script.
    ++lineNo;
    const std::string answer = shell.Answer(line);
    if (answer.empty()) continue;
    if (!WriteStandardOutput(Escaped(answer) + "\n")) return kFailed;
    // A script's errors name their line, where a terminal's user sees them.
    if (!terminal && answer.rfind("ERROR ", 0) == 0) Complain("<stdin>:" + std::to_string(lineNo) + ": " + answer.substr(6));
    Words words;
    // Answer returns text only, so the line is split again to see whether it was a quit. "quit
    // now" gets its usage error and the loop goes on.
    if (SplitWords(line, &words) && !words.empty() && (words[0] == "quit" || words[0] == "exit") && words.size() == 1) break;
  }
  // Errors in single lines do not change the exit code: a script that reaches its end or a quit
  // returns kDone even if some of its commands failed.
  return kDone;
}

}  // namespace rbtool
