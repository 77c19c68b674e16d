// reelbin conform: a clip list checked against its media. Every clip of the
// list (a CSV row, an EDL's or an .otio's clip) has its media found, by its
// path, else by its file name among the media given, else by its name as a
// reel the media carry, and its source range checked against the media's
// range at the list's rate. Each clip whose media is missing, whose range
// runs past the media's, or whose media counts at another rate is reported
// at the line it was read from; a summary counts them; exit 1 when any is.
//
// Media are probed only when a clip needs them, each once: a list of a
// thousand clips against a thousand files probes each file once. Only a
// clip found by none of the cheaper rules makes every file be probed for
// its reel.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <reelbin/reelbin.h>
#include <reelbin/reelbin_load.h>

#include "commands.h"
#include "media_walk.h"
#include "output.h"
#include "tool.h"

namespace rbtool {

namespace fs = std::filesystem;

namespace {

const CommandHelp kHelp = {
    "reelbin conform LIST --media PATH... [OPTIONS]",
    "Loads the clip list and finds each clip's media among the files and folders\n"
    "after --media (folders are walked with the folders inside them): by the\n"
    "clip's path, else by its file name, else by its name as a reel the media\n"
    "carry. Each missing file, range past the media's and rate that disagrees is\n"
    "reported at the list's line; a summary line counts them; exit 1 when any is\n"
    "found.\n",
    nullptr, 0, true, true};

// A path as a key: absolute and without "." and ".." steps.
std::string Key(const fs::path& path) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  return (error ? path : absolute).lexically_normal().string();
}

struct Media {
  MediaFile file;
  std::optional<uint32_t> status;  // once probed
  RBLMEDIA media{};
};

class Library {
public:
  Library(std::vector<MediaFile> files, uint32_t fps) : m_fps(fps) {
    for (MediaFile& file : files) {
      const size_t at = m_media.size();
      m_byPath.emplace(Key(file.path), at);
      m_byName.emplace(fs::path(file.path).filename().string(), at);
      m_media.push_back(Media{std::move(file), std::nullopt, {}});
    }
  }

  Media& Probed(size_t at) {
    Media& media = m_media[at];
    if (!media.status) media.status = ProbeMediaFile(media.file, m_fps, &media.media);
    return media;
  }

  // The media of the clip's file and name, and the rule that found it.
  std::optional<size_t> Find(const std::string& file, const std::string& name, const fs::path& listFolder,
                             const char** rule) {
    const fs::path given(file);
    std::vector<fs::path> candidates = {given};
    if (given.is_relative() && !listFolder.empty()) candidates.insert(candidates.begin(), listFolder / given);
    for (const fs::path& candidate : candidates) {
      if (const auto found = m_byPath.find(Key(candidate)); found != m_byPath.end()) {
        *rule = "path";
        return found->second;
      }
    }
    for (const fs::path& candidate : candidates) {
      std::error_code error;
      if (fs::is_regular_file(candidate, error)) {
        // A file the list names that the --media paths do not hold.
        const size_t at = m_media.size();
        m_media.push_back(Media{MediaFile{candidate.string(), name, false, 0, 1}, std::nullopt, {}});
        m_byPath.emplace(Key(candidate), at);
        *rule = "path";
        return at;
      }
    }
    if (const auto found = m_byName.find(given.filename().string()); found != m_byName.end()) {
      *rule = "file name";
      return found->second;
    }
    if (!m_reelsRead) {
      m_reelsRead = true;
      for (size_t at = 0; at < m_media.size(); ++at) {
        const Media& media = Probed(at);
        if (*media.status == RBL_OK && media.media.szReel[0] != '\0') m_byReel.emplace(CutName(media.media.szReel), at);
      }
    }
    if (const auto found = m_byReel.find(CutName(name)); found != m_byReel.end()) {
      *rule = "reel";
      return found->second;
    }
    return std::nullopt;
  }

private:
  uint32_t m_fps;
  std::vector<Media> m_media;
  std::multimap<std::string, size_t> m_byPath, m_byName, m_byReel;
  bool m_reelsRead = false;
};

struct Finding {
  uint32_t line;
  std::string text;
};

std::string Range(uint64_t in, uint64_t out, const Counting& counting) {
  return Show(in, counting, false) + " to " + Show(out, counting, false);
}

}  // namespace

