// The counting and batch extensions of reelbin_batch.h.
//
// Each batch is the loop of reelbin.h's calls it stands for, under one hold
// of the instance lock (re-entrant, so the calls inside take it again): the
// batch add calls rbnAddClip for each row, so that a row is added exactly as
// one clip is; the batch copy steps the cursor as rbnGetClip does. A row
// goes in and out through a clip object on this frame's stack; no pointer
// into the store reaches the host.
//
// The batch add of names in the text fills the rows' name and file fields
// from the text and is then the batch add of rows; the batch copy of names
// in the text is the batch copy that writes each name before its file.
//
// The exact lookup steps from the name just before the wanted one: the store
// orders whole names as unsigned bytes, a prefix first, and holds names of at
// most eight bytes, so the first stored name after that one is the wanted
// name whenever it is stored.
#include <reelbin/reelbin_batch.h>

#include <cstring>
#include <string>

#include <reelbin/hxutil.h>
#include <reelbin/reelbin.h>

#include "frame/instance.h"
#include "frame/registry.h"
#include "store/timeline.h"

namespace {

bool FileInText(const RBNCLIPROW& row, size_t textSize, const char* text) noexcept {
  const uint64_t end = uint64_t{row.dwFileOffset} + row.dwFileLength;
  return end < textSize && text[end] == '\0';
}

// The row's fields into a fresh clip object; false out of memory.
bool FillClip(const RBNCLIPROW& row, const char* text, CMasterClip& clip) noexcept {
  char name[timeline::kNameChars + 1] = {};
  std::memcpy(name, row.szClip, row.dwClipLength);
  if (clip.SetClipName(name) != 0 || clip.SetName(text + row.dwFileOffset) != 0 ||
      clip.SetCreationTime(row.llCreated) != 0) {
    return false;
  }
  HXCLIP& record = clip.Record();
  record.dwSrcIn = row.dwSrcIn;
  record.dwSrcOut = row.dwSrcOut;
  record.dwUser1 = row.dwUser1;
  record.dwUser2 = row.dwUser2;
  clip.Range().dwDur = row.dwTimelineDur;
  clip.dwMark = row.dwMark;
  return true;
}

// The clip's fields into the row, its file name at text + used when it fits;
// with nameInText its clip name and a zero before it, when both fit.
void FillRow(const CMasterClip& clip, RBNCLIPROW& row, char* text, size_t textSize, size_t& used,
             bool nameInText = false) noexcept {
  const HXCLIP& record = clip.Record();
  const char* name = record.pszClip != nullptr ? record.pszClip : "";
  const char* file = record.pszFile != nullptr ? record.pszFile : "";
  row.dwClipLength = static_cast<uint32_t>(strnlen(name, timeline::kNameChars));
  std::memset(row.szClip, 0, sizeof row.szClip);
  std::memcpy(row.szClip, name, row.dwClipLength);
  const size_t length = std::strlen(file);
  row.dwFileLength = static_cast<uint32_t>(length);
  const size_t before = nameInText ? row.dwClipLength + size_t{1} : 0;
  if (textSize - used > before && textSize - used - before > length && used + before <= UINT32_MAX) {
    if (nameInText) {
      std::memcpy(text + used, name, row.dwClipLength);
      text[used + row.dwClipLength] = '\0';
      used += before;
    }
    row.dwFileOffset = static_cast<uint32_t>(used);
    std::memcpy(text + used, file, length + 1);
    used += length + 1;
  } else {
    row.dwFileOffset = RBN_ROW_NO_FILE;
  }
  row.dwSrcIn = record.dwSrcIn;
  row.dwSrcOut = record.dwSrcOut;
  row.dwTimelineIn = clip.Range().dwIn;
  row.dwTimelineDur = clip.Range().dwDur;
  row.dwMark = clip.dwMark;
  row.llCreated = record.llCreated;
  row.dwUser1 = record.dwUser1;
  row.dwUser2 = record.dwUser2;
}

}  // namespace

extern "C" RBN_API uint32_t rbnGetNumClips(void* handle, uint32_t* count) {
  constexpr const char* kFormat = "rbnGetNumClips(0x%lX)";
  CReelbin* instance = rbnInstanceOrLog(handle, kFormat);
  if (instance == nullptr) return RBN_E_NULL_HANDLE;
  if (count == nullptr) {
    ErrOut(kFormat, RBN_E_MISSING_ARG);
    return RBN_E_MISSING_ARG;
  }
  *count = instance->GetNumClips();
  return RBN_OK;
}

