/* The C allocator's entry points, counted and failed on request, over the
 * C library's own (glibc's __libc_* functions). Nothing here allocates. */
#include "failing_allocator.h"

#include <errno.h>
#include <stdatomic.h>
#include <stddef.h>

static atomic_ullong g_count;
static atomic_ullong g_failAt;
static atomic_int g_failed;

/* The count and the failed flag are cleared before the target is stored, because a nonzero target
   is what turns counting on. Arming with 0 leaves it off. */
void rbfailArm(uint64_t n) {
  atomic_store(&g_failed, 0);
  atomic_store(&g_count, 0);
  atomic_store(&g_failAt, n);
}

uint64_t rbfailDisarm(void) {
  atomic_store(&g_failAt, 0);
  return atomic_load(&g_count);
}

int rbfailFailed(void) { return atomic_load(&g_failed); }

/* A place to stop a debugger at the failing allocation. */
__attribute__((noinline)) void rbfailHit(void) { __asm__ volatile(""); }

/* fetch_add returns the count before this call, so adding 1 gives this allocation's own number:
   armed with 3, the calls that read 0 and 1 pass and the one that reads 2 fails. Later ones are
   counted but succeed. */
int rbfailNext(void) {
  const unsigned long long at = atomic_load(&g_failAt);
  if (at == 0) return 0;
  if (atomic_fetch_add(&g_count, 1) + 1 != at) return 0;
  atomic_store(&g_failed, 1);
  rbfailHit();
  return 1;
}

#if defined(__GLIBC__) && !defined(RBFAIL_NEW_ONLY) && !defined(_WIN32)

int rbfailReplacesMalloc(void) { return 1; }

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* block, size_t size);
extern void* __libc_memalign(size_t alignment, size_t size);
extern void __libc_free(void* block);

void* malloc(size_t size) {
  if (rbfailNext()) {
    errno = ENOMEM;
    return NULL;
  }
  return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
  if (rbfailNext()) {
    errno = ENOMEM;
    return NULL;
  }
  return __libc_calloc(count, size);
}

/* A refused realloc never reaches the C library, so the old block stays valid and still belongs to
   the caller. */
void* realloc(void* block, size_t size) {
  /* A realloc to 0 frees; only one that asks for memory can fail. */
  if (size != 0 && rbfailNext()) {
    errno = ENOMEM;
    return NULL;
  }
  return __libc_realloc(block, size);
}

/* Not counted; blocks go back to the allocator that made them. */
void free(void* block) { __libc_free(block); }

void* memalign(size_t alignment, size_t size) {
  if (rbfailNext()) {
    errno = ENOMEM;
    return NULL;
  }
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

/* Errors are returned, not put in errno, and the out pointer is written only on success. A bad
   alignment is refused before it counts: 24 & 23 is 16, so 24 gives EINVAL. */
int posix_memalign(void** out, size_t alignment, size_t size) {
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  if (rbfailNext()) return ENOMEM;
  void* block = __libc_memalign(alignment, size);
  if (block == NULL) return ENOMEM;
  *out = block;
  return 0;
}

#else

int rbfailReplacesMalloc(void) { return 0; }

#endif
