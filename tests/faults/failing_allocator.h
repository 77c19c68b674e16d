// An allocator that counts the allocations of one operation and fails the
// n-th: malloc, calloc, realloc, the aligned forms and every operator new.
// On Linux the program's malloc serves the shared libraries too; with
// AddressSanitizer, which owns malloc, only operator new is replaced; a
// Windows program cannot replace what a DLL allocates (Supported() false).
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Counts allocations from now on and fails the n-th (1 for the first).
void rbfailArm(uint64_t n);
// Stops counting; the number of allocations counted.
uint64_t rbfailDisarm(void);
// Whether the allocation armed for has been failed.
int rbfailFailed(void);
// One more allocation: nonzero when it is the one to fail.
int rbfailNext(void);
// Called at the failing allocation: a place for a debugger's breakpoint.
void rbfailHit(void);
// Whether malloc and its kind are replaced (else only operator new is).
int rbfailReplacesMalloc(void);

#ifdef __cplusplus
}
#endif
