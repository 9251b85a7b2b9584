// Writes the bundled example animation: a ball bouncing over a colour
// gradient, as an FLC file with a byte-run first frame, delta frames, a ring
// frame and a postage stamp. Usage: make_example OUT.flc
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "support/ByteRunEncoder.h"
#include "support/FlicBuilder.h"

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 100;
constexpr int kFrames = 24;

using Picture = std::vector<std::uint8_t>;

std::size_t at(int x, int y) { return static_cast<std::size_t>(y * kWidth + x); }

Picture drawFrame(int n) {
  Picture p(kWidth * kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) p[at(x, y)] = static_cast<std::uint8_t>(16 + (x + y) / 4);
  const double t = 2.0 * 3.14159265358979 * n / kFrames;
  const int cx = kWidth / 2 + static_cast<int>(60 * std::cos(t));
  const int cy = kHeight - 18 - static_cast<int>(std::fabs(60 * std::sin(t)));
  for (int y = cy - 12; y <= cy + 12; ++y)
    for (int x = cx - 12; x <= cx + 12; ++x)
      if (x >= 0 && y >= 0 && x < kWidth && y < kHeight &&
          (x - cx) * (x - cx) + (y - cy) * (y - cy) <= 144)
        p[at(x, y)] = static_cast<std::uint8_t>(1 + ((x - cx + 12) / 5) % 4);
  return p;
}

Bytes palette() {
  Bytes b;
  b.u16(1).u8(0).u8(0);  // one packet of 256 colours
  b.rgb(0, 0, 0).rgb(250, 60, 40).rgb(250, 200, 40).rgb(60, 200, 90).rgb(40, 90, 250);
  for (int i = 5; i < 16; ++i) b.rgb(255, 255, 255);
  for (int i = 16; i < 256; ++i)
    b.rgb(static_cast<std::uint32_t>(i / 2), static_cast<std::uint32_t>(40 + i / 3),
          static_cast<std::uint32_t>(120 + i / 2));
  return b;
}

// Byte run, with the packet-count bytes left 0 as the example always had them.
Bytes byteRun(const Picture& p) {
  Bytes b;
  appendByteRun(b, p.data(), kWidth, kHeight, PacketCountByte::zero);
  return b;
}

// Delta: changed rows only, each one packet of literal pairs over the span
// that changed, with skip words over unchanged rows.
Bytes deltaFlc(const Picture& from, const Picture& to) {
  Bytes lines;
  int count = 0;
  int skipped = 0;
  for (int y = 0; y < kHeight; ++y) {
    int first = kWidth, last = -1;
    for (int x = 0; x < kWidth; ++x)
      if (from[at(x, y)] != to[at(x, y)]) {
        if (first == kWidth) first = x;
        last = x;
      }
    if (last < 0) {
      ++skipped;
      continue;
    }
    if (skipped != 0) lines.s16(-skipped);
    skipped = 0;
    first &= ~1;
    const int pairs = (last - first) / 2 + 1;
    lines.u16(1).u8(static_cast<std::uint32_t>(first)).u8(static_cast<std::uint32_t>(pairs));
    for (int i = 0; i < pairs * 2; ++i) lines.u8(to[at(first + i, y)]);
    ++count;
  }
  Bytes b;
  b.u16(static_cast<std::uint32_t>(count)).append(lines);
  return b;
}

Bytes stamp() {
  // The stamp is made from frame 1 through a table into the six-cube colours.
  Bytes b;
  b.u16(kHeight).u16(kWidth).u16(0).u32(6 + 256).u16(FPS_XLAT256);
  for (int k = 0; k < 256; ++k)
    b.u8(k < 16 ? 215u - static_cast<std::uint32_t>(k) : 36u * 1 + 6u * 3 + 5u);
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_example OUT.flc\n");
    return 2;
  }
  std::vector<Picture> pictures;
  for (int n = 0; n < kFrames; ++n) pictures.push_back(drawFrame(n));
  std::vector<Bytes> frames;
  frames.push_back(frame({chunk(COLOR_256, palette()), chunk(BYTE_RUN, byteRun(pictures[0])),
                          chunk(PSTAMP, stamp())}));
  for (std::size_t n = 1; n < kFrames; ++n)
    frames.push_back(frame({chunk(DELTA_FLC, deltaFlc(pictures[n - 1], pictures[n]))}));
  frames.push_back(
      frame({chunk(DELTA_FLC, deltaFlc(pictures[kFrames - 1], pictures[0]))}));  // ring frame
  const auto bytes = flicFile({.magic = FLC_MAGIC,
                               .frames = kFrames,
                               .width = kWidth,
                               .height = kHeight,
                               .flags = 3,
                               .speed = 50},
                              frames);
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
      std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
