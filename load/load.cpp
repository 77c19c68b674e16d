// Loading a clip list into a host's clip space, in the steps a reader of the
// list would take: read it, say what could not be read, resolve the names,
// choose the spacing, add the clips, report what the clip space did with
// them. The rules themselves are in reelbin_load.h.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <set>

#include <cxxabi.h>

#include <reelbin/reelbin_load.h>

#include "edl_clips.h"
#include "layout.h"
#include "notices.h"
#include "read.h"
#include "space.h"
#include "text.h"

namespace rbload {

namespace {

struct Summary {
  uint64_t read = 0, renamed = 0, merged = 0, replaced = 0, notApplied = 0, errors = 0, fromTable = 0;
};

// One load: the host's clip space, what it asked for, and where notices go.
struct Load {
  Space space;
  Counting counting;
  uint32_t flags = 0;
  int32_t spacing = RBN_SPACING_DEFAULT;
  Notices notices;
  void* user = nullptr;
  RBLPROGRESSPROC progress = nullptr;
  RBLSTOREDPROC stored = nullptr;

  bool KeepGoing() const noexcept { return (flags & RBL_KEEP_GOING) != 0; }
  bool SpacingGiven() const noexcept { return (flags & RBL_SPACING_GIVEN) != 0; }
  rbload::Progress Progress() const {
    if (progress == nullptr) return {};
    return [this](uint64_t done, uint64_t total) { progress(user, done, total); };
  }
};

std::string Describe(const ClipRow& row) { return Excerpt(row.name) + " from " + Excerpt(row.file); }

// A negative spacing that would put a clip before the timeline's start (the
// clip space's places would wrap past zero): a "layout" error, and true.
bool RefuseWrap(const Load& load, const std::vector<ClipRow>& stored, int32_t spacing) {
  if (spacing >= 0 || spacing == RBN_SPACING_OFF) return false;
  for (size_t i = 1; i < stored.size(); ++i) {
    const int64_t place = int64_t{stored[i - 1].tlIn} + stored[i - 1].tlDur + spacing;
    if (place < 0) {
      load.notices.Error("layout", 0,
                         "spacing " + std::to_string(spacing) + (load.SpacingGiven() ? "" : " (the list's own)") +
                             " would place " + stored[i].name + " at frame " + std::to_string(place) +
                             ", before the timeline's start; the clip space cannot lay it out (give a larger spacing)");
      return true;
    }
  }
  return false;
}

// What the host's clip space holds once a load's clips are added: its
// count, the clips no EDL of it carries, and those it clamped at its
// timeline's end, each stored clip paired with the row that asked for it.
struct Held {
  uint64_t stored = 0, leftOutOfEdl = 0, clamped = 0;
  std::string firstClamped;
  uint32_t firstLine = 0;

