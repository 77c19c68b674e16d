// The timecode value type and its exported parse and format.
#include "timecode.h"
#include "forced_unwind.h"

#include <cstring>

#include <reelbin/hxedlconv.h>

namespace hxedl {

namespace {

// "00" to "99", two characters a value.
struct DigitPairs {
  // Value v sits at offsets 2v and 2v + 1, so 37 is read from 74 and 75. There is no terminating
  // zero; readers copy exactly two characters.
  char text[200];
  constexpr DigitPairs() : text() {
    for (int i = 0; i < 100; ++i) {
      text[2 * i] = static_cast<char>('0' + i / 10);
      text[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
  }
};
constexpr DigitPairs kPairs;

// Writes exactly two characters and returns the position after them. The value must be below 100,
// since nothing here checks it against the table's end.
char* Two(char* out, uint32_t value) noexcept {
  std::memcpy(out, kPairs.text + 2 * value, 2);
  return out + 2;
}

// Hours take two digits at least and as many more as they need.
char* Hours(char* out, uint64_t hours) noexcept {
  // This path also covers zero, for which the loop below would write no digit at all.
  if (hours < 100) return Two(out, static_cast<uint32_t>(hours));
  char digits[20];
  size_t count = 0;
  // Digits come out lowest first (123 is stored as 3, 2, 1), so they are copied back in reverse.
  // Twenty places hold the largest 64-bit value.
  for (; hours > 0; hours /= 10) digits[count++] = static_cast<char>('0' + hours % 10);
  while (count > 0) *out++ = digits[--count];
  return out;
}

// The fields of a count whose field frames all is, at rate. Inlined into
// each counting known when compiled, where rate is a constant.
[[gnu::always_inline]] inline size_t Fields(uint64_t all, uint64_t rate, bool drop, char* out) noexcept {
  const uint64_t seconds = all / rate;
  const auto frame = static_cast<uint32_t>(all - seconds * rate);
  char* at = Hours(out, seconds / 3600);
  *at++ = ':';
  at = Two(at, static_cast<uint32_t>(seconds / 60 % 60));
  *at++ = ':';
  at = Two(at, static_cast<uint32_t>(seconds % 60));
  *at++ = drop ? ';' : ':';
  at = Two(at, frame);
  return static_cast<size_t>(at - out);
}

// One counting known when compiled: every division is by a constant.
template <uint32_t Rate, bool Drop>
size_t FormatAt(uint64_t frames, bool timeOfDay, char* out) noexcept {
  constexpr Timecode tc{Rate, Drop};
  // Wrapping comes first because a day is measured in real frames, before skipped numbers are
  // added. At 30 drop-frame a day is 17982 * 144 = 2589408 frames, so that count reads 00:00:00;00
  // again.
  return Fields(tc.fieldFrames(timeOfDay ? tc.wrapped(frames) : frames), Rate, Drop, out);
}

size_t Format(const Timecode& tc, uint64_t frames, bool timeOfDay, char* out) noexcept {
  // The drop flag takes the low bit below the doubled rate, giving each pair its own key: 30
  // drop-frame is 61.
  switch (tc.rate * 2 + (tc.drop ? 1u : 0u)) {
    case 24 * 2: return FormatAt<24, false>(frames, timeOfDay, out);
    case 25 * 2: return FormatAt<25, false>(frames, timeOfDay, out);
    case 30 * 2: return FormatAt<30, false>(frames, timeOfDay, out);
    case 30 * 2 + 1: return FormatAt<30, true>(frames, timeOfDay, out);
    case 50 * 2: return FormatAt<50, false>(frames, timeOfDay, out);
    case 60 * 2: return FormatAt<60, false>(frames, timeOfDay, out);
    case 60 * 2 + 1: return FormatAt<60, true>(frames, timeOfDay, out);
    default: return Fields(tc.fieldFrames(timeOfDay ? tc.wrapped(frames) : frames), tc.rate, tc.drop, out);
  }
}

}  // namespace

size_t Timecode::formatTo(uint64_t frames, char* out) const noexcept { return Format(*this, frames, false, out); }

size_t Timecode::formatTimeOfDayTo(uint64_t frames, char* out) const noexcept {
  return Format(*this, frames, true, out);
}

std::string Timecode::format(uint64_t frames) const {
  char text[kTextMax];
  // The text has no terminating zero, so the string is built from the returned length. The
  // arguments are evaluated before the constructor reads the buffer.
  return std::string(text, formatTo(frames, text));
}

std::optional<uint32_t> Timecode::parse(std::string_view text) const noexcept {
  if (!valid()) return std::nullopt;
  // Four fields of digits: hours of one to six digits, the others of two.
  uint64_t fields[4] = {};
  size_t at = 0;
  for (int field = 0; field < 4; ++field) {
    if (field > 0) {
      if (at >= text.size() || (text[at] != ':' && text[at] != ';')) return std::nullopt;
      ++at;
    }
    const size_t start = at;
    // The six-digit cap keeps the arithmetic below far inside 64 bits. A seventh digit of the
    // hours is left unread and then fails the separator check.
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 6) {
      fields[field] = fields[field] * 10 + static_cast<uint64_t>(text[at] - '0');
      ++at;
    }
    const size_t digits = at - start;
    if (digits == 0 || (field > 0 && digits != 2)) return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;
  const uint64_t hours = fields[0], minutes = fields[1], seconds = fields[2], frame = fields[3];
  if (minutes > 59 || seconds > 59 || frame >= rate) return std::nullopt;
  // At 30 drop-frame, 00:01:00;01 is refused but 00:10:00;01 is accepted.
  if (drop && seconds == 0 && minutes % 10 != 0 && frame < dropped()) return std::nullopt;
  const uint64_t allMinutes = hours * 60 + minutes;
  const uint64_t nominal = (allMinutes * 60 + seconds) * rate + frame;
  // Undoes fieldFrames: each minute begun, except every tenth, takes its skipped numbers off. For
  // 00:01:00;02 the nominal 1802 becomes 1800; for 00:10:00;00, 18000 - 2 * 9 gives 17982.
  const uint64_t count = nominal - uint64_t{dropped()} * (allMinutes - allMinutes / 10);
  if (count > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(count);
}

}  // namespace hxedl

namespace {

hxedl::Timecode Of(const EDLTIMECODE* tc) noexcept {
  // Null becomes rate 0, which valid() rejects.
  return tc != nullptr ? hxedl::Timecode{tc->dwFrameRate, tc->dwDropFrame == 1} : hxedl::Timecode{0, false};
}

bool Valid(const EDLTIMECODE* tc) noexcept {
  // The flag is checked here because Of turns every value other than 1 into non-drop, which would
  // hide a bad one.
  return tc != nullptr && tc->dwDropFrame <= 1 && Of(tc).valid();
}

}  // namespace

extern "C" HXEDLCONV_API int32_t edlSettingsValid(const EDLLISTSTRUCT* settings) {
  if (settings == nullptr) return 0;
  if (settings->dwFormat != EDL_FORMAT_DEFAULT && settings->dwFormat != EDL_FORMAT_CMX3600) return 0;
  const EDLTIMECODE tc{settings->dwFrameRate, settings->dwDropFrame};
  return Valid(&tc) ? 1 : 0;
}

extern "C" HXEDLCONV_API size_t edlFormatTimecode(const EDLTIMECODE* tc, uint64_t frames, char* text, size_t size) {
  if (!Valid(tc) || text == nullptr) return 0;
  try {
    const std::string formatted = Of(tc).format(frames);
    // The extra byte is the terminating zero, which the returned length leaves out: eleven
    // characters need a size of twelve. If it does not fit, the buffer stays untouched.
    if (formatted.size() + 1 > size) return 0;
    std::memcpy(text, formatted.c_str(), formatted.size() + 1);
    return formatted.size();
  } HX_PASS_FORCED_UNWIND catch (...) {
    return 0;
  }
}

extern "C" HXEDLCONV_API int32_t edlParseTimecode(const EDLTIMECODE* tc, const char* text, size_t length,
                                                  uint32_t* frames) {
  // Null text is allowed only with length zero, and parse then fails for want of digits. The
  // caller's count is written only on success.
  if (!Valid(tc) || (text == nullptr && length > 0) || frames == nullptr) return 0;
  const std::optional<uint32_t> count = Of(tc).parse(std::string_view(text == nullptr ? "" : text, length));
  if (!count) return 0;
  *frames = *count;
  return 1;
}
