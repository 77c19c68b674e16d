// Every CMasterClip the tool handles is filled and read here, through the
// clip's Record() and Range() and its name setters only.
#include "clips.h"

#include <reelbin/reelbin.h>

namespace rbtool {

namespace {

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

std::string CutName(const std::string& name, size_t size) {
  if (name.size() <= size) return name;
  size_t end = size;
  // Back over continuation bytes (10xxxxxx) to the start of their character.
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}

LoadCounts Load(ClipSpace& space, const std::vector<ClipRow>& rows, int32_t spacing, const Report& report,
                const std::function<void(size_t)>& progress,
                const std::function<void(size_t, const ClipRow&)>& stored) {
  LoadCounts counts;
  space.Spacing(spacing);
  for (size_t i = 0; i < rows.size(); ++i) {
    const AddResult added = space.Add(rows[i]);
    counts.replaced += added.replaced.size();
    if (added.status != RBN_OK) {
      ++counts.notAdded;
      if (report) report(rows[i], Describe(rows[i]) + " refused by the clip space");
    } else {
      if (added.stored.name != rows[i].name) ++counts.renamed;
      if (stored) stored(i, added.stored);
    }
    if (report) {
      for (const ClipRow& gone : added.replaced) report(rows[i], Describe(rows[i]) + " replaced " + Describe(gone));
      if (added.status == RBN_OK && added.stored.name != rows[i].name) {
        report(rows[i], Describe(rows[i]) + " stored as " + added.stored.name);
      }
      if (added.status == RBN_OK && rows[i].dur && added.stored.tlDur != *rows[i].dur) {
        report(rows[i], kDurNotKept + std::to_string(*rows[i].dur) + " not kept at timeline place " +
                            std::to_string(added.stored.tlIn) + " (kept only while place plus dur is at most the source length): " +
                            std::to_string(added.stored.tlDur) + " frames stored");
      }
    }
    if (progress && (i + 1) % 8192 == 0) progress(i + 1);
  }
  if (progress) progress(rows.size());
  return counts;
}

}  // namespace rbtool
