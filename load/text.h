// Text as the loader handles it: names cut on a UTF-8 character boundary,
// blanks trimmed, counts in words, and what notices show of the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace rbload {

// The length of the UTF-8 character at text[at] as the standard defines
// it (1 for ASCII), or 0 for bytes that begin none: a lead byte C0, C1 or
// F5 to FF, a missing or stray continuation byte, an overlong form, a
// surrogate, or a code point past U+10FFFF.
size_t CharacterAt(std::string_view text, size_t at);

// text as a notice shows it: valid UTF-8 as it is; every other byte, and
// every control character, escaped (\t, \r, \n, \xNN), so that one notice
// stays one line whatever the input held.
std::string Escaped(std::string_view text);

// At most this many bytes of an input's text are shown in a notice, so
// that a notice stays a line a reader can take in whatever the input held.
inline constexpr size_t kExcerptBytes = 200;

// Input text as a notice quotes it: cut to kExcerptBytes on a character
// boundary, saying how much was left out ("... (N more bytes)").
std::string Excerpt(std::string_view text);

// name cut to at most size bytes, never inside a UTF-8 character.
std::string CutName(std::string_view name, size_t size);

// text without its leading and trailing blanks.
std::string Trimmed(std::string_view text);

// "1 clip", "2 clips".
std::string Plural(uint64_t count, const char* one, const char* many);

}  // namespace rbload
