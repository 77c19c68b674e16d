// Thread stress: eight threads work on two shared clip spaces at once with
// mixed calls, commands and callbacks; one thread counts a shared handle up
// and down; two threads open and close clip spaces of their own. Built with
// ThreadSanitizer (preset clang-tsan) it must report nothing; in every build
// the clip spaces must come out whole: every invariant holds, and the clips
// each thread added and deleted balance against what is stored at the end.
//
// Each worker names its clips with its own letter and a counter, so names
// never collide and each worker knows exactly which of its clips must be
// stored. The first clip space's callbacks refuse names ending in 'Z', read
// their own clip space and act on the second one, under names of their own
// ('~' and a number) of which at most one is stored at a time.
//
// REELBIN_STRESS_SECONDS sets how long the workers run (default 2).
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <reelbin/hxutil.h>
#include <reelbin/reelbin.h>

#include "support/store_check.h"
#include "support/test_support.h"

namespace {

constexpr int kWorkers = 8;
constexpr int kSpaces = 2;

double StressSeconds() {
  const char* text = std::getenv("REELBIN_STRESS_SECONDS");
  const double seconds = text != nullptr ? std::atof(text) : 0.0;
  return seconds > 0 ? seconds : 2.0;
}

void Discard(void*, uint32_t, const char*) {}

// What the first clip space's callbacks do to the second.
struct Relay {
  void* target = nullptr;
  std::atomic<uint32_t> next{0};
  std::atomic<uint32_t> refused{0};
  std::atomic<uint32_t> read{0};
};

std::string RelayName(uint32_t n) { return "~" + std::to_string(n % 10000000u); }

intptr_t OnAdd(intptr_t user, void* handle, CMasterClip* clip) {
  auto* relay = reinterpret_cast<Relay*>(user);
  const char* name = clip->Record().pszClip;
  const size_t length = name != nullptr ? std::strlen(name) : 0;
  if (length != 0 && name[length - 1] == 'Z') {
    relay->refused.fetch_add(1, std::memory_order_relaxed);
    return 1;
  }
  // Reads its own clip space: the lock is this thread's already.
  char key[9] = {};
  std::memcpy(key, name, length < 8 ? length : 8);
  CMasterClip found;
  rbnFindClip(handle, 0, key, &found);
  relay->read.fetch_add(1, std::memory_order_relaxed);
  return 0;
}

intptr_t OnDelete(intptr_t user, void*, CMasterClip*) {
  auto* relay = reinterpret_cast<Relay*>(user);
  // One relay clip in the other clip space at a time: add the next, delete
  // the one before. Callbacks of one clip space run one at a time (its lock),
  // so the numbers follow each other.
  const uint32_t n = relay->next.fetch_add(1, std::memory_order_relaxed);
  CMasterClip added = rbtest::MakeClip(RelayName(n + 1).c_str(), "relay", 0, 10);
  rbnAddClip(relay->target, &added);
  CMasterClip gone = rbtest::MakeClip(RelayName(n).c_str());
  rbnDelClip(relay->target, &gone);
  return 0;
}

void PutPacket(std::vector<unsigned char>& packet, size_t offset, uint32_t value) {
  std::memcpy(packet.data() + offset, &value, sizeof value);
}

std::vector<unsigned char> MakePacket(uint32_t size, uint32_t cls, uint32_t code, uint32_t flags, const std::string& clip) {
  std::vector<unsigned char> packet(size, 0);
  PutPacket(packet, offsetof(MODECMD, dwTag), MODECMD_TAG);
  PutPacket(packet, offsetof(MODECMD, dwSize), size);
  PutPacket(packet, offsetof(MODECMD, dwClass), cls);
  PutPacket(packet, offsetof(MODECMD, dwCode), code);
  PutPacket(packet, offsetof(MODECMD, dwFlags), flags);
  std::memcpy(packet.data() + offsetof(MODECMD, szClip), clip.data(), clip.size() < 9 ? clip.size() : 9);
  return packet;
}

struct Worker {
  int index = 0;
  void* spaces[kSpaces] = {};
  std::set<std::string> live[kSpaces];  // this worker's clips that must be stored
  uint32_t counter = 0;
  std::vector<std::string> faults;
  std::filesystem::path edl;

  // Eight characters: the worker's letter and a counter; every 16th ends in
  // 'Z' and is refused by the first clip space's add callback.
  std::string NewName() {
    static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXY";
    std::string name(1, static_cast<char>('a' + index));
    uint32_t n = ++counter;
    for (int i = 0; i < 7; ++i, n /= 35) name.push_back(kDigits[n % 35]);
    if (counter % 16 == 0) name.back() = 'Z';
    return name;
  }
  bool Refused(int space, const std::string& name) const { return space == 0 && name.back() == 'Z'; }
  void Fault(const std::string& what) {
    if (faults.size() < 20) faults.push_back(what);
  }

