// Walking paths into media files and image sequences (see media_walk.h).
#include "media_walk.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <system_error>
#include <tuple>

namespace rbtool {

namespace fs = std::filesystem;

namespace {

// Lower case and without dots, since Extension returns them that way. In a walked folder, a file
// whose extension is in neither list is only counted as skipped.
constexpr const char* kMovingExtensions[] = {
    "mxf", "mov", "mp4", "m4v", "mkv", "webm", "avi", "ts", "mts", "m2ts", "mpg", "mpeg", "m2v", "dv", "gxf",
    "flv", "wmv", "asf", "ogv", "ogg", "wav", "w64", "aif", "aiff", "caf", "flac", "mp3", "m4a", "aac", "ac3"};
// Gather groups numbered files into sequences only for these extensions; a numbered "take_01.mov"
// stays a file of its own.
constexpr const char* kImageExtensions[] = {"png", "jpg", "jpeg", "dpx", "exr", "tif", "tiff", "bmp", "webp", "j2k"};

// The cast to unsigned char matters: std::tolower is undefined for the negative values a plain
// char can hold for bytes above 127.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The extension without its dot, in lower case.
std::string Extension(const std::string& file) {
  // A dot in first place starts a hidden name, not an extension, so ".png" has none; "a.b.PNG"
  // gives "png".
  const size_t dot = file.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? std::string() : Lower(file.substr(dot + 1));
}

template <size_t N>
bool OneOf(const std::string& extension, const char* const (&list)[N]) {
  return std::find(std::begin(list), std::end(list), extension) != std::end(list);
}

// A file's base name without its extension; the whole name when that
// leaves nothing.
std::string Stem(const std::string& file) {
  const size_t dot = file.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
}

// A pattern treats '%' as special, so a literal one is doubled: "50%_" becomes "50%%_".
// MediaFileOf undoes this when it reads a pattern back; the two must change together.
std::string EscapePercent(const std::string& text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

// A numbered image's parts: "shot_0012.png" is {"shot_", 4 digits, 12, ".png"}.
struct Numbered {
  std::string prefix;
  size_t digits = 0;
  uint32_t number = 0;
  std::string suffix;
};

// Walks back from the last dot over the digits just before it. False, with parts untouched, when
// there is no extension or no number there. The prefix may be empty, as for "0012.png".
bool SplitNumbered(const std::string& file, Numbered* parts) {
  const size_t dot = file.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return false;
  size_t begin = dot;
  while (begin > 0 && std::isdigit(static_cast<unsigned char>(file[begin - 1])) != 0) --begin;
  const size_t digits = dot - begin;
  // Nine digits at most keep the number, up to 999999999, within uint32_t, and keep the width a
  // single digit in the "%0Nd" pattern.
  if (digits == 0 || digits > 9) return false;
  parts->prefix = file.substr(0, begin);
  parts->digits = digits;
  parts->number = static_cast<uint32_t>(std::stoul(file.substr(begin, digits)));
  parts->suffix = file.substr(dot);
  return true;
}

// A sequence's clip name: its stem without the separators before the
// number ("shot_" is "shot").
std::string SequenceName(const std::string& prefix, const std::string& whole) {
  // A prefix that is empty or all separators leaves no name, so the first image's stem serves:
  // "0001.png" gives "0001".
  std::string name = prefix;
  while (!name.empty() && (name.back() == '_' || name.back() == '-' || name.back() == '.' || name.back() == ' ')) {
    name.pop_back();
  }
  return name.empty() ? Stem(whole) : name;
}

// The files of one folder: images that number on from one another are a
// sequence each; every other image stands alone.
void Gather(const fs::path& folder, std::vector<std::string> names, bool named, MediaWalk* walk) {
  // A directory is read in no particular order; sorting makes the result the same from run to run.
  std::sort(names.begin(), names.end());
  using Key = std::tuple<std::string, size_t, std::string>;
  // The digit count is part of the key because one pattern describes one width: "a_9.png" and
  // "a_10.png" land in different groups, while "a_09.png" and "a_10.png" share one.
  std::map<Key, std::vector<std::pair<uint32_t, std::string>>> images;
  for (const std::string& file : names) {
    const std::string extension = Extension(file);
    Numbered parts;
    if (OneOf(extension, kImageExtensions) && SplitNumbered(file, &parts)) {
      // Numbered images wait here until the whole folder is seen, so they come after the folder's
      // other files in walk->files.
      images[Key{parts.prefix, parts.digits, parts.suffix}].emplace_back(parts.number, file);
    } else if (named || OneOf(extension, kMovingExtensions) || OneOf(extension, kImageExtensions)) {
      walk->files.push_back(MediaFile{(folder / file).string(), Stem(file), false, 0, 1});
    } else {
      ++walk->skipped;
    }
  }
  for (auto& [key, numbered] : images) {
    std::sort(numbered.begin(), numbered.end());
    const auto& [prefix, digits, suffix] = key;
    size_t run = 0;
    // Cuts the sorted numbers wherever one is missing: 1, 2, 3, 7 gives a sequence with first 1
    // and count 3, then 7 as a single file.
    while (run < numbered.size()) {
      size_t end = run + 1;
      while (end < numbered.size() && numbered[end].first == numbered[end - 1].first + 1) ++end;
      if (end - run == 1) {
        walk->files.push_back(MediaFile{(folder / numbered[run].second).string(), Stem(numbered[run].second), false, 0, 1});
      } else {
        // For "shot_", four digits and ".png" this is "shot_%04d.png". Only the name is escaped,
        // not the folder, and MediaFileOf likewise looks for the pattern in the name alone.
        const std::string pattern = EscapePercent(prefix) + "%0" + std::to_string(digits) + "d" + EscapePercent(suffix);
        walk->files.push_back(MediaFile{(folder / pattern).string(), SequenceName(prefix, numbered[run].second), true,
                                        numbered[run].first, static_cast<uint32_t>(end - run)});
      }
      run = end;
    }
  }
}

// Adds a folder's own files before those of the folders inside it. Names starting with a dot are
// passed over without being counted as skipped.
void WalkFolder(const fs::path& folder, bool recursive, MediaWalk* walk) {
  std::error_code error;
  std::vector<std::string> names;
  std::vector<fs::path> folders;
  // With an error code the iterator reports a failure instead of throwing; the loop then ends, and
  // the names read so far are still gathered.
  for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
       !error && it != end; it.increment(error)) {
    const fs::directory_entry& entry = *it;
    const std::string file = entry.path().filename().string();
    if (file.empty() || file[0] == '.') continue;
    std::error_code kind;
    // is_directory follows links, so this test has to come before the next one, or a link to a
    // parent folder could recurse without end. A link to a regular file passes and is taken as a
    // file.
    if (entry.is_symlink(kind) && entry.is_directory(kind)) continue;
    if (entry.is_directory(kind)) {
      if (recursive) folders.push_back(entry.path());
    } else if (entry.is_regular_file(kind)) {
      names.push_back(file);
    }
  }
  Gather(folder, std::move(names), false, walk);
  std::sort(folders.begin(), folders.end());
  for (const fs::path& inner : folders) WalkFolder(inner, recursive, walk);
}

}  // namespace

// Results follow the order of the given paths, and a path given twice is walked twice. A file
// named directly skips Gather, so its extension is not checked and a numbered image is not joined
// to its neighbours.
MediaWalk WalkMedia(const std::vector<std::string>& paths, bool recursive) {
  MediaWalk walk;
  for (const std::string& path : paths) {
    std::error_code error;
    const fs::path given(path);
    if (fs::is_directory(given, error)) {
      WalkFolder(given, recursive, &walk);
    } else if (fs::exists(given, error)) {
      walk.files.push_back(MediaFile{path, Stem(given.filename().string()), false, 0, 1});
    } else {
      walk.missing.push_back(path);
    }
  }
  return walk;
}

uint32_t ProbeMediaFile(const MediaFile& file, uint32_t fps, RBLMEDIA* media) {
  // Set here for both probes, so a caller such as PosterOf can pass a struct it has only zeroed.
  media->dwSize = sizeof *media;
  return file.sequence ? rblProbeSequence(file.path.c_str(), file.first, fps, media)
                       : rblProbeMedia(file.path.c_str(), fps, media);
}

// The inverse of the pattern Gather builds. A name without a pattern returns true as a plain file,
// without a check that it exists; only a pattern makes it read the folder.
bool MediaFileOf(const std::string& file, MediaFile* media) {
  const fs::path given(file);
  const std::string name = given.filename().string();
  *media = MediaFile{file, Stem(name), false, 0, 1};
  // "%0Nd" once, every other '%' doubled: the pattern scan writes.
  size_t at = std::string::npos;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '%') continue;
    if (i + 1 < name.size() && name[i + 1] == '%') {
      ++i;
    } else if (at == std::string::npos && i + 3 < name.size() && name[i + 1] == '0' &&
               std::isdigit(static_cast<unsigned char>(name[i + 2])) != 0 && name[i + 3] == 'd') {
      // Remembers where the pattern starts; together with the loop's own step, i moves past its
      // four characters. A second pattern in the same name goes to the last branch and makes the
      // whole name a plain file.
      at = i;
      i += 3;
    } else {
      return true;  // a name with a '%' of its own: a file
    }
  }
  if (at == std::string::npos) return true;
  const auto unescape = [](const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
      out += text[i];
      if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') ++i;
    }
    return out;
  };
  // For "shot_%04d.png" at is 5, so the prefix is "shot_", the suffix from position 9 is ".png",
  // and the width is 4.
  const std::string prefix = unescape(name.substr(0, at)), suffix = unescape(name.substr(at + 4));
  const size_t digits = static_cast<size_t>(name[at + 2] - '0');
  std::error_code error;
  // A bare name has no parent path, and an empty path cannot be opened as a directory.
  const fs::path folder = given.has_parent_path() ? given.parent_path() : fs::path(".");
  bool found = false;
  uint32_t first = 0;
  // Entries come in no set order, so all are looked at and the lowest matching number kept. found
  // is tested apart from first because 0 is a valid first number.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string entry = it->path().filename().string();
    Numbered parts;
    if (SplitNumbered(entry, &parts) && parts.prefix == prefix && parts.digits == digits && parts.suffix == suffix &&
        (!found || parts.number < first)) {
      first = parts.number;
      found = true;
    }
  }
  media->sequence = true;
  media->first = first;
  return found;
}

