/* Two decoders in two threads at once, each over its own file, must give
 * the frames one decoder gives alone (run under ThreadSanitizer by
 * scripts/test-libflic-threads.sh). Exit 77: a file is missing. */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>

#include "flic/flic.h"

typedef struct {
  const char* path;
  uint64_t hash; /* FNV-1a over every RGB frame of 2N + 1 */
  int status;
} job;

/* Runs both as a thread's start routine and as a plain call. The outcome goes into the job,
   because the return value is always NULL. */
static void* decode(void* argument) {
  job* work = (job*)argument;
  flic_decoder* decoder = NULL;
  /* Failure is assumed first, so the early return needs no status of its own. */
  work->status = 1;
  work->hash = 1469598103934665603u;
  if (flic_open_path(work->path, NULL, &decoder) != FLIC_OK) return NULL;
  const flic_info* info = flic_get_info(decoder);
  const size_t size = (size_t)info->width * info->height * 3;
  uint8_t* pixels = malloc(size);
  uint32_t frames = 0;
  if (pixels != NULL) {
    /* Two full rounds and one frame more: with 10 frames, 21 are hashed, crossing the loop twice. */
    while (frames < 2 * info->frame_count + 1 &&
           flic_next_frame(decoder, FLIC_RGB, pixels, (size_t)info->width * 3, size, NULL, NULL) ==
               FLIC_OK) {
      for (size_t i = 0; i < size; ++i) work->hash = (work->hash ^ pixels[i]) * 1099511628211u;
      ++frames;
    }
    work->status = frames == 2 * info->frame_count + 1 ? 0 : 1;
  }
  free(pixels);
  flic_close(decoder);
  return NULL;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: flic_thread_check FILE1 FILE2\n");
    return 2;
  }
  for (int i = 1; i < 3; ++i) {
    /* Checked before any decoding, so that a missing file ends in 77 and not in a failed
       comparison. */
    FILE* file = fopen(argv[i], "rb");
    if (file == NULL) return 77;
    fclose(file);
  }
  job alone[2] = {{argv[1], 0, 1}, {argv[2], 0, 1}};
  job together[2] = {{argv[1], 0, 1}, {argv[2], 0, 1}};
  decode(&alone[0]);
  decode(&alone[1]);
  pthread_t threads[2];
  for (int i = 0; i < 2; ++i)
    if (pthread_create(&threads[i], NULL, decode, &together[i]) != 0) return 1;
  /* Joining makes each thread's results visible here; the jobs must not be read earlier. */
  for (int i = 0; i < 2; ++i) pthread_join(threads[i], NULL);
  for (int i = 0; i < 2; ++i) {
    /* The hashes alone would not do: two failed opens leave the same starting value. */
    if (alone[i].status != 0 || together[i].status != 0 || alone[i].hash != together[i].hash) {
      fprintf(stderr, "%s: frames differ in a thread (status %d/%d)\n", argv[i + 1],
              alone[i].status, together[i].status);
      return 1;
    }
  }
  printf("two threads gave the frames of one\n");
  return 0;
}