int RunConform(int argc, char** argv) {
  // --media takes every path after it up to the next option.
  std::vector<std::string> paths;
  std::vector<char*> rest = {argv[0]};
  bool mediaGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--media") {
      mediaGiven = true;
      while (i + 1 < argc && (argv[i + 1][0] != '-' || argv[i + 1][1] == '\0')) paths.push_back(argv[++i]);
    } else if (arg.rfind("--media=", 0) == 0) {
      mediaGiven = true;
      paths.push_back(arg.substr(8));
    } else {
      rest.push_back(argv[i]);
    }
  }
  Options options;
  if (const std::optional<int> done = ParseCommand("conform", kHelp, static_cast<int>(rest.size()), rest.data(), &options)) {
    return *done;
  }
  if (!mediaGiven || paths.empty()) return UsageError("conform needs --media PATH", "conform");
  if (!MediaBuiltIn()) {
    Complain("conform is not built in (this build has no FFmpeg libraries)");
    return kFailed;
  }

  ClipSpace space;
  Input input;
  if (!LoadInput(options, space, &input)) return kFailed;
  const Counting counting = ShownCounting(options, input);
  const MediaWalk walk = WalkMedia(paths, true);
  for (const std::string& missing : walk.missing) Complain(missing + ": no such file or folder");
  Library library(walk.files, counting.fps);
  const fs::path listFolder = options.input == "-" ? fs::path() : fs::path(options.input).parent_path();

  std::vector<ClipRow> rows = space.List();
  for (ClipRow& row : rows) row.line = input.lineOf.Find(row.name.c_str());
  std::stable_sort(rows.begin(), rows.end(), [](const ClipRow& a, const ClipRow& b) { return a.line < b.line; });

  uint64_t fit = 0, missing = 0, pastEnd = 0, rate = 0, unreadable = 0;
  std::vector<Finding> findings;
  for (const ClipRow& row : rows) {
    const std::string clip = row.name + ": ";
    const char* rule = "";
    const std::optional<size_t> at = library.Find(row.file, row.name, listFolder, &rule);
    if (!at) {
      ++missing;
      findings.push_back({row.line, clip + "media missing: no file '" + row.file + "' (by path or file name), nor reel '" +
                                        row.name + "'"});
      continue;
    }
    const Media& media = library.Probed(*at);
    const std::string found = std::string(rule) == "path" ? "" : " (found by " + std::string(rule) + " as " + media.file.path + ")";
    if (*media.status != RBL_OK) {
      ++unreadable;
      findings.push_back({row.line, clip + "media '" + media.file.path + "' not read: " +
                                        (*media.status == RBL_E_MEDIA ? media.media.szWhy : StatusName(*media.status))});
      continue;
    }
    bool fits = true;
    const RBLMEDIA& m = media.media;
    if ((m.dwFlags & RBL_MEDIA_COUNTED) == 0 && m.dwFrameRate != counting.fps) {
      ++rate;
      fits = false;
      findings.push_back({row.line, clip + "rate: the list counts " + std::to_string(counting.fps) + " fps, '" +
                                        media.file.path + "' " + std::to_string(m.dwRateNum) +
                                        (m.dwRateDen != 1 ? "/" + std::to_string(m.dwRateDen) : std::string()) + " fps" +
                                        found});
    }
    uint32_t in = 0, out = 0;
    rblMediaRange(&m, counting.fps, &in, &out);
    if (row.srcIn < in || row.srcOut > out) {
      ++pastEnd;
      fits = false;
      findings.push_back({row.line, clip + "range: its source " + Range(row.srcIn, row.srcOut, counting) +
                                        " runs past the media's " + Range(in, out, counting) + " ('" + media.file.path +
                                        "')" + found});
    }
    if (fits) {
      ++fit;
      if (!found.empty()) findings.push_back({row.line, clip + "fits" + found});
    }
  }
  for (const Finding& finding : findings) {
    std::string where = input.shownPath;
    if (finding.line > 0) where += ":" + std::to_string(finding.line);
    std::fprintf(stderr, "reelbin: %s: %s\n", where.c_str(), Escaped(finding.text).c_str());
  }
  std::string summary = "conform: " + std::to_string(rows.size()) + (rows.size() == 1 ? " clip" : " clips") + ", " +
                        std::to_string(fit) + " fit, " + std::to_string(missing) + " missing, " +
                        std::to_string(pastEnd) + " past the media, " + std::to_string(rate) +
                        (rate == 1 ? " rate disagrees" : " rates disagree");
  if (unreadable > 0) summary += ", " + std::to_string(unreadable) + " media not read";
  Complain(summary);
  return missing + pastEnd + rate + unreadable > 0 || !walk.missing.empty() ? kFailed : kDone;
}

}  // namespace rbtool
