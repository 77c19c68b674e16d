// rbnSetMode's catch-all: a failure inside a command is logged, answered with
// 0 and leaves the clip space's lock free. The failure is an allocation that
// this executable's operator new refuses on request.
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <reelbin/hxutil.h>
#include <reelbin/reelbin.h>

#include "command/packet.h"
#include "support/clip_space.h"
#include "support/test_support.h"

namespace {
// The size of the next allocation to refuse; 0 for none.
std::atomic<std::size_t> g_refuse{0};
}  // namespace

// GCC takes the free of a block that this operator new got from malloc for a
// mismatch once both are inlined into one caller.
#if defined(__GNUC__) && !defined(__clang__)
#  pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
  std::size_t expected = size;
  if (size != 0 && g_refuse.compare_exchange_strong(expected, 0)) throw std::bad_alloc();
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

using rbtest::CallbackLog;
using rbtest::ClipSpace;
using rbtest::LockIsFree;
using rbtest::LogCapture;
using rbtest::LogLine;
using rbtest::Packet;
using Names = std::vector<std::string>;

TEST(CommandFailure, IsLoggedAnsweredWithZeroAndFreesTheLock) {
#if defined(_WIN32)
  GTEST_SKIP() << "on Windows a program's operator new does not replace the one inside reelbin.dll, "
                  "so this program cannot make the library's allocation fail";
#endif
  CallbackLog log;
  ClipSpace space;
  space.Watch(log);
  // The add copies its file name out of the packet: make that copy fail.
  const std::string file(777, 'f');
  Packet packet(1000, MC_ADD);
  packet.Flags(MCF_NAME | MCF_POS | MCF_IN | MCF_OUT).Clip("FAILING").File(file).In(0).Out(10);
  LogCapture capture;
  g_refuse = file.size() + 1;
  const uint32_t result = rbnSetMode(space.Handle(), packet.Cmd());
  const bool refused = g_refuse.exchange(0) == 0;
  ASSERT_TRUE(refused) << "the add made no allocation of that size";
  EXPECT_EQ(result, RBN_OK);
  EXPECT_EQ(capture.Lines(), (std::vector<LogLine>{{HX_LEVEL_ERROR, "ERROR(reelbin): exception-rbnSetMode() \n"}}));
  EXPECT_EQ(packet.ClipText(), "FAILING ");  // what the command wrote before stays
  EXPECT_TRUE(log.added.empty());
  EXPECT_EQ(space.Names(), Names{});
  EXPECT_TRUE(LockIsFree(space.Handle()));
}
