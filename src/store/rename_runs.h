// The rename counters of a taken full name, and the runs of names that
// earlier adds found taken, kept per clip space (store/master_lookup_add.h
// has the collision rules that use them).
//
// A full name that collides steps three counters, which write characters
// 5, 6 and 7: the names tried after the first depend only on its first
// seven characters (its start), and every add from one start tries them in
// the same order. So an add whose start has been stepped from before would
// collide, one name after the other, with the clips that the earlier adds
// of that start left there, and compare its file with each. A run keeps,
// for one start, how far those names are known to be taken (the counters'
// state after that many steps) and, for each file key among the clips that
// bear them, the state of the first name that a clip of that key bears. An
// add takes the run's end at once when its own file key is not among them,
// and otherwise the state of the first name a clip of its key bears, where
// the step by step rule stops to compare the files. Either way it tries the
// names it would have tried, with the result it would have had, after a
// hash lookup instead of a walk.
//
// Exact, not a guess: a name stops being taken only by a removal. The runs
// hold while the index has removed nothing since they were last seen (its
// count of removals); an add that replaced a clip of its own file and took
// that clip's name keeps them (the name stays taken, by a clip of the same
// file key). Any other removal drops them all. Inserts never free a name,
// and the names past a run's end are looked up one by one as before. Two
// files that are the same ignoring letter case have one key; two keys that
// agree by chance only make the add compare where it need not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <unordered_map>


namespace store_detail {

inline constexpr int kCounterLimit = 36;

inline char CounterChar(int counter) noexcept {
  return static_cast<char>(counter <= 26 ? counter + 64 : counter + 21);
}

struct RenameCounters {
  int first = 0;   // writes index 5
  int second = 0;  // writes index 6
  int third = 0;   // writes index 7

  bool Exhausted() const noexcept { return first > kCounterLimit; }

  // One step, then the characters of the counters that are not 0.
  void StepInto(char* name) noexcept {
    if (second > kCounterLimit) {
      ++first;
      second = 0;
    } else if (third > kCounterLimit) {
      ++second;
      third = 0;
    } else {
      ++third;
    }
    if (first != 0) name[5] = CounterChar(first);
    if (second != 0) name[6] = CounterChar(second);
    if (third != 0) name[7] = CounterChar(third);
  }
};

// The file key of a file name (null reads as the empty one): equal for two
// names that the collision rule's _strnicmp finds equal. Ours folds ASCII
// letters only; the C run time of Windows folds letters as the host's locale
// has them, so there every letter and every byte above 0x7F count as one.
inline uint64_t FileKey(const char* file) noexcept {
  uint64_t key = 14695981039346656037ull;  // FNV-1a
  if (file != nullptr) {
    for (const char* c = file; *c != '\0'; ++c) {
      uint64_t byte = static_cast<unsigned char>(*c);
#if defined(_WIN32)
      if (byte >= 0x80 || ((byte | 0x20) >= 'a' && (byte | 0x20) <= 'z')) byte = 'a';
#else
      if (byte >= 'A' && byte <= 'Z') byte += 'a' - 'A';
#endif
      key = (key ^ byte) * 1099511628211ull;
    }
  }
  return key;
}

// Whether a rename by the counters can give a name that IsSpecialClip
// accepts, which the rule replaces instead of renaming: the reserved names
// all begin with "::" (reelbin/hxclipctl.h), and the counters change no
// character before the sixth.
inline bool MayRenameToSpecial(const char* name) noexcept { return name[0] == ':' && name[1] == ':'; }

class RenameRuns {
  struct Run;

public:
  // Where a rename stands: the counters after some steps, the characters
  // they have written, and the number of steps.
  struct State {
    RenameCounters counters;
    char tail[3] = {};
    uint32_t steps = 0;

    static State Of(const RenameCounters& counters, const char* name, uint32_t steps) noexcept {
      State state{counters, {}, steps};
      std::memcpy(state.tail, name + 5, sizeof state.tail);
      return state;
    }
    void ApplyTo(RenameCounters* to, char* name) const noexcept {
      *to = counters;
      std::memcpy(name + 5, tail, sizeof tail);
    }
  };

  // A start whose adds stop within this many steps keeps no run: they find
  // their names one by one.
  static constexpr uint32_t kRunAfter = 8;

