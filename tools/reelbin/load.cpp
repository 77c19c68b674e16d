// Loading an input: reelbin_load reads it and adds its clips; the tool
// shows every notice on standard error as "reelbin: FILE:LINE: text" and a
// progress line on a terminal.
#include <algorithm>
#include <cstdio>

#include <reelbin/reelbin_load.h>

#include "output.h"
#include "tool.h"

namespace rbtool {

namespace {

// Lists this long show their progress on a terminal.
constexpr uint64_t kProgressFrom = 100000;

struct Loading {
  Input* input;
  bool progress = false;
  bool progressShown = false;
};

void OnNotice(void* user, const RBLNOTICE* notice) {
  auto& loading = *static_cast<Loading*>(user);
  if (loading.progressShown) {
    std::fputs("\r\x1b[K", stderr);
    loading.progressShown = false;
  }
  std::string text = notice->pszText;
  const std::string kind = notice->pszKind;
  if (kind == "nothing loaded") text += " (--keep-going uses the rest)";
  if (kind == "clamped") loading.input->clamped = text;
  if (++loading.input->noticeCounts[kind] <= Input::kNoticesKept) {
    loading.input->notices.push_back({kind, notice->dwSeverity, notice->dwLine, text});
  }
  SayNotice(*notice, text);
}

void OnProgress(void* user, uint64_t done, uint64_t total) {
  auto& loading = *static_cast<Loading*>(user);
  if (!loading.progress || total <= kProgressFrom) return;
  std::fprintf(stderr, "\rloading %llu of %llu clips", static_cast<unsigned long long>(done),
               static_cast<unsigned long long>(total));
  loading.progressShown = done != total;
  if (done == total) std::fputs("\n", stderr);
}

void OnStored(void* user, const char* name, uint32_t line) { static_cast<Loading*>(user)->input->lineOf.Tell(name, line); }

// Up to eight bytes of a name as one number that sorts as the name does:
// the bytes from the highest down, zeros after the last (no name holds one).
bool Pack(const char* name, uint64_t* packed) {
  uint64_t value = 0;
  size_t length = 0;
  for (; name[length] != '\0'; ++length) {
    if (length == 8) return false;
    value |= uint64_t{static_cast<unsigned char>(name[length])} << (56 - 8 * length);
  }
  *packed = value;
  return true;
}

}  // namespace

void LinesOf::Tell(const char* name, uint32_t line) {
  uint64_t packed = 0;
  if (Pack(name, &packed)) {
    m_short.emplace_back(packed, line);
  } else {
    m_long[name] = line;
  }
}

void LinesOf::Seal() {
  // Stable, so that of the lines told for one name the last stays last. A
  // load in name order tells them sorted already.
  const auto byName = [](const auto& a, const auto& b) { return a.first < b.first; };
  if (!std::is_sorted(m_short.begin(), m_short.end(), byName)) std::stable_sort(m_short.begin(), m_short.end(), byName);
}

uint32_t LinesOf::Find(const char* name) const {
  uint64_t packed = 0;
  if (!Pack(name, &packed)) {
    const auto found = m_long.find(name);
    return found != m_long.end() ? found->second : 0;
  }
  auto after = std::upper_bound(m_short.begin(), m_short.end(), packed,
                                [](uint64_t key, const auto& entry) { return key < entry.first; });
  return after != m_short.begin() && (after - 1)->first == packed ? (after - 1)->second : 0;
}

bool LoadInput(const Options& options, ClipSpace& space, Input* input) {
  if (!space.ok()) {
    Complain("cannot open a clip space");
    return false;
  }
  input->path = options.input;
  input->shownPath = options.input == "-" ? "<stdin>" : options.input;
  RBLOPTIONS load{};
  load.dwSize = sizeof load;
  load.dwInput = RBL_INPUT_AUTO;
  load.dwFrameRate = options.counting.fps;
  load.dwFlags = (options.counting.drop ? RBL_DROP_FRAME : 0u) | (options.spacingGiven ? RBL_SPACING_GIVEN : 0u) |
                 (options.keepGoing ? RBL_KEEP_GOING : 0u) | RBL_NO_ADD_CALLBACK;
  load.lSpacing = options.spacing;
  load.pszShownName = input->shownPath.c_str();
  load.pfnProgress = &OnProgress;
  load.pfnStored = &OnStored;
  Loading loading{input, IsTerminal(2)};
  RBLSUMMARY summary{};
  summary.dwSize = sizeof summary;
  const uint32_t status = rblLoadFile(space.handle(), options.input.c_str(), &load, &OnNotice, &loading, &summary);
  input->lineOf.Seal();
  if (status == RBL_E_ARGUMENT) Complain(input->shownPath + ": cannot be loaded (" + StatusName(status) + ")");
  if (status != RBL_OK) return false;
  input->isEdl = summary.dwInput == RBL_INPUT_EDL || summary.dwInput == RBL_INPUT_OTIO;
  input->fps = summary.dwFrameRate != 0 ? summary.dwFrameRate : options.counting.fps;
  input->hasTitle = summary.dwHasTitle != 0;
  input->title = summary.szTitle;
  input->drop = summary.dwDropFrame != 0;
  if (summary.dwHasRecordStart != 0) input->recordStart = summary.dwRecordStart;
  if (input->isEdl) input->spacing = summary.lSpacing;
  return true;
}

}  // namespace rbtool
