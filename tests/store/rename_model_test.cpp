// The names an add gives a colliding clip, against a plain model of the
// collision rule: a map of names to files, a name lookup by the candidate
// and its first eight characters, and the rename written out step by step.
// Crowded stems make the store skip names its earlier adds found taken;
// the model never skips, so every name it gives is the rule's own.
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <reelbin/reelbin.h>

#include "store/master_lookup.h"

namespace {

bool SameFileIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

char CounterLetter(int value) {
  if (value <= 26) return static_cast<char>('A' + value - 1);
  if (value <= 36) return static_cast<char>('0' + value - 27);
  return ':';
}

// The rule's three counters, characters 5, 6 and 7 of the name: one step,
// then the characters of the counters that are not 0.
struct Counters {
  int first = 0;
  int second = 0;
  int third = 0;

  void StepInto(std::string& name) {
    if (second > 36) {
      ++first;
      second = 0;
    } else if (third > 36) {
      ++second;
      third = 0;
    } else {
      ++third;
    }
    if (first != 0) name[5] = CounterLetter(first);
    if (second != 0) name[6] = CounterLetter(second);
    if (third != 0) name[7] = CounterLetter(third);
  }
};

class Model {
public:
  using Clips = std::map<std::string, std::string>;  // name -> file, ordered as unsigned bytes

  // The name the clip is stored under.
  std::string Add(std::string name, const std::string& file) {
    if (name.size() > 8) name.resize(8);
    if (m_clips.empty()) {
      m_clips[name] = file;
      return name;
    }
    Counters counters;
    for (auto colliding = Lookup(name); colliding != m_clips.end(); colliding = Lookup(name)) {
      if (SameFileIgnoringCase(colliding->second, file)) {
        Remove(colliding->first);
        continue;
      }
      const bool full = name.size() >= 8 && name[7] != ' ';
      if (IsSpecialClip(name.c_str()) != 0 || (full && counters.first > 36)) {
        if (!Remove(name)) break;
        continue;
      }
      if (full) {
        counters.StepInto(name);
      } else {
        for (size_t i = 0; i < 8 && i < name.size(); ++i) {
          if (name[i] == ' ') name[i] = '_';
        }
        while (name.size() < 8) name += 'A';
      }
    }
    EXPECT_EQ(m_clips.count(name), 0u) << name;
    m_clips[name] = file;
    return name;
  }

  // Removal by the first eight characters of a name.
  bool Remove(const std::string& name) {
    const std::string key = name.substr(0, 8);
    const auto found = Lookup(key);
    if (found == m_clips.end() || std::strncmp(found->first.c_str(), name.c_str(), 8) != 0) return false;
    m_clips.erase(found);
    return true;
  }

  const Clips& clips() const { return m_clips; }

private:
  Clips::iterator Lookup(const std::string& key) {
    if (m_clips.empty()) return m_clips.end();
    auto candidate = m_clips.upper_bound(key);
    if (candidate != m_clips.begin()) --candidate;
    const size_t n = key.size() < 8 ? key.size() : 8;
    return candidate->first.compare(0, n, key, 0, n) == 0 && candidate->first.size() >= n ? candidate : m_clips.end();
  }

  Clips m_clips;
};

// The library's store and the model, fed the same calls.
class Pair {
public:
  Pair() = default;
  // Emptied quietly: the store's own emptying pauses a millisecond a clip.
  ~Pair() {
    m_store.SetClipSpacing(RBN_SPACING_OFF);
    CMasterClip clip;
    for (size_t left = m_store.Count(); left != 0 && m_store.FindNextClip("", &clip, 0) != CMasterLookup::kNotFound;
         --left) {
      m_store.DelClip(&clip, StoreFlag::kQuiet);
    }
  }
  Pair(const Pair&) = delete;
  Pair& operator=(const Pair&) = delete;

  std::string Add(const std::string& name, const std::string& file) {
    CMasterClip clip;
    clip.SetClipName(name.c_str());
    clip.SetName(file.c_str());
    clip.Record().dwSrcOut = 250;
    EXPECT_EQ(m_store.AddClip(&clip, StoreFlag::kNotify), 0u);
    const std::string stored = clip.Record().pszClip;
    EXPECT_EQ(stored, m_model.Add(name, file)) << "adding " << name << " from " << file;
    return stored;
  }
  void Delete(const std::string& name) {
    CMasterClip clip;
    clip.SetClipName(name.c_str());
    m_store.DelClip(&clip, StoreFlag::kNotify);
    m_model.Remove(name);
  }
  // Every stored name and file, in order, as the model has them.
  void ExpectSame() {
    Model::Clips stored;
    const auto& index = m_store.Clips();
    for (auto at = index.First(); at != index.End(); at = index.Next(at)) {
      stored[ClipIndex::ClipName(at)] = ClipIndex::FileName(at).Text();
    }
    ASSERT_EQ(stored, m_model.clips());
  }
  size_t Count() const { return m_store.Count(); }

private:
  CMasterLookup m_store;
  Model m_model;
};

}  // namespace

