// How hard zlib works on a PNG's image data. -1 leaves a field at
// libpng's default.
#pragma once

struct PngCompression {
  int level = -1;     // 0 (store) to 9 (smallest)
  int strategy = -1;  // Z_DEFAULT_STRATEGY, Z_FILTERED, Z_RLE, ...
};
