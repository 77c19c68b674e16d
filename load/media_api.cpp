// The loading library's media functions: their arguments checked here, the
// work done by the media module (media.h), opened on the first call from
// the folder this library was loaded from. Where the module was not built
// (no FFmpeg; every Windows build) or is not there, each answers
// RBL_E_NO_MEDIA.
#include <cstring>
#include <string>

#include <reelbin/reelbin_load.h>

#include "media.h"

#if defined(REELBIN_MEDIA_MODULE) && !defined(_WIN32)
#  include <dlfcn.h>
#endif

namespace rbload {

bool ConvertFrames(uint64_t frames, uint32_t num, uint32_t den, uint32_t to, uint32_t* out, bool* exact) {
  // Bounded so that frames * to * den stays below 2^63: frames of a range
  // are below 2^33, to at most 1000 (2^10), den at most 2^20.
  if (num == 0 || den == 0 || den > (1u << 20) || to == 0 || to > 1000 || frames > (uint64_t{1} << 33)) return false;
  const uint64_t scaled = frames * to * den;
  const uint64_t whole = (scaled + num / 2) / num;
  if (whole > UINT32_MAX) return false;
  *out = static_cast<uint32_t>(whole);
  *exact = scaled % num == 0;
  return true;
}

namespace {

bool SizeFits(const RBLMEDIA* media) { return media != nullptr && media->dwSize >= sizeof(RBLMEDIA); }

void Clear(RBLMEDIA* media) {
  const uint32_t size = media->dwSize;
  std::memset(media, 0, sizeof *media);
  media->dwSize = size;
  media->llCreated = -1;
}

// The module beside this library, opened once and never closed; null when
// it cannot be. Only this library's own folder is looked in, never a path
// the environment gives.
const MediaModule* Module() {
#if defined(REELBIN_MEDIA_MODULE) && !defined(_WIN32)
  static const MediaModule* const module = []() -> const MediaModule* {
    Dl_info info{};
    void* self = nullptr;
    const auto function = &ConvertFrames;
    static_assert(sizeof self == sizeof function);
    std::memcpy(&self, &function, sizeof self);
    if (dladdr(self, &info) == 0 || info.dli_fname == nullptr) return nullptr;
    std::string path = info.dli_fname;
    const size_t slash = path.find_last_of('/');
    path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + REELBIN_MEDIA_MODULE;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return nullptr;
    void* symbol = dlsym(handle, kMediaModuleEntry);
    if (symbol == nullptr) return nullptr;
    const MediaModule* (*entry)() = nullptr;
    std::memcpy(&entry, &symbol, sizeof entry);
    const MediaModule* found = entry();
    return found != nullptr && found->version == kMediaModuleVersion ? found : nullptr;
  }();
  return module;
#else
  return nullptr;
#endif
}

uint32_t Checked(const void* name, uint32_t fps, RBLMEDIA* media) {
  if (name == nullptr || !SizeFits(media)) return RBL_E_ARGUMENT;
  Clear(media);
  if (fps > 1000) return RBL_E_OPTIONS;
  return RBL_OK;
}

}  // namespace

}  // namespace rbload

extern "C" RBL_API uint32_t rblProbeMedia(const char* path, uint32_t fps, RBLMEDIA* media) {
  if (const uint32_t status = rbload::Checked(path, fps, media); status != RBL_OK) return status;
  const rbload::MediaModule* module = rbload::Module();
  return module != nullptr ? module->probe(path, 0, 0, fps != 0 ? fps : 30, media) : RBL_E_NO_MEDIA;
}

extern "C" RBL_API uint32_t rblProbeSequence(const char* pattern, uint32_t first, uint32_t fps, RBLMEDIA* media) {
  if (const uint32_t status = rbload::Checked(pattern, fps, media); status != RBL_OK) return status;
  if (first > INT32_MAX) return RBL_E_OPTIONS;
  const rbload::MediaModule* module = rbload::Module();
  return module != nullptr ? module->probe(pattern, 1, first, fps != 0 ? fps : 30, media) : RBL_E_NO_MEDIA;
}

extern "C" RBL_API uint32_t rblMediaRange(const RBLMEDIA* media, uint32_t fps, uint32_t* srcIn, uint32_t* srcOut) {
  if (!rbload::SizeFits(media) || srcIn == nullptr || srcOut == nullptr) return RBL_E_ARGUMENT;
  if (fps == 0 || media->dwFrameRate == 0) return RBL_E_OPTIONS;
  // Frames count one for one at the rate their timecode counts at (29.97
  // at 30); at another, by the time they last, at the picture rate itself.
  uint32_t num = fps, den = 1;
  if (media->dwFrameRate != fps) {
    num = media->dwRateNum != 0 && media->dwRateDen != 0 ? media->dwRateNum : media->dwFrameRate;
    den = media->dwRateNum != 0 && media->dwRateDen != 0 ? media->dwRateDen : 1;
  }
  bool inExact = true, outExact = true;
  if (!rbload::ConvertFrames(media->dwStart, num, den, fps, srcIn, &inExact) ||
      !rbload::ConvertFrames(uint64_t{media->dwStart} + media->dwFrames, num, den, fps, srcOut, &outExact)) {
    return RBL_E_OPTIONS;
  }
  return inExact && outExact ? RBL_OK : RBL_E_RATE;
}

extern "C" RBL_API uint32_t rblMediaPoster(const char* path, const RBLMEDIA* media, uint32_t frame, uint32_t width,
                                           RBLWRITEPROC write, void* user) {
  if (path == nullptr || !rbload::SizeFits(media) || write == nullptr) return RBL_E_ARGUMENT;
  if (width < 16 || width > 1024) return RBL_E_OPTIONS;
  const rbload::MediaModule* module = rbload::Module();
  return module != nullptr ? module->poster(path, media, frame, width, write, user) : RBL_E_NO_MEDIA;
}
