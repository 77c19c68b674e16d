// House EDL layer: the CMX 3600 writer behind edlOpen, edlWriteLine and
// edlClose. Knows only the line record (HXCLIP) and the file system.
//
// A writer owns one temporary file beside its target, created exclusively
// (never through a link at its name) under a random name that nobody can
// guess, and short enough for the folder to hold. The target is touched once, by the
// rename at a close that has flushed, synced and closed the temporary file
// without error; every other way out removes the temporary file.
#include <reelbin/hxedlconv.h>

#include "timecode.h"
#include "forced_unwind.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>

#if defined(_WIN32)
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  include <fcntl.h>
#  include <io.h>
#  include <process.h>
#  include <sys/stat.h>
#  include <windows.h>
#else
#  include <fcntl.h>
#  include <limits.h>
#  include <sys/stat.h>
#  include <unistd.h>
#endif

namespace {

constexpr uint32_t kDefaultRate = EDL_DEFAULT_RATE;
constexpr size_t kReelWidth = 8;
constexpr int kTempTries = 100;
// The longest name a folder holds on the systems the writer runs on.
constexpr size_t kNameMax = 255;

using hxedl::Timecode;

// ---- Text fields --------------------------------------------------------------

bool IsControl(unsigned char c) noexcept { return c < 0x20 || c == 0x7F; }
bool IsPrintable(unsigned char c) noexcept { return c > 0x20 && c < 0x7F; }

std::string WithoutTrailingBlanks(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// A comment or header text: control characters would start a line of their own.
std::string CommentText(const char* text, size_t limit) {
  std::string out = text != nullptr ? std::string(text, strnlen(text, limit)) : std::string();
  for (char& c : out) {
    if (IsControl(static_cast<unsigned char>(c))) c = '_';
  }
  return out;
}

std::string ReelField(const char* name) {
  std::string reel = name != nullptr ? std::string(name, strnlen(name, kReelWidth)) : std::string();
  reel = WithoutTrailingBlanks(reel);
  for (char& c : reel) {
    if (!IsPrintable(static_cast<unsigned char>(c))) c = '_';
  }
  if (reel.empty()) reel = "AX";
  return reel;
}

// The part of a path after its last separator: on Windows '\\', '/' and the
// colon of a drive ("C:name"); elsewhere only '/', and ':' or '\\' are
// characters of the name.
std::string BaseName(const std::string& path) {
#if defined(_WIN32)
  size_t start = 0;
  const char drive = static_cast<char>(path.empty() ? 0 : path[0] | 0x20);
  if (path.size() >= 2 && path[1] == ':' && drive >= 'a' && drive <= 'z') start = 2;
  const size_t slash = path.find_last_of("/\\");
  if (slash != std::string::npos && slash >= start) start = slash + 1;
  return path.substr(start);
#else
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
#endif
}

// The file's base name without its extension; a leading dot is no extension.
std::string DefaultTitle(const std::string& path) {
  std::string base = BaseName(path);
  const size_t dot = base.find_last_of('.');
  if (dot != std::string::npos && dot > 0) base.erase(dot);
  return base;
}

// ---- Files ----------------------------------------------------------------------

enum class Target { missing, plainFile, refused };

#if defined(_WIN32)

Target Inspect(std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Target::missing : Target::refused;
  }
  // A read-only file may not be replaced, as it may not be opened for writing.
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    return Target::refused;
  }
  return Target::plainFile;
}

int CreateExclusive(const std::string& path) {
  return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}

std::FILE* StreamOf(int fd) { return _fdopen(fd, "wb"); }
void CloseFd(int fd) { _close(fd); }
int SyncStream(std::FILE* file) { return _commit(_fileno(file)); }
unsigned long ProcessId() { return static_cast<unsigned long>(_getpid()); }

bool Replace(const std::string& from, const std::string& to) {
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

#else

// Follows a symbolic link, so that the EDL replaces the file the link names
// and the link stays.
Target Inspect(std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return errno == ENOENT ? Target::missing : Target::refused;
  if (S_ISLNK(info.st_mode)) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr) return Target::refused;
    path = resolved;
    if (stat(path.c_str(), &info) != 0) return Target::refused;
  }
  if (!S_ISREG(info.st_mode)) return Target::refused;
  // Refused exactly when opening the file for writing would be.
  if (access(path.c_str(), W_OK) != 0) return Target::refused;
  return Target::plainFile;
}

