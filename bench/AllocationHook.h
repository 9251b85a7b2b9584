/* Counts heap allocations made on the calling thread while a tally is
 * attached. The bench binary replaces malloc and its relatives with thin
 * wrappers round the C library's own functions (AllocationHook.c); nothing
 * else in the project is built with them. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct AllocationTally {
  unsigned long long allocations; /* malloc, calloc, realloc, aligned forms */
  unsigned long long requestedBytes;
  long long liveBytes; /* usable bytes allocated minus freed while attached */
  long long peakLiveBytes;
};

/* Attaches `tally` to this thread (null detaches). */
void allocationTrack(struct AllocationTally* tally);

#ifdef __cplusplus
}
#endif
