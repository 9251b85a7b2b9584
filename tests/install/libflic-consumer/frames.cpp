// The header compiled as C++: the same calls, from a C++ program.
#include <flic/flic.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  flic_decoder* decoder = nullptr;
  if (flic_open_path(argc > 1 ? argv[1] : "", nullptr, &decoder) != FLIC_OK) return 1;
  const flic_info* info = flic_get_info(decoder);
  // One byte per pixel; widening width first keeps the product out of 32-bit arithmetic.
  std::vector<unsigned char> indices(std::size_t{info->width} * info->height);
  // Zeroed because the printf below reads it even when decoding fails.
  flic_frame frame{};
  const flic_error error = flic_next_frame(decoder, FLIC_INDICES, indices.data(), info->width,
                                           indices.size(), nullptr, &frame);
  std::printf("frame %u: %u palette entries\n", frame.number, frame.palette_count);
  flic_close(decoder);
  // Exit status 3 means the first frame failed to decode, 1 that opening failed.
  return error == FLIC_OK ? 0 : 3;
}
