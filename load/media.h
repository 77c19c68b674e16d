// The loader's one door to FFmpeg: a media file opened and read as a clip's
// facts (RBLMEDIA). Only media*.cpp include FFmpeg's headers; the rest of
// the loader, and the clip library, never see its types.
//
// What of FFmpeg it relies on: libavformat's demuxers and their metadata
// tags ("timecode", "creation_time", "reel_name", an MXF's
// "modification_date"), av_timecode_init_from_string for a timecode's
// frames and drop frame, av_parse_time for dates; the "file" protocol only,
// through the protocol and format whitelists of the open; the image2
// demuxer for image sequences. A build without FFmpeg (REELBIN_HAVE_FFMPEG
// unset) compiles media.cpp to functions that answer RBL_E_NO_MEDIA.
#pragma once

#include <cstdint>
#include <string>

#include <reelbin/reelbin_load.h>

namespace rbload {

// Whole frames a second as timecodes count them: 30000/1001 is 30,
// 24000/1001 is 24. 0 for a rate that is none (0/0, negative).
uint32_t NominalRate(int64_t num, int64_t den);

// frames at rate from converted to rate to, rounded to the nearest frame;
// exact says whether no rounding was needed. False past 2^32 frames.
bool ConvertFrames(uint64_t frames, uint32_t from, uint32_t to, uint32_t* out, bool* exact);

// A FILETIME-like count (100 ns ticks since 1601) of microseconds since
// 1970, both UTC.
constexpr int64_t TicksOfUnixMicroseconds(int64_t us) { return us * 10 + 116444736000000000LL; }

// The text written into a fixed char field: cut to fit on a UTF-8
// character boundary, terminated.
void CopyField(char* field, size_t size, const std::string& text);

}  // namespace rbload
