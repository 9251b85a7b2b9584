/* The README's example: a FLIC file's size and timing, then one pass of
 * its frames as RGB with a checksum of their bytes. */
#include <flic/flic.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv) {
  flic_decoder *decoder;
  flic_error error = flic_open_path(argc > 1 ? argv[1] : "", NULL, &decoder);
  if (error != FLIC_OK) return fprintf(stderr, "%s\n", flic_strerror(error)), 1;
  const flic_info *info = flic_get_info(decoder);
  size_t stride = (size_t)info->width * 3, size = stride * info->height;
  unsigned char *rgb = malloc(size);
  unsigned long sum = 0;
  for (uint32_t n = 0; rgb && n < info->frame_count && error == FLIC_OK; ++n) {
    error = flic_next_frame(decoder, FLIC_RGB, rgb, stride, size, NULL, NULL);
    for (size_t i = 0; error == FLIC_OK && i < size; ++i) sum = sum * 31 + rgb[i];
  }
  printf("%ux%u, %u frames of %llu/%llu s, checksum %lu\n", info->width, info->height,
         info->frame_count, (unsigned long long)info->duration_num,
         (unsigned long long)info->duration_den, sum);
  if (error != FLIC_OK) fprintf(stderr, "stopped: %s\n", flic_stop_text(decoder));
  free(rgb);
  flic_close(decoder);
  return error == FLIC_OK ? 0 : 3;
}
