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

#include "tool.h"

namespace rbtool {

namespace {

// Runs an interactive loop over one clip space that lives for the whole run. RunShell fills the
// space or sets its spacing, then hands input lines one by one to Shell::Answer, which splits them
// into words, picks a command by the first word and returns the answer as text without printing
// it. Plain commands go through ClipSpace methods or library calls on its handle, while those
// beginning with "mode" are packed by Shell::Mode into a command packet and sent with rbnSetMode.
// State between lines is held by the space, not by Shell, so the order of commands matters.
const char* const kHelp =
    "add NAME FILE IN OUT [DUR] | del NAME | find NAME | first | next | list | mark | unmark NAME | "
    "delmarked | spacing [N] | translate POS | edl FILE | mode get first|next|after [NAME]|points NAME|stamp | "
    "mode add NAME FILE IN OUT [POS] | mode delete NAME|all | mode set points NAME IN OUT | "
    "mode set name NAME NEW | mode set trim N | mode ack | help | quit";

// Words of a line; "double quotes" keep blanks inside one word.
bool Words(const std::string& line, std::vector<std::string>* words) {
  // Cleared first, as callers may pass a used vector. When the function returns false, the words
  // before the open quote are still in it and are not to be used.
  words->clear();
  std::string word;
  // inWord is kept apart from word being empty, so that "" counts as an empty word instead of
  // vanishing. Quotes may also open in mid-word: a"b c"d gives the single word ab cd. There is no
  // escape for a quote character.
  bool inWord = false, quoted = false;
  for (char c : line) {
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else {
        word += c;
      }
    } else if (c == '"') {
      // A carriage return counts as a blank, so lines ending in CR LF split like those ending in
      // LF.
      quoted = inWord = true;
    } else if (c == ' ' || c == '\t' || c == '\r') {
      if (inWord) words->push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (quoted) return false;
  if (inWord) words->push_back(word);
  return true;
}

// A clip as answers show it, for example: A "a.mov" src 0-25 at 100 dur 25. The mark is added only
// when it is not zero.
std::string Clip(const ClipRow& row) {
  return row.name + " \"" + row.file + "\" src " + std::to_string(row.srcIn) + "-" + std::to_string(row.srcOut) +
         " at " + std::to_string(row.tlIn) + " dur " + std::to_string(row.tlDur) +
         (row.mark != 0 ? " marked " + std::to_string(row.mark) : "");
}

// Turns lines into answers. It keeps references only, so the space and the options must outlive
// it; RunShell declares the space first for that reason.
class Shell {
public:
  Shell(ClipSpace& space, const Options& options) : m_space(space), m_options(options) {}

  // The answer to one line; empty for a line to skip.
  std::string Answer(const std::string& line) {
    std::vector<std::string> w;
    if (!Words(line, &w)) return "ERROR unterminated quote";
    // An empty first word, typed as "", is fine here: indexing a std::string at its size yields
    // the null character, and the line ends up as an unknown command.
    if (w.empty() || w[0][0] == '#') return "";
    const std::string& verb = w[0];
    const size_t n = w.size();
    if (verb == "help") return "RBN_OK " + std::string(kHelp);
    if (verb == "add") {
      if (n < 5 || n > 6) return Usage("add NAME FILE IN OUT [DUR]");
      ClipRow row;
      row.name = w[1];
      row.file = w[2];
      uint32_t dur = 0;
      if (!Frames(w[3], &row.srcIn) || !Frames(w[4], &row.srcOut)) return "ERROR IN and OUT are frames or timecodes";
      // Without DUR, row.dur keeps the default that ClipRow gives it.
      if (n == 6) {
        if (!Frames(w[5], &dur)) return "ERROR DUR is frames or a timecode";
        row.dur = dur;
      }
      const AddResult added = m_space.Add(row);
      std::string answer = StatusName(added.status);
      if (added.status != RBN_OK) return answer;
      answer += " " + Clip(added.stored);
      // The stored name can differ from the one asked for. The answer then says so, since later
      // commands have to use the stored one.
      if (added.stored.name != row.name) answer += " (stored as " + added.stored.name + ")";
      for (const ClipRow& gone : added.replaced) answer += " (replaced " + Describe(gone) + ")";
      return answer;
    }
    if (verb == "del") {
      if (n != 2) return Usage("del NAME");
      ClipRow removed;
      const uint32_t status = m_space.Del(w[1], &removed);
      return StatusName(status) + (status == RBN_OK && !removed.name.empty() ? " " + Clip(removed) : "");
    }
    if (verb == "find") {
      if (n != 2) return Usage("find NAME");
      ClipRow found;
      const uint32_t value = m_space.Find(w[1], 0, &found);
      // Find answers a value, not a status, so only RBN_NOT_FOUND goes through StatusName and
      // success is spelled out. The translate command does the same.
      if (value == RBN_NOT_FOUND) return StatusName(value);
      return "RBN_OK " + Clip(found);
    }
    if (verb == "first" || verb == "next") {
      if (n != 1) return Usage(verb);
      ClipRow row;
      const uint32_t status = m_space.Step(verb == "first", 1, &row);
      return StatusName(status) + (status == RBN_OK ? " " + Clip(row) : "");
    }
    if (verb == "list") {
      if (n != 1) return Usage("list");
      const std::vector<ClipRow> rows = m_space.List();
      std::string answer = "RBN_OK " + std::to_string(rows.size()) + (rows.size() == 1 ? " clip" : " clips");
      for (const ClipRow& row : rows) answer += " " + row.name;
      return answer;
    }
    if (verb == "mark") return n == 1 ? StatusName(rbnMarkAllClips(m_space.handle())) : Usage("mark");
    if (verb == "unmark") return n == 2 ? StatusName(rbnUnMarkClip(m_space.handle(), w[1].c_str())) : Usage("unmark NAME");
    if (verb == "delmarked") return n == 1 ? StatusName(rbnDeleteMarkedClips(m_space.handle())) : Usage("delmarked");
    if (verb == "spacing") {
      // RBN_SPACING_READ asks for the spacing without setting it. The cast back to signed lets a
      // negative spacing print as such.
      if (n == 1) return "RBN_OK " + std::to_string(static_cast<int32_t>(m_space.Spacing(RBN_SPACING_READ)));
      long long value = 0;
      // The sentinel is refused as a new spacing because it would read the value instead of
      // setting it. The range check keeps the cast below from changing the number.
      if (n != 2 || !Integer(w[1], &value) || value < INT32_MIN || value > INT32_MAX || value == RBN_SPACING_READ) {
        return Usage("spacing [N]");
      }
      return StatusName(m_space.Spacing(static_cast<int32_t>(value)));
    }
    if (verb == "translate") {
      uint32_t position = 0;
      if (n != 2 || !Frames(w[1], &position)) return Usage("translate POS");
      const uint32_t value = rbnTranslate(m_space.handle(), 0, position);
      if (value == RBN_NOT_FOUND) return StatusName(value);
      return "RBN_OK frame " + std::to_string(value);
    }
    if (verb == "edl") {
      if (n != 2) return Usage("edl FILE");
      return StatusName(rbnWriteEdl(m_space.handle(), w[1].c_str(), nullptr, nullptr)) + " " + w[1];
    }
    if (verb == "mode") return Mode(w);
    // Only answers; RunShell looks at the line again and leaves its loop.
    if (verb == "quit" || verb == "exit") return "RBN_OK";
    return "ERROR unknown command '" + verb + "' (help lists them)";
  }

private:
  static std::string Usage(const std::string& form) { return "ERROR usage: " + form; }

  // Text is read by the counting chosen in the options, so the same timecode may mean another
  // frame number in another run.
  bool Frames(const std::string& text, uint32_t* frames) const {
    return ParseFrames(text, m_options.counting, frames);
  }

  static bool Integer(const std::string& text, long long* value) {
    // An empty text has to be caught here: strtoll would give 0 with end at the terminator, which
    // passes the test below.
    if (text.empty()) return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an older error would
    // otherwise reject a good number.
    errno = 0;
    *value = std::strtoll(text.c_str(), &end, 10);
    // The whole text must be used up: 12 passes, 12x stops at the x and fails.
    return errno == 0 && *end == '\0';
  }

  // One command packet, built from the words after "mode".
  std::string Mode(const std::vector<std::string>& w) {
    constexpr uint32_t kSize = 1024;
    // 1024 / 4 gives 256 words, all zero, so fields that a command does not set go out as 0 and
    // both texts start empty.
    std::vector<uint32_t> storage(kSize / 4, 0);  // aligned for the packet's fields
    auto* cmd = reinterpret_cast<MODECMD*>(storage.data());
    cmd->dwTag = MODECMD_TAG;
    cmd->dwSize = kSize;
    // The file text sits in the same packet, right after the first MODECMD_MIN_SIZE bytes, and may
    // fill the rest. snprintf cuts longer text to its room and still terminates it.
    const size_t fileRoom = kSize - MODECMD_MIN_SIZE;
    auto setName = [&](const std::string& name) { std::snprintf(cmd->szClip, sizeof cmd->szClip, "%s", name.c_str()); };
    auto setFile = [&](const std::string& file) {
      std::snprintf(reinterpret_cast<char*>(cmd) + MODECMD_MIN_SIZE, fileRoom, "%s", file.c_str());
    };
    const size_t n = w.size();
    const std::string what = n >= 2 ? w[1] : "";
    const std::string sub = n >= 3 ? w[2] : "";
    if (what == "get" && (sub == "first" || sub == "next" || sub == "stamp") && n == 3) {
      cmd->dwClass = MC_GET;
      cmd->dwCode = sub == "first" ? MC_CODE_FIRST : sub == "next" ? MC_CODE_NEXT : MC_CODE_STAMP;
    } else if (what == "get" && sub == "after" && (n == 3 || n == 4)) {
      cmd->dwClass = MC_GET;
      cmd->dwCode = MC_CODE_AFTER;
      setName(n == 4 ? w[3] : "");
    } else if (what == "get" && sub == "points" && n == 4) {
      cmd->dwClass = MC_GET;
      cmd->dwCode = MC_CODE_POINTS;
      setName(w[3]);
    } else if (what == "add" && (n == 6 || n == 7)) {
      cmd->dwClass = MC_ADD;
      // MCF_POS is set even when POS is left out; position then stays 0 and is sent as such.
      cmd->dwFlags = MCF_NAME | MCF_IN | MCF_OUT | MCF_POS;
      setName(w[2]);
      setFile(w[3]);
      uint32_t position = 0;
      if (!Frames(w[4], &cmd->dwIn) || !Frames(w[5], &cmd->dwOut) || (n == 7 && !Frames(w[6], &position))) {
        return "ERROR IN, OUT and POS are frames or timecodes";
      }
      // lResult carries input here, the position, as it carries the count for "set trim". After
      // the call it is printed as the result.
      cmd->lResult = static_cast<int32_t>(position);
    } else if (what == "delete" && n == 3) {
      cmd->dwClass = MC_DELETE;
      // The word all is taken as the flag, so a clip of that name is not reached by this form;
      // "del all" takes it as a name.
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
      // The new name travels in the file area, because szClip already holds the name of the clip
      // to change.
      setFile(w[4]);
    } else if (what == "set" && sub == "trim" && n == 4) {
      long long count = 0;
      if (!Integer(w[3], &count) || count < 0 || count > INT32_MAX) return "ERROR usage: mode set trim N";
      cmd->dwClass = MC_SET;
      cmd->dwCode = MC_CODE_TRIM;
      cmd->lResult = static_cast<int32_t>(count);
    } else if (what == "ack" && n == 2) {
      cmd->dwClass = MC_ACK;
    } else {
      return Usage("mode get first|next|after [NAME]|points NAME|stamp | mode add NAME FILE IN OUT [POS] | "
                   "mode delete NAME|all | mode set points NAME IN OUT | mode set name NAME NEW | "
                   "mode set trim N | mode ack");
    }
    // The answer below is built from this same packet after the call, so it shows what the library
    // left there, including sent values it did not change.
    const uint32_t status = rbnSetMode(m_space.handle(), cmd);
    // Queries answer values (1, a stamp) where other commands answer a status.
    std::string answer = StatusName(status);
    // A number that StatusName does not give an RBN_ name is printed as a plain VALUE.
    if (answer.rfind("RBN_", 0) != 0) answer = "VALUE " + std::to_string(status);
    char fields[160];
    // At most 65 characters with 32-bit fields: 26 of fixed text, 11 for the signed result, 8 hex
    // digits and two numbers of 10. The buffer has room to spare.
    std::snprintf(fields, sizeof fields, " result %d flags 0x%X in %u out %u", cmd->lResult, cmd->dwFlags, cmd->dwIn,
                  cmd->dwOut);
    answer += fields;
    // strnlen bounds the read, so a name that fills its field without a terminator does not run on
    // into what follows.
    if (cmd->szClip[0] != '\0') answer += " clip \"" + std::string(cmd->szClip, strnlen(cmd->szClip, RBN_NAME_LENGTH)) + "\"";
    const char* file = reinterpret_cast<const char*>(cmd) + MODECMD_MIN_SIZE;
    if (file[0] != '\0') answer += " file \"" + std::string(file, strnlen(file, fileRoom)) + "\"";
    return answer;
  }

  ClipSpace& m_space;
  const Options& m_options;
};

}  // namespace

int RunShell(const Options& options) {
  ClipSpace space;
  if (!options.input.empty()) {
    Input input;
    if (!LoadInput(options, space, &input)) return kFailed;
  } else {
    // Checked before the first use of the space. In this branch no input file is loaded, so the
    // spacing option is applied here directly.
    if (!space.ok()) {
      Complain("cannot open a clip space");
      return kFailed;
    }
    space.Spacing(options.spacing);
  }
  Shell shell(space, options);
  std::string line;
  // Ends at end of input as well as at quit; a last line without a newline is still answered.
  while (std::getline(std::cin, line)) {
    const std::string answer = shell.Answer(line);
    if (answer.empty()) continue;
    std::fputs((answer + "\n").c_str(), stdout);
    // Flushed after each answer, so that a program driving the shell through pipes can read it
    // before sending its next line.
    std::fflush(stdout);
    std::vector<std::string> words;
    // The line is split again because Answer returns text only, and RBN_OK does not tell quit from
    // other commands. Words after quit are ignored.
    if (Words(line, &words) && !words.empty() && (words[0] == "quit" || words[0] == "exit")) break;
  }
  // Commands that answered an error do not change the exit status; a caller has to read the
  // answers.
  return kDone;
}

}  // namespace rbtool
