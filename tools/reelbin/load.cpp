// Loading an input: reelbin_load reads it and adds its clips; the tool
// shows every notice on standard error as "reelbin: FILE:LINE: text" and a
// progress line on a terminal.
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

void OnStored(void* user, const char* name, uint32_t line) {
  static_cast<Loading*>(user)->input->lineOf[name] = line;
}

}  // namespace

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
