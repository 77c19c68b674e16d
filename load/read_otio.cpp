// Reading an OpenTimelineIO timeline (.otio, its JSON form).
#include "read.h"

namespace rbload {

bool LooksLikeJson(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  const size_t first = text.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && text[first] == '{';
}

ReadList ReadOtio(std::string_view, const Counting& counting) {
  ReadList list;
  list.isOtio = true;
  list.drop = counting.drop;
  list.unreadable = Message{0, "this build reads no .otio"};
  return list;
}

}  // namespace rbload
