// Every CMasterClip the tool handles is filled and read here, through the
// clip's Record() and Range() and its name setters only.
#include "clips.h"

#include <unordered_map>

#include <reelbin/reelbin.h>

namespace rbtool {

namespace {

void Fill(CMasterClip& clip, const ClipRow& row) {
  clip.SetClipName(row.name.c_str());
  clip.SetName(row.file.c_str());
  clip.SetCreationTime(row.created);
  clip.Record().dwSrcIn = row.srcIn;
  clip.Record().dwSrcOut = row.srcOut;
  // The host's timeline length; the library bounds it when it places the clip.
  clip.Range().dwDur = row.dur ? *row.dur : row.srcOut - row.srcIn;
  clip.dwMark = row.mark;
}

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
  row.dur = row.tlDur;
  return row;
}

}  // namespace

std::string Describe(const ClipRow& row) { return row.name + " from " + row.file; }

// The delete callback: during an add, the clips it replaces.
struct ClipSpaceCallbacks {
  static intptr_t OnDelete(intptr_t user, void*, CMasterClip* clip) {
    auto* self = reinterpret_cast<ClipSpace*>(user);
    if (self->m_replaced != nullptr && clip != nullptr) self->m_replaced->push_back(Read(*clip));
    return 0;
  }
};

ClipSpace::ClipSpace() : m_handle(rbnOpen(nullptr, nullptr, nullptr)) {
  if (m_handle != nullptr) {
    rbnSetDelCallback(m_handle, reinterpret_cast<intptr_t>(this), &ClipSpaceCallbacks::OnDelete);
  }
}

AddResult ClipSpace::Add(const ClipRow& row) {
  AddResult result;
  CMasterClip clip;
  Fill(clip, row);
  m_replaced = &result.replaced;
  result.status = rbnAddClip(m_handle, &clip);
  m_replaced = nullptr;
  result.stored = Read(clip);
  result.stored.line = row.line;
  return result;
}

uint32_t ClipSpace::Del(const std::string& name, ClipRow* removed) {
  CMasterClip clip(name.c_str());
  const uint32_t status = rbnDelClip(m_handle, &clip);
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
  if (status == RBN_OK && row != nullptr) *row = Read(clip);
  return status;
}

std::vector<ClipRow> ClipSpace::List() {
  std::vector<ClipRow> rows;
  CMasterClip clip;
  for (uint32_t restart = 1; rbnGetClip(m_handle, &clip, restart, 0) == RBN_OK; restart = 0) rows.push_back(Read(clip));
  return rows;
}

uint32_t ClipSpace::Spacing(int32_t value) { return rbnSetClipSpacing(m_handle, value); }

void Load(ClipSpace& space, const std::vector<ClipRow>& rows, int32_t spacing, const Report& report,
          const std::function<void(size_t)>& progress) {
  // First the names: every row in its order, in a clip space that lays
  // nothing out, so each add costs a lookup. Which row each stored name
  // came from is followed through renames and replacements.
  ClipSpace names;
  names.Spacing(RBN_SPACING_OFF);
  std::unordered_map<std::string, size_t> rowOf;
  for (size_t i = 0; i < rows.size(); ++i) {
    const AddResult added = names.Add(rows[i]);
    for (const ClipRow& gone : added.replaced) {
      rowOf.erase(gone.name);
      if (report) report(Describe(rows[i]) + " replaced " + Describe(gone));
    }
    if (added.status != RBN_OK) continue;
    rowOf[added.stored.name] = i;
    if (report && added.stored.name != rows[i].name) {
      report(Describe(rows[i]) + " stored as " + added.stored.name);
    }
    if (progress && (i + 1) % 8192 == 0) progress(i + 1);
  }

  // Then the clips that stayed, in name order under their settled names:
  // each lands last. They leave the first clip space as they go, so that
  // it ends empty (closing it costs nothing) and no clip is held twice.
  space.Spacing(spacing);
  rbnSetDelCallback(names.handle(), 0, nullptr);
  CMasterClip clip;
  for (uint32_t restart = 1; rbnGetClip(names.handle(), &clip, restart, 1) == RBN_OK; restart = 0) {
    const std::string name = clip.Record().pszClip != nullptr ? clip.Record().pszClip : "";
    // The cursor has moved on, so the removal does not disturb the walk;
    // special clips are never removed and stay behind.
    rbnDelClip(names.handle(), &clip);
    const auto from = rowOf.find(name);
    if (from == rowOf.end()) continue;
    ClipRow row = rows[from->second];
    row.name = name;
    // Settled names are unique and come in order, so none should change;
    // if one does, it is said rather than hidden.
    const AddResult added = space.Add(row);
    if (report && added.status == RBN_OK && added.stored.name != name) {
      report(Describe(row) + " stored as " + added.stored.name);
    }
  }
  rbnClose(names.handle());
  if (progress) progress(rows.size());
}

}  // namespace rbtool
