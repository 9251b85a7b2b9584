// The frames of one FLIC file for the decoder: the playback policy over
// the caller's IStream (the module's reader behind it), stepped from frame
// 1. Frames are delta-coded, so a frame is reached by decoding every frame
// before it; the reader stays at the last frame decoded, so walking the
// frames in order costs one decode each, and going back opens the file
// again at frame 1. The last few frames handed out are kept, decoded, for
// a caller that asks for one again.
//
// The policy decides what plays; this class maps its reasons to WIC's
// codes. A frame the policy stops at answers its failure, and so does
// every frame after it: none is served as if it were whole. A frame 1 cut
// short is the stop and is served alone, as far as the file goes; one that
// leaves no picture is refused.
#pragma once

#include <objidl.h>

#include <array>
#include <cstdint>
#include <memory>

#include "hostlib/Picture.h"
#include "hostlib/PlaybackPolicy.h"

class FlicFrames {
 public:
  // The largest picture served: a few copies of it must fit beside the
  // reader's own in a 32-bit process.
  static constexpr std::uint64_t kMaxPixels = 64ull * 1024 * 1024;

  FlicFrames() = default;
  FlicFrames(const FlicFrames&) = delete;
  FlicFrames& operator=(const FlicFrames&) = delete;
  ~FlicFrames();

  // Opens the file: S_OK, or the WIC failure that refuses it. Frame 1's
  // failure, if any, is kept for frame(0).
  HRESULT open(IStream* stream);

  const AnimationInfo& info() const { return about; }
  // frame(index) for index 0 up to the frame count less 1.
  HRESULT frame(std::uint32_t index, std::shared_ptr<const Picture>& out);
  // The postage stamp, or WINCODEC_ERR_CODECNOTHUMBNAIL without one.
  HRESULT stamp(std::shared_ptr<const Picture>& out) const;

 private:
  // The file opened anew under the policy (frame 1 decoded): S_OK, or
  // why it did not open.
  HRESULT reopen();
  HRESULT stepTo(std::uint32_t number);
  HRESULT readHeld(std::shared_ptr<const Picture>& out);
  void block(std::uint32_t number, HRESULT why);
  void remember(std::uint32_t index, const std::shared_ptr<const Picture>& picture);

  IStream* stream = nullptr;  // a reference held from open on
  std::uint64_t size = 0;
  std::unique_ptr<Playback> playback;
  AnimationInfo about;
  std::shared_ptr<const Picture> stampPicture;

  std::uint32_t held = 0;          // the frame number the reader holds (from 1), 0 for none
  std::uint32_t blockedFrame = 0;  // the first frame that cannot be served, 0 for none
  HRESULT blockedBy = S_OK;        // and why

  struct Kept {
    std::uint32_t index = UINT32_MAX;
    std::shared_ptr<const Picture> picture;
  };
  std::array<Kept, 3> recent;
  std::size_t nextSlot = 0;
};
