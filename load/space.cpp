#include "space.h"

#include <reelbin/reelbin.h>

#include "text.h"

namespace rbload {

namespace {

void Fill(CMasterClip& clip, const ClipRow& row) {
  clip.SetClipName(row.name.size() <= RBN_NAME_LENGTH ? row.name.c_str() : CutName(row.name, RBN_NAME_LENGTH).c_str());
  clip.SetName(row.file.c_str());
  clip.SetCreationTime(row.created);
  clip.Record().dwSrcIn = row.srcIn;
  clip.Record().dwSrcOut = row.srcOut;
  // The host's timeline length; the library bounds it when it places the clip.
  clip.Range().dwDur = row.dur ? *row.dur : row.srcOut - row.srcIn;
  clip.dwMark = row.mark;
  clip.Record().dwUser1 = row.user1;
  clip.Record().dwUser2 = row.user2;
}

// Fills row from clip, its strings' room used again; its file only when asked.
void ReadInto(const CMasterClip& clip, ClipRow& row, bool withFile = true) {
  const HXCLIP& record = clip.Record();
  row.name.assign(record.pszClip != nullptr ? record.pszClip : "");
  if (withFile) row.file.assign(record.pszFile != nullptr ? record.pszFile : "");
  row.srcIn = record.dwSrcIn;
  row.srcOut = record.dwSrcOut;
  row.created = record.llCreated;
  row.mark = clip.dwMark;
  row.user1 = record.dwUser1;
  row.user2 = record.dwUser2;
  row.tlIn = clip.Range().dwIn;
  row.tlDur = clip.Range().dwDur;
  row.dur = row.tlDur;
  row.line = 0;
}

ClipRow Read(const CMasterClip& clip) {
  ClipRow row;
  ReadInto(clip, row);
  return row;
}

}  // namespace

// The delete callback of a scratch clip space: during an add, the clips it
// replaces.
struct SpaceCallbacks {
  static intptr_t OnDelete(intptr_t user, void*, CMasterClip* clip) {
    auto* self = reinterpret_cast<Space*>(user);
    if (self->m_replaced != nullptr && clip != nullptr) self->m_replaced->push_back(Read(*clip));
    return 0;
  }
};

Space::Space(ScratchTag) : m_handle(rbnOpen(nullptr, nullptr, nullptr)), m_owned(m_handle != nullptr) {
  if (m_owned) rbnSetDelCallback(m_handle, reinterpret_cast<intptr_t>(this), &SpaceCallbacks::OnDelete);
}

Space::~Space() {
  if (!m_owned) return;
  // The last close would pause a millisecond per clip; marked clips go at
  // once and without callbacks, leaving only the few special ones.
  rbnMarkAllClips(m_handle);
  rbnDeleteMarkedClips(m_handle);
  rbnClose(m_handle);
}

// The stored clip of exactly this name, if any.
std::optional<ClipRow> Space::Holding(const std::string& key) {
  if (key.empty()) return std::nullopt;
  std::string name = key;  // trailing blanks are stripped in place
  CMasterClip found;
  // A miss leaves found empty; the value returned may be any frame count.
  rbnFindClip(m_handle, 0, name.data(), &found);
  ClipRow stored = Read(found);
  if (stored.name != key) return std::nullopt;
  return stored;
}

AddResult Space::Add(const ClipRow& row) {
  AddResult result;
  CMasterClip clip;
  Fill(clip, row);
  // Only a clip space that may hold the clip an add replaces looks first.
  const bool looks = !m_owned && !m_onlyOwn;
  const std::string key = looks ? CutName(row.name, RBN_NAME_LENGTH) : std::string();
  const std::optional<ClipRow> taken = looks ? Holding(key) : std::nullopt;
  m_replaced = &result.replaced;
  result.status = rbnAddClip(m_handle, &clip);
  m_replaced = nullptr;
  ReadInto(clip, result.stored, false);
  result.stored.line = row.line;
  // A taken name that the add kept was a replacement; so was one the add
  // renamed away from when the clip that held it is gone.
  if (result.status == RBN_OK && taken && (result.stored.name == key || !Holding(key))) {
    result.replaced.push_back(*taken);
  }
  return result;
}

bool Space::HoldsNothing() {
  CMasterClip clip;
  return rbnGetClip(m_handle, &clip, 1, 0) == RBN_NO_MORE_CLIPS;
}

uint32_t Space::Delete(const std::string& name) {
  CMasterClip clip(name.c_str());
  return rbnDelClip(m_handle, &clip);
}

bool Space::List(std::vector<ClipRow>* rows) {
  rows->clear();
  CMasterClip clip;
  uint32_t status = RBN_OK;
  for (uint32_t restart = 1; (status = rbnGetClip(m_handle, &clip, restart, 0)) == RBN_OK; restart = 0) {
    rows->push_back(Read(clip));
  }
  return status == RBN_NO_MORE_CLIPS;
}

bool Space::Each(const std::function<void(const ClipRow& clip)>& each) {
  CMasterClip clip;
  ClipRow row;
  uint32_t status = RBN_OK;
  for (uint32_t restart = 1; (status = rbnGetClip(m_handle, &clip, restart, 0)) == RBN_OK; restart = 0) {
    ReadInto(clip, row, false);
    each(row);
  }
  return status == RBN_NO_MORE_CLIPS;
}

uint32_t Space::SetSpacing(int32_t spacing) { return rbnSetClipSpacing(m_handle, spacing); }

int32_t Space::Spacing() { return static_cast<int32_t>(rbnSetClipSpacing(m_handle, RBN_SPACING_READ)); }

}  // namespace rbload