#ifndef O_NOFOLLOW
#  define O_NOFOLLOW 0
#endif

int CreateExclusive(const std::string& path) {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

std::FILE* StreamOf(int fd) { return fdopen(fd, "wb"); }
void CloseFd(int fd) { close(fd); }
int SyncStream(std::FILE* file) { return fsync(fileno(file)); }
unsigned long ProcessId() { return static_cast<unsigned long>(getpid()); }

bool Replace(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

// The replaced file's permissions go to the new one.
void KeepMode(int fd, const std::string& target) {
  struct stat info {};
  if (stat(target.c_str(), &info) == 0) fchmod(fd, info.st_mode & 07777);
}

#endif

// Sixteen hex digits nobody can guess. random_device alone is no source on
// every MinGW, so the clock, the process and a count are mixed in.
std::string RandomPart() {
  static std::atomic<uint64_t> s_count{0};
  std::random_device device;
  uint64_t x = (static_cast<uint64_t>(device()) << 32) ^ device();
  x ^= static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
  x ^= (static_cast<uint64_t>(ProcessId()) << 20) ^ (++s_count * 0x9E3779B97F4A7C15ull);
  // splitmix64's finaliser, so that close inputs give unrelated names.
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  x ^= x >> 31;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(x));
  return text;
}

// ".NAME.RANDOM.tmp" beside the target, NAME cut so that the whole stays
// within a folder's name limit.
std::string TemporaryName(const std::string& target) {
  const std::string base = BaseName(target);
  const std::string folder = target.substr(0, target.size() - base.size());
  const std::string tail = "." + RandomPart() + ".tmp";
  std::string name = base.substr(0, std::min(base.size(), kNameMax - 1 - tail.size()));
  // Never half a UTF-8 character.
  if (name.size() < base.size()) {
    while (!name.empty() && (static_cast<unsigned char>(base[name.size()]) & 0xC0) == 0x80) name.pop_back();
  }
  return folder + "." + name + tail;
}

// ---- The writer --------------------------------------------------------------------

struct Writer {
  Writer() = default;
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  // A writer that goes away unclosed leaves nothing behind.
  ~Writer() {
    if (file != nullptr || fd >= 0) discard();
  }

  std::FILE* file = nullptr;
  int fd = -1;  // until the stream owns it
  std::string target;
  std::string temp;
  Timecode timecode{kDefaultRate, false};
  uint64_t recordStart = 0;
  uint32_t events = 0;  // written, modulo the event numbers
  bool failed = false;

  bool put(const std::string& text) {
    if (!failed && std::fwrite(text.data(), 1, text.size(), file) != text.size()) failed = true;
    return !failed;
  }

  // Closes and removes the temporary file.
  void discard() noexcept {
    if (file != nullptr) {
      std::fclose(file);
    } else if (fd >= 0) {
      CloseFd(fd);
    }
    file = nullptr;
    fd = -1;
    std::remove(temp.c_str());
  }
};

Writer* Open(const char* path, uint32_t access, uint32_t creation, const EDLLISTSTRUCT* given) {
  EDLLISTSTRUCT settings;
  if (given != nullptr) {
    std::memcpy(&settings, given, sizeof settings);
  } else {
    edlInitEdlListStruct(&settings);
  }
  if (path == nullptr || *path == '\0' || edlSettingsValid(&settings) == 0) return nullptr;
  if ((access & (EDL_ACCESS_WRITE | EDL_ACCESS_ALL)) == 0) return nullptr;
  if (creation != EDL_CREATE_ALWAYS && creation != EDL_TRUNCATE_EXISTING) return nullptr;

  std::string target = path;
  const Target kind = Inspect(target);
  if (kind == Target::refused) return nullptr;
  if (kind == Target::missing && creation == EDL_TRUNCATE_EXISTING) return nullptr;

  auto writer = std::make_unique<Writer>();
  writer->target = target;
  writer->timecode = Timecode{settings.dwFrameRate, settings.dwDropFrame == 1};
  writer->recordStart = settings.dwRecordStart;
  for (int tries = 0; writer->fd < 0 && tries < kTempTries; ++tries) {
    writer->temp = TemporaryName(target);
    writer->fd = CreateExclusive(writer->temp);
    if (writer->fd < 0 && errno != EEXIST) break;
  }
  if (writer->fd < 0) {
    writer->temp.clear();
    return nullptr;
  }
#if !defined(_WIN32)
  if (kind == Target::plainFile) KeepMode(writer->fd, target);
#endif
  writer->file = StreamOf(writer->fd);
  if (writer->file == nullptr) return nullptr;
  writer->fd = -1;

  std::string title = CommentText(settings.szTitle, sizeof settings.szTitle);
  if (title.empty()) title = CommentText(DefaultTitle(path).c_str(), std::string::npos);
  const bool written = writer->put("TITLE: " + title + "\n") &&
                       writer->put(writer->timecode.drop ? "FCM: DROP FRAME\n" : "FCM: NON-DROP FRAME\n") &&
                       writer->put("\n");
  return written ? writer.release() : nullptr;
}

// Event numbers run 001 to 999 and start again, as CMX 3600 has three digits.
constexpr uint32_t kEventNumbers = 999;

// The event's lines, or nothing when a comment line would be longer than the
// reader takes.
std::optional<std::string> EventText(const Writer& writer, const HXCLIP& line) {
  char number[16];
  std::snprintf(number, sizeof number, "%03lu", static_cast<unsigned long>(writer.events + 1));
  std::string reel = ReelField(line.pszClip);
  reel.resize(kReelWidth, ' ');
  const Timecode& tc = writer.timecode;
  const auto at = [&tc](uint64_t frames) { return tc.format(tc.wrapped(frames)); };
  const std::string clip = "* FROM CLIP NAME: " + WithoutTrailingBlanks(CommentText(line.pszClip, std::string::npos));
  const std::string file = "* SOURCE FILE: " + CommentText(line.pszFile, std::string::npos);
  if (clip.size() > EDL_LINE_MAX || file.size() > EDL_LINE_MAX) return std::nullopt;
  return std::string(number) + "  " + reel + " V     C        " + at(line.dwSrcIn) + " " + at(line.dwSrcOut) + " " +
         at(writer.recordStart + line.dwRecIn) + " " + at(writer.recordStart + line.dwRecOut) + "\n" + clip + "\n" +
         file + "\n\n";
}

}  // namespace

