// The loader's one door to FFmpeg: the media module (media.cpp, built as
// libreelbin_media), which opens a media file and reads it as a clip's facts
// (RBLMEDIA) or decodes its poster frame. Only media.cpp includes FFmpeg's
// headers; the rest of the loader, and the clip library, never see its
// types. The loading library opens the module on its first media call
// (media_api.cpp), from its own folder only, so that FFmpeg's libraries are
// loaded only into a host that reads media.
//
// What of FFmpeg the module relies on: libavformat's demuxers and their
// metadata tags ("timecode", "creation_time", "reel_name", an MXF's
// "modification_date"), av_timecode_init_from_string for a timecode's
// frames and drop frame, av_parse_time for dates; the "file" protocol only,
// through the protocol and format whitelists of the open; the image2
// demuxer for image sequences; libavcodec's decoders and its MJPEG encoder,
// and libswscale, for posters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <reelbin/reelbin_load.h>

namespace rbload {

// What the module hands the loading library. Its calls take checked
// arguments (a path, a record of the right size, fps 1 to 1000, width 16
// to 1024) and catch everything.
inline constexpr uint32_t kMediaModuleVersion = 1;
struct MediaModule {
  uint32_t version;  // kMediaModuleVersion
  uint32_t (*probe)(const char* name, int32_t sequence, uint32_t first, uint32_t fps, RBLMEDIA* media) noexcept;
  uint32_t (*poster)(const char* name, const RBLMEDIA* media, uint32_t frame, uint32_t width, RBLWRITEPROC write,
                     void* user) noexcept;
};

// The module's one export: extern "C" const MediaModule* reelbin_media_module(void).
inline constexpr const char* kMediaModuleEntry = "reelbin_media_module";

// Whole frames a second as timecodes count them: 30000/1001 is 30,
// 24000/1001 is 24. 0 for a rate that is none (0/0, negative).
uint32_t NominalRate(int64_t num, int64_t den);

// frames at the rate num/den converted to the whole rate to, rounded to the
// nearest frame; exact says whether no rounding was needed. False past 2^32
// frames, and for rates it cannot take (den past 2^20, to past 1000).
bool ConvertFrames(uint64_t frames, uint32_t num, uint32_t den, uint32_t to, uint32_t* out, bool* exact);

// A FILETIME-like count (100 ns ticks since 1601) of microseconds since
// 1970, both UTC.
constexpr int64_t TicksOfUnixMicroseconds(int64_t us) { return us * 10 + 116444736000000000LL; }

// The text written into a fixed char field: cut to fit on a UTF-8
// character boundary, terminated.
void CopyField(char* field, size_t size, const std::string& text);

}  // namespace rbload
