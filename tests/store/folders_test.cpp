// The folder table on its own: each folder kept once and found again by
// its exact bytes, however many have come and gone around it, and a folder
// that cannot be allocated changes nothing.
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/folders.h"
#include "support/alloc_failure.h"

namespace {

using Folder = Folders::Folder;

std::string TextOf(const Folder* folder) { return std::string(folder->Text(), folder->Length()); }

// What the table must hold: each folder's entry and its clips.
struct Held {
  const Folder* folder;
  uint32_t refs;
};

// Every folder of the model is found as the entry it has, and the table
// holds nothing else.
void ExpectHolds(Folders& table, const std::map<std::string, Held>& model) {
  ASSERT_EQ(table.Count(), model.size());
  uint64_t refs = 0;
  for (const auto& [text, held] : model) {
    const Folder* found = table.Acquire(text.data(), static_cast<uint32_t>(text.size()));
    EXPECT_EQ(found, held.folder) << text;
    EXPECT_EQ(TextOf(found), text);
    Folders::Release(found);
    refs += held.refs;
  }
  EXPECT_EQ(table.Count(), model.size());
  EXPECT_EQ(table.References(), refs);
}

}  // namespace

TEST(Folders, EachFolderIsKeptOnceByItsExactBytes) {
  struct Case {
    std::vector<std::string> acquired;
    size_t folders;
  };
  for (const Case& c : std::vector<Case>{
           {{"/srv/media/", "/srv/media/"}, 1},
           {{"/srv/media/", "/srv/Media/"}, 2},  // letter case counts
           {{"/srv/media/", "/srv/media/a/", "/srv/"}, 3},
           {{"C:\\media\\", "C:/media/"}, 2},
           {{"/", "/", "/"}, 1},
           {{std::string("/a\0b/", 5), std::string("/a\0c/", 5)}, 2},  // every byte counts, a zero too
       }) {
    SCOPED_TRACE(c.acquired.front());
    Folders table;
    std::map<std::string, const Folder*> first;
    for (const std::string& text : c.acquired) {
      const Folder* folder = table.Acquire(text.data(), static_cast<uint32_t>(text.size()));
      EXPECT_EQ(TextOf(folder), text);
      const auto [at, fresh] = first.emplace(text, folder);
      if (!fresh) {
        EXPECT_EQ(folder, at->second);
      }
    }
    EXPECT_EQ(table.Count(), c.folders);
    EXPECT_EQ(table.References(), c.acquired.size());
    // Each acquire let go again empties the table.
    for (const std::string& text : c.acquired) Folders::Release(first.at(text));
    EXPECT_EQ(table.Count(), 0u);
  }
}

// Adds and removals at random over many folders, so that the table grows
// and its runs of probes close over removed folders again and again: every
// folder still held stays found as its own entry.
TEST(Folders, EveryHeldFolderStaysFoundThroughGrowthAndRemovals) {
  for (const uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    std::vector<std::string> texts;
    for (int i = 0; i < 400; ++i) {
      // Some share long starts, some are short, some differ in one byte.
      texts.push_back("/srv/media/projects/bin_" + std::to_string(i % 97) + "/" + std::string(static_cast<size_t>(i % 5), 'x') + "/");
      if (i % 7 == 0) texts.back() = std::to_string(i) + "/";
    }
    Folders table;
    std::map<std::string, Held> model;
    for (int step = 0; step < 3000; ++step) {
      const std::string& text = texts[random() % texts.size()];
      auto at = model.find(text);
      // Mostly acquires while the table is small, then about as many
      // releases, so that it grows and shrinks.
      const bool release = at != model.end() && random() % 100 < (step < 1500 ? 30u : 70u);
      if (release) {
        Folders::Release(at->second.folder);
        if (--at->second.refs == 0) model.erase(at);
      } else {
        const Folder* folder = table.Acquire(text.data(), static_cast<uint32_t>(text.size()));
        if (at == model.end()) {
          model.emplace(text, Held{folder, 1});
        } else {
          ASSERT_EQ(folder, at->second.folder) << text;
          ++at->second.refs;
        }
      }
      if (step % 50 == 0) {
        SCOPED_TRACE(step);
        ASSERT_NO_FATAL_FAILURE(ExpectHolds(table, model));
      }
    }
    ASSERT_NO_FATAL_FAILURE(ExpectHolds(table, model));
    for (auto& [text, held] : model) {
      while (held.refs-- > 0) Folders::Release(held.folder);
    }
    EXPECT_EQ(table.Count(), 0u);
  }
}

TEST(Folders, AFolderThatCannotBeAllocatedChangesNothing) {
  // 12 folders fill the first 16 slots to their bound of four in five: the
  // 13th makes them grow to 24.
  std::vector<std::string> texts;
  for (int i = 0; i < 12; ++i) texts.push_back("/media/folder_" + std::to_string(100 + i) + "/");
  const std::string next = "/media/another/";
  struct Case {
    const char* what;
    size_t held;      // folders acquired before
    size_t failing;   // the allocation that fails
  };
  for (const Case& c : std::vector<Case>{
           {"the first tags", 0, 16},
           {"the first slots", 0, 16 * sizeof(Folder*)},
           {"the entry", 3, sizeof(Folder) + next.size()},
           {"the grown tags", 12, 24},
           {"the grown slots", 12, 24 * sizeof(Folder*)},
       }) {
    SCOPED_TRACE(c.what);
    for (const size_t growth : {size_t{16}, size_t{24}, 16 * sizeof(Folder*), 24 * sizeof(Folder*)}) {
      ASSERT_NE(sizeof(Folder) + next.size(), growth);
    }
    Folders table;
    std::map<std::string, Held> model;
    for (size_t i = 0; i < c.held; ++i) {
      model.emplace(texts[i], Held{table.Acquire(texts[i].data(), static_cast<uint32_t>(texts[i].size())), 1});
    }
    rbtest::FailNextAllocationOf(c.failing);
    EXPECT_THROW(table.Acquire(next.data(), static_cast<uint32_t>(next.size())), std::bad_alloc);
    EXPECT_TRUE(rbtest::AllocationFailed());
    ASSERT_NO_FATAL_FAILURE(ExpectHolds(table, model));
    // The same acquire with memory to spare succeeds.
    const Folder* folder = table.Acquire(next.data(), static_cast<uint32_t>(next.size()));
    EXPECT_EQ(TextOf(folder), next);
    model.emplace(next, Held{folder, 1});
    ASSERT_NO_FATAL_FAILURE(ExpectHolds(table, model));
    for (auto& [text, held] : model) Folders::Release(held.folder);
  }
}
