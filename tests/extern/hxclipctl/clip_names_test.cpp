// The name helpers: padding and cutting names to eight characters, comparing
// them as clip names, and recognising the reserved generator names. Inputs
// live in heap blocks of their exact size, so the sanitizer build catches a
// read or write past them.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <reelbin/hxclipctl.h>

namespace {

// A heap block of exactly `size` bytes holding `text` (terminated if it fits).
std::unique_ptr<char[]> Block(const char* text, std::size_t size) {
  auto block = std::make_unique<char[]>(size);
  std::memset(block.get(), '#', size);
  std::memcpy(block.get(), text, std::min(size, std::strlen(text) + 1));
  return block;
}

std::unique_ptr<char[]> Exact(const char* text) { return Block(text, std::strlen(text) + 1); }

}  // namespace

TEST(ClipNames, PadClipMakesExactlyNCharacters) {
  struct Case {
    const char* name;
    std::size_t n;
    const char* padded;
  };
  const std::vector<Case> cases = {
      {"AB", 8, "AB      "},
      {"", 8, "        "},
      {"ABCDEFGH", 8, "ABCDEFGH"},
      {"ABCDEFGHIJ", 8, "ABCDEFGH"},
      {"AB  ", 8, "AB      "},
      {"A", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Room for n + 1 bytes and one guard byte that must stay untouched.
    const std::size_t size = std::max(std::strlen(c.name) + 1, static_cast<std::size_t>(c.n) + 2);
    auto name = Block(c.name, size);
    name[static_cast<std::size_t>(c.n) + 1] = '!';
    padClip(name.get(), c.n);
    EXPECT_STREQ(name.get(), c.padded);
    EXPECT_EQ(name[static_cast<std::size_t>(c.n) + 1], '!');
  }
}

TEST(ClipNames, PadClipReadsAtMostNBytes) {
  // Nine bytes, none of them a terminator: only the ninth gets one.
  auto name = std::make_unique<char[]>(9);
  std::memset(name.get(), 'Z', 9);
  padClip(name.get(), 8);
  EXPECT_STREQ(name.get(), "ZZZZZZZZ");

  auto bytes = std::make_unique<unsigned char[]>(9);
  std::memcpy(bytes.get(), "XY", 3);
  padClip(bytes.get(), 8);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.get())), "XY      ");
}

TEST(ClipNames, TermClipCutsLongTextOnly) {
  struct Case {
    const char* text;
    const char* cut;
  };
  const std::vector<Case> cases = {
      {"ABCDEFGHIJ", "ABCDEFGH"},
      {"ABCDEFGHI", "ABCDEFGH"},
      {"ABCDEFGH", "ABCDEFGH"},
      {"ABC", "ABC"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto text = Exact(c.text);  // a short text is not read or written past its end
    termClip(text.get(), 8);
    EXPECT_STREQ(text.get(), c.cut);
  }
}

TEST(ClipNames, StrcmpClipComparesEightCharactersBlankPadded) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const std::vector<Case> cases = {
      {"", "        ", true},
      {"AB", "AB      ", true},
      {"AB      ", "AB", true},
      {"AB", "AB", true},
      {"ABCDEFGH", "ABCDEFGH", true},
      {"ABCDEFGHI", "ABCDEFGHX", true},
      {"ABCDEFGH", "ABCDEFGHIJKL", true},
      {nullptr, "        ", true},
      {nullptr, nullptr, true},
      {"        ", nullptr, true},
      {"AB", "AC", false},
      {"AB", "ab", false},
      {"AB X", "AB", false},
      {"AB", "AB     X", false},
      {"A", "", false},
      {nullptr, "A", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a != nullptr ? c.a : "(null)") + " | " + (c.b != nullptr ? c.b : "(null)"));
    auto a = c.a != nullptr ? Exact(c.a) : nullptr;
    auto b = c.b != nullptr ? Exact(c.b) : nullptr;
    const int result = strcmpClip(reinterpret_cast<const unsigned char*>(a.get()), b.get());
    EXPECT_EQ(result == 0, c.equal) << result;
  }
  EXPECT_LT(strcmpClip(reinterpret_cast<const unsigned char*>("AB"), "AC"), 0);
  EXPECT_GT(strcmpClip(reinterpret_cast<const unsigned char*>("\xE9"), "A"), 0);  // unsigned bytes
}

TEST(ClipNames, StrcmpClipReadsNoMoreThanEightCharacters) {
  // Eight-byte blocks with no terminator.
  auto a = std::make_unique<unsigned char[]>(8);
  auto b = std::make_unique<char[]>(8);
  std::memset(a.get(), 'Q', 8);
  std::memset(b.get(), 'Q', 8);
  EXPECT_EQ(strcmpClip(a.get(), b.get()), 0);
  std::memset(b.get(), ' ', 8);
  EXPECT_NE(strcmpClip(a.get(), b.get()), 0);
}

TEST(ClipNames, IsSpecialClipAcceptsTheGeneratorNames) {
  struct Case {
    const char* name;
    bool special;
  };
  const std::vector<Case> cases = {
      {"::Black", true},
      {"::bLaCk1", true},
      {"::BLACK   ", true},
      {"::Bars", true},
      {"::bars 75", true},
      {"::Test", true},
      {"::TEST01", true},
      {"::VTR_TC", true},
      {"::vtr_tc1", true},
      {"::Film", false},
      {":Black", false},
      {"Black", false},
      {"::Blac", false},
      {"::VTR_T", false},
      {"::VTR-TC", false},
      {" ::Black", false},
      {"", false},
      {nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
    auto name = c.name != nullptr ? Exact(c.name) : nullptr;
    EXPECT_EQ(IsSpecialClip(name.get()) != 0, c.special);
    EXPECT_EQ(IsSpecialClip(reinterpret_cast<const unsigned char*>(name.get())) != 0, c.special);
  }
}
