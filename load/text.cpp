/*
 * Works on raw bytes and returns new strings, keeping no state between calls. Escaped relies on
 * CharacterAt to tell whether to copy a whole character or escape a single byte. Excerpt shortens
 * through CutName, which looks only at continuation bits and does not check that the text is valid
 * UTF-8.
 */
#include "text.h"

#include <cstdio>

namespace rbload {

size_t CharacterAt(std::string_view text, size_t at) {
  if (at >= text.size()) return 0;
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  size_t length = 0;
  uint32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return 0;
  }
  // at is below text.size() here, so the subtraction cannot wrap as at + length could.
  if (text.size() - at < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(at + i) & 0x3Fu);
  }
  // The smallest code each length may carry: E0 80 80 decodes to 0, below 0x800, and is refused as
  // overlong.
  const uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

std::string Escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte >= 0x20 && byte < 0x7F) {
      out += text[at++];
      continue;
    }
    // C1 control characters (U+0080 to U+009F, lead byte C2) are escaped too.
    const bool c1 = byte == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) < 0xA0;
    // Length 0 falls through to escape one byte: C2 85 gives \xC2, then 85 is a stray continuation
    // byte and gives \x85.
    if (const size_t length = byte >= 0x80 && !c1 ? CharacterAt(text, at) : 0; length > 0) {
      out.append(text.substr(at, length));
      at += length;
      continue;
    }
    if (byte == '\t') {
      out += "\\t";
    } else if (byte == '\r') {
      out += "\\r";
    } else if (byte == '\n') {
      out += "\\n";
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    }
    ++at;
  }
  return out;
}

std::string CutName(std::string_view name, size_t size) {
  if (name.size() <= size) return std::string(name);
  // name[end] is the first byte dropped: "a" plus C3 A9 cut to 2 bytes finds A9 there, backs to 1
  // and keeps "a".
  size_t end = size;
  // Back over continuation bytes (10xxxxxx) to the start of their character.
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return std::string(name.substr(0, end));
}

std::string Excerpt(std::string_view text) {
  if (text.size() <= kExcerptBytes) return std::string(text);
  std::string shown = CutName(text, kExcerptBytes);
  // Counted from what was kept, which may be under kExcerptBytes: 300 bytes cut back to 199 leave
  // 101.
  return shown + "... (" + std::to_string(text.size() - shown.size()) + " more bytes)";
}

std::string Trimmed(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return std::string(text);
}

std::string Plural(uint64_t count, const char* one, const char* many) {
  // A count of 0 takes many.
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace rbload
