// House EDL layer: the CMX 3600 writer behind edlOpen, edlWriteLine and
// edlClose. Knows only the line record (HXCLIP) and the file system.
//
// A writer owns one temporary file beside its target, created exclusively
// (never through a link at its name) under a random name that nobody can
// guess, and short enough for the folder to hold. The target is touched once, by the
// rename at a close that has flushed, synced and closed the temporary file
// without error; the folder is synced after the rename, so that a power cut
// leaves the old file or the new one. Every other way out removes the
// temporary file.
//
// Events are formatted into a buffer of the writer's own and handed to the
// file in blocks: a list of a million events is a few hundred writes.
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
#include <random>
#include <string>
#include <string_view>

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

// A comment or header text: control characters would start a line of their own.
std::string CommentText(const char* text, size_t limit) {
  std::string out = text != nullptr ? std::string(text, strnlen(text, limit)) : std::string();
  for (char& c : out) {
    if (IsControl(static_cast<unsigned char>(c))) c = '_';
  }
  return out;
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

// MOVEFILE_WRITE_THROUGH has the rename on disk when it returns; a folder
// cannot be synced there.
void SyncFolderOf(const std::string&) noexcept {}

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

#ifndef O_DIRECTORY
#  define O_DIRECTORY 0
#endif

// The rename is on disk once its folder is synced. A file system that cannot
// sync a folder (EINVAL) has nothing more to do; the file itself is whole
// already, so nothing is undone for a folder that fails.
void SyncFolderOf(const std::string& path) noexcept {
  const size_t slash = path.find_last_of('/');
  int fd = -1;
  try {
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } catch (...) {
    return;  // no memory for the folder's name: the file is whole all the same
  }
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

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
  // Built by appends: GCC 12 at -O3 sees overlap that is not there in
  // chains of string operator+ (-Wrestrict).
  std::string tail = ".";
  tail += RandomPart();
  tail += ".tmp";
  std::string name = base.substr(0, std::min(base.size(), kNameMax - 1 - tail.size()));
  // Never half a UTF-8 character.
  if (name.size() < base.size()) {
    while (!name.empty() && (static_cast<unsigned char>(base[name.size()]) & 0xC0) == 0x80) name.pop_back();
  }
  std::string temporary = folder;
  temporary += '.';
  temporary += name;
  temporary += tail;
  return temporary;
}

// ---- The writer --------------------------------------------------------------------

// Bytes the writer gathers before it hands them to the file.
constexpr size_t kBlock = size_t{1} << 18;
// The most one event takes: its event line (four timecodes) and two comment
// lines of at most EDL_LINE_MAX bytes, each with its line end, and the blank
// line after them.
constexpr size_t kEventMax = 64 + 4 * Timecode::kTextMax + 2 * (EDL_LINE_MAX + 1) + 1;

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
  std::unique_ptr<char[]> buffer{new char[kBlock + kEventMax]};
  size_t used = 0;

  // Hands the gathered bytes to the file.
  bool drain() {
    if (!failed && used > 0 && std::fwrite(buffer.get(), 1, used, file) != used) failed = true;
    used = 0;
    return !failed;
  }

  // Room for size more bytes at buffer + used; false when the file failed.
  bool room(size_t size) {
    if (used + size > kBlock + kEventMax) return drain();
    return !failed;
  }

  bool put(std::string_view text) {
    if (text.size() > kBlock) {
      if (drain() && std::fwrite(text.data(), 1, text.size(), file) != text.size()) failed = true;
      return !failed;
    }
    if (!room(text.size())) return false;
    std::memcpy(buffer.get() + used, text.data(), text.size());
    used += text.size();
    return true;
  }

  // Everything gathered in the file and the file on disk.
  bool finish() { return drain() && std::fflush(file) == 0 && std::ferror(file) == 0 && SyncStream(file) == 0; }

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
  // The writer's own buffer gathers the blocks; the stream's would only copy them again.
  std::setvbuf(writer->file, nullptr, _IONBF, 0);

  std::string title = CommentText(settings.szTitle, sizeof settings.szTitle);
  if (title.empty()) title = CommentText(DefaultTitle(path).c_str(), std::string::npos);
  const bool written = writer->put("TITLE: " + title + "\n") &&
                       writer->put(writer->timecode.drop ? "FCM: DROP FRAME\n" : "FCM: NON-DROP FRAME\n") &&
                       writer->put("\n");
  return written ? writer.release() : nullptr;
}

// Event numbers run 001 to 999 and start again, as CMX 3600 has three digits.
constexpr uint32_t kEventNumbers = 999;

