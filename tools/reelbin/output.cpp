#include "output.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#if defined(_WIN32)
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  ifndef NOMINMAX
#    define NOMINMAX
#  endif
#  include <fcntl.h>
#  include <io.h>
#  include <process.h>
#  include <sys/stat.h>
#  include <windows.h>
#else
#  include <fcntl.h>
#  include <signal.h>
#  include <unistd.h>
#endif

#include "tool.h"

namespace fs = std::filesystem;

namespace rbtool {

namespace {

// The longest name a folder holds on the systems the tool runs on.
constexpr size_t kNameMax = 255;
constexpr int kCreateTries = 100;

// The path a chain of symbolic links ends at (a name that need not exist).
// Forty links at most, as the kernel allows.
fs::path LinkTarget(const fs::path& path) {
  fs::path at = path;
  for (int hop = 0; hop < 40; ++hop) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(at, error)) || error) return at;
    const fs::path to = fs::read_symlink(at, error);
    if (error) return at;
    at = to.is_absolute() ? to : at.parent_path() / to;
  }
  return at;
}

bool UnderSystemFolder(const std::string& path) {
  return path.rfind("/dev/", 0) == 0 || path.rfind("/proc/", 0) == 0;
}

std::string Why(int error) { return error != 0 ? std::strerror(error) : "write failed"; }

int ProcessId() {
#if defined(_WIN32)
  return _getpid();
#else
  return static_cast<int>(getpid());
#endif
}

// ---- Temporaries and the signals that remove them ---------------------------
//
// The names live in fixed buffers so that a signal handler may read them;
// a slot is marked in use only after its name is complete.

constexpr int kSlots = 4;
constexpr size_t kSlotSize = 4096;
char g_names[kSlots][kSlotSize];
volatile std::sig_atomic_t g_inUse[kSlots];

#if !defined(_WIN32)
const int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};

void RemoveTemporariesAndDie(int signal) {
  for (int slot = 0; slot < kSlots; ++slot) {
    if (g_inUse[slot] != 0) unlink(g_names[slot]);
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  // Delivered when the handler returns, so that the exit status is the signal's.
  raise(signal);
}

// The cleaned signals wait while one lives: no temporary is then half made
// or half named.
class SignalsHeld {
public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : kCleanedSignals) sigaddset(&held, signal);
    sigprocmask(SIG_BLOCK, &held, &m_old);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &m_old, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
  sigset_t m_old{};
};
#else
// Windows keeps no temporaries across Ctrl+C; nothing to hold. A scope
// all the same, so that its uses read alike on both.
class SignalsHeld {
public:
  SignalsHeld() noexcept {}
  ~SignalsHeld() {}
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
};
#endif

// ---- What reaches the disk before and after a rename ------------------------
//
// A file renamed into place is synced first, and its folder after the
// rename, so that a power cut leaves the old file or the new one under the
// target's name, never an empty one. Windows has no folder to sync: its
// rename is made to write through instead.

int SyncDescriptor(int fd) {
#if defined(_WIN32)
  return _commit(fd) == 0 ? 0 : (errno != 0 ? errno : EIO);
#else
  return fsync(fd) == 0 ? 0 : (errno != 0 ? errno : EIO);
#endif
}

// Syncs the file at name, never through a link; the error number, or 0.
int SyncFile(const std::string& name) {
  errno = 0;
#if defined(_WIN32)
  const int fd = _open(name.c_str(), _O_WRONLY | _O_BINARY);
#else
  const int fd = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
#endif
  if (fd < 0) return errno != 0 ? errno : EIO;
  const int error = SyncDescriptor(fd);
#if defined(_WIN32)
  _close(fd);
#else
  close(fd);
#endif
  return error;
}

// The rename on disk. The file is whole already; a folder the file system
// cannot sync (EINVAL) or that fails leaves it so, and is not undone.
void SyncFolder(const fs::path& folder) {
#if !defined(_WIN32)
#  ifndef O_DIRECTORY
#    define O_DIRECTORY 0
#  endif
  const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
#else
  (void)folder;
#endif
}

