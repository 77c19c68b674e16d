// Our layer of the clip-control library: the clip classes and the name helpers.
//
// A clip object owns its two names as heap copies; the record's pointers
// point at them. Every copy is deep and whole. Because the most-derived class
// constructs the virtual bases, the CClip constructors set both virtual-base
// parts themselves as well, so a clip is right whatever a derived class
// passed to them. Calls nothing outside the standard library.
#include <reelbin/hxclipctl.h>

#include <cstring>
#include <memory>

namespace {

using Text = std::unique_ptr<char[]>;

// A heap copy of the whole text; null stays null.
Text CopyText(const char* text) {
  if (text == nullptr) return nullptr;
  const std::size_t size = std::strlen(text) + 1;
  Text copy(new char[size]);
  std::memcpy(copy.get(), text, size);
  return copy;
}

// Length of text, reading no more than limit bytes of it.
std::size_t BoundedLength(const char* text, std::size_t limit) noexcept {
  std::size_t length = 0;
  while (length < limit && text[length] != '\0') ++length;
  return length;
}

char AsciiLower(char c) noexcept {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether text begins with prefix (lower case), ASCII letter case ignored.
// Stops at the first difference, so a shorter text is never read past its end.
bool BeginsWith(const char* text, const char* prefix) noexcept {
  for (; *prefix != '\0'; ++text, ++prefix) {
    if (AsciiLower(*text) != *prefix) return false;
  }
  return true;
}

constexpr std::size_t kClipNameLength = 8;

}  // namespace

// ---- CTCRange ----

CTCRange::CTCRange() noexcept : dwIn(0), dwDur(0), bReserved{} {}

CTCRange::CTCRange(const CTCRange& other) noexcept : dwIn(other.dwIn), dwDur(other.dwDur) {
  std::memcpy(bReserved, other.bReserved, sizeof bReserved);
}

CTCRange& CTCRange::operator=(const CTCRange& other) noexcept {
  dwIn = other.dwIn;
  dwDur = other.dwDur;
  std::memmove(bReserved, other.bReserved, sizeof bReserved);
  return *this;
}

CTCRange::~CTCRange() = default;

// ---- CClip ----

CClip::CClip() noexcept
    : CTCRange(), HXCLIP(), qwValue(0), dwReserved16(0), dwMark(0), pUser(nullptr), bReserved32{} {
  static_cast<HXCLIP&>(*this) = HXCLIP{};
  llCreated = -1;
}

CClip::CClip(const HXCLIP* record, uint32_t in, uint32_t dur, void* user)
    : CTCRange(), HXCLIP(), qwValue(0), dwReserved16(0), dwMark(0), pUser(user), bReserved32{} {
  Text clip = CopyText(record != nullptr ? record->pszClip : nullptr);
  Text file = CopyText(record != nullptr ? record->pszFile : nullptr);
  static_cast<CTCRange&>(*this) = CTCRange();
  if (record != nullptr) {
    static_cast<HXCLIP&>(*this) = *record;
  } else {
    static_cast<HXCLIP&>(*this) = HXCLIP{};
    llCreated = -1;
  }
  dwIn = in;
  dwDur = dur;
  pszClip = clip.release();
  pszFile = file.release();
}

CClip::CClip(const CClip& other)
    : CTCRange(other), HXCLIP(other), qwValue(other.qwValue), dwReserved16(other.dwReserved16),
      dwMark(other.dwMark), pUser(other.pUser), bReserved32{} {
  // The record part holds other's pointers (or nothing, if a derived class
  // left it to us); they are not ours to free.
  pszClip = nullptr;
  pszFile = nullptr;
  CopyClip(other);
}

CClip& CClip::operator=(const CClip& other) {
  CopyClip(other);
  return *this;
}

CClip::~CClip() { FreeNames(); }

void CClip::CopyClip(const CClip& other) {
  // Allocate first: a failure leaves this clip as it was, and copying from
  // itself reads the old names before they are freed.
  Text clip = CopyText(other.pszClip);
  Text file = CopyText(other.pszFile);
  FreeNames();
  static_cast<CTCRange&>(*this) = other;
  static_cast<HXCLIP&>(*this) = static_cast<const HXCLIP&>(other);
  qwValue = other.qwValue;
  dwReserved16 = other.dwReserved16;
  dwMark = other.dwMark;
  pUser = other.pUser;
  std::memmove(bReserved32, other.bReserved32, sizeof bReserved32);
  pszClip = clip.release();
  pszFile = file.release();
}

void CClip::FreeNames() noexcept {
  delete[] pszClip;
  delete[] pszFile;
  pszClip = nullptr;
  pszFile = nullptr;
}

int CClip::SetClipName(const char* name) {
  Text copy = CopyText(name);
  delete[] pszClip;
  pszClip = copy.release();
  return 0;
}

int CClip::SetName(const char* name) {
  Text copy = CopyText(name);
  delete[] pszFile;
  pszFile = copy.release();
  return 0;
}

int CClip::SetCreationTime(int64_t created) noexcept {
  llCreated = created;
  return 0;
}

int CClip::GetString(char* dst, const char* src, uint64_t n) const noexcept {
  if (n == 0) return 0;
  if (dst == nullptr) return -1;
  if (src == nullptr) src = "";
  const std::size_t limit = n < SIZE_MAX ? static_cast<std::size_t>(n) : SIZE_MAX;
  const std::size_t length = BoundedLength(src, limit);
  std::memcpy(dst, src, length);
  if (length < limit) dst[length] = '\0';
  return 0;
}

int CClip::GetClip(HXCLIP* record) const noexcept {
  if (record == nullptr) return -1;
  *record = static_cast<const HXCLIP&>(*this);
  return 0;
}

uint32_t CClip::ClipDur() const noexcept { return dwSrcOut - dwSrcIn; }

// ---- CMasterClip ----

CMasterClip::CMasterClip() noexcept : CTCRange(), HXCLIP(), CClip(), bReserved48{} {}

CMasterClip::CMasterClip(const char* name) : CMasterClip() { SetClipName(name); }

CMasterClip::CMasterClip(const CClip* clip) : CMasterClip() {
  if (clip != nullptr) CopyClip(*clip);
}

CMasterClip::CMasterClip(const CMasterClip& other) : CTCRange(other), HXCLIP(other), CClip(other) {
  std::memcpy(bReserved48, other.bReserved48, sizeof bReserved48);
}

CMasterClip& CMasterClip::operator=(const CMasterClip& other) {
  CopyClip(other);
  std::memmove(bReserved48, other.bReserved48, sizeof bReserved48);
  return *this;
}

CMasterClip::~CMasterClip() = default;

int CMasterClip::SetClip(const CMasterClip& other) {
  *this = other;
  return 0;
}

void CMasterClip::ResetIn(uint32_t in) noexcept { dwIn = in; }

// ---- Name helpers ----

void padClip(char* name, long n) noexcept {
  if (name == nullptr || n < 0) return;
  const std::size_t width = static_cast<std::size_t>(n);
  const std::size_t length = BoundedLength(name, width);
  std::memset(name + length, ' ', width - length);
  name[width] = '\0';
}

void padClip(unsigned char* name, long n) noexcept { padClip(reinterpret_cast<char*>(name), n); }

void termClip(char* text, long n) noexcept {
  if (text == nullptr || n < 0) return;
  const std::size_t width = static_cast<std::size_t>(n);
  if (BoundedLength(text, width + 1) > width) text[width] = '\0';
}

int strcmpClip(const unsigned char* a, const char* b) noexcept {
  static const unsigned char kEmpty[1] = {0};
  const unsigned char* left = a != nullptr ? a : kEmpty;
  const unsigned char* right = b != nullptr ? reinterpret_cast<const unsigned char*>(b) : kEmpty;
  bool leftEnded = false;
  bool rightEnded = false;
  for (std::size_t i = 0; i < kClipNameLength; ++i) {
    // Past its end a name reads as blanks; its bytes are not touched again.
    leftEnded = leftEnded || left[i] == 0;
    rightEnded = rightEnded || right[i] == 0;
    const int l = leftEnded ? ' ' : left[i];
    const int r = rightEnded ? ' ' : right[i];
    if (l != r) return l - r;
  }
  return 0;
}

int IsSpecialClip(const char* name) noexcept {
  if (name == nullptr) return 0;
  static const char* const kGenerators[] = {"::black", "::bars", "::test", "::vtr_tc"};
  for (const char* prefix : kGenerators) {
    if (BeginsWith(name, prefix)) return 1;
  }
  return 0;
}

int IsSpecialClip(const unsigned char* name) noexcept {
  return IsSpecialClip(reinterpret_cast<const char*>(name));
}
