// Loading an input into a clip space, and what a load reports.
//
// A CSV clip list is added row by row in its order, as the shell's add
// would: the clip space's own rules rename a taken name and replace a clip
// of the same name and file.
//
// An EDL is loaded so that nothing of it is lost without a word:
// - An event that repeats an earlier event's reel, clip name, file, source
//   range and record (an exact repeat, or the same take on other channels,
//   V and A) is merged into that clip.
// - Every other event is a clip of its own. Its name is its clip name (the
//   clip-name comment, else the reel) cut to eight bytes on a UTF-8
//   character boundary, outer blanks dropped. A name an earlier clip of the
//   list took gets "~2", "~3", ... (the first free one), its stem cut so
//   that the whole stays eight bytes: CAM2, CAM2~2, CAM2~3; harbour_wide
//   and harbour_close are harbour_ and harbou~2. '~' sorts after every
//   other printable character, so a repeat lies after the clip it repeats.
//   Each cut or rename is reported once, with the whole original name.
// - The clips are added in name order, so that each lands where the layout
//   keeps it and takes its timeline duration there: a list the tool wrote
//   loads again to the same places and durations, and so to the same bytes.
// - The record start is the first event's record in. The spacing is the gap
//   between the first two events when it is not negative; a negative first
//   gap is kept only when it reproduces every event's record (a list laid
//   out by a clip space at that spacing); otherwise the spacing is the
//   first gap between events that do not overlap, else 0. Record times are
//   compared modulo 24 hours, as the writer wraps them.
// - Whatever the clip space cannot hold (transitions, channels, record gaps,
//   record order, and the reader's M2, SPLIT and LOC lines) is reported once
//   per kind with a count.
// Every load ends with one summary line.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <set>

#include <reelbin/reelbin.h>

#include "output.h"
#include "tool.h"

