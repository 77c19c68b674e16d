// What a Microsoft-ABI host built without a C++ library needs of one: the
// allocation operators its classes and their virtual destructors use, and the
// entry point, which leaves through msvcrt's exit so that standard output is
// flushed.
#include "hostlib.h"

extern "C" void exit(int code);
extern "C" int main(void);

void* operator new(size_t size) { return malloc(size); }
void operator delete(void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }

extern "C" void mainCRTStartup(void) { exit(main()); }
