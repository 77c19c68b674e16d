// The timecode value type and its exported parse and format.
#include "timecode.h"
#include "forced_unwind.h"

#include <cstdio>
#include <cstring>

#include <reelbin/hxedlconv.h>

namespace hxedl {

std::string Timecode::format(uint64_t frames) const {
  const uint64_t all = fieldFrames(frames);
  const uint64_t perHour = uint64_t{rate} * 3600;
  const auto hours = static_cast<unsigned long long>(all / perHour);
  const auto minutes = static_cast<unsigned>(all % perHour / (uint64_t{rate} * 60));
  const auto seconds = static_cast<unsigned>(all % (uint64_t{rate} * 60) / rate);
  const auto frame = static_cast<unsigned>(all % rate);
  char text[48];
  std::snprintf(text, sizeof text, drop ? "%02llu:%02u:%02u;%02u" : "%02llu:%02u:%02u:%02u", hours, minutes,
                seconds, frame);
  return text;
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
  if (drop && seconds == 0 && minutes % 10 != 0 && frame < dropped()) return std::nullopt;
  const uint64_t allMinutes = hours * 60 + minutes;
  const uint64_t nominal = (allMinutes * 60 + seconds) * rate + frame;
  const uint64_t count = nominal - uint64_t{dropped()} * (allMinutes - allMinutes / 10);
  if (count > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(count);
}

}  // namespace hxedl

namespace {

hxedl::Timecode Of(const EDLTIMECODE* tc) noexcept {
  return tc != nullptr ? hxedl::Timecode{tc->dwFrameRate, tc->dwDropFrame == 1} : hxedl::Timecode{0, false};
}

bool Valid(const EDLTIMECODE* tc) noexcept {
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
    if (formatted.size() + 1 > size) return 0;
    std::memcpy(text, formatted.c_str(), formatted.size() + 1);
    return formatted.size();
  } HX_PASS_FORCED_UNWIND catch (...) {
    return 0;
  }
}

extern "C" HXEDLCONV_API int32_t edlParseTimecode(const EDLTIMECODE* tc, const char* text, size_t length,
                                                  uint32_t* frames) {
  if (!Valid(tc) || (text == nullptr && length > 0) || frames == nullptr) return 0;
  const std::optional<uint32_t> count = Of(tc).parse(std::string_view(text == nullptr ? "" : text, length));
  if (!count) return 0;
  *frames = *count;
  return 1;
}