// Random adds, some from a file already stored (its letter case changed),
// and a few deletes, over stems crowded enough for long renames.
TEST(RenameModel, CrowdedStemsGetTheRulesNames) {
  struct Case {
    const char* prefix;    // every name begins with it
    const char* alphabet;  // the rest, 0 to 8 - prefix characters
    int adds;
    int reusePercent;   // adds from the file of an earlier add
    int deletePercent;  // deletes of a stored name instead of an add
  };
  for (const Case& c : std::vector<Case>{{"", "AB", 3000, 15, 1},
                                         {"", "A B", 2000, 10, 2},
                                         {"Q", "Q", 6000, 0, 0},
                                         {"Q", "Q", 4000, 30, 0},
                                         {"R", "R", 4000, 5, 3},
                                         {"::BLA", "CKA", 1500, 10, 1},
                                         {"::tes", "Tt", 1500, 10, 1},
                                         {"", "ab\xe9", 2000, 10, 1}}) {
    for (uint32_t seed : {1u, 2u}) {
      SCOPED_TRACE(std::string(c.prefix) + "/" + c.alphabet + " seed " + std::to_string(seed));
      std::mt19937 random(seed);
      auto below = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
      Pair pair;
      std::vector<std::string> files;
      std::vector<std::string> stored;
      const auto prefix = static_cast<int>(std::strlen(c.prefix));
      const auto letters = static_cast<int>(std::strlen(c.alphabet));
      for (int i = 0; i < c.adds && !::testing::Test::HasFailure(); ++i) {
        if (!stored.empty() && below(100) < c.deletePercent) {
          pair.Delete(stored[static_cast<size_t>(below(static_cast<int>(stored.size())))]);
          continue;
        }
        std::string name = c.prefix;
        const int more = (prefix == 0 ? 1 : 0) + below(9 - prefix - (prefix == 0 ? 1 : 0));
        for (int k = 0; k < more; ++k) name += c.alphabet[below(letters)];
        std::string file;
        if (!files.empty() && below(100) < c.reusePercent) {
          file = files[static_cast<size_t>(below(static_cast<int>(files.size())))];
          for (char& ch : file) {
            if (ch >= 'a' && ch <= 'z' && below(2) == 0) ch = static_cast<char>(ch - 'a' + 'A');
          }
        } else {
          file = "/media/take_" + std::to_string(i) + ".mov";
          files.push_back(file);
        }
        stored.push_back(pair.Add(name, file));
      }
      pair.ExpectSame();
    }
  }
}

// The names the rule tries from a full name, in order, until the first
// counter passes 36.
std::vector<std::string> NamesTried(std::string name) {
  std::vector<std::string> tried;
  Counters counters;
  while (counters.first <= 36) {
    counters.StepInto(name);
    tried.push_back(name);
  }
  return tried;
}

// Once every name of a stem is taken, an add replaces the clip that bears
// the last name tried, however often it comes; a file that some clip deep
// in the stem has (in other letters' case) replaces that clip instead.
TEST(RenameModel, ExhaustedStemReplacesTheLastNameTried) {
  Pair pair;
  pair.Add("XYZWVuvX", "/media/start.mov");
  std::map<std::string, std::string> taken;
  for (const std::string& name : NamesTried("XYZWVuvX")) {
    if (taken.count(name) != 0 || name == "XYZWVuvX") continue;
    taken[name] = "/media/" + name + ".mov";
    ASSERT_EQ(pair.Add(name, taken[name]), name);
  }
  const size_t count = pair.Count();
  struct Case {
    const char* file;
    const char* stored;
  };
  for (const Case& c : std::vector<Case>{{"/MEDIA/XYZWVuvQ.MOV", "XYZWVuvQ"},
                                         {"/media/xyzwva0b.mov", "XYZWVA0B"},
                                         {"/media/xyzwvuvq.mov", "XYZWVuvQ"},
                                         {"/media/one.mov", "XYZWV:::"},
                                         {"/media/two.mov", "XYZWV:::"},
                                         {"/MEDIA/XYZWVA0B.mov", "XYZWVA0B"},
                                         {"/media/three.mov", "XYZWV:::"}}) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(pair.Add("XYZWVuvX", c.file), c.stored);
    EXPECT_EQ(pair.Count(), count);
  }
  pair.ExpectSame();
}

// Names that earlier adds from one start took: a delete frees one of them
// for the next add, and a clip of the new clip's own file among them is the
// one it replaces.
TEST(RenameModel, DeletesAndOwnFilesAmongRenamedNames) {
  struct Case {
    const char* deleted;  // "" for none
    const char* file;     // of the next add of P
    const char* stored;
  };
  for (const Case& c : std::vector<Case>{{"", "/media/new.mov", "PAAAAAA0"},
                                         {"PAAAAAAE", "/media/new.mov", "PAAAAAAE"},
                                         {"PAAAAAAA", "/media/new.mov", "PAAAAAAA"},
                                         {"PAAAAAAY", "/media/new.mov", "PAAAAAAY"},
                                         {"P", "/media/new.mov", "PAAAAAA0"},
                                         {"", "/MEDIA/P_10.MOV", "PAAAAAAJ"},
                                         {"", "/media/p_0.mov", "PAAAAAA0"},
                                         {"PAAAAAAC", "/media/p_20.mov", "PAAAAAAC"}}) {
    SCOPED_TRACE(std::string(c.deleted) + " " + c.file);
    Pair pair;
    // P, then PAAAAAAA, then PAAAAAAB (the first step writes the A it has)
    // up to PAAAAAAZ. A P that replaces P still finds PAAAAAAA, and renames.
    for (int i = 0; i <= 26; ++i) pair.Add("P", "/media/p_" + std::to_string(i) + ".mov");
    if (*c.deleted != '\0') pair.Delete(c.deleted);
    EXPECT_EQ(pair.Add("P", c.file), c.stored);
    pair.ExpectSame();
  }
}
