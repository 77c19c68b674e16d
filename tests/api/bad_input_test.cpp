// Bad input, as a table over every exported function: handles that are not
// open (null, closed, never returned by rbnOpen), null clip, name, record and
// packet pointers, names and paths without a zero, and packets of every size
// from 0 to 300 with the tag right and wrong. Each row states its answer, its
// log lines, and that the clip space beside it is unchanged; every buffer
// handed over is followed by a guard that must stay untouched (and that the
// sanitizer build poisons, so that a read past a buffer stops the test).
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <reelbin/hxedlconv.h>
#include <reelbin/hxutil.h>
#include <reelbin/reelbin.h>

#include "command/packet.h"
#include "support/handle_calls.h"
#include "support/guarded.h"
#include "support/clip_space.h"
#include "support/test_support.h"

using rbtest::ClipSpace;
using rbtest::Guarded;
using rbtest::LogCapture;
using rbtest::MakeClip;
using rbtest::NameOf;
using rbtest::Packet;
using Names = std::vector<std::string>;

namespace {


// A name of exactly its characters, without a zero.
std::unique_ptr<Guarded> Field(const char* text) { return std::make_unique<Guarded>(text, std::strlen(text)); }

struct Row {
  const char* what;
  std::function<uint32_t(void* handle)> call;
  uint32_t status;
  Names lines;
};

// A folder of each test's own: the tests run side by side.
std::filesystem::path EdlPath() {
  static const std::filesystem::path dir =
      rbtest::ScratchDir(std::string("bad_input_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  return dir / "out.edl";
}


}  // namespace

TEST(BadInput, HandlesThatAreNotOpen) {
  ClipSpace beside;  // must not be touched by any row
  beside.Add("KEEP", "k");
  void* closed = rbnOpen(nullptr, nullptr, nullptr);
  ASSERT_EQ(rbnClose(closed), RBN_OK);
  int never = 0;
  struct Kind {
    const char* what;
    void* handle;
  };
  for (const Kind& kind : {Kind{"null", nullptr}, Kind{"closed", closed}, Kind{"garbage", &never}}) {
    for (const rbtest::HandleCall& row : rbtest::NotOpenHandleCalls(EdlPath())) {
      SCOPED_TRACE(std::string(kind.what) + " " + row.what);
      LogCapture capture;
      const uint32_t status = row.call(kind.handle);
      if (kind.handle == nullptr && std::strcmp(row.what, "rbnClose") == 0) {
        EXPECT_EQ(status, RBN_OK);  // closing null is a harmless no-op
        EXPECT_TRUE(capture.Texts().empty());
      } else {
        EXPECT_EQ(status, row.status);
        EXPECT_EQ(capture.Texts(), row.lines);
      }
      EXPECT_EQ(beside.Names(), (Names{"KEEP"}));
    }
    // rbnOpen makes a new clip space for any handle that is not open.
    void* fresh = rbnOpen(kind.handle, nullptr, nullptr);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, beside.Handle());
    EXPECT_EQ(rbnClose(fresh), RBN_OK);
  }
}

TEST(BadInput, NullPointersAndNamesWithoutZero) {
  ClipSpace space;
  space.Add("ABCDEFGH", "a", 3, 30);
  space.Add("KEEP", "k", 0, 100);
  const Names stored{"ABCDEFGH", "KEEP"};
  const std::vector<Row> rows = {
      {"rbnAddClip null clip", [](void* h) { return rbnAddClip(h, nullptr); }, RBN_E_MISSING_ARG,
       {"rbnAddClip(0xE8090005)"}},
      {"rbnAddClip null name", [](void* h) { CMasterClip c; return rbnAddClip(h, &c); }, RBN_FAILED, {}},
      {"rbnDelClip null clip", [](void* h) { return rbnDelClip(h, nullptr); }, RBN_E_MISSING_ARG,
       {"rbnDelClip(0xE8090005)"}},
      {"rbnDelClip null name", [](void* h) { CMasterClip c; return rbnDelClip(h, &c); }, RBN_E_DELETE_NOT_FOUND,
       {"rbnDelClip(0xE809E01C)"}},
      {"rbnFindClip null name", [](void* h) { CMasterClip c; return rbnFindClip(h, 0, nullptr, &c); },
       RBN_E_MISSING_ARG, {"rbnFind(0xE8090005)"}},
      {"rbnFindClip null clip", [](void* h) { char n[] = "KEEP"; return rbnFindClip(h, 0, n, nullptr); },
       RBN_E_MISSING_ARG, {"rbnFind(0xE8090005)"}},
      {"rbnFindClip name without zero",
       [](void* h) {
         auto name = Field("ABCDEFGH");
         CMasterClip c;
         const uint32_t status = rbnFindClip(h, 0, name->Text(), &c);
         return NameOf(c) == "ABCDEFGH" && name->Intact() ? status : 0u;
       },
       30, {}},
      {"rbnGetClip null clip", [](void* h) { return rbnGetClip(h, nullptr, 1, 0); }, RBN_E_MISSING_ARG,
       {"rbnGetClip(0xE8090005)"}},
      {"rbnUnMarkClip null name", [](void* h) { return rbnUnMarkClip(h, nullptr); }, RBN_OK, {}},
      {"rbnUnMarkClip name without zero",
       [](void* h) {
         auto name = Field("ABCDEFGH");
         const uint32_t status = rbnUnMarkClip(h, name->Text());
         return name->Intact() ? status : 1u;
       },
       RBN_OK, {}},
      {"rbnSetMode null packet", [](void* h) { return rbnSetMode(h, nullptr); }, RBN_FAILED,
       {"WARNING(reelbin): Null pCmd in Reelbin (setMode)\n"}},
      {"rbnWriteEdl null path", [](void* h) { return rbnWriteEdl(h, nullptr, nullptr, nullptr); }, RBN_FAILED, {}},
      {"rbnWriteEdl settings read for their 856 bytes only",
       [](void* h) {
         EDLLISTSTRUCT defaults;
         edlInitEdlListStruct(&defaults);
         Guarded settings(&defaults, sizeof defaults);
         const uint32_t status = rbnWriteEdl(h, EdlPath().string().c_str(), nullptr, settings.Data());
         return settings.Intact() ? status : 1u;
       },
       RBN_OK, {}},
      {"_rbnAddEdlLine null record", [](void* h) { return _rbnAddEdlLine(h, nullptr, nullptr); }, RBN_E_MISSING_ARG,
       {"rbnAddEdlLine(0xE8090005)"}},
      {"_rbnGetEdlLine null record", [](void* h) { return _rbnGetEdlLine(h, nullptr); }, RBN_E_EDL_LINE,
       {"Reelbin(0xA8092005)"}},
      {"_rbnGetEdlLine writes the record's 188 bytes only",
       [](void* h) {
         Guarded record(sizeof(HXCLIP), 0x5A);
         const uint32_t status = _rbnGetEdlLine(h, static_cast<HXCLIP*>(record.Data()));
         bool zero = true;
         for (size_t i = 0; i < sizeof(HXCLIP); ++i) zero = zero && static_cast<unsigned char*>(record.Data())[i] == 0;
         return zero && record.Intact() ? status : 1u;
       },
       RBN_OK, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    LogCapture capture;
    EXPECT_EQ(row.call(space.Handle()), row.status);
    EXPECT_EQ(capture.Texts(), row.lines);
    EXPECT_EQ(space.Names(), stored);
  }

  // A watched-file path without a zero in its 260 bytes is refused, and no
  // byte past them is read.
  auto path = std::make_unique<Guarded>(260, 'p');
  LogCapture capture;
  void* watching = rbnOpen(nullptr, nullptr, path->Text());
  ASSERT_NE(watching, nullptr);
  EXPECT_EQ(capture.Texts(), (Names{"WARNING(reelbinXMap): watched file path too long \n"}));
  EXPECT_TRUE(path->Intact());
  EXPECT_EQ(rbnClose(watching), RBN_OK);
}

// Every size from 0 to 300, the tag right and wrong: a packet below 85 bytes
// or with a wrong tag is refused untouched; any other is carried out (a find
// query, which fills szFile as far as the packet reaches) within its bytes.
// Below 32 bytes a host cannot even hold the size field: such a packet is
// the 32 bytes of its header with the small size in it.
TEST(BadInput, PacketsOfEverySize) {
  ClipSpace space;
  space.Add("HOLDER  ", std::string(400, 'f').c_str(), 5, 25);
  for (uint32_t size = 0; size <= 300; ++size) {
    for (bool tagRight : {true, false}) {
      SCOPED_TRACE(std::to_string(size) + (tagRight ? " tag right" : " tag wrong"));
      Packet packet(size < 32 ? 32 : size, MC_GET, MC_CODE_POINTS);
      packet.Set(offsetof(MODECMD, dwSize), size);
      if (!tagRight) packet.Set(offsetof(MODECMD, dwTag), MODECMD_TAG ^ 1u);
      if (size >= MODECMD_MIN_SIZE) packet.Clip("HOLDER");
      const auto before = packet.Bytes();
      LogCapture capture;
      const uint32_t status = rbnSetMode(space.Handle(), packet.Cmd());
      EXPECT_TRUE(packet.GuardIntact());
      if (!tagRight || size < MODECMD_MIN_SIZE) {
        EXPECT_EQ(status, RBN_E_BAD_PACKET);
        EXPECT_EQ(capture.Texts(), (Names{"rbnSetMode(0xE8097004)"}));
        EXPECT_EQ(packet.Bytes(), before);
      } else {
        EXPECT_EQ(status, 1u);
        EXPECT_TRUE(capture.Texts().empty());
        EXPECT_EQ(packet.Result(), 1);
        EXPECT_EQ(packet.SrcIn(), 5u);
        EXPECT_EQ(packet.Out(), 20u);
        // As much of the file name as fits before a zero.
        EXPECT_EQ(packet.FileText(), std::string(packet.FileRoom() > 0 ? packet.FileRoom() - 1 : 0, 'f'));
      }
    }
  }
  EXPECT_EQ(space.Names(), (Names{"HOLDER  "}));
}