extern "C" RBN_API uint32_t rbnAddClips(void* handle, RBNCLIPROW* rows, uint32_t n, const char* text, size_t textSize,
                                        uint32_t* statuses) {
  constexpr const char* kFormat = "rbnAddClips(0x%lX)";
  CReelbin* instance = rbnInstanceOrLog(handle, kFormat);
  if (instance == nullptr) return RBN_E_NULL_HANDLE;
  if (n == 0) return RBN_OK;
  bool rowsFit = rows != nullptr && statuses != nullptr && text != nullptr;
  for (uint32_t i = 0; rowsFit && i < n; ++i) {
    rowsFit = rows[i].dwClipLength <= timeline::kNameChars && FileInText(rows[i], textSize, text);
  }
  if (!rowsFit) {
    ErrOut(kFormat, RBN_E_MISSING_ARG);
    return RBN_E_MISSING_ARG;
  }
  CReelbin::Guard guard(*instance);
  uint32_t result = RBN_OK;
  for (uint32_t i = 0; i < n; ++i) {
    CMasterClip clip;
    statuses[i] = FillClip(rows[i], text, clip) ? rbnAddClip(handle, &clip) : RBN_E_NOT_ADDED;
    if (statuses[i] != RBN_OK) {
      result = RBN_E_NOT_ADDED;
      continue;
    }
    const char* name = clip.Record().pszClip != nullptr ? clip.Record().pszClip : "";
    rows[i].dwClipLength = static_cast<uint32_t>(strnlen(name, timeline::kNameChars));
    std::memset(rows[i].szClip, 0, sizeof rows[i].szClip);
    std::memcpy(rows[i].szClip, name, rows[i].dwClipLength);
    rows[i].dwTimelineIn = clip.Range().dwIn;
    rows[i].dwTimelineDur = clip.Range().dwDur;
  }
  return result;
}

extern "C" RBN_API uint32_t rbnAddClipsText(void* handle, RBNCLIPROW* rows, uint32_t n, const char* text,
                                            size_t textSize, uint32_t* statuses) {
  constexpr const char* kFormat = "rbnAddClipsText(0x%lX)";
  CReelbin* instance = rbnInstanceOrLog(handle, kFormat);
  if (instance == nullptr) return RBN_E_NULL_HANDLE;
  if (n == 0) return RBN_OK;
  bool rowsFit = rows != nullptr && statuses != nullptr && text != nullptr;
  // Each row's two texts in turn, each ended by a zero inside textSize.
  size_t at = 0;
  for (uint32_t i = 0; rowsFit && i < n; ++i) {
    const char* name = at < textSize ? static_cast<const char*>(std::memchr(text + at, '\0', textSize - at)) : nullptr;
    const size_t nameLength = name != nullptr ? static_cast<size_t>(name - (text + at)) : 0;
    rowsFit = name != nullptr && nameLength <= timeline::kNameChars;
    if (!rowsFit) break;
    RBNCLIPROW& row = rows[i];
    row.dwClipLength = static_cast<uint32_t>(nameLength);
    std::memset(row.szClip, 0, sizeof row.szClip);
    std::memcpy(row.szClip, text + at, nameLength);
    at += nameLength + 1;
    const char* file = at < textSize ? static_cast<const char*>(std::memchr(text + at, '\0', textSize - at)) : nullptr;
    rowsFit = file != nullptr && at <= UINT32_MAX && static_cast<size_t>(file - (text + at)) <= UINT32_MAX;
    if (!rowsFit) break;
    row.dwFileOffset = static_cast<uint32_t>(at);
    row.dwFileLength = static_cast<uint32_t>(file - (text + at));
    at += size_t{row.dwFileLength} + 1;
  }
  if (!rowsFit) {
    ErrOut(kFormat, RBN_E_MISSING_ARG);
    return RBN_E_MISSING_ARG;
  }
  // The rows now read as rbnAddClips reads them.
  return rbnAddClips(handle, rows, n, text, textSize, statuses);
}

