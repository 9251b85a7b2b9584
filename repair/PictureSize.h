// The picture's size where the header lost it (0 x 0): read back from what
// the frames' chunks need. A BYTE_RUN chunk codes every row whole, so the
// width is the one at which its packets tile whole rows and end with the
// payload; the row count is then the height. Without one, an FLI_COPY
// chunk's payload is width x height, taken for the first common screen size
// it fits.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "repair/FlicBytes.h"

namespace repair {

struct ScannedFrame;

struct PictureSize {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
};

// Bounded: at most a fixed number of packet steps over all the widths tried.
std::optional<PictureSize> pictureSizeFromChunks(Bytes bytes,
                                                 const std::vector<ScannedFrame>& frames);

// The rows a BYTE_RUN payload codes at width, or nullopt when its packets do
// not tile rows of that width. steps counts down the work allowed. matched
// counts the rows whose leading packet-count byte agrees.
std::optional<std::uint32_t> byteRunRows(Bytes payload, std::uint32_t width, std::uint64_t& steps,
                                         std::uint32_t& matched);

}  // namespace repair