namespace rbtool {

namespace {

constexpr size_t kProgressFrom = 100000;
constexpr uint32_t kTimelineEnd = 10692000;  // the clip space's layout-off spacing

std::string Plural(size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// b - a on a 24-hour clock, in (-day/2, day/2].
int64_t ClockDiff(int64_t b, int64_t a, int64_t day) {
  int64_t d = (b - a) % day;
  if (d < 0) d += day;
  if (d > day / 2) d -= day;
  return d;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  size_t from = 0;
  while (from < text.size() && text[from] == ' ') ++from;
  return text.substr(from);
}

// The first free NAME~N of base, the stem cut so that the whole keeps
// eight bytes. next holds where each base's search goes on, so that a
// name used n times costs n tries in all, not n squared.
std::string NumberedName(const std::string& base, const std::set<std::string>& used,
                         std::map<std::string, size_t>* next) {
  size_t& from = (*next)[base];
  for (size_t n = std::max<size_t>(from, 2); n < used.size() + 3; ++n) {
    const std::string suffix = "~" + std::to_string(n);
    if (suffix.size() > 8) break;
    const std::string name = Trimmed(CutName(base, 8 - suffix.size())) + suffix;
    if (used.count(name) == 0) {
      from = n + 1;
      return name;
    }
  }
  return base;  // not reached: fewer names are used than there are to try
}

// One clip of an EDL: its first event and the name it is stored under.
struct Take {
  size_t event;
  std::string name;
};

std::string Where(const Input& input, uint32_t line) { return input.shownPath + ":" + std::to_string(line) + ": "; }

std::string TransitionKind(char transition) {
  switch (transition) {
    case 'D': return "dissolve";
    case 'W': return "wipe";
    case 'K': return "key";
    default: return "";
  }
}

// Whether every clip of space (in name order, the event of each in
// eventOf) lies where its event's record does, modulo 24 hours.
bool Reproduces(ClipSpace& space, const std::vector<EdlEvent>& events, const std::vector<size_t>& eventOf,
                uint32_t start, int64_t day) {
  const std::vector<ClipRow> stored = space.List();
  if (stored.size() != eventOf.size()) return false;
  for (size_t i = 0; i < stored.size(); ++i) {
    const EdlEvent& event = events[eventOf[i]];
    if (ClockDiff(int64_t{start} + stored[i].tlIn, event.recIn, day) != 0) return false;
    if (stored[i].tlDur != event.recOut - event.recIn) return false;
  }
  return true;
}

bool Settable(int64_t spacing) {
  return spacing >= INT32_MIN && spacing <= INT32_MAX && spacing != RBN_SPACING_READ && spacing != kTimelineEnd;
}

// An EDL's own spacing from the gaps between its events in file order: the
// first gap when it is not negative; a negative one only when the list is
// laid out at it (lays tells); else the first gap between events that do
// not overlap, else 0.
int32_t ListSpacing(const std::vector<int64_t>& gaps, const std::function<bool(int32_t)>& lays) {
  if (Settable(gaps[0]) && (gaps[0] >= 0 || lays(static_cast<int32_t>(gaps[0])))) return static_cast<int32_t>(gaps[0]);
  for (const int64_t gap : gaps) {
    if (gap >= 0 && Settable(gap)) return static_cast<int32_t>(gap);
  }
  return 0;
}

struct Summary {
  size_t read = 0, stored = 0, renamed = 0, merged = 0, replaced = 0, notApplied = 0, errors = 0;
};

void SaySummary(const Input& input, const Summary& s) {
  std::string text = input.shownPath + ": " + Plural(s.read, input.isEdl ? "event" : "row", input.isEdl ? "events" : "rows") +
                     " read, " + Plural(s.stored, "clip", "clips") + " stored, " + std::to_string(s.renamed) +
                     " renamed, " + std::to_string(s.merged) + " merged, " + std::to_string(s.replaced) +
                     " replaced, " + std::to_string(s.notApplied) + " not applied";
  if (s.errors > 0) text += ", " + Plural(s.errors, "line", "lines") + " with errors left out";
  Complain(text);
}

// A negative spacing that would put a clip before the timeline's start
// (the clip space's places would wrap past zero): the clip, else null.
const ClipRow* WrapsPastZero(const std::vector<ClipRow>& stored, int32_t spacing, int64_t* at) {
  if (spacing >= 0 || stored.empty()) return nullptr;
  for (size_t i = 1; i < stored.size(); ++i) {
    const int64_t place = int64_t{stored[i - 1].tlIn} + stored[i - 1].tlDur + spacing;
    if (place < 0) {
      *at = place;
      return &stored[i];
    }
  }
  return nullptr;
}

bool RefuseWrap(ClipSpace& space, const Input& input, const Options& options, int32_t spacing) {
  if (spacing == static_cast<int32_t>(kTimelineEnd)) return false;
  int64_t at = 0;
  const std::vector<ClipRow> stored = space.List();
  const ClipRow* clip = WrapsPastZero(stored, spacing, &at);
  if (clip == nullptr) return false;
  Complain(input.shownPath + ": spacing " + std::to_string(spacing) + (options.spacingGiven ? "" : " (the list's own)") +
      " would place " + clip->name + " at frame " + std::to_string(at) +
      ", before the timeline's start; the clip space cannot lay it out (give a larger --spacing)");
  return true;
}

bool LoadEdl(const Options& options, ClipSpace& space, Input* input, Summary* summary, std::vector<bool>& bad) {
  const std::vector<EdlEvent>& events = input->events;
  Counting counting = options.counting;
  counting.drop = input->drop;
  const int64_t day = DayFrames(counting);

  // Merge repeats; name the rest.
  std::map<std::string, size_t> takeOf;  // reel, clip, file, source and record -> take
  std::vector<Take> takes;
  std::set<std::string> used;
  std::set<std::string> cutReported;
  std::map<std::string, size_t> nextNumber;
  std::vector<std::pair<uint32_t, std::string>> notices;
  for (size_t e = 0; e < events.size(); ++e) {
    if (bad[e]) continue;
    const EdlEvent& event = events[e];
    const std::string kind = TransitionKind(event.transition);
    if (!kind.empty()) {
      CountNotApplied(&input->notApplied, kind, event.line,
                      kind + " of " + std::to_string(event.transitionFrames) +
                          " frames not applied: the clip space holds cuts only, the incoming clip is stored");
    }
    if (event.channels != "V") {
      CountNotApplied(&input->notApplied, "channels", event.line,
                      "channels other than V not applied (" + event.channels +
                          " the first): a clip holds one source range, not its channels");
    }
    const std::string key = event.reel + '\0' + event.clip + '\0' + event.file + '\0' + std::to_string(event.srcIn) +
                            '\0' + std::to_string(event.srcOut) + '\0' + std::to_string(event.recIn) + '\0' +
                            std::to_string(event.recOut);
    const auto found = takeOf.find(key);
    if (found != takeOf.end()) {
      const EdlEvent& first = events[takes[found->second].event];
      ++summary->merged;
      char number[16];
      std::snprintf(number, sizeof number, "%03u", event.number);
      notices.emplace_back(event.line, Where(*input, event.line) + "event " + number + " (" +
                                           event.channels + ") repeats the take of line " +
                                           std::to_string(first.line) + ", merged into " +
                                           takes[found->second].name);
      continue;
    }
    const std::string whole = event.clip.empty() ? event.reel : event.clip;
    std::string cut = Trimmed(CutName(Trimmed(whole)));
    if (cut.empty()) cut = "AX";
    const bool taken = used.count(cut) != 0;
    const std::string name = taken ? NumberedName(cut, used, &nextNumber) : cut;
    if (name != whole) {
      ++summary->renamed;
      // A cut is reported once per name; each numbered clip is its own.
      if (taken || cutReported.insert(whole).second) {
        const std::string why = taken ? " (" + cut + " is taken)" : " (a clip name keeps 8 bytes)";
        notices.emplace_back(event.line,
                             Where(*input, event.line) + whole + " from " + event.file + " stored as " + name + why);
      }
    }
    used.insert(name);
    takeOf.emplace(key, takes.size());
    takes.push_back(Take{e, name});
  }

  // Gaps and order in file order, on a 24-hour clock.
  std::vector<int64_t> gaps;
  size_t outOfOrder = 0;
  uint32_t firstOutOfOrder = 0;
  for (size_t t = 1; t < takes.size(); ++t) {
    const EdlEvent& before = events[takes[t - 1].event];
    const EdlEvent& event = events[takes[t].event];
    gaps.push_back(ClockDiff(event.recIn, before.recOut, day));
    if (takes[t].name < takes[t - 1].name) {
      if (outOfOrder++ == 0) firstOutOfOrder = event.line;
    }
  }
  if (!takes.empty()) input->recordStart = events[takes[0].event].recIn;
  const uint32_t start = input->recordStart.value_or(0);

  // In name order.
  std::vector<size_t> order(takes.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return takes[a].name < takes[b].name; });
  std::vector<ClipRow> rows;
  std::vector<size_t> eventOf;
  for (size_t i : order) {
    const EdlEvent& event = events[takes[i].event];
    ClipRow row;
    row.name = takes[i].name;
    row.file = event.file;
    row.srcIn = event.srcIn;
    row.srcOut = event.srcOut;
    row.dur = event.recOut - event.recIn;
    row.line = event.line;
    input->lineOf[row.name] = row.line;
    rows.push_back(row);
    eventOf.push_back(takes[i].event);
  }

  int32_t spacing = options.spacing;
  const bool progress = rows.size() > kProgressFrom && IsTerminal(2);
  const size_t total = rows.size();
  const std::function<void(size_t)> shown = [total](size_t done) {
    std::fprintf(stderr, "\rloading %zu of %zu clips", done, total);
    if (done == total) std::fputs("\n", stderr);
  };
  auto load = [&](ClipSpace& into, int32_t at) {
    return Load(into, rows, at, Report(), progress ? shown : std::function<void(size_t)>());
  };
  if (!options.spacingGiven && !gaps.empty()) {
    spacing = ListSpacing(gaps, [&](int32_t tried) {
      ClipSpace trial;  // left open, as every clip space of the tool
      load(trial, tried);
      return Reproduces(trial, events, eventOf, start, day);
    });
  }
  const LoadCounts counts = load(space, spacing);
  input->spacing = spacing;
  if (counts.renamed > 0 || counts.replaced > 0 || counts.notAdded > 0) {
    // Names are distinct and added in order, so this does not happen; say
    // so if it ever does.
    Complain(input->shownPath + ": the clip space renamed or refused " +
        std::to_string(counts.renamed + counts.replaced + counts.notAdded) + " clips of the list");
  }
  summary->replaced += counts.replaced;
  if (RefuseWrap(space, *input, options, spacing)) return false;

  // What the layout did not keep of the record.
  size_t gapsMoved = 0;
  uint32_t firstGap = 0;
  for (size_t t = 0; t < gaps.size(); ++t) {
    if (gaps[t] != spacing && gapsMoved++ == 0) firstGap = events[takes[t + 1].event].line;
  }
  if (gapsMoved > 0) {
    input->notApplied.push_back(NotApplied{"record gap", firstGap,
                                           "record gaps and overlaps not applied: the clip space lays clips " +
                                               std::to_string(spacing) + " frames apart",
                                           gapsMoved});
  }
  if (outOfOrder > 0) {
    input->notApplied.push_back(NotApplied{
        "record order", firstOutOfOrder, "record order not applied: the clip space lays clips out in name order",
        outOfOrder});
  }

  std::stable_sort(notices.begin(), notices.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& notice : notices) Complain(notice.second);
  summary->read = events.size();
  return true;
}

bool LoadCsv(const Options& options, ClipSpace& space, Input* input, Summary* summary) {
  const bool progress = input->rows.size() > kProgressFrom && IsTerminal(2);
  const size_t total = input->rows.size();
  // First the rows in their order, so that the clip space's own rules name
  // them, as the shell's adds would...
  ClipSpace named;
  std::map<std::string, size_t> rowOf;  // stored name -> the row that made it
  const std::vector<ClipRow>& rows = input->rows;
  const LoadCounts counts = Load(
      named, rows, options.spacing,
      [&](const ClipRow& row, const std::string& line) {
        // A timeline duration is judged where the clip finally lies, below.
        if (line.rfind(kDurNotKept, 0) == 0) return;
        if (progress) std::fputs("\r\x1b[K", stderr);
        Complain(Where(*input, row.line) + line);
      },
      progress ? std::function<void(size_t)>([total](size_t done) {
        std::fprintf(stderr, "\rloading %zu of %zu clips", done, total);
        if (done == total) std::fputs("\n", stderr);
      })
               : std::function<void(size_t)>(),
      [&](size_t row, const ClipRow& stored) { rowOf[stored.name] = row; });
  // ...then the clips so named, in name order, so that each takes its
  // timeline duration where the layout keeps it: the EDL written of them
  // loads again to the same durations.
  std::vector<ClipRow> placed = named.List();
  for (ClipRow& clip : placed) {
    const auto found = rowOf.find(clip.name);
    clip.dur = found != rowOf.end() ? rows[found->second].dur : std::nullopt;
    clip.line = found != rowOf.end() ? rows[found->second].line : 0;
    input->lineOf[clip.name] = clip.line;
  }
  Load(
      space, placed, options.spacing,
      [&](const ClipRow& row, const std::string& line) {
        if (line.rfind(kDurNotKept, 0) == 0) Complain(Where(*input, row.line) + line);
      },
      std::function<void(size_t)>());
  summary->read = rows.size();
  summary->renamed = counts.renamed;
  summary->replaced = counts.replaced;
  summary->notApplied = counts.notAdded;
  return !RefuseWrap(space, *input, options, options.spacing);
}

}  // namespace

bool LoadInput(const Options& options, ClipSpace& space, Input* input) {
  if (!space.ok()) {
    Complain("cannot open a clip space");
    return false;
  }
  *input = ReadInput(options.input, options.counting);
  // Names the EDL cannot carry back are errors at their line.
  std::vector<bool> bad(input->events.size(), false);
  for (size_t e = 0; e < input->events.size(); ++e) {
    const EdlEvent& event = input->events[e];
    const std::string problem = NameProblem(event.clip.empty() ? event.reel : event.clip, event.file);
    if (!problem.empty()) {
      input->errors.push_back(Where(*input, event.line) + problem);
      bad[e] = true;
    }
  }
  for (const std::string& error : input->errors) Complain(error);
  for (const std::string& warning : input->warnings) Complain(warning);
  if (input->unreadable) return false;
  if (!input->errors.empty() && !options.keepGoing) {
    Complain(input->shownPath + ": " + Plural(input->errors.size(), "line", "lines") +
             " with errors, nothing loaded (--keep-going uses the rest)");
    return false;
  }
  Summary summary;
  summary.errors = input->errors.size();
  const bool loaded = input->isEdl ? LoadEdl(options, space, input, &summary, bad) : LoadCsv(options, space, input, &summary);
  if (!loaded) return false;
  for (const NotApplied& kind : input->notApplied) {
    Complain(Where(*input, kind.line) + kind.text + " (" + Plural(kind.count, "line", "lines") + ")");
    summary.notApplied += kind.count;
  }
  summary.stored = space.List().size();
  SaySummary(*input, summary);
  return true;
}

}  // namespace rbtool
