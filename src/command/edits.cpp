// The commands of rbnSetMode that change a clip space: the add (MC_ADD), the
// deletes (MC_DELETE), and the edits of MC_SET: set points, copy under a new
// name, trim, and the change stamps.
//
// Every one runs with the instance lock held and the working clip at hand; a
// path that logs lets the lock go first. Timeline values follow the store's
// rules: 10692000 is the largest in point, and an in point plus a duration
// stays at most 10692001 unless the source length is exactly 10692000.
#include <cstdio>
#include <cstdlib>

#include <reelbin/hxutil.h>
#include <reelbin/reelbin.h>

#include "command/command.h"
#include "frame/instance.h"
#include "store/log_text.h"
#include "hxwin.h"
#include "store/master_lookup.h"
#include "store/timeline.h"
#include "forced_unwind.h"

namespace command {

namespace {

// Names the deletes leave alone: delete-all keeps the special clips
// (IsSpecialClip); a named delete also keeps the names that begin, letter
// case ignored, with these.
struct Prefix {
  const char* text;
  size_t chars;
};
constexpr Prefix kAlsoKeptByNamedDelete[] = {{"::Film", 6}, {"::Edit", 6}};

bool KeptByDeleteAll(const char* name) noexcept { return IsSpecialClip(name) != 0; }

bool KeptByNamedDelete(const char* name) noexcept {
  if (KeptByDeleteAll(name)) return true;
  for (const Prefix& prefix : kAlsoKeptByNamedDelete) {
    if (_strnicmp(name, prefix.text, prefix.chars) == 0) return true;
  }
  return false;
}

uint32_t Refuse(Call& call) {
  call.lock.Release();
  ErrOut(kFormat, RBN_E_BAD_COMMAND);
  return RBN_E_BAD_COMMAND;
}

bool Has(uint32_t flags, uint32_t bits) noexcept { return (flags & bits) != 0; }

}  // namespace

uint32_t RunAdd(Call& call) {
  const uint32_t flags = call.snapshot.Flags();
  Packet& packet = call.packet;
  char* clip = packet.ClipField();
  if (!Has(flags, MCF_NAME) || clip[0] == '\0' || !Has(flags, MCF_POS | MCF_POS_CODE) || !Has(flags, MCF_IN) ||
      !Has(flags, MCF_OUT)) {
    return Refuse(call);
  }
  CMasterClip& work = call.work;
  const uint32_t in = Has(flags, MCF_POS_CODE) ? call.snapshot.Code() : call.snapshot.Result();
  work.Range().dwIn = timeline::CapIn(in);
  // A name must not begin with a blank: the host gets a random letter instead.
  if (clip[0] == ' ') clip[0] = static_cast<char>('A' + std::rand() % 26);
  padClip(clip, kNameChars);
  const std::string file = packet.FileName();
  work.SetClipName(clip);
  work.Record().dwSrcIn = packet.In();
  work.Record().dwSrcOut = packet.Out();
  work.SetCreationTime(hxOSFileTimeCreated(file.c_str()));
  // A refusal by the add callback is not reported to the host; a failure is.
  if (work.SetName(file.c_str()) != 0) throw Failed{};
  Must(call.instance.AddClip(&work, StoreFlag::kNotify));
  return RBN_OK;
}

uint32_t RunDelete(Call& call) {
  const uint32_t flags = call.snapshot.Flags();
  Packet& packet = call.packet;
  char* clip = packet.ClipField();
  CMasterClip& work = call.work;

  if (Has(flags, MCF_ALL)) {
    clip[0] = '\0';
    padClip(clip, kNameChars);
    // Every step moves cursor 0 on by one clip and nothing is added, so the
    // walk ends within the clips there were at its start.
    const uint32_t clips = call.instance.GetNumClips();
    uint32_t steps = clips;
    try {
      for (bool found = Must(call.instance.GetClip(&work, 1, 0)); found && steps-- != 0;
           found = Must(call.instance.GetClip(&work, 0, 0))) {
        char name[kClipField] = {};
        work.GetString(name, work.Record().pszClip, static_cast<uint64_t>(kNameChars));
        if (!KeptByDeleteAll(name)) Must(call.instance.DelClip(&work, StoreFlag::kNotify));
      }
    } HX_PASS_FORCED_UNWIND catch (...) {
      // The clips deleted so far stay deleted.
      char text[128];
      std::snprintf(text, sizeof text, "rbnSetMode() delete-all stopped after %u of %u clips ", clips - steps, clips);
      LogApiError(text);
      throw;
    }
    return RBN_OK;
  }
  if (Has(flags, MCF_NAME)) {
    padClip(clip, kNameChars);
    const Packet::Name key = packet.ClipName();
    if (KeptByNamedDelete(key.text)) return RBN_FAILED;
    Must(call.instance.DelNamed(key.text, &work, StoreFlag::kNotify, false) != CReelbin::Removed::kFailed);
    return RBN_OK;
  }
  return Refuse(call);
}

namespace {

uint32_t SetPoints(Call& call) {
  Packet& packet = call.packet;
  const uint32_t flags = packet.Flags();
  {
    Packet::Name name = packet.ClipName();
    if (!Has(flags, MCF_NAME) ||
        strcmpClip(reinterpret_cast<const unsigned char*>(name.text), kBlankName) == 0) {
      return RBN_FAILED;
    }
  }
  padClip(packet.ClipField(), kNameChars);
  // Cut in place only where szFile holds the eight characters and the zero.
  if (packet.Size() >= kNameInFileSize) termClip(packet.FileField(), kNameChars);

  // The stored clip is found, changed and swapped in one store step: the
  // edit below makes the changed clip from the clip found.
  struct Edit {
    Packet& packet;
    uint32_t flags;
    Packet::Name key;
  } edit{packet, flags, packet.ClipName()};
  const auto change = [](void* context, CMasterClip* found) {
    const Edit& e = *static_cast<const Edit*>(context);
    CMasterClip& work = *found;
    const uint32_t in = e.packet.In();
    const uint32_t out = e.packet.Out();
    const bool newIn = Has(e.flags, MCF_IN) && in != work.Record().dwSrcIn;
    // The out point only ever moves later here.
    const bool newOut = Has(e.flags, MCF_OUT) && out > work.Record().dwSrcOut;
    if (!newIn && !newOut) return false;

    // The changed clip is made before the stored one leaves; removed without
    // the delete callback and added with the add callback, it is to the host
    // one clip that changes. A refused or failed add puts the stored clip
    // back as it was, and the host hears of neither the removal nor the put
    // back.
    work.SetClipName(e.key.text);
    HXCLIP& record = work.Record();
    if (newIn) record.dwSrcIn = in;
    if (newOut) record.dwSrcOut = out;
    if (Has(e.flags, MCF_EXTRA)) {
      record.dwUser1 = e.packet.Get(offsetof(MODECMD, dwUser1));
      record.dwUser2 = e.packet.Get(offsetof(MODECMD, dwUser2));
    }
    if (record.dwRangeIn > record.dwSrcIn) record.dwRangeIn = record.dwSrcIn;
    if (record.dwRangeOut < record.dwSrcOut) record.dwRangeOut = record.dwSrcOut;
    if (IsSpecialClip(e.key.text) != 0) record.dwRangeOut = record.dwSrcIn;
    return true;
  };
  bool found = false;
  Must(call.instance.ChangeNamed(edit.key.text, &call.work, StoreFlag::kNotify, change, &edit, &found));
  return found ? RBN_OK : 1;
}

uint32_t CopyAs(Call& call) {
  Packet& packet = call.packet;
  const uint32_t flags = packet.Flags();
  // The new name is padded in szFile itself: a packet without room for it
  // is answered as one without a name.
  if (!Has(flags, MCF_NAME) || packet.Size() < kNameInFileSize) return RBN_FAILED;
  {
    Packet::Name name = packet.FileAsName();
    if (strcmpClip(reinterpret_cast<const unsigned char*>(name.text), kBlankName) == 0) return RBN_FAILED;
  }
  padClip(packet.ClipField(), kNameChars);
  padClip(packet.FileField(), kNameChars);

  CMasterClip& work = call.work;
  const Packet::Name key = packet.ClipName();
  if (!Must(call.instance.FindClips(key.text, &work, 0)).found) return RBN_OK;
  const Packet::Name newName = packet.FileAsName();
  work.SetClipName(newName.text);

  // An out point sent with the in point 0 counts from the clip's own in point.
  const uint32_t srcIn = work.Record().dwSrcIn;
  if (Has(flags, MCF_OUT)) {
    if (packet.In() == 0 && srcIn != 0) packet.SetOut(packet.Out() + srcIn);
    work.Record().dwSrcOut = packet.Out();
  }
  if (Has(flags, MCF_IN)) {
    if (packet.In() == 0 && srcIn != 0) packet.SetIn(srcIn);
    work.Record().dwSrcIn = packet.In();
  }
  const uint32_t in = packet.In();
  const uint32_t length = packet.Out() - in;
  const timeline::Place place = timeline::Fit(in, length);
  work.Range().dwIn = place.in;
  work.Range().dwDur = place.dur;
  work.qwValue = 0;
  Must(call.instance.AddClip(&work, StoreFlag::kNotify));
  return RBN_OK;
}

}  // namespace

uint32_t RunEdit(Call& call) {
  Packet& packet = call.packet;
  switch (packet.Code()) {
    case MC_CODE_POINTS:
      return SetPoints(call);
    case MC_CODE_NAME:
      return CopyAs(call);
    case MC_CODE_TRIM:
      packet.SetResult(TrimClips(call.handle, call.instance, packet.Result()));
      return RBN_OK;
    case MC_CODE_STAMP:
      call.instance.SetStamps(packet.Result());
      return RBN_OK;
    case MC_CODE_STAMP_IN:
      call.instance.SetStamps(packet.In());
      return RBN_OK;
    case MC_CODE_CLEAR:
      return RBN_OK;
    default:
      return packet.Result();
  }
}

}  // namespace command