  // One add's rename from one start: what it may skip, and what it learns.
  class Walk {
  public:
    Walk() = default;
    // The state to go on from: the run's end, or the first name a clip of
    // the add's file key bears; no steps when there is no run.
    State Resume() const noexcept {
      if (m_run == nullptr || m_runs->m_generation != m_generation) return State{};
      const auto first = m_run->firstOf.find(m_fileKey);
      return first != m_run->firstOf.end() ? first->second : m_run->end;
    }
    // The name of state at is taken by a clip of file key key, and the step
    // from it gives next. Only a step at the run's end teaches it anything;
    // with no run yet, the first steps wait for the add to go past them.
    // It cannot fail: out of memory, the runs are dropped, since the add
    // may already have removed a clip it replaces.
    void Passed(const State& at, uint64_t key, const State& next) noexcept {
      // A callback that changed the store (against the rules) may have
      // dropped the runs under this walk: it learns nothing more.
      if (m_runs == nullptr || m_runs->m_generation != m_generation) return;
      try {
        if (m_run != nullptr) {
          Extend(at, key, next);
          return;
        }
        if (at.steps != m_waiting + 1) return;
        if (m_waiting + 1 < kRunAfter) {
          m_wait[m_waiting++] = Waiting{at, key};
          return;
        }
        const auto [made, fresh] = m_runs->m_runs.try_emplace(m_start);
        if (!fresh) {
          // Made meanwhile, by an add from a callback: left to that one.
          m_runs = nullptr;
          return;
        }
        m_run = &made->second;
        m_run->end = m_wait[0].at;
        for (uint32_t i = 0; i < m_waiting; ++i) {
          Extend(m_wait[i].at, m_wait[i].key, i + 1 < m_waiting ? m_wait[i + 1].at : at);
        }
        Extend(at, key, next);
      } catch (...) {
        m_runs->Drop();
        m_runs = nullptr;
      }
    }

  private:
    friend class RenameRuns;
    struct Waiting {
      State at;
      uint64_t key = 0;
    };
    void Extend(const State& at, uint64_t key, const State& next) {
      if (at.steps != m_run->end.steps) return;
      if (m_run->firstOf.try_emplace(key, at).second) ++m_runs->m_entries;
      m_run->end = next;
    }

    RenameRuns* m_runs = nullptr;  // none: the walk learns nothing
    Run* m_run = nullptr;
    uint64_t m_start = 0;
    uint64_t m_fileKey = 0;
    uint64_t m_generation = 0;
    uint32_t m_waiting = 0;
    Waiting m_wait[kRunAfter - 1];
  };

  // The runs as they stand after the index's count of removals has reached
  // removals: dropped when it has removed anything since they were seen.
  void Sync(uint64_t removals) noexcept {
    if (removals == m_removals) return;
    Drop();
    m_removals = removals;
  }
  // The walk of an add from the start of name (its first seven characters)
  // with a file of file key fileKey, once the runs are in sync. Runs that
  // have grown past most entries are dropped first: they hold at most an
  // entry per name stepped past, and an input that steps from many starts
  // over the same names could make them outgrow the store.
  Walk Begin(const char* name, uint64_t fileKey, size_t most) noexcept {
    if (m_entries > most) Drop();
    Walk walk;
    walk.m_runs = this;
    walk.m_generation = m_generation;
    walk.m_fileKey = fileKey;
    for (size_t i = 0; i < 7; ++i) walk.m_start = walk.m_start << 8 | static_cast<unsigned char>(name[i]);
    const auto run = m_runs.find(walk.m_start);
    if (run != m_runs.end()) walk.m_run = &run->second;
    return walk;
  }
  // An add that found the runs in sync at from removals has brought the
  // index's count to to by replacing one clip of its own file under the
  // name it takes: every run still holds.
  void KeptThrough(uint64_t from, uint64_t to) noexcept {
    if (m_removals == from) m_removals = to;
  }

private:
  struct Run {
    State end;  // the first name not known to be taken
    std::unordered_map<uint64_t, State> firstOf;
  };

  void Drop() noexcept {
    m_runs.clear();
    m_entries = 0;
    ++m_generation;
  }

  std::unordered_map<uint64_t, Run> m_runs;  // by start, its seven bytes
  uint64_t m_removals = 0;
  size_t m_entries = 0;       // in every run's firstOf
  uint64_t m_generation = 0;  // counts the drops
};

}  // namespace store_detail
