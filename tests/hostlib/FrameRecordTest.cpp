// A frame record smaller than its own 16-byte header is damaged for every
// host: the next frame would start inside it (size 0: every later frame is
// the same one). Through the playback policy over the real module, at frame 1 and at
// a later frame, for each size around the bound.
#include <gtest/gtest.h>

#include <memory>

#include "hostlib/ByteStream.h"
#include "hostlib/ModuleLoader.h"
#include "hostlib/PlaybackPolicy.h"
#include "support/FlicBuilder.h"

namespace {

const ModuleLoader& module() {
  static const ModuleLoader loaded(FLIC_MODULE_FILE);
  return loaded;
}

// Frame `at` (1 or 2) of a 4-frame file claims `size` bytes; the frames
// hold no chunks, so each is 16 bytes as written.
std::vector<std::uint8_t> fileWithRecord(std::uint32_t at, std::uint32_t size) {
  std::vector<Bytes> frames(4, frame({}));
  frames[at - 1] = frame({}, {.size = size});
  return flicFile({.frames = 4, .width = 8, .height = 2}, frames);
}

struct RecordCase {
  std::uint32_t at;
  std::uint32_t size;
  bool damaged;
};

class FrameRecord : public testing::TestWithParam<RecordCase> {};

TEST_P(FrameRecord, SmallerThanItsHeaderIsADamagedFrame) {
  const RecordCase& c = GetParam();
  Playback playback(std::make_unique<ByteStream>(fileWithRecord(c.at, c.size)), {});
  ASSERT_TRUE(playback.open(module().newAnalyzer()).ok());
  if (c.at == 1) {
    EXPECT_EQ(playback.firstFrame().reason,
              c.damaged ? PlaybackReason::frameDamaged : PlaybackReason::none);
    if (c.damaged) {
      EXPECT_EQ(playback.playable().reason, PlaybackReason::frameDamaged);
      EXPECT_EQ(playback.step().reason, PlaybackReason::frameDamaged)
          << "nothing steps on after it";
      return;
    }
  } else {
    ASSERT_TRUE(playback.firstFrame().ok());
  }
  // Round the loop twice: a damaged frame 2 stops there, and stays stopped.
  std::uint32_t stepped = 0;
  for (int i = 0; i < 8 && playback.step().ok(); ++i) ++stepped;
  EXPECT_EQ(stepped, c.damaged ? 0u : 8u);
  EXPECT_EQ(playback.frameNumber(), 1u);  // twice round, or held at frame 1
  if (c.damaged) {
    const PlaybackStatus again = playback.step();
    EXPECT_EQ(again.reason, PlaybackReason::frameDamaged) << "damaged, not cut";
    EXPECT_EQ(again.frame, 2u);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, FrameRecord,
                         testing::Values(RecordCase{1, 0, true}, RecordCase{1, 15, true},
                                         RecordCase{1, 16, false}, RecordCase{2, 0, true},
                                         RecordCase{2, 1, true}, RecordCase{2, 15, true},
                                         RecordCase{2, 16, false}),
                         [](const testing::TestParamInfo<RecordCase>& param) {
                           return "frame" + std::to_string(param.param.at) + "_size" +
                                  std::to_string(param.param.size);
                         });

}  // namespace
