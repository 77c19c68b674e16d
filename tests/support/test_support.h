// Shared pieces of the test suites: a log capture, a driven clock, clip
// builders and a scratch folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <reelbin/hxclipctl.h>

namespace rbtest {

struct LogLine {
  uint32_t level;
  std::string text;
  bool operator==(const LogLine&) const = default;
};

// Captures every log line while it lives, then restores the default sink.
class LogCapture {
public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<LogLine>& Lines() const { return m_lines; }
  std::vector<std::string> Texts() const;
  void Clear() { m_lines.clear(); }

private:
  static void Sink(void* user, uint32_t level, const char* text);
  std::vector<LogLine> m_lines;
};

// Drives vsyncGetCurMs while it lives, then restores the real clock.
class DrivenClock {
public:
  explicit DrivenClock(uint32_t start = 1000);
  ~DrivenClock();
  DrivenClock(const DrivenClock&) = delete;
  DrivenClock& operator=(const DrivenClock&) = delete;

  void Set(uint32_t now) { s_now = now; }
  void Advance(uint32_t ms) { s_now += ms; }
  uint32_t Now() const { return s_now; }

private:
  static uint32_t Read();
  static uint32_t s_now;
};

// A clip object with the given names and source points.
CMasterClip MakeClip(const char* name, const char* file = "", uint32_t in = 0, uint32_t out = 100);

// The clip name of a clip object, "" for none.
std::string NameOf(const CClip& clip);
std::string FileOf(const CClip& clip);

// Whole files, read and written as bytes.
std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& text);
// The lines of a text, without their line ends.
std::vector<std::string> LinesOf(const std::string& text);

// A fresh folder for the files of one test, removed by the caller or at exit.
std::filesystem::path ScratchDir(const std::string& name);

}  // namespace rbtest
