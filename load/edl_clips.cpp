#include "edl_clips.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <utility>

#include <reelbin/reelbin.h>

#include "text.h"

namespace rbload {

namespace {

// The first free NAME~N of base, the stem cut so that the whole keeps
// eight bytes. next holds where each base's search goes on, so that a
// name used n times costs n tries in all, not n squared.
std::string NumberedName(const std::string& base, const std::set<std::string>& used,
                         std::map<std::string, size_t>* next) {
  size_t& from = (*next)[base];
  for (size_t n = std::max<size_t>(from, 2); n < used.size() + 3; ++n) {
    // An append, not "~" + ...: GCC 12 at -O3 sees overlap there that is
    // not (-Wrestrict).
    std::string suffix(1, '~');
    suffix += std::to_string(n);
    if (suffix.size() > RBN_NAME_LENGTH) break;
    const std::string name = Trimmed(CutName(base, RBN_NAME_LENGTH - suffix.size())) + suffix;
    if (used.count(name) == 0) {
      from = n + 1;
      return name;
    }
  }
  return base;  // not reached: fewer names are used than there are to try
}

std::string TransitionKind(char transition) {
  switch (transition) {
    case 'D': return "dissolve";
    case 'W': return "wipe";
    case 'K': return "key";
    default: return "";
  }
}

void CountWhatCannotBeHeld(const EdlEvent& event, std::vector<NotApplied>* notApplied) {
  const std::string kind = TransitionKind(event.transition);
  if (!kind.empty()) {
    CountNotApplied(notApplied, kind, event.line,
                    kind + " of " + std::to_string(event.transitionFrames) +
                        " frames not applied: the clip space holds cuts only, the incoming clip is stored");
  }
  if (event.channels != "V") {
    CountNotApplied(notApplied, "channels", event.line,
                    "channels other than V not applied (" + event.channels +
                        " the first): a clip holds one source range, not its channels");
  }
}

std::string TakeKey(const EdlEvent& event) {
  return event.reel + '\0' + event.clip + '\0' + event.file + '\0' + std::to_string(event.srcIn) + '\0' +
         std::to_string(event.srcOut) + '\0' + std::to_string(event.recIn) + '\0' + std::to_string(event.recOut);
}

// The name an event's clip is stored under before any numbering.
std::string CutOf(const EdlEvent& event) {
  const std::string& whole = event.clip.empty() ? event.reel : event.clip;
  std::string cut = Trimmed(CutName(Trimmed(whole), RBN_NAME_LENGTH));
  if (cut.empty()) cut = "AX";
  return cut;
}

// A name of at most eight bytes as a pair that is equal only for equal
// names: its bytes from the highest down, and its length.
std::pair<uint64_t, size_t> NameKey(const std::string& name) {
  uint64_t key = 0;
  for (size_t i = 0; i < RBN_NAME_LENGTH; ++i) {
    key = key << 8 | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0U);
  }
  return {key, name.size()};
}

// The takes when no two events' names cut alike: no event repeats another's
// take (a take's key holds its whole name), and none is numbered, so the
// names need no lookup at all. False, with named untouched, otherwise.
bool NameDistinctTakes(const std::vector<EdlEvent>& events, const std::vector<bool>& skip, Takes* named) {
  std::vector<std::string> cuts(events.size());
  std::vector<std::pair<uint64_t, size_t>> keys;
  keys.reserve(events.size());
  for (size_t e = 0; e < events.size(); ++e) {
    if (skip[e]) continue;
    cuts[e] = CutOf(events[e]);
    keys.push_back(NameKey(cuts[e]));
  }
  std::sort(keys.begin(), keys.end());
  if (std::adjacent_find(keys.begin(), keys.end()) != keys.end()) return false;
  std::vector<std::pair<uint64_t, size_t>>().swap(keys);
  named->takes.reserve(events.size());
  for (size_t e = 0; e < events.size(); ++e) {
    if (skip[e]) continue;
    const EdlEvent& event = events[e];
    const std::string& whole = event.clip.empty() ? event.reel : event.clip;
    if (cuts[e] != whole) {
      ++named->renamed;
      named->notices.push_back(Said{event.line, "renamed",
                                    Excerpt(whole) + " from " + Excerpt(event.file) + " stored as " + cuts[e] +
                                        " (a clip name keeps 8 bytes)"});
    }
    named->takes.push_back(Take{e, std::move(cuts[e])});
  }
  return true;
}

}  // namespace

