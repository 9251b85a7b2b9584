/*
 * Recovers a picture size from the scanned chunks in two passes. The first tries widths from 1
 * upward on a byte-run payload, with byteRunRows accepting or refusing each, and returns from the
 * first chunk that fits any width. Only if none does are copy chunks matched by payload length
 * against a list of screen sizes.
 */
#include "repair/PictureSize.h"

#include <array>

#include "repair/FlicScan.h"

namespace repair {

namespace {

constexpr std::uint16_t kByteRun = 15;
constexpr std::uint16_t kCopy = 16;
constexpr std::uint64_t kStepBudget = 1ull << 26;

// chunk.size must be at least 6: the subtraction is unsigned and would wrap.
Bytes payloadOf(Bytes bytes, const ScannedChunk& chunk) {
  return bytes.subspan(chunk.offset + 6, chunk.size - 6);
}

}  // namespace

std::optional<std::uint32_t> byteRunRows(Bytes payload, std::uint32_t width, std::uint64_t& steps,
                                         std::uint32_t& matched) {
  std::size_t at = 0;
  std::uint32_t rows = 0;
  matched = 0;
  // A last byte of padding is allowed behind the last row.
  while (payload.size() - at > 1) {
    const std::uint8_t declared = payload[at++];
    std::uint32_t packets = 0;
    std::uint32_t x = 0;
    while (x < width) {
      if (steps == 0 || at >= payload.size()) return std::nullopt;
      --steps;
      const auto count = static_cast<std::int8_t>(payload[at++]);
      if (count == 0) return std::nullopt;
      const std::uint32_t run =
          count > 0 ? static_cast<std::uint32_t>(count) : static_cast<std::uint32_t>(-count);
      // A packet may not cross the end of a row, which is what rules out most wrong widths. x
      // never exceeds width, so the subtraction cannot wrap.
      if (run > width - x) return std::nullopt;
      // A count of 3 repeats one data byte over three pixels; -3 is followed by three literal
      // bytes.
      const std::size_t data = count > 0 ? 1 : run;
      if (data > payload.size() - at) return std::nullopt;
      at += data;
      x += run;
      ++packets;
    }
    // The declared count is one byte, so a row of 300 packets agrees with 44. A mismatch only
    // lowers the score; it does not refuse the width.
    if ((packets & 0xFF) == declared) ++matched;
    if (++rows > 0xFFFF) return std::nullopt;
  }
  return rows == 0 ? std::nullopt : std::optional<std::uint32_t>(rows);
}

std::optional<PictureSize> pictureSizeFromChunks(Bytes bytes,
                                                 const std::vector<ScannedFrame>& frames) {
  for (const ScannedFrame& frame : frames) {
    for (const ScannedChunk& chunk : frame.chunks) {
      if (chunk.type != kByteRun) continue;
      const Bytes payload = payloadOf(bytes, chunk);
      // One budget serves all widths tried on this chunk; once it is spent, the best width so far
      // stands.
      std::uint64_t steps = kStepBudget;
      std::optional<PictureSize> best;
      std::uint32_t bestMatched = 0;
      for (std::uint32_t width = 1; width <= 0xFFFF && steps > 0; ++width) {
        std::uint32_t matched = 0;
        const std::optional<std::uint32_t> rows = byteRunRows(payload, width, steps, matched);
        if (!rows) continue;
        // The width whose rows' packet counts agree most wins; among equals
        // the narrowest, which the search meets first.
        if (!best || matched > bestMatched) {
          best = PictureSize{static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(*rows)};
          bestMatched = matched;
        }
      }
      if (best) return best;
    }
  }
  constexpr std::array<PictureSize, 7> kScreens{
      {{320, 200}, {640, 480}, {640, 400}, {320, 240}, {800, 600}, {1024, 768}, {1280, 1024}}};
  for (const ScannedFrame& frame : frames) {
    for (const ScannedChunk& chunk : frame.chunks) {
      if (chunk.type != kCopy) continue;
      for (const PictureSize& screen : kScreens) {
        // A chunk of 64006 bytes holds 64000 of payload, which gives 320x200.
        if (chunk.size - 6u == static_cast<std::uint32_t>(screen.width) * screen.height)
          return screen;
      }
    }
  }
  return std::nullopt;
}

}  // namespace repair