  void Step(std::mt19937& random) {
    auto pick = [&random](size_t n) { return static_cast<uint32_t>(random() % n); };
    const int space = static_cast<int>(pick(kSpaces));
    void* handle = spaces[space];
    std::set<std::string>& mine = live[space];
    const std::string some = mine.empty() ? std::string() : *std::next(mine.begin(), static_cast<std::ptrdiff_t>(pick(mine.size())));
    switch (pick(14)) {
      case 0: case 1: case 2: {
        const std::string name = NewName();
        CMasterClip clip = rbtest::MakeClip(name.c_str(), name.c_str(), 0, 100 + pick(100));
        const uint32_t status = rbnAddClip(handle, &clip);
        if (status == RBN_OK && !Refused(space, name)) {
          mine.insert(name);
        } else if (status != RBN_E_NOT_ADDED || !Refused(space, name)) {
          Fault("add " + name + " answered " + std::to_string(status));
        }
        break;
      }
      case 3: case 4: {
        if (some.empty()) break;
        CMasterClip clip = rbtest::MakeClip(some.c_str());
        if (rbnDelClip(handle, &clip) != RBN_OK || rbtest::NameOf(clip) != some) Fault("delete " + some);
        mine.erase(some);
        break;
      }
      case 5: {
        if (some.empty()) break;
        std::string key = some;
        CMasterClip clip;
        rbnFindClip(handle, 0x10, key.data(), &clip);
        if (rbtest::NameOf(clip) != some) Fault("find " + some);
        break;
      }
      case 6: {
        CMasterClip clip;
        for (uint32_t restart = 1, n = 0; n < 8 && rbnGetClip(handle, &clip, restart, pick(2)) == RBN_OK;
             restart = 0, ++n) {
        }
        break;
      }
      case 7: {
        // The command add and the command delete of clips of its own.
        if (pick(2) == 0 || some.empty()) {
          const std::string name = NewName();
          auto packet = MakePacket(120, MC_ADD, 0, MCF_NAME | MCF_POS | MCF_IN | MCF_OUT, name);
          PutPacket(packet, offsetof(MODECMD, dwOut), 50);
          rbnSetMode(handle, reinterpret_cast<MODECMD*>(packet.data()));
          if (!Refused(space, name)) mine.insert(name);
        } else {
          auto packet = MakePacket(100, MC_DELETE, 0, MCF_NAME, some);
          if (rbnSetMode(handle, reinterpret_cast<MODECMD*>(packet.data())) != RBN_OK) Fault("command delete " + some);
          mine.erase(some);
        }
        break;
      }
      case 8: {
        if (some.empty()) break;
        auto packet = MakePacket(300, MC_GET, MC_CODE_POINTS, 0, some);
        if (rbnSetMode(handle, reinterpret_cast<MODECMD*>(packet.data())) != 1) Fault("find query " + some);
        auto step = MakePacket(300, MC_GET, pick(2) == 0 ? MC_CODE_FIRST : MC_CODE_NEXT, 0, "");
        rbnSetMode(handle, reinterpret_cast<MODECMD*>(step.data()));
        break;
      }
      case 9: {
        if (some.empty()) break;
        // A new in point: the clip is removed and added again, quietly.
        auto packet = MakePacket(100, MC_SET, MC_CODE_POINTS, MCF_NAME | MCF_IN, some);
        PutPacket(packet, offsetof(MODECMD, dwIn), static_cast<uint32_t>(pick(50)));
        rbnSetMode(handle, reinterpret_cast<MODECMD*>(packet.data()));
        break;
      }
      case 10:
        if (pick(4) == 0) {
          rbnMarkAllClips(handle);
        } else if (!some.empty()) {
          rbnUnMarkClip(handle, some.c_str());
        }
        break;
      case 11: {
        static const int32_t kSpacings[] = {300, 0, 25, RBN_SPACING_OFF, -1};
        rbnSetClipSpacing(handle, kSpacings[pick(5)]);
        rbnTranslate(handle, 1, static_cast<uint32_t>(pick(5000)));
        break;
      }
      case 12: {
        auto poll = MakePacket(90, MC_GET, MC_CODE_STAMP, 0, "");
        rbnSetMode(handle, reinterpret_cast<MODECMD*>(poll.data()));
        if (pick(8) == 0) rbnWriteEdl(handle, edl.string().c_str(), nullptr, nullptr);
        break;
      }
      default:
        rbnTranslate(handle, 0, static_cast<uint32_t>(random()));
        break;
    }
  }
};

}  // namespace