  // One stored clip (its name, source length and place), and the row that
  // asked for it by name (null: none).
  void Count(const std::string& name, uint32_t length, uint32_t tlIn, uint32_t tlDur, const ClipRow* asked) {
    ++stored;
    if (rbnEdlLeavesOut(name.c_str()) != 0) ++leftOutOfEdl;
    const uint32_t wanted = asked != nullptr && asked->dur ? *asked->dur : length;
    const bool atEnd = tlIn == RBN_MAX_TIMELINE_IN;
    const bool cut = uint64_t{tlIn} + tlDur == RBN_MAX_TIMELINE_END && tlDur < wanted;
    if (!atEnd && !cut) return;
    if (clamped++ == 0) {
      firstClamped = name;
      firstLine = asked != nullptr ? asked->line : 0;
    }
  }
};

// The host's clip space in one walk, its clips paired with rows (in name
// order) by name.
Held WalkHeld(Load& load, const std::vector<ClipRow>& rows) {
  Held held;
  size_t r = 0;
  const bool walked = load.space.Each([&](const ClipRow& clip) {
    while (r < rows.size() && rows[r].name < clip.name) ++r;
    held.Count(clip.name, clip.srcOut - clip.srcIn, clip.tlIn, clip.tlDur,
               r < rows.size() && rows[r].name == clip.name ? &rows[r] : nullptr);
  });
  if (!walked) throw std::bad_alloc();
  return held;
}

// Clips the clip space clamped at its timeline's end, said once.
uint64_t SayClamped(const Load& load, const Held& held) {
  if (held.clamped > 0) {
    load.notices.Warning("clamped", held.firstLine,
                         Plural(held.clamped, "clip", "clips") + " clamped at the timeline's end (frame " +
                             std::to_string(RBN_MAX_TIMELINE_IN) + "), the first " + held.firstClamped +
                             ": the clip space stacks what lies past it there");
  }
  return held.clamped;
}

// A scratch clip space holding copies of the host's clips, so that what
// is tried there meets the names and places the host's clip space holds.
// The names of the copies.
std::set<std::string> MirrorHost(Load& load, Space& mirror) {
  std::vector<ClipRow> held;
  if (!load.space.List(&held)) throw std::bad_alloc();
  std::set<std::string> names;
  for (ClipRow& clip : held) {
    clip.dur = clip.tlDur;
    names.insert(clip.name);
  }
  AddRows(mirror, held, load.space.Spacing(), {}, {});
  return names;
}

// Whether rows added at the spacing would wrap a clip past the timeline's
// start; tried in a mirror first, so that a refused load adds nothing.
bool WouldWrap(Load& load, const std::vector<ClipRow>& rows, int32_t spacing) {
  if (spacing >= 0 || spacing == RBN_SPACING_OFF) return false;
  Space trial{Space::ScratchTag{}};
  if (!trial.ok()) throw std::bad_alloc();
  MirrorHost(load, trial);
  AddRows(trial, rows, spacing, {}, {});
  std::vector<ClipRow> laid;
  if (!trial.List(&laid)) throw std::bad_alloc();
  return RefuseWrap(load, laid, spacing);
}

// What an add to the host's clip space reports besides a refusal: the
// names it gave (an EDL's takes, named right there), or the durations it
// did not keep (a CSV's rows, named in a mirror before).
enum class Report { kNames, kDurations };

// Adds rows to the host's clip space in their order. Every clip is passed
// to the host's stored callback; what the host's clip space did besides is
// said at the row's line, once the load is done.
// Given a part, the rows are that part of a longer add, at the spacing the
// clip space has, and show its progress. observe sees each row added.
AddCounts AddToHost(Load& load, std::span<const ClipRow> rows, int32_t spacing, Report report, std::vector<Said>* said,
                    const Added& observe = {}, const Part* part = nullptr) {
  const bool names = report == Report::kNames;
  const Progress progress = names || part != nullptr ? load.Progress() : Progress();
  const Added onAdded = [&](const ClipRow& row, const AddResult& added) {
    if (added.status != RBN_OK) {
      said->push_back(Said{row.line, "refused", Describe(row) + " refused by the clip space", RBL_SEVERITY_ERROR});
      return;
    }
    if (names) {
      for (const ClipRow& gone : added.replaced) {
        said->push_back(Said{row.line, "replaced", Describe(row) + " replaced " + Describe(gone)});
      }
      if (added.stored.name != row.name) {
        said->push_back(Said{row.line, "renamed", Describe(row) + " stored as " + added.stored.name});
      }
    }
    if (row.dur && added.stored.tlDur != *row.dur && !names) {
      said->push_back(Said{row.line, "dur",
                           "dur " + std::to_string(*row.dur) + " not kept at timeline place " +
                               std::to_string(added.stored.tlIn) +
                               " (kept only while place plus dur is at most the source length): " +
                               std::to_string(added.stored.tlDur) + " frames stored"});
    }
    if (load.stored != nullptr) load.stored(load.user, added.stored.name.c_str(), row.line);
    if (observe) observe(row, added);
  };
  return part != nullptr ? AddMoreRows(load.space, rows, *part, progress, onAdded)
                         : AddRows(load.space, rows, spacing, progress, onAdded);
}

void SaySaid(const Load& load, std::vector<Said>* said) {
  std::stable_sort(said->begin(), said->end(), [](const Said& a, const Said& b) { return a.line < b.line; });
  for (const Said& notice : *said) load.notices.Say(notice.severity, notice.kind, notice.line, notice.text);
}

// What the layout did not keep of an EDL's record: its gaps and its order,
// each a kind not applied.
void CountRecordNotKept(const std::vector<EdlEvent>& events, const std::vector<Take>& takes,
                        const std::vector<int64_t>& gaps, int32_t spacing, std::vector<NotApplied>* notApplied) {
  uint64_t gapsMoved = 0, outOfOrder = 0;
  uint32_t firstGap = 0, firstOutOfOrder = 0;
  for (size_t t = 0; t < gaps.size(); ++t) {
    if (gaps[t] != spacing && gapsMoved++ == 0) firstGap = events[takes[t + 1].event].line;
    if (takes[t + 1].name < takes[t].name && outOfOrder++ == 0) firstOutOfOrder = events[takes[t + 1].event].line;
  }
  if (gapsMoved > 0) {
    notApplied->push_back(NotApplied{"record gap", firstGap,
                                     "record gaps and overlaps not applied: the clip space lays clips " +
                                         std::to_string(spacing) + " frames apart",
                                     gapsMoved});
  }
  if (outOfOrder > 0) {
    notApplied->push_back(NotApplied{"record order", firstOutOfOrder,
                                     "record order not applied: the clip space lays clips out in name order",
                                     outOfOrder});
  }
}

// An EDL: its events named as takes, laid out in name order at the list's
// spacing, and what of it the clip space could not hold.
bool LoadEdl(Load& load, ReadList& list, const std::vector<bool>& skip, Summary* summary, Held* held, RBLSUMMARY* out) {
  const std::vector<EdlEvent>& events = list.events;
  // An .otio's records do not wrap at midnight as an EDL's timecodes do.
  const int64_t day = list.isOtio ? int64_t{1} << 40 : DayFrames(Counting{load.counting.fps, list.drop});

  // Read the events and resolve their names.
  Takes named = NameTakes(events, skip, &list.notApplied);
  const std::vector<Take>& takes = named.takes;
  std::vector<size_t> eventOf;
  const std::vector<ClipRow> rows = TakeRowsMovingFiles(&list.events, takes, &eventOf);
  for (const size_t e : eventOf) {
    if (events[e].fileFrom == EDL_FILE_TABLE) ++summary->fromTable;
  }
  const uint32_t start = takes.empty() ? 0 : events[takes[0].event].recIn;
  out->dwHasRecordStart = takes.empty() && !list.recordStart ? 0 : 1;
  out->dwRecordStart = list.recordStart ? *list.recordStart : start;

  // Choose the spacing.
  const std::vector<int64_t> gaps = RecordGaps(events, takes, day);
  const int32_t spacing = load.SpacingGiven() ? load.spacing : RecordSpacing(rows, events, eventOf, gaps, start, day);
  out->lSpacing = spacing;
  if (WouldWrap(load, rows, spacing)) return false;

  // Add, and report. Into a clip space that held nothing, names of eight
  // bytes of their own added in name order each land last, where they
  // stay: what the clip space holds is told by the adds themselves.
  const bool toldByAdds = load.space.OnlyOwnClips() && std::all_of(rows.begin(), rows.end(), [](const ClipRow& row) {
                            return row.name.size() == RBN_NAME_LENGTH;
                          });
  const Added count = [held](const ClipRow& row, const AddResult& added) {
    held->Count(added.stored.name, added.stored.srcOut - added.stored.srcIn, added.stored.tlIn, added.stored.tlDur,
                &row);
  };
  const AddCounts counts =
      AddToHost(load, rows, spacing, Report::kNames, &named.notices, toldByAdds ? count : Added());
  summary->renamed = named.renamed + counts.renamed;
  summary->merged = named.merged;
  summary->replaced += counts.replaced;
  summary->notApplied += counts.refused;
  CountRecordNotKept(events, takes, gaps, spacing, &list.notApplied);
  SaySaid(load, &named.notices);
  if (!toldByAdds) *held = WalkHeld(load, rows);
  out->qwClamped = SayClamped(load, *held);
  summary->read = events.size();
  return true;
}

// A CSV whose rows all have names of their own, of the eight bytes a clip
// space keeps, loaded into a clip space that held nothing: one add after
// another would store each under its own name, with no rename and nothing
// replaced, so the rows need no naming in a mirror. Added in name order,
// each lands last, where it stays: what the clip space holds is told by the
// adds themselves. False, with nothing added, for other rows.
bool LoadCsvInNameOrder(Load& load, ReadList& list, Summary* summary, Held* held, RBLSUMMARY* out) {
  std::vector<ClipRow>& rows = list.rows;
  // A negative spacing is tried on the whole list first; such lists go the
  // other way.
  if (rows.empty() || (load.spacing < 0 && load.spacing != RBN_SPACING_OFF)) return false;
  for (const ClipRow& row : rows) {
    if (row.name.size() != RBN_NAME_LENGTH) return false;
  }
  // Eight bytes from the highest down sort as the names do (no name holds
  // a zero byte); the row's index rides along.
  std::vector<std::pair<uint64_t, size_t>> order(rows.size());
  for (size_t i = 0; i < order.size(); ++i) {
    uint64_t key = 0;
    for (const char c : rows[i].name) key = key << 8 | static_cast<unsigned char>(c);
    order[i] = {key, i};
  }
  std::sort(order.begin(), order.end());
  for (size_t i = 1; i < order.size(); ++i) {
    if (order[i - 1].first == order[i].first) return false;
  }
  // The rows in name order, in parts that are let go of once added, so that
  // the rows shrink as the clip space grows.
  constexpr size_t kPartRows = size_t{1} << 16;
  std::vector<std::vector<ClipRow>> parts;
  for (size_t at = 0; at < order.size(); at += kPartRows) {
    std::vector<ClipRow>& part = parts.emplace_back();
    part.reserve(std::min(kPartRows, order.size() - at));
    for (size_t k = at; k < at + part.capacity(); ++k) {
      // The rows are taken in name order from anywhere in memory: those a
      // few moves ahead are fetched meanwhile.
      if (k + 8 < order.size()) {
        const char* ahead = reinterpret_cast<const char*>(&rows[order[k + 8].second]);
        __builtin_prefetch(ahead);
        __builtin_prefetch(ahead + sizeof(ClipRow) - 1);
      }
      part.push_back(std::move(rows[order[k].second]));
    }
  }
  const uint64_t total = rows.size();
  std::vector<ClipRow>().swap(rows);
  std::vector<std::pair<uint64_t, size_t>>().swap(order);

  std::vector<Said> said;
  AddCounts hosted;
  Part at{0, total};
  load.space.SetSpacing(load.spacing);
  for (std::vector<ClipRow>& part : parts) {
    const AddCounts counts = AddToHost(load, part, load.spacing, Report::kDurations, &said,
                                       [&](const ClipRow& row, const AddResult& added) {
                                         held->Count(added.stored.name, row.srcOut - row.srcIn, added.stored.tlIn,
                                                     added.stored.tlDur, &row);
                                       },
                                       &at);
    hosted.renamed += counts.renamed;
    hosted.refused += counts.refused;
    at.done += part.size();
    std::vector<ClipRow>().swap(part);
  }
  SaySaid(load, &said);
  summary->read = total;
  summary->renamed = hosted.renamed;
  summary->notApplied = hosted.refused;
  out->qwClamped = SayClamped(load, *held);
  return true;
}

// A CSV: its rows in their order, so that the clip space's own rules name
// them as one add after another into the host's clip space would (in a
// mirror of it), then the clips so named in name order, so that each takes
// its timeline duration where the layout keeps it.
bool LoadCsv(Load& load, ReadList& list, Summary* summary, Held* held, RBLSUMMARY* out) {
  const int32_t spacing = load.spacing;
  out->lSpacing = spacing;
  if (load.space.OnlyOwnClips() && LoadCsvInNameOrder(load, list, summary, held, out)) return true;
  const std::vector<ClipRow>& rows = list.rows;

  // Resolve the names.
  Space named{Space::ScratchTag{}};
  if (!named.ok()) throw std::bad_alloc();
  std::set<std::string> hostNames = MirrorHost(load, named);
  std::vector<std::pair<std::string, size_t>> storedAs;  // the name each row took
  std::vector<std::string> heldReplaced;                 // the host's clips the rows replace
  std::vector<Said> said;
  size_t index = 0;
  const AddCounts counts = AddRows(named, rows, spacing, load.Progress(), [&](const ClipRow& row, const AddResult& added) {
    const size_t at = index++;
    if (added.status != RBN_OK) return;  // the host's clip space is asked below
    storedAs.emplace_back(added.stored.name, at);
    for (const ClipRow& gone : added.replaced) {
      said.push_back(Said{row.line, "replaced", Describe(row) + " replaced " + Describe(gone)});
      if (hostNames.erase(gone.name) > 0) heldReplaced.push_back(gone.name);
    }
    if (added.stored.name != row.name) said.push_back(Said{row.line, "renamed", Describe(row) + " stored as " + added.stored.name});
  });
  // The clips the rows became, in name order; the last row stored under a
  // name is the clip that holds it. The host's own clips stay as they are.
  std::stable_sort(storedAs.begin(), storedAs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<ClipRow> all, placed;
  if (!named.List(&all)) throw std::bad_alloc();
  size_t s = 0;
  for (ClipRow& clip : all) {
    const ClipRow* row = nullptr;
    while (s < storedAs.size() && storedAs[s].first < clip.name) ++s;
    for (size_t k = s; k < storedAs.size() && storedAs[k].first == clip.name; ++k) row = &rows[storedAs[k].second];
    if (row == nullptr) continue;
    clip.dur = row->dur;
    clip.line = row->line;
    placed.push_back(std::move(clip));
  }
  if (WouldWrap(load, placed, spacing)) return false;

  // Add, and report. A clip of the host's that a row replaced goes first,
  // as it went in the mirror: the row may have been stored under another
  // name, whose add would not remove it.
  for (const std::string& name : heldReplaced) load.space.Delete(name);
  const AddCounts hosted = AddToHost(load, placed, spacing, Report::kDurations, &said);
  SaySaid(load, &said);
  summary->read = rows.size();
  summary->renamed = counts.renamed;
  summary->replaced = counts.replaced;
  summary->notApplied = counts.refused + hosted.refused;
  *held = WalkHeld(load, placed);
  out->qwClamped = SayClamped(load, *held);
  return true;
}

void SaySummary(const Load& load, bool isEdl, const Summary& s, uint64_t stored, uint64_t leftOutOfEdl) {
  std::string text = Plural(s.read, isEdl ? "event" : "row", isEdl ? "events" : "rows") + " read, " +
                     Plural(stored, "clip", "clips") + " stored, " + std::to_string(s.renamed) + " renamed, " +
                     std::to_string(s.merged) + " merged, " + std::to_string(s.replaced) + " replaced, " +
                     std::to_string(s.notApplied) + " not applied";
  if (s.fromTable > 0) text += ", " + Plural(s.fromTable, "file", "files") + " from the source table";
  if (s.errors > 0) text += ", " + Plural(s.errors, "line", "lines") + " with errors left out";
  // Stored, yet no EDL of the clip space will carry them: said, so that a
  // list's "::" or "~~" rows do not vanish from the EDL without a word.
  if (leftOutOfEdl > 0) text += ", " + Plural(leftOutOfEdl, "special clip", "special clips") + " left out";
  load.notices.Info("summary", 0, text);
}

bool EndsWith(std::string_view text, std::string_view end) {
  if (text.size() < end.size()) return false;
  for (size_t i = 0; i < end.size(); ++i) {
    char c = text[text.size() - end.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != end[i]) return false;
  }
  return true;
}

// What a list is read as: RBL_INPUT_CSV, _EDL or _OTIO, by the kind asked
// for, else by its name's ending, else by how its text begins.
uint32_t KindOf(std::string_view text, std::string_view path, uint32_t input) {
  if (input != RBL_INPUT_AUTO) return input;
  if (EndsWith(path, ".otio")) return RBL_INPUT_OTIO;
  if (EndsWith(path, ".edl")) return RBL_INPUT_EDL;
  if (EndsWith(path, ".csv")) return RBL_INPUT_CSV;
  return LooksLikeJson(text) ? RBL_INPUT_OTIO : LooksLikeEdl(text) ? RBL_INPUT_EDL : RBL_INPUT_CSV;
}

// What the list says of its own counting, spacing and title, taken over.
void TakeListsOwn(Load& load, const ReadList& list, RBLSUMMARY* out) {
  if (list.fps != 0) load.counting.fps = list.fps;
  if (list.spacing && !load.SpacingGiven()) {
    load.spacing = *list.spacing;
    load.flags |= RBL_SPACING_GIVEN;  // the file's own metadata says it
  }
  out->dwFrameRate = load.counting.fps;
  out->dwDropFrame = list.drop ? 1 : 0;
  out->dwHasTitle = list.hasTitle ? 1 : 0;
  std::snprintf(out->szTitle, sizeof out->szTitle, "%s", list.title.c_str());
}

// Says what could not be read: the lines in error (names the EDL cannot
// carry back among them, which skip marks), then the warnings. RBL_OK to
// go on, or why the list loads nothing.
uint32_t SayWhatDidNotRead(Load& load, ReadList& list, std::vector<bool>* skip, RBLSUMMARY* out) {
  skip->assign(list.events.size(), false);
  for (size_t e = 0; e < list.events.size(); ++e) {
    const EdlEvent& event = list.events[e];
    const std::string problem = NameProblem(event.clip.empty() ? event.reel : event.clip, event.file);
    if (!problem.empty()) {
      list.errors.push_back(Message{event.line, problem});
      (*skip)[e] = true;
    }
  }
  for (const Message& error : list.errors) load.notices.Error("error", error.line, error.text);
  for (const Message& warning : list.warnings) load.notices.Warning("warning", warning.line, warning.text);
  if (list.unreadable) {
    load.notices.Error("unreadable", list.unreadable->line, list.unreadable->text);
    return RBL_E_UNREADABLE;
  }
  out->qwErrorLines = list.errors.size();
  if (!list.errors.empty() && !load.KeepGoing()) {
    load.notices.Error("nothing loaded", 0, Plural(list.errors.size(), "line", "lines") + " with errors, nothing loaded");
    return RBL_E_LINES;
  }
  return RBL_OK;
}

// The summary's counts, and its line.
void Summarise(Load& load, bool events, const Summary& summary, const Held& held, RBLSUMMARY* out) {
  out->qwRead = summary.read;
  out->qwStored = held.stored;
  out->qwRenamed = summary.renamed;
  out->qwMerged = summary.merged;
  out->qwReplaced = summary.replaced;
  out->qwNotApplied = summary.notApplied;
  out->qwFromTable = summary.fromTable;
  out->qwLeftOutOfEdl = held.leftOutOfEdl;
  SaySummary(load, events, summary, held.stored, out->qwLeftOutOfEdl);
}

// owned, when given, holds text and is let go of once the list is read:
// the rows hold what the clips need.
uint32_t Run(Load& load, std::string_view text, std::string_view path, uint32_t input, RBLSUMMARY* out,
             std::string* owned = nullptr) {
  const uint32_t kind = KindOf(text, path, input);
  out->dwInput = kind;
  out->dwFrameRate = load.counting.fps;
  out->dwDropFrame = load.counting.drop ? 1 : 0;
  out->lSpacing = load.spacing;
  // A list saved as UTF-16 is refused whole, whichever kind it was named.
  if (text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF") {
    load.notices.Error("unreadable", 1, "UTF-16 text: save the list as UTF-8 or ASCII");
    return RBL_E_UNREADABLE;
  }
  ReadList list = kind == RBL_INPUT_OTIO ? ReadOtio(text, load.counting)
                  : kind == RBL_INPUT_EDL ? ReadEdl(text, load.counting)
                                          : ReadCsv(text, load.counting);
  if (owned != nullptr) std::string().swap(*owned);
  TakeListsOwn(load, list, out);
  std::vector<bool> skip;
  if (const uint32_t status = SayWhatDidNotRead(load, list, &skip, out); status != RBL_OK) return status;
  Summary summary;
  summary.errors = list.errors.size();
  const bool events = kind != RBL_INPUT_CSV;
  Held held;
  if (!(events ? LoadEdl(load, list, skip, &summary, &held, out) : LoadCsv(load, list, &summary, &held, out))) {
    return RBL_E_LAYOUT;
  }
  summary.notApplied += load.notices.SayNotApplied(list.notApplied, list.isOtio);
  Summarise(load, events, summary, held, out);
  return RBL_OK;
}

// Reads the whole of a file, every read checked: false with why.
bool ReadWhole(const char* path, std::string* text, std::string* why) {
  const bool standardInput = std::strcmp(path, "-") == 0;
  // Opening a folder fails on Windows and reads as an error elsewhere: say
  // what it is on both.
  std::error_code error;
  if (!standardInput && std::filesystem::is_directory(path, error)) {
    *why = "is a folder";
    return false;
  }
  std::FILE* file = standardInput ? stdin : std::fopen(path, "rb");
  if (file == nullptr) {
    *why = std::strerror(errno);
    return false;
  }
  char block[65536];
  size_t got = 0;
  errno = 0;
  try {
    // A file's size known, the text is read into room made once.
    if (!standardInput) {
      const uintmax_t size = std::filesystem::file_size(path, error);
      if (!error && size < (uintmax_t{1} << 40)) text->reserve(static_cast<size_t>(size) + 1);
    }
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) text->append(block, got);
  } catch (const std::bad_alloc&) {
    if (!standardInput) std::fclose(file);
    throw;
  }
  const int readError = errno;
  const bool failed = std::ferror(file) != 0;
  if (standardInput) {
    std::clearerr(file);
  } else {
    std::fclose(file);
  }
  if (failed) {
    *why = readError == EISDIR ? "is a folder" : readError != 0 ? std::strerror(readError) : "read error";
    return false;
  }
  return true;
}

template <typename Record>
bool Fits(const Record* record) {
  return record == nullptr || record->dwSize >= sizeof(Record);
}

// The options checked and made a load; RBL_OK or why not.
uint32_t Begin(void* space, const RBLOPTIONS* options, std::string shown, RBLNOTICEPROC onNotice, void* user,
               RBLSUMMARY* summary, Load* load) {
  if (space == nullptr || options == nullptr || !Fits(options) || !Fits(summary)) return RBL_E_ARGUMENT;
  load->notices = Notices(std::move(shown), onNotice, user);
  load->counting = Counting{options->dwFrameRate == 0 ? EDL_DEFAULT_RATE : options->dwFrameRate,
                            (options->dwFlags & RBL_DROP_FRAME) != 0};
  load->flags = options->dwFlags;
  load->space.SetRefusalFails((options->dwFlags & RBL_NO_ADD_CALLBACK) != 0);
  // The clips a load adds have names of their own; only clips the host's
  // clip space held before can be replaced, so only then is each add's
  // name looked up first.
  if (load->space.HoldsNothing()) load->space.SetOnlyOwnClips();
  load->user = user;
  load->progress = options->pfnProgress;
  load->stored = options->pfnStored;
  EDLLISTSTRUCT settings;
  edlInitEdlListStruct(&settings);
  settings.dwFrameRate = load->counting.fps;
  settings.dwDropFrame = load->counting.drop ? 1 : 0;
  if (edlSettingsValid(&settings) == 0) {
    load->notices.Error("options", 0, "no list counts " + std::to_string(load->counting.fps) + " frames per second" +
                                             (load->counting.drop ? " drop frame" : ""));
    return RBL_E_OPTIONS;
  }
  if (load->SpacingGiven()) {
    if (options->lSpacing == RBN_SPACING_READ) {
      load->notices.Error("options", 0, "spacing -1 reads the spacing; it lays nothing out");
      return RBL_E_OPTIONS;
    }
    load->spacing = options->lSpacing;
  }
  if (options->dwInput > RBL_INPUT_OTIO) return RBL_E_ARGUMENT;
  return RBL_OK;
}

void Clear(RBLSUMMARY* summary) {
  if (summary == nullptr) return;
  const uint32_t size = summary->dwSize;
  std::memset(summary, 0, sizeof *summary);
  summary->dwSize = size;
}

// The frame of both loads: the options checked, the summary cleared, the
// load run with out of memory reported, and nothing thrown to the host.
// A template, not a std::function: making one may allocate, and nothing
// may throw before the frame's handlers stand.
template <typename Run>
uint32_t Entry(void* space, const RBLOPTIONS* options, const char* shownByDefault, RBLNOTICEPROC onNotice, void* user,
               RBLSUMMARY* summary, const Run& run) {
  try {
    Load load{Space(space), {}, 0, RBN_SPACING_DEFAULT, Notices("", nullptr, nullptr)};
    const std::string shown = options != nullptr && options->pszShownName != nullptr ? options->pszShownName : shownByDefault;
    const uint32_t status = Begin(space, options, shown, onNotice, user, summary, &load);
    // Every return but RBL_E_ARGUMENT fills the summary, a refused option's too.
    if (status != RBL_E_ARGUMENT) Clear(summary);
    if (status != RBL_OK) return status;
    RBLSUMMARY local{};
    RBLSUMMARY* out = summary != nullptr ? summary : &local;
    try {
      return run(load, out);
    } catch (const std::bad_alloc&) {
      load.notices.Error("memory", 0, "memory ran out; the load stopped there");
      return RBL_E_NO_MEMORY;
    }
  } catch (const abi::__forced_unwind&) {
    throw;  // a thread being ended or cancelled in a callback goes on ending
  } catch (...) {
    return RBL_E_NO_MEMORY;
  }
}

}  // namespace

}  // namespace rbload