std::string PosterOf(const std::string& file, const std::string& listFolder, uint32_t srcIn, uint32_t fps) {
  std::vector<std::string> candidates = {file};
  // An absolute file has only the one candidate; joining it to the list's folder would name the
  // same file.
  if (fs::path(file).is_relative() && !listFolder.empty()) candidates.push_back((fs::path(listFolder) / file).string());
  MediaFile media;
  RBLMEDIA probed{};
  bool found = false;
  for (const std::string& candidate : candidates) {
    // Both steps must succeed for a candidate to count, so after the break media and probed
    // describe the same file.
    if (MediaFileOf(candidate, &media) && ProbeMediaFile(media, fps, &probed) == RBL_OK) {
      found = true;
      break;
    }
  }
  if (!found || (probed.dwFlags & RBL_MEDIA_VIDEO) == 0) return {};
  // The source in at the media's own rate, from its first frame: by the
  // time it lasts where the rates differ, as rblMediaRange converts.
  uint64_t at = srcIn;
  // With srcIn 60 at fps 30 and media at 24/1, at becomes 60 * 24 / 30 = 48. The arithmetic is in
  // 64 bits so the products do not wrap at 32, and a zero rate skips the division.
  if (probed.dwFrameRate != fps && fps != 0 && probed.dwRateDen != 0) {
    at = at * probed.dwRateNum / (uint64_t{probed.dwRateDen} * fps);
  }
  // A source in before the media's start gives frame 0 instead of wrapping below zero.
  const uint32_t frame = at > probed.dwStart ? static_cast<uint32_t>(at - probed.dwStart) : 0;
  std::string jpeg;
  // Captures nothing, so it converts to the plain function pointer a C interface takes; the string
  // travels as the user pointer.
  const auto gather = [](void* user, const char* bytes, size_t length) -> int32_t {
    static_cast<std::string*>(user)->append(bytes, length);
    return 1;
  };
  // On failure, bytes already gathered are dropped, so the caller gets a whole picture or an empty
  // string.
  if (rblMediaPoster(media.path.c_str(), &probed, frame, kPosterWidth, gather, &jpeg) != RBL_OK) return {};
  return jpeg;
}

// Only one status matters: any result but RBL_E_NO_MEDIA, other failures included, means that
// media can be read.
bool MediaBuiltIn() {
  RBLMEDIA media{};
  media.dwSize = sizeof media;
  return rblProbeMedia("", 0, &media) != RBL_E_NO_MEDIA;
}

}  // namespace rbtool
