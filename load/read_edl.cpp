// Reading an EDL through the EDL layer's reader: its events as they come,
// its messages sorted into errors, warnings and kinds not applied.
#include <algorithm>
#include <new>

#include <reelbin/hxedlconv.h>

#include "read.h"

namespace rbload {

namespace {

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

void OnEvent(void* user, const EDLEVENT* event) {
  EdlEvent read;
  read.line = event->dwLine;
  read.number = event->dwNumber;
  read.srcIn = event->dwSrcIn;
  read.srcOut = event->dwSrcOut;
  read.recIn = event->dwRecIn;
  read.recOut = event->dwRecOut;
  read.transition = static_cast<char>(event->dwTransition);
  read.transitionFrames = event->dwTransitionFrames;
  read.fileFrom = event->dwFileFrom;
  read.reel = event->pszReel != nullptr ? event->pszReel : "";
  read.channels = event->pszChannels != nullptr ? event->pszChannels : "";
  read.clip = event->pszClip != nullptr ? event->pszClip : "";
  read.file = event->pszFile != nullptr ? event->pszFile : "";
  static_cast<ReadList*>(user)->events.push_back(std::move(read));
}

// The kind of a line read but not applied: the reader's text begins with
// it ("M2 speed change not applied ...", "LOC marker: ...").
std::string KindOf(const std::string& text) {
  size_t end = text.find(" not applied");
  end = std::min(end, text.find(':'));
  end = std::min(end, text.find(" ("));
  return text.substr(0, end);
}

void OnMessage(void* user, uint32_t kind, uint32_t line, const char* text) {
  ReadList& list = *static_cast<ReadList*>(user);
  const std::string said = text != nullptr ? text : "";
  if (kind == EDL_MSG_ERROR) {
    list.errors.push_back(Message{line, said});
  } else if (kind == EDL_MSG_NOT_APPLIED) {
    CountNotApplied(&list.notApplied, KindOf(said), line, said);
  } else {
    list.warnings.push_back(Message{line, said});
  }
}

std::string_view TrimLine(std::string_view line) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t' || line.front() == '\r')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

}  // namespace

bool LooksLikeEdl(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // A UTF-16 list is the EDL reader's to refuse: a CSV reader would only
  // find no header in it.
  if (text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF") return true;
  while (!text.empty()) {
    size_t end = text.find('\n');
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = TrimLine(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.empty()) continue;
    const std::string upper = Upper(line.substr(0, 6));
    return upper.rfind("TITLE:", 0) == 0 || upper.rfind("FCM:", 0) == 0 ||
           (line[0] >= '0' && line[0] <= '9' && line.find(',') == std::string_view::npos);
  }
  return false;
}

ReadList ReadEdl(std::string_view text, const Counting& counting) {
  ReadList list;
  list.isEdl = true;
  EDLLISTSTRUCT settings;
  edlInitEdlListStruct(&settings);
  settings.dwFrameRate = counting.fps;
  settings.dwDropFrame = counting.drop ? 1 : 0;
  if (edlSettingsValid(&settings) == 0) {
    list.unreadable = Message{0, "cannot be read at " + std::to_string(counting.fps) + " frames per second" +
                                     (counting.drop ? " drop frame" : "")};
    return list;
  }
  EDLREADRESULT result{};
  // With settings it takes, the reader fails only when memory runs out.
  if (edlReadBuffer(text.data(), text.size(), &settings, &OnEvent, &OnMessage, &list, &result) < 0) {
    throw std::bad_alloc();
  }
  list.hasTitle = result.dwHasTitle != 0;
  list.title = result.szTitle;
  list.drop = result.dwDropFrame != 0;
  return list;
}

}  // namespace rbload
