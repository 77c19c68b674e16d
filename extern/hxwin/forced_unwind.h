// Catch-alls that host code can unwind through. A thread that ends inside a
// callback or a log sink (pthread_exit, or a cancellation, which is how an
// interpreter ends its daemon threads at exit) unwinds with glibc's forced
// unwind: a handler that keeps it makes the process abort ("exception not
// rethrown"). Every catch-all that can see host code puts
//
//   try { ... } HX_PASS_FORCED_UNWIND catch (...) { ... }
//
// so that the thread's end goes on through the library, its guards releasing
// the locks on the way. Nothing between the host code and the exported
// function may be noexcept for the same reason.
//
// Windows ends threads without unwinding the stack (ExitThread, and
// winpthreads' pthread_exit, which MinGW's libstdc++ never reports as a forced
// unwind), so there is nothing to let through.
#pragma once

#if defined(__GLIBCXX__) && !defined(_WIN32)
#  include <cxxabi.h>
#  define HX_PASS_FORCED_UNWIND \
    catch (abi::__forced_unwind&) { throw; }
#else
#  define HX_PASS_FORCED_UNWIND
#endif
