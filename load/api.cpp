// The loader's small pieces for hosts: a clip's checks, a point's parse, the
// escaping of notices and the names of the statuses.
#include <cstdio>
#include <cstring>

#include <reelbin/reelbin_load.h>

#include "read.h"
#include "text.h"

// Gives C callers a plain interface over the rbload text and clip functions, taking pointers and
// lengths and handing back numbers, statuses or fixed strings. Nothing is kept between calls, and
// text results go into buffers the caller owns. Where strings are built, every exception is
// caught, so none crosses the C boundary.
extern "C" RBL_API uint32_t rblCheckClip(const char* name, const char* file, uint32_t srcIn, uint32_t srcOut,
                                         const uint32_t* dur, char* why, size_t size) {
  if (name == nullptr || file == nullptr) return RBL_E_ARGUMENT;
  try {
    std::string problem;
    // Tested first so that srcOut - srcIn below cannot wrap around.
    if (srcOut < srcIn) {
      // The name check runs before the duration is looked at, so only one problem is reported.
      // With source 100 to 150, a duration of 50 passes and 60 is a problem.
      problem = "out before in";
    } else if (problem = rbload::NameProblem(name, file); problem.empty() && dur != nullptr && *dur > srcOut - srcIn) {
      problem = rbload::DurProblem(*dur, srcOut - srcIn);
    }
    if (problem.empty()) return RBL_OK;
    if (why != nullptr && size > 0) std::snprintf(why, size, "%s", rbload::Escaped(problem).c_str());
  } catch (...) {
    if (why != nullptr && size > 0) std::snprintf(why, size, "%s", "out of memory");
  }
  return RBL_E_CLIP;
}

extern "C" RBL_API int32_t rblParseFrames(const char* text, size_t length, uint32_t fps, uint32_t dropFrame,
                                          uint32_t* frames) {
  // A dropFrame above 1 is refused, not read as true; the 0 is the same as for text that does not
  // parse.
  if (text == nullptr || frames == nullptr || dropFrame > 1) return 0;
  return rbload::ParseFrames(std::string_view(text, length), rbload::Counting{fps, dropFrame == 1}, frames) ? 1 : 0;
}

extern "C" RBL_API size_t rblCutLength(const char* text, size_t length, size_t most) {
  if (text == nullptr) return 0;
  return rbload::CutName(std::string_view(text, length), most).size();
}

extern "C" RBL_API size_t rblCharacterLength(const char* text, size_t length) {
  if (text == nullptr) return 0;
  return rbload::CharacterAt(std::string_view(text, length), 0);
}

extern "C" RBL_API size_t rblEscape(const char* text, size_t length, char* out, size_t size) {
  if (text == nullptr) length = 0;
  try {
    const std::string shown = rbload::Escaped(std::string_view(text != nullptr ? text : "", length));
    if (out != nullptr && size > 0) {
      // One byte is kept for the terminator: 10 escaped bytes into a size of 8 copy 7.
      const size_t n = std::min(shown.size(), size - 1);
      std::memcpy(out, shown.data(), n);
      out[n] = '\0';
    }
    // The full length, even when out was cut or null, so a caller can measure first and then
    // allocate one byte more.
    return shown.size();
  } catch (...) {
    if (out != nullptr && size > 0) out[0] = '\0';
    return 0;
  }
}

extern "C" RBL_API const char* rblStatusName(uint32_t status) {
  switch (status) {
    case RBL_OK: return "RBL_OK";
    case RBL_E_ARGUMENT: return "RBL_E_ARGUMENT";
    case RBL_E_OPTIONS: return "RBL_E_OPTIONS";
    case RBL_E_UNREADABLE: return "RBL_E_UNREADABLE";
    case RBL_E_LINES: return "RBL_E_LINES";
    case RBL_E_LAYOUT: return "RBL_E_LAYOUT";
    case RBL_E_NO_MEMORY: return "RBL_E_NO_MEMORY";
    case RBL_E_NOT_CLIPS: return "RBL_E_NOT_CLIPS";
    case RBL_E_UNWRITABLE: return "RBL_E_UNWRITABLE";
    case RBL_E_CLIP: return "RBL_E_CLIP";
    case RBL_E_NO_OTIO: return "RBL_E_NO_OTIO";
    case RBL_E_WRITE: return "RBL_E_WRITE";
    case RBL_E_NO_MEDIA: return "RBL_E_NO_MEDIA";
    case RBL_E_MEDIA: return "RBL_E_MEDIA";
    case RBL_E_RATE: return "RBL_E_RATE";
    // An unknown status gives null, so callers must test before printing.
    default: return nullptr;
  }
}
