/*
 * Writes each packet's colours straight into the caller's palette, so entries no packet names keep
 * their earlier values.
 */
#include "decode/ColorChunk.h"

#include <cstring>

#include "decode/InputWindow.h"

void decodeColorChunk(InputWindow& in, std::uint8_t* palette, bool sixBitComponents) {
  std::uint16_t packets = 0;
  if (!in.takeWord(packets)) return;
  std::uint32_t index = 0;  // running palette entry, may pass 255
  for (std::uint32_t p = 0; p < packets; ++p) {
    if (!in.ensure(2)) return;
    const std::uint8_t* head = in.take(2);
    index += head[0];
    // Both header bytes are read before the next ensure(), whose top-up may move the window's
    // bytes under head.
    const std::uint32_t colours = head[1] == 0 ? 256u : head[1];
    if (!in.ensure(colours * 3)) return;
    const std::uint8_t* rgb = in.take(colours * 3);
    if (index < 256) {
      // At index 250 with 10 colours, 6 are kept; the other 4 are already consumed, so the next
      // packet still lines up.
      const std::uint32_t kept = colours < 256 - index ? colours : 256 - index;
      std::uint8_t* out = palette + index * 3;
      if (sixBitComponents) {
        for (std::uint32_t i = 0; i < kept * 3; ++i)
          out[i] = static_cast<std::uint8_t>(rgb[i] << 2);
      } else {
        std::memcpy(out, rgb, kept * 3);
      }
    }
    index += colours;
  }
}
