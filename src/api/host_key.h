// A clip name as a host hands it to an exported function: eight significant
// characters, and no byte past them is read, so a fixed field of eight
// without a zero is a name too. A null name is the empty one.
#pragma once

#include <cstring>

#include "store/timeline.h"

struct HostKey {
  char text[timeline::kNameChars + 1] = {};

  explicit HostKey(const char* name) noexcept {
    if (name != nullptr) std::memcpy(text, name, timeline::BoundedLength(name, timeline::kNameChars));
  }
};
