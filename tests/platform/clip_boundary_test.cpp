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

TEST(ClipBoundary, VirtualBasesAndTypeInformationAgreeWithTheDll) {
  std::unique_ptr<CTCRange> range(new CMasterClip(rbtest::MakeClip("BOUNDARY", "f.mxf", 5, 9)));
  const CTCRange& base = *range;
  EXPECT_TRUE(typeid(base) == typeid(CMasterClip));

  auto* master = dynamic_cast<CMasterClip*>(range.get());
  ASSERT_NE(master, nullptr);
  EXPECT_EQ(dynamic_cast<void*>(range.get()), static_cast<void*>(master));
  CClip* clip = master;
  EXPECT_EQ(dynamic_cast<CMasterClip*>(clip), master);

  // The record part is reached through the virtual-base offset of the DLL's
  // vtable; the DLL's own member functions see the same fields.
  HXCLIP* record = master;
  EXPECT_EQ(rbtest::NameOf(*master), "BOUNDARY");
  EXPECT_EQ(record->dwSrcIn, 5u);
  EXPECT_EQ(master->ClipDur(), 4u);
  range->dwIn = 77;
  EXPECT_EQ(master->dwIn, 77u);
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
  EXPECT_TRUE(copy.pszFile != original->pszFile);
  EXPECT_TRUE(assigned.pszClip != original->pszClip);

  // Names the DLL allocated are freed by the DLL, through the virtual
  // destructor, while the copies live on.
  std::unique_ptr<CClip> base(original.release());
  base.reset();
  EXPECT_EQ(rbtest::FileOf(copy), "first.mxf");
  EXPECT_EQ(rbtest::NameOf(assigned), "FIRST");
}

}  // namespace
