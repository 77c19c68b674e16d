// rbnSetMode's catch-all: a failure inside a command is logged, answered as
// a failure (never with the 0 of success) and leaves the clip space's lock
// free. The failure is an allocation that
// the test program's operator new refuses on request.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <reelbin/hxutil.h>
#include <reelbin/reelbin.h>

#include "command/packet.h"
#include "support/alloc_failure.h"
#include "support/clip_space.h"
#include "support/test_support.h"

using rbtest::CallbackLog;
using rbtest::ClipSpace;
using rbtest::LockIsFree;
using rbtest::LogCapture;
using rbtest::LogLine;
using rbtest::Packet;
using Names = std::vector<std::string>;

TEST(CommandFailure, IsLoggedAnsweredAsAFailureAndFreesTheLock) {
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
  rbtest::FailNextAllocationOf(file.size() + 1);
  const uint32_t result = rbnSetMode(space.Handle(), packet.Cmd());
  const bool refused = rbtest::AllocationFailed();
  ASSERT_TRUE(refused) << "the add made no allocation of that size";
  EXPECT_EQ(result, RBN_FAILED);
  EXPECT_EQ(capture.Lines(), (std::vector<LogLine>{{HX_LEVEL_ERROR, "ERROR(reelbin): exception-rbnSetMode() \n"}}));
  EXPECT_EQ(packet.ClipText(), "FAILING ");  // what the command wrote before stays
  EXPECT_TRUE(log.added.empty());
  EXPECT_EQ(space.Names(), Names{});
  EXPECT_TRUE(LockIsFree(space.Handle()));
}
