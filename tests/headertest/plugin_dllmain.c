/* A host that is itself a DLL, a plug-in of the server: it defines its own
 * DllMain with the Windows SDK's signature, and every public header must
 * leave it alone, in C and in C++. Without a Windows SDK (clang for the
 * Microsoft target, or GCC and Clang elsewhere) the SDK's declaration is
 * spelled out as the SDK has it. */
#if defined(__MINGW32__)
#  include <windows.h>
#else
typedef int BOOL;
typedef unsigned long DWORD;
typedef void* LPVOID;
typedef struct HINSTANCE__* HINSTANCE;
#  if defined(_WIN32)
#    define WINAPI __stdcall
#  else
#    define WINAPI
#  endif
#  ifdef __cplusplus
extern "C"
#  endif
    BOOL WINAPI
    DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
#endif

#include <reelbin/hxclipctl.h>
#include <reelbin/hxedlconv.h>
#include <reelbin/hxsync.h>
#include <reelbin/hxutil.h>
#include <reelbin/reelbin.h>

#ifdef __cplusplus
extern "C"
#endif
    BOOL WINAPI
    DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reserved;
  return reason <= 3u;
}