bool Rename(const std::string& from, const fs::path& to, std::error_code& error) {
#if defined(_WIN32)
  error.clear();
  if (MoveFileExA(from.c_str(), to.string().c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
    error = std::error_code(static_cast<int>(GetLastError()), std::system_category());
  }
#else
  fs::rename(from, to, error);
#endif
  return !error;
}

// Sixteen hex digits nobody can guess. random_device alone is no source on
// every MinGW, so the clock and a count are mixed in.
std::string RandomPart() {
  static uint64_t s_count = 0;
  std::random_device device;
  uint64_t x = (static_cast<uint64_t>(device()) << 32) ^ device();
  x ^= static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
  x ^= ++s_count * 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  x ^= x >> 31;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(x));
  return text;
}

// ".NAME.reelbin-PID-RANDOM.tmp", NAME cut (never inside a UTF-8 character)
// so that the whole stays within a folder's name limit.
std::string TemporaryBaseName(const std::string& name) {
  // Appends, not a chain of operator+: GCC 12 at -O3 sees overlap there
  // that is not (-Wrestrict).
  std::string tail = ".reelbin-";
  tail += std::to_string(ProcessId());
  tail += '-';
  tail += RandomPart();
  tail += ".tmp";
  size_t keep = std::min(name.size(), kNameMax - 1 - tail.size());
  while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  std::string base(1, '.');
  base.append(name, 0, keep);
  base += tail;
  return base;
}

// A temporary file: created exclusively, removed unless kept, and known to
// the signal handler for as long as it has its name.
class Temporary {
public:
  Temporary() = default;
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;
  ~Temporary() { Remove(); }

