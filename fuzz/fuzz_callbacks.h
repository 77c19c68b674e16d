// Host callbacks for the fuzz targets and the thread stress: they approve,
// refuse, throw, read their own clip space, or act on another clip space.
// None changes the clip space that called it, which a host must never do.
// Only a clip space's own callbacks act on another, never that other's back,
// so that no chain of callbacks returns to the clip space it began in.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include <reelbin/reelbin.h>

namespace rbfuzz {

enum class Behaviour : uint8_t { approve, refuse, raise, readOwn, actOnOther, count };

struct CallbackSetting {
  Behaviour behaviour = Behaviour::approve;
  uint64_t answer = 0;       // what a refusal returns; only its low 32 bits count
  void* other = nullptr;     // the clip space actOnOther works on
  std::atomic<uint32_t> calls{0};
};

inline intptr_t Callback(intptr_t user, void* handle, CMasterClip* clip) {
  auto* setting = reinterpret_cast<CallbackSetting*>(user);
  const uint32_t call = setting->calls.fetch_add(1, std::memory_order_relaxed);
  // The clip handed over must be whole: read its names to the end.
  const char* name = clip->Record().pszClip;
  const size_t length = name != nullptr ? std::strlen(name) : 0;
  const char* file = clip->Record().pszFile;
  if (file != nullptr) (void)std::strlen(file);
  switch (setting->behaviour) {
    case Behaviour::approve:
    case Behaviour::count:
      return 0;
    case Behaviour::refuse:
      return static_cast<intptr_t>(setting->answer);
    case Behaviour::raise:
      throw std::runtime_error("host callback");
    case Behaviour::readOwn: {
      // Reads only: no cursor moves, nothing added or removed.
      std::string key(name != nullptr ? name : "", length);
      CMasterClip found;
      rbnFindClip(handle, 0x50, key.data(), &found);
      rbnTranslate(handle, 0, clip->Range().dwIn);
      rbnSetClipSpacing(handle, RBN_SPACING_READ);
      return 0;
    }
    case Behaviour::actOnOther: {
      if (setting->other == nullptr) return 0;
      CMasterClip copy;
      copy.SetClip(*clip);
      if (call % 3 == 2) {
        rbnDelClip(setting->other, &copy);
      } else {
        // Under a name of its own, so that the other clip space fills up
        // beside its own clips rather than replacing them.
        std::string renamed = "~" + std::string(name != nullptr ? name : "", length).substr(0, 6);
        copy.SetClipName(renamed.c_str());
        rbnAddClip(setting->other, &copy);
      }
      return 0;
    }
  }
  return 0;
}

inline void Install(void* handle, CallbackSetting& add, CallbackSetting& del) {
  rbnSetAddCallback(handle, reinterpret_cast<intptr_t>(&add), &Callback);
  rbnSetDelCallback(handle, reinterpret_cast<intptr_t>(&del), &Callback);
}

}  // namespace rbfuzz
