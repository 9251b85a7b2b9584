/* malloc and its relatives for the bench binary: each forwards to the C
 * library's implementation and, while a tally is attached to the thread,
 * counts what it hands out. Blocks from any of them may be released by any
 * free, since all share the library's one heap. */
#include "AllocationHook.h"

#include <errno.h>
#include <malloc.h>
#include <stddef.h>

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* block, size_t size);
extern void* __libc_memalign(size_t alignment, size_t size);
extern void __libc_free(void* block);

static _Thread_local struct AllocationTally* tally;

void allocationTrack(struct AllocationTally* t) { tally = t; }

static void* noteAllocation(void* block, size_t requested) {
  struct AllocationTally* t = tally;
  if (t != NULL && block != NULL) {
    t->allocations += 1;
    t->requestedBytes += requested;
    t->liveBytes += (long long)malloc_usable_size(block);
    if (t->liveBytes > t->peakLiveBytes) t->peakLiveBytes = t->liveBytes;
  }
  return block;
}

static void noteRelease(void* block) {
  struct AllocationTally* t = tally;
  if (t != NULL && block != NULL) t->liveBytes -= (long long)malloc_usable_size(block);
}

void* malloc(size_t size) { return noteAllocation(__libc_malloc(size), size); }

void* calloc(size_t count, size_t size) {
  return noteAllocation(__libc_calloc(count, size), count * size);
}

void* realloc(void* block, size_t size) {
  const size_t before = block != NULL ? malloc_usable_size(block) : 0;
  void* moved = __libc_realloc(block, size);
  if (moved == NULL && size != 0) return NULL; /* the old block stays */
  struct AllocationTally* t = tally;
  if (t != NULL) t->liveBytes -= (long long)before;
  return noteAllocation(moved, size);
}

void free(void* block) {
  noteRelease(block);
  __libc_free(block);
}

void* memalign(size_t alignment, size_t size) {
  return noteAllocation(__libc_memalign(alignment, size), size);
}

void* aligned_alloc(size_t alignment, size_t size) {
  return noteAllocation(__libc_memalign(alignment, size), size);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* block = __libc_memalign(alignment, size);
  if (block == NULL) return ENOMEM;
  *out = noteAllocation(block, size);
  return 0;
}
