// A clip space opened for one test, with recorders for the host's callbacks.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <reelbin/reelbin.h>

#include "support/test_support.h"

namespace rbtest {

// What the callbacks saw, and how the add callback answers.
struct CallbackLog {
  std::vector<CMasterClip> added;    // copies of the clips the add callback was asked about
  std::vector<CMasterClip> deleted;  // copies of the clips the delete callback got
  intptr_t addAnswer = 0;            // the add callback's result
  bool addThrows = false;
  bool delThrows = false;

  static intptr_t OnAdd(intptr_t user, void*, CMasterClip* clip) {
    auto* log = reinterpret_cast<CallbackLog*>(user);
    log->added.push_back(*clip);
    if (log->addThrows) throw std::runtime_error("add callback");
    return log->addAnswer;
  }
  static intptr_t OnDel(intptr_t user, void*, CMasterClip* clip) {
    auto* log = reinterpret_cast<CallbackLog*>(user);
    log->deleted.push_back(*clip);
    if (log->delThrows) throw std::runtime_error("delete callback");
    return 0;
  }

  std::vector<std::string> DeletedNames() const {
    std::vector<std::string> names;
    for (const CMasterClip& clip : deleted) names.push_back(NameOf(clip));
    return names;
  }
};

class ClipSpace {
public:
  explicit ClipSpace(const char* path = nullptr) : m_handle(rbnOpen(nullptr, nullptr, path)) {}
  ~ClipSpace() { Close(); }
  ClipSpace(const ClipSpace&) = delete;
  ClipSpace& operator=(const ClipSpace&) = delete;

  void* Handle() const { return m_handle; }
  void Close() {
    if (m_handle != nullptr) rbnClose(m_handle);
    m_handle = nullptr;
  }

  // Registers both callbacks on log.
  void Watch(CallbackLog& log) {
    rbnSetAddCallback(m_handle, reinterpret_cast<intptr_t>(&log), &CallbackLog::OnAdd);
    rbnSetDelCallback(m_handle, reinterpret_cast<intptr_t>(&log), &CallbackLog::OnDel);
  }

  // Adds a clip and returns the clip object as the library left it.
  CMasterClip Add(const char* name, const char* file = "", uint32_t in = 0, uint32_t out = 100) {
    CMasterClip clip = MakeClip(name, file, in, out);
    EXPECT_EQ(rbnAddClip(m_handle, &clip), RBN_OK) << name;
    return clip;
  }

  // Every stored clip in name order, by cursor 1 so that cursor 0 stays.
  std::vector<CMasterClip> Clips() const {
    std::vector<CMasterClip> clips;
    CMasterClip clip;
    for (uint32_t restart = 1; rbnGetClip(m_handle, &clip, restart, 1) == RBN_OK; restart = 0) clips.push_back(clip);
    return clips;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const CMasterClip& clip : Clips()) names.push_back(NameOf(clip));
    return names;
  }
  std::vector<uint32_t> InPoints() const {
    std::vector<uint32_t> ins;
    for (const CMasterClip& clip : Clips()) ins.push_back(clip.Range().dwIn);
    return ins;
  }

private:
  void* m_handle;
};

}  // namespace rbtest