  // Creates one in folder, its name taken from name; false with errno set.
  bool Create(const fs::path& folder, const std::string& name) {
    for (int tries = 0; tries < kCreateTries; ++tries) {
      m_name = (folder / TemporaryBaseName(name)).string();
      if (m_name.size() >= kSlotSize) {
        errno = ENAMETOOLONG;
        return false;
      }
      const SignalsHeld held;
      for (m_slot = 0; m_slot < kSlots && g_inUse[m_slot] != 0; ++m_slot) {
      }
      if (m_slot == kSlots) {
        errno = EMFILE;
        return false;
      }
      std::memcpy(g_names[m_slot], m_name.c_str(), m_name.size() + 1);
#if defined(_WIN32)
      m_fd = _open(m_name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
#  ifndef O_NOFOLLOW
#    define O_NOFOLLOW 0
#  endif
      m_fd = open(m_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
#endif
      if (m_fd >= 0) {
        g_inUse[m_slot] = 1;
        return true;
      }
      if (errno != EEXIST) break;
    }
    m_slot = kSlots;
    return false;
  }

  const std::string& name() const { return m_name; }

  // The stream that owns the descriptor from here on.
  std::FILE* Stream() {
#if defined(_WIN32)
    std::FILE* file = _fdopen(m_fd, "wb");
#else
    std::FILE* file = fdopen(m_fd, "wb");
#endif
    if (file != nullptr) m_fd = -1;
    return file;
  }

  void CloseDescriptor() {
#if defined(_WIN32)
    if (m_fd >= 0) _close(m_fd);
#else
    if (m_fd >= 0) close(m_fd);
#endif
    m_fd = -1;
  }

  // Renames it to target; false with the reason in error.
  bool MoveTo(const fs::path& target, std::error_code& error) {
    if (Rename(m_name, target, error)) Forget();
    return !error;
  }

  void Remove() {
    CloseDescriptor();
    if (m_slot == kSlots) return;
    std::remove(m_name.c_str());
    Forget();
  }

private:
  void Forget() {
    if (m_slot < kSlots) g_inUse[m_slot] = 0;
    m_slot = kSlots;
  }

  std::string m_name;
  int m_slot = kSlots;
  int m_fd = -1;
};

// "OUT: cannot write: WHY (no temporary file in FOLDER)": the output and
// what failed.
void SayNoTemporary(const std::string& path, const fs::path& folder, int error) {
  Complain(OutputName(path) + ": cannot write: " + Why(error) + " (no temporary file in " +
           (folder.empty() ? std::string(".") : folder.string()) + ")");
}

// Writes all of text to file, synced first when asked, and closes it; the
// error number of the first failure, or 0.
int WriteAndClose(std::FILE* file, const char* data, size_t size, bool sync = false) {
  int error = 0;
  errno = 0;
  if (size != 0 && std::fwrite(data, 1, size, file) != size) error = errno != 0 ? errno : EIO;
  if (std::fflush(file) != 0 && error == 0) error = errno != 0 ? errno : EIO;
#if defined(_WIN32)
  if (sync && error == 0) error = SyncDescriptor(_fileno(file));
#else
  if (sync && error == 0) error = SyncDescriptor(fileno(file));
#endif
  if (std::fclose(file) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  return error;
}

bool WriteDirectly(const std::string& path, const std::string& text) {
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    Complain(path + ": cannot write: " + Why(errno));
    return false;
  }
  const int error = WriteAndClose(file, text.data(), text.size());
  if (error != 0) {
    Complain(path + ": cannot write: " + Why(error));
    return false;
  }
  return true;
}

// A target that exists and may not be written is refused, as a shell
// redirection refuses it, rather than replaced by the rename.
bool MayReplace(const std::string& path, const fs::path& target) {
#if defined(_WIN32)
  const bool writable = _access(target.string().c_str(), 2) == 0;
#else
  const bool writable = access(target.c_str(), W_OK) == 0;
#endif
  if (!writable) Complain(path + ": cannot write: " + Why(errno));
  return writable;
}

// The replacement keeps the old file's permissions.
void KeepPermissions(const fs::path& target, const std::string& temporary) {
  std::error_code failed;
  const fs::perms perms = fs::status(target, failed).permissions();
  if (!failed) fs::permissions(temporary, perms, failed);
}

bool Finish(const std::string& path, const fs::path& target, bool exists, Temporary& temporary) {
  if (exists) KeepPermissions(target, temporary.name());
  std::error_code failed;
  if (!temporary.MoveTo(target, failed)) {
    Complain(path + ": cannot write: " + failed.message());
    return false;
  }
  SyncFolder(target.parent_path());
  return true;
}

bool WriteByRename(const std::string& path, const fs::path& target, bool exists, const std::string& text) {
  if (exists && !MayReplace(path, target)) return false;
  Temporary temporary;
  if (!temporary.Create(target.parent_path(), target.filename().string())) {
    SayNoTemporary(path, target.parent_path(), errno);
    return false;
  }
  std::FILE* file = temporary.Stream();
  const int error = file != nullptr ? WriteAndClose(file, text.data(), text.size(), true) : errno;
  if (error != 0) {
    Complain(path + ": write failed: " + Why(error));
    return false;
  }
  return Finish(path, target, exists, temporary);
}

// What WriteOutput does with a target: write into it, rename onto it, or
// refuse it (after a message).
enum class Way { standard, direct, rename, refused };

Way WayOf(const std::string& path, fs::path* target, bool* exists) {
  if (IsStandardStream(path)) return Way::standard;
  if (UnderSystemFolder(path)) return Way::direct;
  *target = LinkTarget(path);
  std::error_code error;
  const fs::file_status status = fs::status(*target, error);
  *exists = !error && fs::exists(status);
  if (*exists && fs::is_directory(status)) {
    Complain(path + ": cannot write: is a folder");
    return Way::refused;
  }
  return *exists && !fs::is_regular_file(status) ? Way::direct : Way::rename;
}

// Copies the file at from to the output, in pieces; false after a message.
bool CopyOut(const std::string& path, Way way, const std::string& from) {
  std::FILE* in = std::fopen(from.c_str(), "rb");
  if (in == nullptr) {
    Complain(OutputName(path) + ": cannot write: cannot read back " + from + ": " + Why(errno));
    return false;
  }
  std::FILE* out = stdout;
  if (way == Way::direct) {
    errno = 0;
    out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
      Complain(path + ": cannot write: " + Why(errno));
      std::fclose(in);
      return false;
    }
  }
  static char buffer[1 << 16];
  bool written = true;
  int error = 0;
  for (;;) {
    const size_t got = std::fread(buffer, 1, sizeof buffer, in);
    if (got == 0) break;
    errno = 0;
    if (way == Way::standard) {
      written = WriteStandardOutput(std::string(buffer, got));
    } else if (std::fwrite(buffer, 1, got, out) != got) {
      error = errno != 0 ? errno : EIO;
      written = false;
    }
    if (!written) break;
  }
  const bool readFailed = std::ferror(in) != 0;
  std::fclose(in);
  if (way == Way::direct) {
    const int closed = WriteAndClose(out, nullptr, 0);
    if (error == 0) error = closed;
    if (error != 0) {
      Complain(path + ": cannot write: " + Why(error));
      written = false;
    }
  }
  if (written && readFailed) {
    Complain(OutputName(path) + ": cannot write: cannot read back " + from);
    written = false;
  }
  return written;
}

bool g_closed = false;
bool g_failureSaid = false;  // standard output's failure, said once

}  // namespace