extern "C" HXEDLCONV_API void edlInitEdlListStruct(EDLLISTSTRUCT* settings) {
  if (settings == nullptr) return;
  std::memset(settings, 0, sizeof *settings);
  settings->dwFormat = EDL_FORMAT_CMX3600;
  settings->dwFrameRate = kDefaultRate;
}

extern "C" HXEDLCONV_API HXEDL edlOpen(const char* path, uint32_t access, uint32_t creation,
                                       const EDLLISTSTRUCT* settings) {
  try {
    return reinterpret_cast<HXEDL>(Open(path, access, creation, settings));
  } HX_PASS_FORCED_UNWIND catch (...) {
    return 0;
  }
}

extern "C" HXEDLCONV_API int32_t edlWriteLine(HXEDL edl, const HXCLIP* line) {
  auto* writer = reinterpret_cast<Writer*>(edl);
  if (writer == nullptr || line == nullptr || writer->failed) return 0;
  try {
    const std::optional<std::string> text = EventText(*writer, *line);
    // A refused line fails the whole write, so that no EDL lacks an event.
    if (!text) writer->failed = true;
    if (!text || !writer->put(*text)) return 0;
  } HX_PASS_FORCED_UNWIND catch (...) {
    writer->failed = true;
    return 0;
  }
  writer->events = (writer->events + 1) % kEventNumbers;
  return 1;
}

extern "C" HXEDLCONV_API int32_t edlClose(HXEDL edl) {
  auto* writer = reinterpret_cast<Writer*>(edl);
  if (writer == nullptr) return 0;
  bool complete = !writer->failed && std::fflush(writer->file) == 0 && std::ferror(writer->file) == 0 &&
                  SyncStream(writer->file) == 0;
  const int closed = std::fclose(writer->file);
  writer->file = nullptr;
  complete = complete && closed == 0 && Replace(writer->temp, writer->target);
  if (!complete) writer->discard();
  delete writer;
  return complete ? 1 : 0;
}