using rbload::Load;

extern "C" RBL_API uint32_t rblLoadFile(void* space, const char* path, const RBLOPTIONS* options,
                                        RBLNOTICEPROC onNotice, void* user, RBLSUMMARY* summary) {
  if (path == nullptr) return RBL_E_ARGUMENT;
  const char* shown = std::strcmp(path, "-") == 0 ? "<stdin>" : path;
  return rbload::Entry(space, options, shown, onNotice, user, summary, [&](Load& load, RBLSUMMARY* out) -> uint32_t {
    std::string text, why;
    if (!rbload::ReadWhole(path, &text, &why)) {
      load.notices.Error("unreadable", 0, "cannot read: " + why);
      return RBL_E_UNREADABLE;
    }
    return rbload::Run(load, text, path, options->dwInput, out, &text);
  });
}

extern "C" RBL_API uint32_t rblLoadBuffer(void* space, const char* text, size_t length, const RBLOPTIONS* options,
                                          RBLNOTICEPROC onNotice, void* user, RBLSUMMARY* summary) {
  if (text == nullptr && length > 0) return RBL_E_ARGUMENT;
  return rbload::Entry(space, options, "<text>", onNotice, user, summary, [&](Load& load, RBLSUMMARY* out) {
    return rbload::Run(load, std::string_view(text != nullptr ? text : "", length), "", options->dwInput, out);
  });
}
