/*
 * Runs a load against a clip space and gathers its outcome in one Loaded value that a test can
 * compare. Both load functions hand their library call to Run, which prepares the options record,
 * makes the call and then walks the space for its clips. During the call the two callbacks append
 * to that same Loaded, reached through the user pointer.
 */
#include "load_support.h"

namespace rbltest {

std::ostream& operator<<(std::ostream& out, const Clip& clip) {
  return out << "{" << clip.name << ", " << clip.file << ", src " << clip.srcIn << "-" << clip.srcOut << ", tl "
             << clip.tlIn << "+" << clip.tlDur << "}";
}

Space::Space() : m_handle(rbnOpen(nullptr, nullptr, nullptr)) {}

Space::~Space() {
  // The callback has to go before the deletions, and the handle is closed last because each step
  // before needs it.
  rbnSetDelCallback(m_handle, 0, nullptr);
  rbnMarkAllClips(m_handle);
  rbnDeleteMarkedClips(m_handle);
  rbnClose(m_handle);
}

void Space::Add(const char* name, const char* file, uint32_t in, uint32_t out) {
  CMasterClip clip;
  clip.SetClipName(name);
  clip.SetName(file);
  clip.Record().dwSrcIn = in;
  clip.Record().dwSrcOut = out;
  // Source 100 to 150 gives a duration of 50. The subtraction is unsigned, so out must not be
  // below in.
  clip.Range().dwDur = out - in;
  rbnAddClip(m_handle, &clip);
}

std::vector<Clip> Space::Clips() const {
  std::vector<Clip> clips;
  CMasterClip clip;
  // Only the first call restarts the walk. Any status but RBN_OK ends it, so an empty space gives
  // an empty list.
  for (uint32_t restart = 1; rbnGetClip(m_handle, &clip, restart, 1) == RBN_OK; restart = 0) {
    const HXCLIP& record = clip.Record();
    // A std::string can't be built from a null pointer, so absent text is read as empty.
    clips.push_back(Clip{record.pszClip != nullptr ? record.pszClip : "", record.pszFile != nullptr ? record.pszFile : "",
                         record.dwSrcIn, record.dwSrcOut, clip.Range().dwIn, clip.Range().dwDur});
  }
  return clips;
}

std::string Shown(const Notice& notice) {
  return notice.kind + " " + std::to_string(notice.line) + ": " + notice.text;
}

std::vector<std::string> Loaded::Said() const {
  std::vector<std::string> said;
  for (const Notice& notice : notices) said.push_back(Shown(notice));
  return said;
}

std::vector<std::string> Loaded::Said(const std::string& kind) const {
  std::vector<std::string> said;
  for (const Notice& notice : notices) {
    if (notice.kind == kind) said.push_back(Shown(notice));
  }
  return said;
}

std::vector<std::string> Loaded::Kinds() const {
  std::vector<std::string> kinds;
  for (const Notice& notice : notices) kinds.push_back(notice.kind);
  return kinds;
}

void Collect(void* user, const RBLNOTICE* notice) {
  // The texts are copied into strings, so a Notice doesn't depend on the record after the callback
  // returns.
  static_cast<std::vector<Notice>*>(user)->push_back(
      Notice{notice->dwSize, notice->dwSeverity, notice->pszKind, notice->pszFile, notice->dwLine, notice->pszText});
}

namespace {

void OnStored(void* user, const char* name, uint32_t line) {
  static_cast<Loaded*>(user)->stored.push_back(std::string(name) + " " + std::to_string(line));
}

// Collect expects the vector itself as its user pointer, while the loads pass the whole Loaded.
void OnNotice(void* user, const RBLNOTICE* notice) { Collect(&static_cast<Loaded*>(user)->notices, notice); }

template <typename Call>
Loaded Run(const Options& options, Space* space, const Call& call) {
  std::optional<Space> own;
  // A space made here is destroyed on return, so its clips must be read before then.
  if (space == nullptr) space = &own.emplace();
  Loaded loaded;
  loaded.summary.dwSize = sizeof loaded.summary;
  RBLOPTIONS record = MakeOptions(options);
  record.pfnStored = &OnStored;
  loaded.status = call(space->Handle(), &record, &loaded);
  loaded.clips = space->Clips();
  return loaded;
}

}  // namespace

RBLOPTIONS MakeOptions(const Options& options) {
  RBLOPTIONS record{};
  record.dwSize = sizeof record;
  record.dwInput = options.input;
  record.dwFrameRate = options.rate;
  record.dwFlags = options.flags;
  // The flag tells a given spacing of 0 from none given, which also leaves lSpacing at 0.
  if (options.spacing) {
    record.dwFlags |= RBL_SPACING_GIVEN;
    record.lSpacing = *options.spacing;
  }
  // Only the pointer is stored, so the name must outlive the record.
  record.pszShownName = options.shown;
  return record;
}

Loaded LoadText(const std::string& text, const Options& options, Space* space) {
  return Run(options, space, [&](void* handle, const RBLOPTIONS* record, Loaded* loaded) {
    return rblLoadBuffer(handle, text.data(), text.size(), record, &OnNotice, loaded, &loaded->summary);
  });
}

Loaded LoadPath(const std::filesystem::path& path, const Options& options, Space* space) {
  return Run(options, space, [&](void* handle, const RBLOPTIONS* record, Loaded* loaded) {
    // The temporary string lives until the call returns, which keeps its c_str() valid throughout.
    return rblLoadFile(handle, path.string().c_str(), record, &OnNotice, loaded, &loaded->summary);
  });
}

}  // namespace rbltest
