#include "output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#  include <fcntl.h>
#  include <io.h>
#  include <process.h>
#else
#  include <unistd.h>
#endif

#include "tool.h"

namespace fs = std::filesystem;

namespace rbtool {

namespace {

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

// Writes all of text to file and closes it; the error number of the first
// failure, or 0.
int WriteAndClose(std::FILE* file, const std::string& text) {
  int error = 0;
  if (std::fwrite(text.data(), 1, text.size(), file) != text.size()) error = errno != 0 ? errno : EIO;
  if (std::fflush(file) != 0 && error == 0) error = errno != 0 ? errno : EIO;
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
  const int error = WriteAndClose(file, text);
  if (error != 0) {
    Complain(path + ": cannot write: " + Why(error));
    return false;
  }
  return true;
}

bool WriteByRename(const std::string& path, const fs::path& target, bool exists, const std::string& text) {
  const std::string temporary = TemporaryName(target.string());
  errno = 0;
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) {
    Complain(path + ": cannot write: " + Why(errno));
    return false;
  }
  int error = WriteAndClose(file, text);
  std::error_code failed;
  if (error == 0 && exists) {
    // The replacement keeps the old file's permissions.
    const fs::perms perms = fs::status(target, failed).permissions();
    if (!failed) fs::permissions(temporary, perms, failed);
    failed.clear();
  }
  if (error == 0) fs::rename(temporary, target, failed);
  if (error != 0 || failed) {
    std::remove(temporary.c_str());
    Complain(path + ": cannot write: " + (failed ? failed.message() : Why(error)));
    return false;
  }
  return true;
}

bool g_closed = false;
bool g_failureSaid = false;  // standard output's failure, said once

}  // namespace

bool IsStandardStream(const std::string& path) { return path.empty() || path == "-"; }

std::string TemporaryName(const std::string& path) {
  static unsigned sequence = 0;
#if defined(_WIN32)
  const int process = _getpid();
#else
  const int process = static_cast<int>(getpid());
#endif
  return path + ".reelbin-" + std::to_string(process) + "-" + std::to_string(++sequence) + ".tmp";
}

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
  if (IsStandardStream(path)) return WriteStandardOutput(text);
  if (UnderSystemFolder(path)) return WriteDirectly(path, text);
  const fs::path target = LinkTarget(path);
  std::error_code error;
  const fs::file_status status = fs::status(target, error);
  const bool exists = !error && fs::exists(status);
  if (exists && !fs::is_regular_file(status)) {
    if (fs::is_directory(status)) {
      Complain(path + ": cannot write: is a folder");
      return false;
    }
    return WriteDirectly(path, text);
  }
  return WriteByRename(path, target, exists, text);
}

}  // namespace rbtool
