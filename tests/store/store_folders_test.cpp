// A store's folder table holds exactly the folders of the clips it stores,
// through every way a clip comes and goes: adds, replacement by the same
// file, renames of taken names, deletes, marks, the set-points edit (also
// refused or out of memory), an add out of memory, and emptying.
#include <functional>
#include <map>
#include <new>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <reelbin/reelbin.h>

#include "store/master_lookup.h"
#include "support/alloc_failure.h"
#include "support/test_support.h"

using rbtest::FileOf;
using rbtest::MakeClip;
using rbtest::NameOf;

namespace {

// A path in bin n of a project: long enough to be kept in pieces.
std::string PathIn(int bin, const char* leaf) {
  return "/srv/media/projects/news_/bin_000" + std::to_string(bin) + "/" + leaf + ".mxf";
}
std::string FolderOf(const std::string& path) { return path.substr(0, path.find_last_of("/\\") + 1); }

using Stored = std::map<std::string, std::string>;  // clip name -> file name

class StoreFolders : public ::testing::Test {
protected:
  StoreFolders() {
    m_callbacks.add = {&OnAdd, reinterpret_cast<intptr_t>(this)};
    m_store.SetOwner(this, &m_callbacks);
  }

  void Add(const char* name, const std::string& file) {
    CMasterClip clip = MakeClip(name, file.c_str());
    ASSERT_EQ(m_store.AddClip(&clip, StoreFlag::kNotify), 0u);
  }

  // The clips as a walk copies them out, and the table beside them: one
  // folder for each distinct folder among them, one reference a clip.
  void ExpectStored(const Stored& expected) {
    Stored stored;
    std::set<std::string> folders;
    CMasterClip a;
    CMasterClip b;
    const CMasterClip* after = nullptr;
    CMasterClip* into = &a;
    while (m_store.StepAfter(after, into)) {
      stored[NameOf(*into)] = FileOf(*into);
      folders.insert(FolderOf(FileOf(*into)));
      after = into;
      into = into == &a ? &b : &a;
    }
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(m_store.Clips().FolderTable().Count(), folders.size());
    EXPECT_EQ(m_store.Clips().FolderTable().References(), stored.size());
  }

  static intptr_t OnAdd(intptr_t user, void*, CMasterClip*) { return reinterpret_cast<StoreFolders*>(user)->m_refuse; }

  intptr_t m_refuse = 0;
  ClipCallbacks m_callbacks;
  CMasterLookup m_store;
};

}  // namespace

TEST_F(StoreFolders, TheTableHoldsExactlyTheStoredClipsFolders) {
  const std::string a1 = PathIn(1, "a"), b1 = PathIn(1, "b"), c2 = PathIn(2, "c"), x3 = PathIn(3, "x");
  const std::string c4 = PathIn(4, "c"), a5 = PathIn(5, "a"), d6 = PathIn(6, "d"), c7 = PathIn(7, "c");
  // An add of a clip whose folder cannot be allocated: it throws, and
  // nothing changes.
  auto failingFolder = [](const std::string& path) {
    rbtest::FailNextAllocationOf(sizeof(Folders::Folder) + FolderOf(path).size());
  };
  struct Step {
    const char* what;
    std::function<void()> run;
    Stored after;
  };
  const std::vector<Step> steps{
      {"adds", [&] { Add("A", a1); Add("B", b1); Add("C", c2); }, {{"A", a1}, {"B", b1}, {"C", c2}}},
      {"the same file replaces", [&] { Add("A", a1); }, {{"A", a1}, {"B", b1}, {"C", c2}}},
      {"another file is renamed", [&] { Add("A", x3); }, {{"A", a1}, {"AAAAAAAA", x3}, {"B", b1}, {"C", c2}}},
      {"a delete",
       [&] {
         CMasterClip clip = MakeClip("B");
         m_store.DelClip(&clip, StoreFlag::kNotify);
       },
       {{"A", a1}, {"AAAAAAAA", x3}, {"C", c2}}},
      {"a mark", [&] { EXPECT_TRUE(m_store.Remark(MakeClip("C"), 1)); }, {{"A", a1}, {"AAAAAAAA", x3}, {"C", c2}}},
      {"a set-points edit",
       [&] {
         CMasterClip changed = MakeClip("C", c4.c_str());
         EXPECT_EQ(m_store.ChangeClip("C", &changed, StoreFlag::kNotify), 0u);
       },
       {{"A", a1}, {"AAAAAAAA", x3}, {"C", c4}}},
      {"a refused set-points edit",
       [&] {
         CMasterClip changed = MakeClip("A", a5.c_str());
         m_refuse = 1;
         EXPECT_EQ(m_store.ChangeClip("A", &changed, StoreFlag::kNotify), 1u);
         m_refuse = 0;
       },
       {{"A", a1}, {"AAAAAAAA", x3}, {"C", c4}}},
      {"an add out of memory",
       [&] {
         CMasterClip clip = MakeClip("D", d6.c_str());
         failingFolder(d6);
         EXPECT_THROW(m_store.AddClip(&clip, StoreFlag::kNotify), std::bad_alloc);
         EXPECT_TRUE(rbtest::AllocationFailed());
       },
       {{"A", a1}, {"AAAAAAAA", x3}, {"C", c4}}},
      {"a set-points edit out of memory",
       [&] {
         CMasterClip changed = MakeClip("C", c7.c_str());
         failingFolder(c7);
         EXPECT_THROW(m_store.ChangeClip("C", &changed, StoreFlag::kNotify), std::bad_alloc);
         EXPECT_TRUE(rbtest::AllocationFailed());
       },
       {{"A", a1}, {"AAAAAAAA", x3}, {"C", c4}}},
      {"emptying", [&] { m_store.Destroy(); }, {}},
      {"adds after emptying", [&] { Add("E", a1); Add("F", a5); }, {{"E", a1}, {"F", a5}}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.run();
    ASSERT_NO_FATAL_FAILURE(ExpectStored(step.after));
  }
}
