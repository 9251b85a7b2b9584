// The names FLIC chunk types go by, for the chunk statistics that flic
// encode and flic info print.
#pragma once

#include <cstdint>

inline const char* chunkTypeName(std::uint16_t type) {
  switch (type) {
    case 4:
      return "COLOR_256";
    case 7:
      return "DELTA_FLC";
    case 11:
      return "COLOR_64";
    case 12:
      return "DELTA_FLI";
    case 13:
      return "BLACK";
    case 15:
      return "BYTE_RUN";
    case 16:
      return "FLI_COPY";
    case 18:
      return "PSTAMP";
    default:
      return "other";
  }
}
