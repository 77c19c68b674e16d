// Every CMasterClip the tool handles is filled and read here, through the
// clip's Record() and Range() and its name setters only.
#include "clips.h"

#include <reelbin/reelbin.h>
#include <reelbin/reelbin_load.h>

namespace rbtool {

namespace {

// Without a duration the source length is used: 100 to 1600 gives 1500. The subtraction is
// unsigned, so an out point before the in point wraps to a huge length.
void Fill(CMasterClip& clip, const ClipRow& row) {
  clip.SetClipName(CutName(row.name).c_str());
  clip.SetName(row.file.c_str());
  clip.SetCreationTime(row.created);
  clip.Record().dwSrcIn = row.srcIn;
  clip.Record().dwSrcOut = row.srcOut;
  // The host's timeline length; the library bounds it when it places the clip.
  clip.Range().dwDur = row.dur ? *row.dur : row.srcOut - row.srcIn;
  clip.dwMark = row.mark;
}

// Copies the strings into the row, so it stays valid after the clip is gone; a null name becomes
// "". The line is left at 0, as a clip does not carry one.
ClipRow Read(const CMasterClip& clip) {
  ClipRow row;
  const HXCLIP& record = clip.Record();
  row.name = record.pszClip != nullptr ? record.pszClip : "";
  row.file = record.pszFile != nullptr ? record.pszFile : "";
  row.srcIn = record.dwSrcIn;
  row.srcOut = record.dwSrcOut;
  row.created = record.llCreated;
  row.mark = clip.dwMark;
  row.tlIn = clip.Range().dwIn;
  row.tlDur = clip.Range().dwDur;
  // Keeps the placed length as the one asked for, so adding this row again does not fall back to
  // the source length.
  row.dur = row.tlDur;
  return row;
}

}  // namespace

std::string Describe(const ClipRow& row) { return row.name + " from " + row.file; }

// The delete callback: during an add, the clips it replaces.
struct ClipSpaceCallbacks {
  static intptr_t OnDelete(intptr_t user, void*, CMasterClip* clip) {
    auto* self = reinterpret_cast<ClipSpace*>(user);
    // m_replaced is set only while Add runs, so deletions made through Del are not collected.
    if (self->m_replaced != nullptr && clip != nullptr) self->m_replaced->push_back(Read(*clip));
    return 0;
  }
};

ClipSpace::ClipSpace() : m_handle(rbnOpen(nullptr, nullptr, nullptr)) {
  if (m_handle != nullptr) {
    // The library is given this object's address, so the object must stay where it is while the
    // handle is in use.
    rbnSetDelCallback(m_handle, reinterpret_cast<intptr_t>(this), &ClipSpaceCallbacks::OnDelete);
  }
}

AddResult ClipSpace::Add(const ClipRow& row) {
  AddResult result;
  CMasterClip clip;
  Fill(clip, row);
  // Points into the local result, so it has to be cleared again before Add returns.
  m_replaced = &result.replaced;
  result.status = rbnAddClip(m_handle, &clip);
  m_replaced = nullptr;
  // Read back from the clip, not copied from row, because the clip space may store it under
  // another name.
  result.stored = Read(clip);
  result.stored.line = row.line;
  return result;
}

uint32_t ClipSpace::Del(const std::string& name, ClipRow* removed) {
  CMasterClip clip(name.c_str());
  const uint32_t status = rbnDelClip(m_handle, &clip);
  // Filled whatever the status, so callers must check the status first.
  if (removed != nullptr) *removed = Read(clip);
  return status;
}

uint32_t ClipSpace::Find(const std::string& name, uint32_t flags, ClipRow* found) {
  std::string key = name;  // trailing blanks are stripped in place
  CMasterClip clip;
  const uint32_t value = rbnFindClip(m_handle, flags, key.data(), &clip);
  if (found != nullptr) *found = Read(clip);
  return value;
}

uint32_t ClipSpace::Step(bool restart, uint32_t selector, ClipRow* row) {
  CMasterClip clip;
  const uint32_t status = rbnGetClip(m_handle, &clip, restart ? 1 : 0, selector);
  // Unlike Find, leaves row untouched when no clip was read.
  if (status == RBN_OK && row != nullptr) *row = Read(clip);
  return status;
}

std::vector<ClipRow> ClipSpace::List() {
  std::vector<ClipRow> rows;
  CMasterClip clip;
  // Restarts cursor 0, so a walk made with Step on that cursor loses its place. Any status but
  // RBN_OK ends the list.
  for (uint32_t restart = 1; rbnGetClip(m_handle, &clip, restart, 0) == RBN_OK; restart = 0) rows.push_back(Read(clip));
  return rows;
}

uint32_t ClipSpace::Spacing(int32_t value) { return rbnSetClipSpacing(m_handle, value); }

std::string CutName(const std::string& name, size_t size) {
  // With size 8, a two-byte character across bytes 8 and 9 is dropped whole, leaving seven bytes.
  return name.substr(0, rblCutLength(name.data(), name.size(), size));
}

}  // namespace rbtool
