// What a load or a check tells its host: each notice goes to the host's
// callback as it is said, its text escaped, with the input's name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <reelbin/reelbin_load.h>

#include "read.h"

namespace rbload {

class Notices {
public:
  Notices(std::string file, RBLNOTICEPROC onNotice, void* user) : m_file(std::move(file)), m_onNotice(onNotice), m_user(user) {}

  const std::string& file() const noexcept { return m_file; }

  void Say(uint32_t severity, const char* kind, uint32_t line, const std::string& text) const;
  void Error(const char* kind, uint32_t line, const std::string& text) const { Say(RBL_SEVERITY_ERROR, kind, line, text); }
  void Warning(const char* kind, uint32_t line, const std::string& text) const { Say(RBL_SEVERITY_WARNING, kind, line, text); }
  void Info(const char* kind, uint32_t line, const std::string& text) const { Say(RBL_SEVERITY_INFO, kind, line, text); }
  // Each kind not applied once, with its count of lines (of objects, in an
  // .otio); the count of all of them.
  uint64_t SayNotApplied(const std::vector<NotApplied>& kinds, bool objects = false) const;

private:
  std::string m_file;
  RBLNOTICEPROC m_onNotice;
  void* m_user;
};

}  // namespace rbload
