// The timecode of an EDL: a frame count at a nominal rate, written
// HH:MM:SS:FF. Shared by the writer and the reader, so that what one writes
// the other reads back to the same count.
//
// Drop-frame keeps the nominal rate for the fields but leaves out frame
// numbers, so that the timecode keeps to the clock at 29.97 and 59.94 frames
// per second: the first two frame numbers (four at 60) of every minute but
// each tenth do not exist.
//
//   ...  00:00:59;29  00:01:00;02  ...  00:09:59;29  00:10:00;00  ...
//                     (;00, ;01 skipped)             (not skipped)
//
// A day is 24 hours of the counting; what an EDL carries is a time of day
// (wrapped), while format itself gives hours past 99 more digits. Parsing
// takes ':' or ';' between any two fields; the timecode's own drop-frame
// setting, not the separator, says how the fields count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hxedl {

struct Timecode {
  uint32_t rate = 30;  // frames per second, nominal: 24, 25, 30, 50 or 60
  bool drop = false;   // only at 30 and 60

  static constexpr bool RateValid(uint32_t rate) noexcept {
    return rate == 24 || rate == 25 || rate == 30 || rate == 50 || rate == 60;
  }
  constexpr bool valid() const noexcept { return RateValid(rate) && (!drop || rate == 30 || rate == 60); }

  // Frames a drop-frame minute leaves out, and the frames of a minute and of
  // ten minutes.
  constexpr uint32_t dropped() const noexcept { return drop ? rate / 15 : 0; }
  constexpr uint64_t perMinute() const noexcept { return uint64_t{rate} * 60 - dropped(); }
  constexpr uint64_t perTenMinutes() const noexcept { return uint64_t{rate} * 600 - 9u * dropped(); }
  constexpr uint64_t perDay() const noexcept { return perTenMinutes() * 6 * 24; }
  // The time of day of a count: past 24 hours it wraps, as SMPTE timecode does.
  constexpr uint64_t wrapped(uint64_t frames) const noexcept { return frames % perDay(); }

  // The count as the fields read it, the frame numbers left out included.
  constexpr uint64_t fieldFrames(uint64_t frames) const noexcept {
    if (!drop) return frames;
    const uint64_t tens = frames / perTenMinutes();
    const uint64_t rest = frames % perTenMinutes();
    uint64_t skipped = 9u * dropped() * tens;
    if (rest > dropped()) skipped += dropped() * ((rest - dropped()) / perMinute());
    return frames + skipped;
  }

  // Longest text format writes: twenty digits of hours, then ":MM:SS:FF".
  static constexpr size_t kTextMax = 29;

  std::string format(uint64_t frames) const;
  // The same text written to out, which holds kTextMax bytes, without a
  // terminating zero; its length. A writer formats four a line, so the
  // usual rates divide by constants and nothing is allocated.
  size_t formatTo(uint64_t frames, char* out) const noexcept;
  // formatTo of the count's time of day (wrapped), the day's length a
  // constant too.
  size_t formatTimeOfDayTo(uint64_t frames, char* out) const noexcept;

  // The count the text names, or nothing: fields out of range (minutes or
  // seconds past 59, frames at or past the rate, a frame number a drop-frame
  // minute leaves out), a count past 32 bits, or anything but digits and
  // separators.
  std::optional<uint32_t> parse(std::string_view text) const noexcept;
};

}  // namespace hxedl