Takes NameTakes(const std::vector<EdlEvent>& events, const std::vector<bool>& skip, std::vector<NotApplied>* notApplied) {
  Takes named;
  for (size_t e = 0; e < events.size(); ++e) {
    if (!skip[e]) CountWhatCannotBeHeld(events[e], notApplied);
  }
  if (NameDistinctTakes(events, skip, &named)) return named;
  std::map<std::string, size_t> takeOf;  // reel, clip, file, source and record -> take
  std::set<std::string> used;
  std::set<std::string> cutReported;
  std::map<std::string, size_t> nextNumber;
  for (size_t e = 0; e < events.size(); ++e) {
    if (skip[e]) continue;
    const EdlEvent& event = events[e];
    const std::string key = TakeKey(event);
    if (const auto found = takeOf.find(key); found != takeOf.end()) {
      const Take& take = named.takes[found->second];
      ++named.merged;
      char number[16];
      std::snprintf(number, sizeof number, "%03u", event.number);
      named.notices.push_back(Said{event.line, "merged", "event " + std::string(number) + " (" + event.channels +
                                                      ") repeats the take of line " +
                                                      std::to_string(events[take.event].line) + ", merged into " +
                                                      take.name});
      continue;
    }
    const std::string whole = event.clip.empty() ? event.reel : event.clip;
    const std::string cut = CutOf(event);
    const bool taken = used.count(cut) != 0;
    const std::string name = taken ? NumberedName(cut, used, &nextNumber) : cut;
    if (name != whole) {
      ++named.renamed;
      // A cut is reported once per name; each numbered clip is its own.
      if (taken || cutReported.insert(whole).second) {
        const std::string why = taken ? " (" + cut + " is taken)" : " (a clip name keeps 8 bytes)";
        named.notices.push_back(Said{event.line, "renamed", Excerpt(whole) + " from " + Excerpt(event.file) + " stored as " + name + why});
      }
    }
    used.insert(name);
    takeOf.emplace(key, named.takes.size());
    named.takes.push_back(Take{e, name});
  }
  return named;
}

int64_t ClockDiff(int64_t b, int64_t a, int64_t day) {
  int64_t d = (b - a) % day;
  if (d < 0) d += day;
  if (d > day / 2) d -= day;
  return d;
}

std::vector<int64_t> RecordGaps(const std::vector<EdlEvent>& events, const std::vector<Take>& takes, int64_t day) {
  std::vector<int64_t> gaps;
  for (size_t t = 1; t < takes.size(); ++t) {
    gaps.push_back(ClockDiff(events[takes[t].event].recIn, events[takes[t - 1].event].recOut, day));
  }
  return gaps;
}

bool Settable(int64_t spacing) {
  return spacing >= INT32_MIN && spacing <= INT32_MAX && spacing != RBN_SPACING_READ && spacing != RBN_SPACING_OFF;
}

int32_t ListSpacing(const std::vector<int64_t>& gaps, const std::function<bool(int32_t)>& lays) {
  if (Settable(gaps[0]) && (gaps[0] >= 0 || lays(static_cast<int32_t>(gaps[0])))) return static_cast<int32_t>(gaps[0]);
  for (const int64_t gap : gaps) {
    if (gap >= 0 && Settable(gap)) return static_cast<int32_t>(gap);
  }
  return 0;
}

}  // namespace rbload
