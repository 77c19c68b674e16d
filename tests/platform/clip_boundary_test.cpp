// The clip classes live in the clip-control DLL and are used from outside it,
// as a host uses them: constructed, copied, cast between their virtual bases
// and destroyed through a base pointer in this program, with the vtables, the
// virtual-base offsets and the type information the DLL exports.
#include <memory>
#include <typeinfo>

#include <gtest/gtest.h>
#include <reelbin/hxclipctl.h>

#include "support/test_support.h"

namespace {

TEST(ClipBoundary, PartsAreReachedTheSameWayInTheHostAndTheDll) {
  auto master = std::make_unique<CMasterClip>(rbtest::MakeClip("BOUNDARY", "f.mxf", 5, 9));
  EXPECT_EQ(rbtest::NameOf(*master), "BOUNDARY");
  EXPECT_EQ(master->Record().dwSrcIn, 5u);
  EXPECT_EQ(master->ClipDur(), 4u);
  master->Range().dwIn = 77;
  CMasterClip copy(*master);
  EXPECT_EQ(copy.Range().dwIn, 77u);
}

TEST(ClipBoundary, CopiesOwnTheirNamesAcrossTheDll) {
  auto original = std::make_unique<CMasterClip>(rbtest::MakeClip("FIRST", "first.mxf"));
  CMasterClip copy(*original);
  CMasterClip assigned;
  assigned = *original;
  ASSERT_EQ(copy.SetClipName("SECOND"), 0);

  EXPECT_EQ(rbtest::NameOf(*original), "FIRST");
  EXPECT_EQ(rbtest::NameOf(copy), "SECOND");
  // Compared, not bound: the record keeps the name pointers at 4-byte alignment.
  EXPECT_TRUE(copy.Record().pszFile != original->Record().pszFile);
  EXPECT_TRUE(assigned.Record().pszClip != original->Record().pszClip);

  // Names the DLL allocated are freed by the DLL, through the virtual
  // destructor, while the copies live on.
  std::unique_ptr<CClip> base(original.release());
  base.reset();
  EXPECT_EQ(rbtest::FileOf(copy), "first.mxf");
  EXPECT_EQ(rbtest::NameOf(assigned), "FIRST");
}

}  // namespace
