/* flicplay: plays a FLIC file in an SDL2 window at the file's exact rate,
 * uploading to the screen only the rectangle of pixels each frame changed.
 *
 *   flicplay [--frames K] [--hold] [--scale N] FILE
 *
 * Plays round the loop until the window closes (or K frames, then exits;
 * with --hold it keeps showing frame K until closed). Frame k is due at
 * k x the frame duration after the start, counted on SDL's performance
 * counter, so the rate holds over any length without drift. A file that
 * asks for "as fast as possible" (a duration of 0) plays at 50 frames a
 * second. Prints "shown K" once the last frame asked for is on screen. */
#include <SDL.h>
#include <flic/flic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int fail(const char* what, const char* why) {
  fprintf(stderr, "flicplay: %s: %s\n", what, why);
  return 1;
}

/* Waits until frame k's due time: start + k x num / den seconds. */
static void waitForFrame(Uint64 start, uint64_t k, uint64_t num, uint64_t den) {
  const Uint64 ticksPerSecond = SDL_GetPerformanceFrequency();
  /* k x num x ticksPerSecond / den, in two steps so that it does not
   * overflow 64 bits for any real file: whole seconds, then the rest. */
  const uint64_t seconds = k * num / den, rest = k * num % den;
  const Uint64 due = start + seconds * ticksPerSecond + rest * ticksPerSecond / den;
  for (Uint64 now = SDL_GetPerformanceCounter(); now < due; now = SDL_GetPerformanceCounter()) {
    const Uint64 ms = (due - now) * 1000 / ticksPerSecond;
    SDL_Delay(ms > 1 ? (Uint32)(ms - 1) : 0);
  }
}

int main(int argc, char** argv) {
  const char* path = NULL;
  long frames = -1, scale = 1;
  int hold = 0;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--frames") == 0 && i + 1 < argc)
      frames = strtol(argv[++i], NULL, 10);
    else if (strcmp(argv[i], "--scale") == 0 && i + 1 < argc)
      scale = strtol(argv[++i], NULL, 10);
    else if (strcmp(argv[i], "--hold") == 0)
      hold = 1;
    else
      path = argv[i];
  }
  if (path == NULL || scale < 1 || scale > 16) {
    fprintf(stderr, "usage: flicplay [--frames K] [--hold] [--scale N] FILE\n");
    return 2;
  }

  flic_decoder* decoder;
  const flic_error opened = flic_open_path(path, NULL, &decoder);
  if (opened != FLIC_OK) return fail(path, flic_strerror(opened));
  const flic_info* info = flic_get_info(decoder);
  uint64_t num = info->duration_num, den = info->duration_den;
  if (num == 0) num = 1, den = 50;

  if (SDL_Init(SDL_INIT_VIDEO) != 0) return fail("SDL", SDL_GetError());
  SDL_Window* window =
      SDL_CreateWindow("flicplay", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                       (int)(info->width * scale), (int)(info->height * scale), 0);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : NULL;
  SDL_Texture* texture =
      renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                   (int)info->width, (int)info->height)
               : NULL;
  const size_t stride = (size_t)info->width * 3, size = stride * info->height;
  unsigned char* rgb = malloc(size);
  if (texture == NULL || rgb == NULL) return fail("SDL", SDL_GetError());

  const Uint64 start = SDL_GetPerformanceCounter();
  int running = 1, stopped = 0;
  for (uint64_t k = 0; running; ++k) {
    if (!stopped && (frames < 0 || k < (uint64_t)frames)) {
      flic_frame frame;
      const flic_error got = flic_next_frame(decoder, FLIC_RGB, rgb, stride, size, NULL, &frame);
      if (got == FLIC_OK && frame.recoloured.width != 0) {
        const flic_rect* r = &frame.recoloured;
        const SDL_Rect changed = {(int)r->x, (int)r->y, (int)r->width, (int)r->height};
        SDL_UpdateTexture(texture, &changed, rgb + r->y * stride + r->x * 3, (int)stride);
      } else if (got != FLIC_OK) {
        fprintf(stderr, "flicplay: %s: %s\n", path,
                got == FLIC_ERR_STOPPED ? flic_stop_text(decoder) : flic_strerror(got));
        stopped = 1;
      }
      waitForFrame(start, k, num, den);
      SDL_RenderCopy(renderer, texture, NULL, NULL);
      SDL_RenderPresent(renderer);
      if (frames >= 0 && k + 1 == (uint64_t)frames) {
        printf("shown %llu\n", (unsigned long long)(k + 1));
        fflush(stdout);
        if (!hold) running = 0;
      }
    } else {
      SDL_Delay(20);
      SDL_RenderCopy(renderer, texture, NULL, NULL);
      SDL_RenderPresent(renderer);
    }
    for (SDL_Event event; SDL_PollEvent(&event);)
      if (event.type == SDL_QUIT) running = 0;
  }

  free(rgb);
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  flic_close(decoder);
  return 0;
}
