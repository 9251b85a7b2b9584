// Frames of corpus files where FFmpeg's picture is not the module's and the
// comparison cannot model why: each entry names the file, the FFmpeg frames
// concerned and the reason. The test fails on every difference that no entry
// covers, and on every entry that no difference uses, so the table stays
// exactly as large as the differences are.
//
// Frames are counted as FFmpeg outputs them, from 1; in a file of N frames
// with a ring frame, the ring frame is frame N + 1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corpus {

struct ExpectedDifference {
  const char* file;
  std::uint32_t firstFrame;
  std::uint32_t lastFrame;  // 0: to the last frame
  const char* reason;
  // The frame size FFmpeg decodes at, where it is not the header's.
  std::uint32_t ffmpegWidth = 0;
  std::uint32_t ffmpegHeight = 0;

  bool covers(std::uint32_t frame) const {
    return frame >= firstFrame && (lastFrame == 0 || frame <= lastFrame);
  }
};

inline const std::vector<ExpectedDifference>& expectedDifferences() {
  static const std::vector<ExpectedDifference> table = {
      // FLI_COPY rows the file does not hold in full.
      {"pillow/crash-5762152299364352.fli", 1, 0,
       "FLI_COPY chunk of size 0 in frame 1: FFmpeg skips it (payload -6 bytes) and shows palette "
       "entry 0; the module decodes it once, copying the 60 whole rows the file still holds, and "
       "ends the frame's chunk walk there"},
      // Frame records FFmpeg plays that the module, following the header and
      // the frame rule, does not.
      {"onyx_anim-ffmpeg-samples/malev2.fli", 22, 0,
       "frame 22 (at byte 4414) and six later frames carry the frame type 0xF5FA, which FFmpeg "
       "decodes like 0xF1FA; the module's decode fails there, advance answers 0 and the picture "
       "stays frame 21"},
      {"onyx_anim-ffmpeg-samples/specular.flc", 1, 0,
       "the header's frame count, width and height are 0: FFmpeg falls back to 640x480 and plays "
       "the 27 records; the module takes the header as it stands, a 0x0 picture and advance "
       "answering 0",
       640, 480},
      {"pillow/03r03.fli", 1, 0,
       "the header puts frame 1 at 0xF5FFFF00, far beyond the file: the module's decode of frame "
       "1 fails and it shows its cleared picture; FFmpeg reads frames from byte 128 whatever the "
       "header says"},
      {"pillow/fli_overrun2.bin", 1, 0,
       "frame 1's size field is 2, less than its own 16-byte header: FFmpeg shows no frame at all "
       "(with a size of 16 it shows the frame); the module decodes the header at 128 (0xF1FA, no "
       "chunks) and finds no frame at 130 behind it"},
      // Frames FFmpeg drops.
      {"pillow/05r01.fli", 1, 0,
       "DELTA_FLI line count 7680 runs past the image's 4351 rows: FFmpeg drops the frame "
       "(Invalid pixel_ptr); the module writes the rows inside the image and drops the rest"},
      {"pillow/05r05.fli", 1, 0,
       "frame 1 claims 3842013440 bytes of a file of 11135: FFmpeg drops it, and a copy padded to "
       "that size is out of the question"},
  };
  return table;
}

}  // namespace corpus
