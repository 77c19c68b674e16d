// The timeline page: the template of page.html with page.css and page.js
// inline, and the clip data as one JSON object that the script decodes.
//
// The data is columns, not objects, so that a million clips stay small:
//   - integer columns: unsigned LEB128 varints, base64; signed values
//     zigzagged. gap is a clip's timeline in point less the previous clip's
//     end (the first clip's from 0), so a laid-out list costs a byte or two
//     a clip; dur, srcIn, srcLen (out less in), mark and file (the file
//     table index less the previous clip's) likewise.
//   - special: the rows of the specialCount special clips, each less the
//     previous one.
//   - created: each clip's creation time as the list has it (zigzagged, -1
//     unset), only when some clip has one.
//   - names (in row order) and files (distinct, sorted): front coded, base64.
//     Each entry is varint shared-prefix length, varint suffix length, suffix
//     bytes; every kBlock-th entry shares nothing, so that one entry decodes
//     from its block's start.
// Text reaches the page only as base64 or JSON with <, > and & escaped, so no
// name can close the script that holds it.
#include "html.h"

#include <reelbin/reelbin_load.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string_view>

#include <reelbin/hxclipctl.h>

#include "../media_walk.h"
#include "../output.h"
#include "../tool.h"
#include "assets.h"

namespace rbtool {

namespace {

constexpr size_t kBlock = 16;

void PutVarint(std::string& out, uint64_t value) {
  while (value >= 0x80) {
    out += static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  out += static_cast<char>(value);
}

uint64_t Zigzag(int64_t value) {
  return (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63);
}

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  const auto at = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    for (int shift = 18; shift >= 0; shift -= 6) out += kDigits[(v >> shift) & 63];
  }
  if (i < bytes.size()) {
    const uint32_t v = at(i) << 16 | (i + 1 < bytes.size() ? at(i + 1) << 8 : 0);
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// A JSON string that is also safe inside a script element: markup
// characters, controls and the two JavaScript line separators escaped;
// broken UTF-8 becomes U+FFFD.
std::string JsonString(std::string_view text) {
  std::string out = "\"";
  const auto escape = [&](unsigned code) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\u%04x", code);
    out += hex;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const size_t length = rblCharacterLength(text.data() + i, text.size() - i);
      const size_t follow = length > 0 ? length - 1 : 0;
      if (length == 0) {
        escape(0xFFFD);
      } else if (c == 0xE2 && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                 (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xA8) {
        escape(0x2028u + (static_cast<unsigned char>(text[i + 2]) & 1u));
        i += follow;
      } else {
        out.append(text, i, follow + 1);
        i += follow;
      }
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F || c == '<' || c == '>' || c == '&') {
      escape(c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Markup escaped for the title element, and what is not UTF-8 as U+FFFD:
// the page is UTF-8 throughout.
std::string HtmlText(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) >= 0x80) {
      const size_t length = rblCharacterLength(text.data() + i, text.size() - i);
      out += length > 0 ? std::string(text.substr(i, length)) : std::string("\xEF\xBF\xBD");
      i += length > 0 ? length : 1;
      continue;
    }
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    }
    ++i;
  }
  return out;
}

template <typename Text>
std::string FrontCoded(const std::vector<Text>& entries) {
  std::string out;
  std::string_view previous;
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string_view entry = entries[i];
    size_t shared = 0;
    if (i % kBlock != 0) {
      const size_t most = std::min(previous.size(), entry.size());
      while (shared < most && previous[shared] == entry[shared]) ++shared;
    }
    PutVarint(out, shared);
    PutVarint(out, entry.size() - shared);
    out.append(entry.substr(shared));
    previous = entry;
  }
  return Base64(out);
}

// The template with its markers, given in their order in it, replaced.
// Markers are looked for in the template only, never in what replaced an
// earlier one: a title may read "@DATA@".
std::string Filled(std::string_view page, std::initializer_list<std::pair<std::string_view, std::string_view>> fills) {
  std::string out;
  size_t from = 0;
  for (const auto& [marker, text] : fills) {
    const size_t at = page.find(marker, from);
    if (at == std::string_view::npos) continue;
    out.append(page.substr(from, at - from));
    out.append(text);
    from = at + marker.size();
  }
  out.append(page.substr(from));
  return out;
}

}  // namespace