TEST(ThreadStress, SharedClipSpacesComeOutWhole) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(StressSeconds());
  hxSetLogSink(&Discard, nullptr);
  const std::filesystem::path dir = rbtest::ScratchDir("stress");

  void* spaces[kSpaces] = {rbnOpen(nullptr, nullptr, nullptr), rbnOpen(nullptr, nullptr, nullptr)};
  ASSERT_NE(spaces[0], nullptr);
  ASSERT_NE(spaces[1], nullptr);
  Relay relay;
  relay.target = spaces[1];
  rbnSetAddCallback(spaces[0], reinterpret_cast<intptr_t>(&relay), &OnAdd);
  rbnSetDelCallback(spaces[0], reinterpret_cast<intptr_t>(&relay), &OnDelete);
  CMasterClip first = rbtest::MakeClip(RelayName(0).c_str(), "relay", 0, 10);
  ASSERT_EQ(rbnAddClip(spaces[1], &first), RBN_OK);

  std::vector<Worker> workers(kWorkers);
  std::vector<std::thread> threads;
  std::atomic<uint64_t> steps{0};
  for (int i = 0; i < kWorkers; ++i) {
    Worker& worker = workers[static_cast<size_t>(i)];
    worker.index = i;
    worker.spaces[0] = spaces[0];
    worker.spaces[1] = spaces[1];
    worker.edl = dir / ("worker" + std::to_string(i) + ".edl");
    threads.emplace_back([&worker, &steps, &relay, deadline] {
      std::mt19937 random(static_cast<uint32_t>(worker.index) * 7919u + 13u);
      uint64_t done = 0;
      for (; std::chrono::steady_clock::now() < deadline; ++done) {
        worker.Step(random);
        // The callback pair is set again now and then, while others call in.
        if (done % 97 == 0 && worker.index == 0) {
          rbnSetAddCallback(worker.spaces[0], reinterpret_cast<intptr_t>(&relay), &OnAdd);
        }
      }
      steps += done;
    });
  }
  std::atomic<uint32_t> shareFaults{0};
  std::atomic<uint64_t> shares{0};
  threads.emplace_back([&] {
    for (; std::chrono::steady_clock::now() < deadline; ++shares) {
      if (rbnOpen(spaces[0], nullptr, nullptr) != spaces[0]) ++shareFaults;
      if (rbnClose(spaces[0]) != RBN_OK) ++shareFaults;
      std::this_thread::yield();
    }
  });
  std::atomic<uint32_t> ownFaults{0};
  std::atomic<uint64_t> owns{0};
  for (int i = 0; i < 2; ++i) {
    threads.emplace_back([&, i] {
      for (; std::chrono::steady_clock::now() < deadline; ++owns) {
        void* own = rbnOpen(nullptr, nullptr, nullptr);
        if (own == nullptr || own == spaces[0] || own == spaces[1]) {
          ++ownFaults;
          continue;
        }
        for (const char* name : {"ONE", "TWO"}) {
          CMasterClip clip = rbtest::MakeClip(name, std::to_string(i).c_str());
          if (rbnAddClip(own, &clip) != RBN_OK) ++ownFaults;
        }
        if (rbnClose(own) != RBN_OK) ++ownFaults;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(shareFaults.load(), 0u);
  EXPECT_EQ(ownFaults.load(), 0u);
  for (const Worker& worker : workers) EXPECT_TRUE(worker.faults.empty()) << worker.index << ": " << worker.faults[0];
  for (int space = 0; space < kSpaces; ++space) {
    SCOPED_TRACE(space);
    EXPECT_EQ(rbcheck::Problem(spaces[space]), "");
    std::map<char, std::set<std::string>> stored;
    std::set<std::string> relayed;
    for (const rbcheck::StoredClip& clip : rbcheck::Walk(spaces[space])) {
      if (!clip.name.empty() && clip.name[0] == '~') {
        relayed.insert(clip.name);
      } else {
        stored[clip.name.empty() ? '?' : clip.name[0]].insert(clip.name);
      }
    }
    for (const Worker& worker : workers) {
      EXPECT_EQ(stored[static_cast<char>('a' + worker.index)], worker.live[space]) << "worker " << worker.index;
      stored.erase(static_cast<char>('a' + worker.index));
    }
    EXPECT_TRUE(stored.empty()) << "clips of no worker";
    if (space == 1) {
      EXPECT_EQ(relayed, (std::set<std::string>{RelayName(relay.next.load())}));
    }
  }
  std::printf("stress: %llu worker steps, %llu shares, %llu own clip spaces, %u refusals, %u relays\n",
              static_cast<unsigned long long>(steps.load()), static_cast<unsigned long long>(shares.load()),
              static_cast<unsigned long long>(owns.load()), relay.refused.load(), relay.next.load());
  EXPECT_GT(relay.next.load(), 0u);
  EXPECT_GT(relay.refused.load(), 0u);
  rbnClose(spaces[0]);
  rbnClose(spaces[1]);
  hxSetLogSink(nullptr, nullptr);
  std::filesystem::remove_all(dir);
}