bool IsStandardStream(const std::string& path) { return path.empty() || path == "-"; }

bool IsTerminal(int descriptor) {
#if defined(_WIN32)
  return _isatty(descriptor) != 0;
#else
  return isatty(descriptor) != 0;
#endif
}

void SetBinaryStandardStreams() {
#if defined(_WIN32)
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
}

std::string OutputName(const std::string& path) { return IsStandardStream(path) ? "standard output" : path; }

bool WriteStandardOutput(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    if (!g_failureSaid) Complain("standard output: write failed: " + Why(errno));
    g_failureSaid = true;
    return false;
  }
  return true;
}

bool CloseStandardOutput() {
  if (g_closed) return true;
  g_closed = true;
  errno = 0;
  const bool failedBefore = std::ferror(stdout) != 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int error = errno;
  const bool closed = std::fclose(stdout) == 0;
  if (failedBefore || !flushed || !closed) {
    if (!g_failureSaid) Complain("standard output: write failed: " + Why(error != 0 ? error : errno));
    return false;
  }
  return true;
}

bool WriteOutput(const std::string& path, const std::string& text) {
  fs::path target;
  bool exists = false;
  switch (WayOf(path, &target, &exists)) {
    case Way::standard: return WriteStandardOutput(text);
    case Way::direct: return WriteDirectly(path, text);
    case Way::rename: return WriteByRename(path, target, exists, text);
    case Way::refused: break;
  }
  return false;
}

bool WriteOutputByName(const std::string& path, const std::function<bool(const std::string& file)>& produce) {
  fs::path target;
  bool exists = false;
  const Way way = WayOf(path, &target, &exists);
  if (way == Way::refused) return false;
  if (way == Way::rename && exists && !MayReplace(path, target)) return false;
  fs::path folder = target.parent_path();
  std::string name = target.filename().string();
  if (way != Way::rename) {
    std::error_code error;
    folder = fs::temp_directory_path(error);
    // A temporary folder that is not one is named in the message that
    // creating the file there gives.
    if (error) {
      const char* given = std::getenv("TMPDIR");
      folder = given != nullptr && *given != '\0' ? given : "/tmp";
    }
    name = way == Way::standard ? "stdout" : fs::path(path).filename().string();
  }
  Temporary temporary;
  if (!temporary.Create(folder, name)) {
    SayNoTemporary(path, folder, errno);
    return false;
  }
  temporary.CloseDescriptor();
  bool produced = false;
  {
    const SignalsHeld held;
    produced = produce(temporary.name());
  }
  if (!produced) return false;
  if (way == Way::rename) {
    // What produce wrote by name reaches the disk before it takes the target's.
    if (const int error = SyncFile(temporary.name()); error != 0) {
      Complain(path + ": write failed: " + Why(error));
      return false;
    }
    return Finish(path, target, exists, temporary);
  }
  return CopyOut(path, way, temporary.name());
}

void HandleSignals() {
#if !defined(_WIN32)
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  sigaction(SIGXFSZ, &ignore, nullptr);
  struct sigaction clean {};
  clean.sa_handler = &RemoveTemporariesAndDie;
  sigemptyset(&clean.sa_mask);
  for (const int signal : kCleanedSignals) sigaddset(&clean.sa_mask, signal);
  for (const int signal : kCleanedSignals) {
    struct sigaction old {};
    // A signal the caller ignores (nohup) stays ignored.
    if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(signal, &clean, nullptr);
  }
#endif
}

}  // namespace rbtool