std::string TimelineHtml(const std::vector<ClipRow>& rows, const ViewInfo& info) {
  // The file table: distinct files in byte order, and each row's place in
  // it, from one sort of the rows by file (a hash of a million paths costs
  // more than the sort).
  std::vector<uint32_t> byFile(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) byFile[i] = static_cast<uint32_t>(i);
  std::sort(byFile.begin(), byFile.end(), [&](uint32_t a, uint32_t b) { return rows[a].file < rows[b].file; });
  std::vector<std::string_view> files;
  std::vector<int64_t> fileIndex(rows.size());
  for (const uint32_t i : byFile) {
    if (files.empty() || files.back() != rows[i].file) files.emplace_back(rows[i].file);
    fileIndex[i] = static_cast<int64_t>(files.size() - 1);
  }

  std::string gap, dur, srcIn, srcLen, mark, file, special, created;
  bool anyCreated = false;
  std::vector<std::string_view> names;
  names.reserve(rows.size());
  int64_t end = 0, lastFile = 0, lastSpecial = 0;
  size_t specials = 0;
  bool sorted = true;
  for (size_t i = 0; i < rows.size(); ++i) {
    const ClipRow& row = rows[i];
    PutVarint(gap, Zigzag(int64_t{row.tlIn} - end));
    end = int64_t{row.tlIn} + row.tlDur;
    PutVarint(dur, row.tlDur);
    PutVarint(srcIn, row.srcIn);
    PutVarint(srcLen, Zigzag(int64_t{row.srcOut} - row.srcIn));
    PutVarint(mark, row.mark);
    PutVarint(created, Zigzag(row.created));
    anyCreated = anyCreated || row.created != -1;
    const int64_t index = fileIndex[i];
    PutVarint(file, Zigzag(index - lastFile));
    lastFile = index;
    if (IsSpecialClip(row.name.c_str()) != 0) {
      PutVarint(special, static_cast<uint64_t>(static_cast<int64_t>(i) - lastSpecial));
      lastSpecial = static_cast<int64_t>(i);
      ++specials;
    }
    names.push_back(row.name);
    // std::string orders as unsigned bytes, as the clip space does.
    if (i > 0 && row.name < rows[i - 1].name) sorted = false;
  }

  std::string data = "{\"title\":" + JsonString(info.title) + ",\"fps\":" + std::to_string(info.fps) +
                     ",\"drop\":" + (info.drop ? "true" : "false") + ",\"start\":" + std::to_string(info.recordStart) +
                     ",\"spacing\":" + std::to_string(info.spacing) + ",\"count\":" + std::to_string(rows.size()) +
                     ",\"sorted\":" + (sorted ? "true" : "false") + ",\"block\":" + std::to_string(kBlock) +
                     ",\"fileCount\":" + std::to_string(files.size()) + ",\"specialCount\":" + std::to_string(specials) +
                     ",\"clamped\":" + JsonString(info.clamped) + ",\"limit\":" + std::to_string(RBN_MAX_TIMELINE_IN) +
                     ",\"input\":" + JsonString(info.shownPath) + ",\"notices\":[";
  for (size_t i = 0; i < info.notices.size(); ++i) {
    const Input::Notice& notice = info.notices[i];
    data += std::string(i ? "," : "") + "{\"kind\":" + JsonString(notice.kind) +
            ",\"severity\":" + std::to_string(notice.severity) + ",\"line\":" + std::to_string(notice.line) +
            ",\"text\":" + JsonString(notice.text) + "}";
  }
  data += "],\"noticeCounts\":{";
  bool firstKind = true;
  for (const auto& [kind, total] : info.noticeCounts) {
    data += std::string(firstKind ? "" : ",") + JsonString(kind) + ":" + std::to_string(total);
    firstKind = false;
  }
  data += "}";
  const std::pair<const char*, const std::string*> columns[] = {
      {"gap", &gap}, {"dur", &dur}, {"srcIn", &srcIn}, {"srcLen", &srcLen},
      {"mark", &mark}, {"file", &file}, {"special", &special}};
  for (const auto& [key, bytes] : columns) data += ",\"" + std::string(key) + "\":\"" + Base64(*bytes) + "\"";
  // Creation times only where the list has them: most lists have none.
  if (anyCreated) data += ",\"created\":\"" + Base64(created) + "\"";
  data += ",\"names\":\"" + FrontCoded(names) + "\",\"files\":\"" + FrontCoded(files) + "\"";
  // Poster frames, a JPEG's base64 a row in name order, "" where the media
  // is missing.
  if (info.posters.size() == rows.size() && !rows.empty()) {
    data += ",\"posters\":[";
    for (size_t i = 0; i < info.posters.size(); ++i) data += (i > 0 ? ",\"" : "\"") + Base64(info.posters[i]) + "\"";
    data += "]";
  }
  data += "}";

  return Filled(kViewerPage, {{"@TITLE@", HtmlText(info.title)},
                              {"/*@STYLE@*/", kViewerStyle},
                              {"@DATA@", data},
                              {"/*@SCRIPT@*/", kViewerScript}});
}