namespace {

// rbnGetClips, and with nameInText rbnGetClipsText, logging under format.
uint32_t CopyRows(void* handle, RBNCLIPROW* rows, uint32_t n, char* text, size_t textSize, uint32_t restart,
                  uint32_t selector, uint32_t* copied, bool nameInText, const char* format) {
  CReelbin* instance = rbnInstanceOrLog(handle, format);
  if (instance == nullptr) return RBN_E_NULL_HANDLE;
  if (rows == nullptr || copied == nullptr || (text == nullptr && textSize > 0)) {
    ErrOut(format, RBN_E_MISSING_ARG);
    return RBN_E_MISSING_ARG;
  }
  *copied = 0;
  CReelbin::Guard guard(*instance);
  CMasterClip clip;
  size_t used = 0;
  for (uint32_t i = 0; i < n; ++i) {
    // A lent file name is valid while the lock is held, which covers the copy.
    switch (instance->GetClip(&clip, i == 0 ? restart : 0, selector, true)) {
      case CReelbin::Step::kClip: break;
      case CReelbin::Step::kEnd: return RBN_NO_MORE_CLIPS;
      case CReelbin::Step::kFailed: return RBN_FAILED;
    }
    FillRow(clip, rows[i], text, textSize, used, nameInText);
    *copied = i + 1;
    if (rows[i].dwFileOffset == RBN_ROW_NO_FILE) break;
  }
  return RBN_OK;
}

}  // namespace

extern "C" RBN_API uint32_t rbnGetClips(void* handle, RBNCLIPROW* rows, uint32_t n, char* text, size_t textSize,
                                        uint32_t restart, uint32_t selector, uint32_t* copied) {
  return CopyRows(handle, rows, n, text, textSize, restart, selector, copied, false, "rbnGetClips(0x%lX)");
}

extern "C" RBN_API uint32_t rbnGetClipsText(void* handle, RBNCLIPROW* rows, uint32_t n, char* text, size_t textSize,
                                            uint32_t restart, uint32_t selector, uint32_t* copied) {
  return CopyRows(handle, rows, n, text, textSize, restart, selector, copied, true, "rbnGetClipsText(0x%lX)");
}

extern "C" RBN_API uint32_t rbnGetNamedClip(void* handle, const char* name, RBNCLIPROW* row, char* text,
                                            size_t textSize) {
  constexpr const char* kFormat = "rbnGetNamedClip(0x%lX)";
  CReelbin* instance = rbnInstanceOrLog(handle, kFormat);
  if (instance == nullptr) return RBN_E_NULL_HANDLE;
  if (name == nullptr || row == nullptr || (text == nullptr && textSize > 0)) {
    ErrOut(kFormat, RBN_E_MISSING_ARG);
    return RBN_E_MISSING_ARG;
  }
  const size_t length = strnlen(name, timeline::kNameChars);
  // The greatest name of at most eight bytes below the wanted one: its last
  // byte one less and the rest of the eight 0xFF, or the wanted name without
  // its last byte where that is 1 (no name holds a zero byte).
  char before[timeline::kNameChars + 1] = {};
  std::memcpy(before, name, length);
  if (length > 0) {
    const auto last = static_cast<unsigned char>(before[length - 1]);
    if (last <= 1) {
      before[length - 1] = '\0';
    } else {
      before[length - 1] = static_cast<char>(last - 1);
      std::memset(before + length, 0xFF, timeline::kNameChars - length);
    }
  }
  CMasterClip after;
  if (length > 0 && after.SetClipName(before) != 0) return RBN_FAILED;
  CReelbin::Guard guard(*instance);
  CMasterClip found;
  // The empty name stands before every other: then the walk begins at the first clip.
  const bool fromStart = length == 0 || before[0] == '\0';
  switch (instance->StepAfter(fromStart ? nullptr : &after, &found)) {
    case CReelbin::Step::kClip: break;
    case CReelbin::Step::kEnd: return RBN_NOT_FOUND;
    case CReelbin::Step::kFailed: return RBN_FAILED;
  }
  const char* stored = found.Record().pszClip != nullptr ? found.Record().pszClip : "";
  if (std::strlen(stored) != length || std::memcmp(stored, name, length) != 0) return RBN_NOT_FOUND;
  size_t used = 0;
  FillRow(found, *row, text, textSize, used);
  return RBN_OK;
}