// The length of text without its trailing blanks.
size_t WithoutTrailingBlanks(const char* text, size_t length) noexcept {
  while (length > 0 && text[length - 1] == ' ') --length;
  return length;
}

// Whether any of the eight bytes of word is a control character: below
// 0x20 (a byte less than n is found by subtracting n from every byte, which
// borrows into the top bit only there) or 0x7F (a zero byte of word ^ 0x7F).
constexpr bool HasControl(uint64_t word) noexcept {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  const uint64_t del = word ^ (0x7F * kOnes);
  return ((((word - 0x20 * kOnes) & ~word) | ((del - kOnes) & ~del)) & kHigh) != 0;
}

// Copies length bytes of text to out, control characters as '_' (they
// would start a line of their own); the end of what was written. Eight
// bytes are looked at a time: nearly no name holds one.
char* CommentTo(char* out, const char* text, size_t length) noexcept {
  if (length == 0) return out;  // text may be null then
  std::memcpy(out, text, length);
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t word = 0;
    std::memcpy(&word, out + i, sizeof word);
    if (!HasControl(word)) continue;
    for (size_t k = i; k < i + 8; ++k) {
      if (IsControl(static_cast<unsigned char>(out[k]))) out[k] = '_';
    }
  }
  for (; i < length; ++i) {
    if (IsControl(static_cast<unsigned char>(out[i]))) out[i] = '_';
  }
  return out + length;
}

char* Copy(char* out, std::string_view text) noexcept {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// The reel: the clip name's first eight bytes without trailing blanks, each
// byte that is not printable as '_', "AX" for none, padded to eight.
char* ReelTo(char* out, const char* name) noexcept {
  const size_t length = name != nullptr ? WithoutTrailingBlanks(name, strnlen(name, kReelWidth)) : 0;
  if (length == 0) return Copy(out, "AX      ");
  for (size_t i = 0; i < length; ++i) {
    const char c = name[i];
    out[i] = IsPrintable(static_cast<unsigned char>(c)) ? c : '_';
  }
  std::memset(out + length, ' ', kReelWidth - length);
  return out + kReelWidth;
}

constexpr std::string_view kClipComment = "* FROM CLIP NAME: ";
constexpr std::string_view kFileComment = "* SOURCE FILE: ";

// Writes the event's lines into out, which holds kEventMax bytes; the end
// of what was written, or null when a comment line would be longer than the
// reader takes.
char* EventTo(char* out, const Writer& writer, const HXCLIP& line) noexcept {
  const size_t clip = line.pszClip != nullptr ? WithoutTrailingBlanks(line.pszClip, std::strlen(line.pszClip)) : 0;
  const size_t file = line.pszFile != nullptr ? std::strlen(line.pszFile) : 0;
  if (kClipComment.size() + clip > EDL_LINE_MAX || kFileComment.size() + file > EDL_LINE_MAX) return nullptr;
  const Timecode& tc = writer.timecode;
  const auto at = [&tc](char* to, uint64_t frames) { return to + tc.formatTimeOfDayTo(frames, to); };
  const uint32_t number = writer.events + 1;
  *out++ = static_cast<char>('0' + number / 100);
  *out++ = static_cast<char>('0' + number / 10 % 10);
  *out++ = static_cast<char>('0' + number % 10);
  out = Copy(out, "  ");
  out = ReelTo(out, line.pszClip);
  out = Copy(out, " V     C        ");
  out = at(out, line.dwSrcIn);
  *out++ = ' ';
  out = at(out, line.dwSrcOut);
  *out++ = ' ';
  out = at(out, writer.recordStart + line.dwRecIn);
  *out++ = ' ';
  out = at(out, writer.recordStart + line.dwRecOut);
  *out++ = '\n';
  out = Copy(out, kClipComment);
  out = CommentTo(out, line.pszClip, clip);
  *out++ = '\n';
  out = Copy(out, kFileComment);
  out = CommentTo(out, line.pszFile, file);
  return Copy(out, "\n\n");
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
    if (!writer->room(kEventMax)) return 0;
    char* const start = writer->buffer.get() + writer->used;
    char* const end = EventTo(start, *writer, *line);
    // A refused line fails the whole write, so that no EDL lacks an event.
    if (end == nullptr) {
      writer->failed = true;
      return 0;
    }
    writer->used += static_cast<size_t>(end - start);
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
  bool complete = !writer->failed && writer->finish();
  const int closed = std::fclose(writer->file);
  writer->file = nullptr;
  complete = complete && closed == 0 && Replace(writer->temp, writer->target);
  if (complete) {
    SyncFolderOf(writer->target);
  } else {
    writer->discard();
  }
  delete writer;
  return complete ? 1 : 0;
}