bool IsHtmlOutput(const std::string& path) {
  const auto endsWith = [&](std::string_view suffix) {
    if (path.size() < suffix.size()) return false;
    for (size_t i = 0; i < suffix.size(); ++i) {
      const char c = path[path.size() - suffix.size() + i];
      if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != suffix[i]) return false;
    }
    return true;
  };
  return endsWith(".html") || endsWith(".htm");
}

int WriteTimelineHtml(const Options& options, const Input& input, const std::vector<ClipRow>& rows, int32_t spacing) {
  ViewInfo info;
  const Counting counting = ShownCounting(options, input);
  info.fps = counting.fps;
  info.drop = counting.drop;
  info.spacing = spacing;
  if (options.title) {
    info.title = *options.title;
  } else if (input.hasTitle) {
    info.title = input.title;
  } else {
    info.title = std::filesystem::path(options.input).stem().string();
  }
  if (input.recordStart) info.recordStart = *input.recordStart;
  info.clamped = input.clamped;
  info.shownPath = input.shownPath;
  info.notices = input.notices;
  info.noticeCounts = input.noticeCounts;
  if (options.posters) {
    if (!MediaBuiltIn()) {
      Complain("--posters is not built in (this build has no FFmpeg libraries)");
      return kFailed;
    }
    const std::string folder = input.path == "-" ? std::string() : std::filesystem::path(input.path).parent_path().string();
    size_t missing = 0;
    for (const ClipRow& row : rows) {
      info.posters.push_back(PosterOf(row.file, folder, row.srcIn, info.fps));
      if (info.posters.back().empty()) {
        ++missing;
        Complain(input.shownPath + ": " + row.name + ": no poster: media '" + row.file + "' missing or without pictures");
      }
    }
    if (missing > 0) Complain(std::to_string(missing) + " of " + std::to_string(rows.size()) + " clips without a poster");
  }
  if (options.start) {
    uint32_t frames = 0;
    if (rblParseFrames(options.start->data(), options.start->size(), info.fps, info.drop ? 1 : 0, &frames) != 1) {
      Complain("--start '" + *options.start + "' is not a timecode at " + std::to_string(info.fps) +
               " frames per second");
      return kUsage;
    }
    info.recordStart = frames;
  }
  return WriteOutput(options.output, TimelineHtml(rows, info)) ? kDone : kFailed;
}

}  // namespace rbtool
