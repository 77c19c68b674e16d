// The library as a host that loads it at run time sees it: loaded by file
// name, every exported function found by its plain name, attach and detach
// run by the loader. This program does not link the library; the clip
// classes come from the clip-control DLL as they do for a host.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <reelbin/reelbin.h>

#include "support/test_support.h"

#if defined(_WIN32)
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  include <windows.h>
#else
#  include <dlfcn.h>
#endif

#if defined(__has_feature)
#  if __has_feature(address_sanitizer)
#    define RBTEST_LEAK_CHECKS 1
#  endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#  define RBTEST_LEAK_CHECKS 1
#endif
#if defined(RBTEST_LEAK_CHECKS)
#  include <sanitizer/lsan_interface.h>
#endif

namespace {

// Allocations made while it lives are not reported as leaks.
struct LeftOpenOnPurpose {
#if defined(RBTEST_LEAK_CHECKS)
  LeftOpenOnPurpose() { __lsan_disable(); }
  ~LeftOpenOnPurpose() { __lsan_enable(); }
#endif
};

// One load of a library, the library itself unless named; unloads it when
// it goes.
class Library {
public:
  explicit Library(const char* file = REELBIN_LIBRARY) {
#if defined(_WIN32)
    m_module = LoadLibraryA(file);
#else
    m_module = dlopen(file, RTLD_NOW | RTLD_LOCAL);
#endif
  }
  ~Library() { Unload(); }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  bool Loaded() const { return m_module != nullptr; }

  // The address of an exported name, or null.
  void* Find(const char* name) const {
    if (m_module == nullptr) return nullptr;
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(m_module, name));
#else
    return dlsym(m_module, name);
#endif
  }

  template <typename Fn>
  Fn* Get(const char* name) const {
    return reinterpret_cast<Fn*>(Find(name));
  }

  void Unload() {
    if (m_module == nullptr) return;
#if defined(_WIN32)
    FreeLibrary(m_module);
#else
    dlclose(m_module);
#endif
    m_module = nullptr;
  }

private:
#if defined(_WIN32)
  HMODULE m_module = nullptr;
#else
  void* m_module = nullptr;
#endif
};

std::vector<std::string> g_deleted;

intptr_t RecordDelete(intptr_t, void*, CMasterClip* clip) {
  g_deleted.push_back(rbtest::NameOf(*clip));
  return 0;
}

TEST(DynamicLoad, EveryExportedFunctionIsFoundByItsPlainName) {
  Library library;
  ASSERT_TRUE(library.Loaded()) << REELBIN_LIBRARY;
  for (const char* name : {"DllMain", "rbnOpen", "rbnClose", "rbnAddClip", "rbnDelClip", "rbnFindClip",
                           "rbnGetClip", "rbnTranslate", "rbnSetClipSpacing", "rbnSetAddCallback",
                           "rbnSetDelCallback", "rbnSetChangeCallback", "rbnMarkAllClips", "rbnUnMarkClip",
                           "rbnDeleteMarkedClips", "rbnSetMode", "rbnWriteEdl", "_rbnAddEdlLine",
                           "_rbnGetEdlLine", "rbnGetNumClips", "rbnAddClips", "rbnAddClipsText", "rbnGetClips",
                           "rbnGetClipsText", "rbnGetNamedClip"}) {
    EXPECT_NE(library.Find(name), nullptr) << name;
  }
}

// A host's clip object goes in and comes back through the DLL boundary, and
// the last close calls the host's delete callback for it.
TEST(DynamicLoad, HostClipsCrossTheLibraryBoundary) {
  Library library;
  ASSERT_TRUE(library.Loaded()) << REELBIN_LIBRARY;
  auto* open = library.Get<decltype(rbnOpen)>("rbnOpen");
  auto* close = library.Get<decltype(rbnClose)>("rbnClose");
  auto* add = library.Get<decltype(rbnAddClip)>("rbnAddClip");
  auto* get = library.Get<decltype(rbnGetClip)>("rbnGetClip");
  auto* setDel = library.Get<decltype(rbnSetDelCallback)>("rbnSetDelCallback");
  ASSERT_TRUE(open && close && add && get && setDel);

  void* handle = open(nullptr, nullptr, nullptr);
  ASSERT_NE(handle, nullptr);
  g_deleted.clear();
  ASSERT_EQ(setDel(handle, 0, &RecordDelete), RBN_OK);
  CMasterClip clip = rbtest::MakeClip("REEL0001", "C:\\media\\reel1.mxf", 10, 250);
  ASSERT_EQ(add(handle, &clip), RBN_OK);

  CMasterClip out;
  ASSERT_EQ(get(handle, &out, 1, 0), RBN_OK);
  EXPECT_EQ(rbtest::NameOf(out), "REEL0001");
  EXPECT_EQ(rbtest::FileOf(out), "C:\\media\\reel1.mxf");
  EXPECT_EQ(out.Record().dwSrcIn, 10u);
  EXPECT_EQ(out.Record().dwSrcOut, 250u);

  EXPECT_EQ(close(handle), RBN_OK);
  EXPECT_EQ(g_deleted, std::vector<std::string>{"REEL0001"});
}

