#include "notices.h"

#include "text.h"

namespace rbload {

void Notices::Say(uint32_t severity, const char* kind, uint32_t line, const std::string& text) const {
  if (m_onNotice == nullptr) return;
  const std::string shown = Escaped(text);
  const std::string file = Escaped(m_file);
  RBLNOTICE notice{};
  notice.dwSize = sizeof notice;
  notice.dwSeverity = severity;
  notice.pszKind = kind;
  notice.pszFile = file.c_str();
  notice.dwLine = line;
  notice.pszText = shown.c_str();
  m_onNotice(m_user, &notice);
}

uint64_t Notices::SayNotApplied(const std::vector<NotApplied>& kinds, bool objects) const {
  uint64_t count = 0;
  for (const NotApplied& kind : kinds) {
    Info("not applied", kind.line,
         kind.text + " (" + Plural(kind.count, objects ? "object" : "line", objects ? "objects" : "lines") + ")");
    count += kind.count;
  }
  return count;
}

}  // namespace rbload
