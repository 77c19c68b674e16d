/*
 * Gives the test suites scoped hooks into the library, plus helpers for clips, files and scratch
 * folders. The log capture and the driven clock install their hook on construction and pass null
 * on destruction. Neither saves an earlier hook, so a nested one of the same kind does not hand
 * back to the outer one when it ends.
 */
#include "support/test_support.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <reelbin/hxsync.h>
#include <reelbin/hxutil.h>

namespace rbtest {

LogCapture::LogCapture() { hxSetLogSink(&LogCapture::Sink, this); }
LogCapture::~LogCapture() { hxSetLogSink(nullptr, nullptr); }

void LogCapture::Sink(void* user, uint32_t level, const char* text) {
  static_cast<LogCapture*>(user)->m_lines.push_back({level, text});
}

std::vector<std::string> LogCapture::Texts() const {
  std::vector<std::string> texts;
  for (const LogLine& line : m_lines) texts.push_back(line.text);
  return texts;
}

// Static because the clock hook is a plain function without a user argument; all driven clocks
// share this time.
uint32_t DrivenClock::s_now = 0;

DrivenClock::DrivenClock(uint32_t start) {
  // Set before the hook goes in, so the first read through it already sees start.
  s_now = start;
  vsyncSetClock(&DrivenClock::Read);
}
DrivenClock::~DrivenClock() { vsyncSetClock(nullptr); }
uint32_t DrivenClock::Read() { return s_now; }

CMasterClip MakeClip(const char* name, const char* file, uint32_t in, uint32_t out) {
  CMasterClip clip;
  clip.SetClipName(name);
  clip.SetName(file);
  clip.Record().dwSrcIn = in;
  clip.Record().dwSrcOut = out;
  return clip;
}

std::string NameOf(const CClip& clip) { return clip.Record().pszClip != nullptr ? clip.Record().pszClip : ""; }
std::string FileOf(const CClip& clip) { return clip.Record().pszFile != nullptr ? clip.Record().pszFile : ""; }

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // "a\n\nb\n" gives "a", "" and "b": blank lines are kept, but the final line end adds none. A
  // carriage return stays in its line.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::filesystem::path ScratchDir(const std::string& name) {
  const char* root = std::getenv("REELBIN_TEST_TMP");
  std::filesystem::path dir = root != nullptr ? std::filesystem::path(root) : std::filesystem::temp_directory_path() / "reelbin-tests";
  dir /= name;
  // Clears what an earlier run left, so two tests using the same name would delete each other's
  // files.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace rbtest
