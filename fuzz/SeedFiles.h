// Small FLIC files and chunk payloads built field by field, shared by the
// seed generator of the fuzz harnesses and the robustness tests. Together
// they cover every chunk type, every packet and opcode kind, looped and
// unlooped walks, a stamp of each method and the odd cases of the frame
// walk (sizes that cannot be followed, counts beyond the frame, data that
// ends early, rows wider than the window, an image without width).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/FlicBuilder.h"

namespace seeds {

// Payloads, shared by the whole files and the decoder seeds.

inline Bytes fullPalette() {
  Bytes b;
  b.u16(1).u8(0).u8(0);  // one packet: skip 0, 256 colours
  for (std::uint32_t i = 0; i < 256; ++i) b.rgb(i, 255 - i, i / 2);
  return b;
}

inline Bytes somePackets64() {
  // Entries 10, 11 and 17; then a packet that runs past entry 255.
  return Bytes()
      .u16(3)
      .u8(10)
      .u8(2)
      .rgb(63, 32, 65)
      .rgb(1, 2, 3)
      .u8(5)
      .u8(1)
      .rgb(9, 9, 9)
      .u8(250)
      .u8(10)
      .repeat(7, 30);
}

// BYTE_RUN rows of width w: a run, a literal, a run of count 0 and a packet
// that reaches past the row's end.
inline Bytes byteRunRows(std::uint32_t width, std::uint32_t rows) {
  Bytes b;
  for (std::uint32_t y = 0; y < rows; ++y) {
    b.u8(0xFF);  // packet count, never read
    const std::uint32_t half = width / 2;
    b.s8(static_cast<std::int32_t>(half)).u8(y + 1);
    b.s8(0).u8(0x77);
    const std::uint32_t rest = width - half;
    b.s8(-static_cast<std::int32_t>(rest + 2));
    for (std::uint32_t i = 0; i < rest + 2; ++i) b.u8(i * 3);
  }
  return b;
}

inline Bytes copyRows(std::uint32_t width, std::uint32_t rows) {
  Bytes b;
  for (std::uint32_t i = 0; i < width * rows; ++i) b.u8(i);
  return b;
}

inline Bytes deltaFli() {
  // Lines to skip 1, two lines: (skip 2, literal 3) (skip 1, fill 2) and an
  // empty row.
  return Bytes()
      .u16(1)
      .u16(3)
      .u8(2)
      .u8(2)
      .s8(3)
      .bytes({1, 2, 3})
      .u8(1)
      .s8(-2)
      .u8(9)
      .u8(0)
      .u8(1)
      .u8(0)
      .s8(-128)
      .u8(5);
}

inline Bytes deltaFlc() {
  // Three line records: a skip word and a last-byte word before the packets,
  // a literal pair and a replicated pair; a bare packet-count word 0; a skip
  // past the image.
  return Bytes()
      .u16(3)
      .s16(-1)
      .u16(0x8000 | 0x23)
      .u16(2)
      .u8(0)
      .s8(1)
      .bytes({0x11, 0x22})
      .u8(1)
      .s8(-2)
      .bytes({0x33, 0x44})
      .u16(0)
      .s16(-16384)
      .u16(1)
      .u8(0)
      .s8(-128)
      .bytes({1, 2});
}

inline Bytes stampCopy(std::uint32_t width, std::uint32_t height) {
  Bytes b;
  b.u16(height).u16(width).u16(0).u32(6 + width * height).u16(FPS_COPY);
  return b.append(copyRows(width, height));
}

inline Bytes stampBrun(std::uint32_t width, std::uint32_t height) {
  Bytes b;
  b.u16(height).u16(width).u16(0).u32(0).u16(FPS_BRUN);
  return b.append(byteRunRows(width, height));
}

inline Bytes stampXlat(std::uint32_t width, std::uint32_t height) {
  Bytes b;
  b.u16(height).u16(width).u16(0).u32(6 + 256).u16(FPS_XLAT256);
  for (std::uint32_t i = 0; i < 256; ++i) b.u8(215 - i % 216);
  return b;
}

// Header bytes 84..93 steer the whole-module harness (see ModuleFuzzer.cpp).
inline std::vector<std::uint8_t> steered(std::vector<std::uint8_t> file, std::uint8_t steps,
                                         std::uint8_t frames, bool keepStamp,
                                         std::uint8_t shortReadSeed = 0) {
  if (file.size() < 128) return file;
  file[84] = steps;
  for (std::size_t i = 85; i < 91; ++i) file[i] = frames;
  file[91] = keepStamp ? 1 : 0;
  if (shortReadSeed != 0) {
    file[92] = 'S';
    file[93] = shortReadSeed;
  }
  return file;
}

struct NamedFile {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

inline std::vector<NamedFile> flicFiles() {
  std::vector<NamedFile> out;
  // FLC, looped, every image chunk and a stamp of each method.
  {
    const std::vector<Bytes> frames = {
        frame({chunk(COLOR_256, fullPalette()), chunk(BYTE_RUN, byteRunRows(8, 4)),
               chunk(PSTAMP, stampCopy(3, 2))}),
        frame({chunk(DELTA_FLC, deltaFlc()), chunk(PSTAMP, stampBrun(4, 2))}),
        frame({chunk(COLOR_64, somePackets64()), chunk(DELTA_FLI, deltaFli()),
               chunk(PSTAMP, stampXlat(8, 4))}),
        frame({chunk(FLI_COPY, copyRows(8, 4))}),  // the ring frame
    };
    const auto file = flicFile({.frames = 3, .width = 8, .height = 4, .flags = 3}, frames);
    out.push_back({"flc_looped_all_chunks", file});
    out.push_back({"flc_looped_keep_stamp", steered(file, 5, 1, true)});
    out.push_back({"flc_looped_short_reads", steered(file, 3, 2, false, 0x52)});
  }
  // FLI, not looped: black, copy, delta, colour 64.
  {
    const std::vector<Bytes> frames = {
        frame({chunk(COLOR_64, somePackets64()), chunk(BLACK)}),
        frame({chunk(FLI_COPY, copyRows(6, 5))}),
        frame({chunk(DELTA_FLI, deltaFli()), chunk(DELTA_FLC, deltaFlc())}),
    };
    out.push_back(
        {"fli_unlooped",
         flicFile({.magic = FLI_MAGIC, .frames = 3, .width = 6, .height = 5, .speed = 5}, frames)});
  }
  // A prefix chunk before frame 1, and frame 1 placed by the header.
  {
    Bytes body;
    body.u32(16).u16(PREFIX_TYPE).u16(0).repeat(0, 8);
    body.append(frame({chunk(COLOR_256, fullPalette()), chunk(FLI_COPY, copyRows(4, 2))}));
    Bytes file = flicHeader({.frames = 1, .frame1Offset = 128 + 16},
                            static_cast<std::uint32_t>(128 + body.size()));
    file.append(body);
    out.push_back({"flc_prefix_chunk", file});
  }
  // Odd walks: chunk size 0 with the largest count, a size that wraps, a
  // chunk count beyond the frame, a frame cut short, no frames at all.
  out.push_back(
      {"chunk_size_zero",
       flicFile({.frames = 2}, {frame({chunk(COLOR_256, fullPalette(), 0)}, {.chunkCount = 65535}),
                                frame({chunk(BLACK)})})});
  out.push_back({"chunk_size_wraps",
                 flicFile({.frames = 2}, {frame({chunk(BYTE_RUN, byteRunRows(4, 2), 0xFFFFFFF0u)}),
                                          frame({chunk(BLACK)})})});
  out.push_back({"chunk_count_beyond_frame",
                 flicFile({.frames = 2, .flags = 3}, {frame({chunk(BLACK)}, {.chunkCount = 9}),
                                                      frame({chunk(FLI_COPY, copyRows(4, 2))})})});
  {
    auto file = flicFile({.frames = 3}, {frame({chunk(FLI_COPY, copyRows(4, 2))}),
                                         frame({chunk(DELTA_FLC, deltaFlc())})});
    file.resize(file.size() - 7);
    out.push_back({"truncated_last_frame", file});
  }
  out.push_back({"no_frames", flicFile({.frames = 0}, {})});
  out.push_back({"still_with_ring",
                 flicFile({.frames = 1, .flags = 3}, {frame({chunk(COLOR_256, fullPalette()),
                                                             chunk(FLI_COPY, copyRows(4, 2))}),
                                                      frame({chunk(BLACK)})})});
  // Rows wider than the window, and an image of no width.
  out.push_back(
      {"wide_copy", flicFile({.magic = FLI_MAGIC, .frames = 1, .width = 4100, .height = 2},
                             {frame({chunk(FLI_COPY, copyRows(4100, 2))})})});
  out.push_back(
      {"zero_width",
       flicFile({.frames = 2, .width = 0, .height = 3},
                {frame({chunk(BYTE_RUN, Bytes().bytes({0, 0, 0})), chunk(PSTAMP, stampCopy(2, 2))}),
                 frame({chunk(FLI_COPY), chunk(DELTA_FLC, deltaFlc())})})});
  out.push_back(
      {"bad_frame_type",
       flicFile({.frames = 2}, {frame({chunk(BLACK)}), frame({chunk(BLACK)}, {.type = 0xF1FB})})});
  return out;
}

}  // namespace seeds