// Detach leaves open clip spaces alone: no callback runs while the library
// goes, and a new load starts with a fresh registry. The clip space left
// open is never freed, which the leak checker is told.
TEST(DynamicLoad, UnloadingCallsNoCallbackAndReloadStartsAfresh) {
  g_deleted.clear();
  void* stale = nullptr;
  {
    [[maybe_unused]] LeftOpenOnPurpose leftOpen;
    Library library;
    ASSERT_TRUE(library.Loaded()) << REELBIN_LIBRARY;
    auto* open = library.Get<decltype(rbnOpen)>("rbnOpen");
    auto* add = library.Get<decltype(rbnAddClip)>("rbnAddClip");
    auto* setDel = library.Get<decltype(rbnSetDelCallback)>("rbnSetDelCallback");
    ASSERT_TRUE(open && add && setDel);
    stale = open(nullptr, nullptr, nullptr);
    ASSERT_NE(stale, nullptr);
    ASSERT_EQ(setDel(stale, 0, &RecordDelete), RBN_OK);
    CMasterClip clip = rbtest::MakeClip("LEFTOPEN");
    ASSERT_EQ(add(stale, &clip), RBN_OK);
  }
  EXPECT_TRUE(g_deleted.empty());

  Library again;
  ASSERT_TRUE(again.Loaded()) << REELBIN_LIBRARY;
  auto* open = again.Get<decltype(rbnOpen)>("rbnOpen");
  auto* close = again.Get<decltype(rbnClose)>("rbnClose");
  ASSERT_TRUE(open && close);
  void* handle = open(nullptr, nullptr, nullptr);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(close(handle), RBN_OK);
  EXPECT_TRUE(g_deleted.empty());
}

}  // namespace

// A host without C headers (ctypes, C#, Rust) finds by name what it needs to
// make clip objects and to name statuses: sizes and name getters of the
// clip-control library, status names of the utility library.
TEST(DynamicLoad, AnFfiHostFindsSizesNamesAndStatusNamesByName) {
  Library clips(HXCLIPCTL_LIBRARY);
  Library util(HXUTIL_LIBRARY);
  ASSERT_TRUE(clips.Loaded() && util.Loaded());
  auto* size = clips.Get<decltype(hxMasterClipSize)>("hxMasterClipSize");
  auto* align = clips.Get<decltype(hxMasterClipAlign)>("hxMasterClipAlign");
  auto* init = clips.Get<decltype(hxMasterClipInit)>("hxMasterClipInit");
  auto* setName = clips.Get<decltype(hxClipSetClipName)>("hxClipSetClipName");
  auto* getName = clips.Get<decltype(hxClipGetClipName)>("hxClipGetClipName");
  auto* getFile = clips.Get<decltype(hxClipGetFileName)>("hxClipGetFileName");
  auto* destroy = clips.Get<decltype(hxClipDestroy)>("hxClipDestroy");
  auto* statusName = util.Get<decltype(hxStatusName)>("hxStatusName");
  ASSERT_TRUE(size && align && init && setName && getName && getFile && destroy && statusName);

  // Memory of the reported size and alignment, nothing else known of it.
  std::vector<unsigned char> bytes(size() + align());
  void* clip = bytes.data() + (align() - reinterpret_cast<uintptr_t>(bytes.data()) % align()) % align();
  ASSERT_EQ(init(clip), 0);
  EXPECT_STREQ(getName(clip), "");
  ASSERT_EQ(setName(clip, "FFIHOST"), 0);
  EXPECT_STREQ(getName(clip), "FFIHOST");
  EXPECT_STREQ(getFile(clip), "");
  EXPECT_EQ(destroy(clip), 0);

  EXPECT_STREQ(statusName(RBN_E_NOT_ADDED), "RBN_E_NOT_ADDED");
  EXPECT_STREQ(statusName(RBN_OK), "RBN_OK");
  EXPECT_EQ(statusName(0x12345678u), nullptr);
}
