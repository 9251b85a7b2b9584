// The frame walk: which frame each decode reads, what advance answers, and
// how the chunk loop treats counts and sizes that do not add up.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "host/VornAttributeTags.h"
#include "reader/FlicImageReader.h"
#include "support/FlicBuilder.h"
#include "support/MemoryStream.h"

namespace {

using Calls = std::vector<std::string>;
// A colour chunk that sets palette entry 0 to (mark, mark, mark), so the
// palette tells which frame was applied last.
Bytes markChunk(std::uint32_t mark) {
  return chunk(COLOR_256, Bytes().u16(1).u8(0).u8(1).rgb(mark, mark, mark));
}

Bytes markedFrame(std::uint32_t mark) { return frame({markChunk(mark)}); }

std::uint32_t paletteMark(FlicImageReader& reader) {
  VornCell cell = 0;
  EXPECT_EQ(reader.getAttribute(ColorMap, &cell), 1);
  return reinterpret_cast<const std::uint8_t*>(cell)[0];
}

// Positions of the frames in a file made by flicFile().
std::vector<std::uint32_t> framePositions(const std::vector<Bytes>& frames) {
  std::vector<std::uint32_t> at;
  std::uint32_t p = 128;
  for (const Bytes& f : frames) {
    at.push_back(p);
    p += static_cast<std::uint32_t>(f.size());
  }
  at.push_back(p);  // end of data
  return at;
}

std::string seekTo(std::uint32_t p) { return "seek(" + std::to_string(p) + ",0)"; }

struct Played {
  std::vector<std::int32_t> answers;
  std::vector<std::uint32_t> marks;
  std::vector<std::string> firstSeeks;  // where each advance read its frame header
};

Played play(FlicImageReader& reader, MemoryStream& stream, int steps) {
  Played out;
  for (int i = 0; i < steps; ++i) {
    stream.takeCalls();
    out.answers.push_back(reader.advance(1));
    out.marks.push_back(paletteMark(reader));
    const Calls calls = stream.takeCalls();
    out.firstSeeks.push_back(calls.size() > 1 ? calls[1] : "");
  }
  return out;
}

}  // namespace

TEST(FrameWalk, LoopedFilePlaysThroughItsRingFrameAndOnFromFrameTwo) {
  // Frames 1..3 mark 1..3; the ring frame turns frame 3 back into frame 1.
  const std::vector<Bytes> frames = {markedFrame(1), markedFrame(2), markedFrame(3),
                                     markedFrame(1)};
  const auto at = framePositions(frames);
  MemoryStream stream(flicFile({.frames = 3, .flags = 3}, frames));
  FlicImageReader reader(&stream);
  ASSERT_EQ(reader.open(0), 1);
  EXPECT_EQ(paletteMark(reader), 1u);
  EXPECT_EQ(reader.frameWalk().frame2Offset, at[1]);

  const Played p = play(reader, stream, 6);
  EXPECT_EQ(p.answers, (std::vector<std::int32_t>{2, 3, 1, 2, 3, 1}));
  EXPECT_EQ(p.marks, (std::vector<std::uint32_t>{2, 3, 1, 2, 3, 1}));
  EXPECT_EQ(p.firstSeeks, (Calls{seekTo(at[1]), seekTo(at[2]), seekTo(at[3]), seekTo(at[1]),
                                 seekTo(at[2]), seekTo(at[3])}));
}

TEST(FrameWalk, UnloopedFileDecodesFrameOneAgainAfterTheLast) {
  const std::vector<Bytes> frames = {markedFrame(1), markedFrame(2), markedFrame(3)};
  const auto at = framePositions(frames);
  MemoryStream stream(flicFile({.frames = 3}, frames));
  FlicImageReader reader(&stream);
  ASSERT_EQ(reader.open(0), 1);
  const Played p = play(reader, stream, 6);
  EXPECT_EQ(p.answers, (std::vector<std::int32_t>{2, 3, 1, 2, 3, 1}));
  EXPECT_EQ(p.marks, (std::vector<std::uint32_t>{2, 3, 1, 2, 3, 1}));
  EXPECT_EQ(p.firstSeeks, (Calls{seekTo(at[1]), seekTo(at[2]), seekTo(at[0]), seekTo(at[1]),
                                 seekTo(at[2]), seekTo(at[0])}));
}

TEST(FrameWalk, RingFlagWithoutARingFrameStillPlaysRoundToFrameOne) {
  // Common writers set flags 3 and stop after the last frame. Without the
  // mend the fourth advance would fail at the end of the data for ever.
  const std::vector<Bytes> frames = {markedFrame(1), markedFrame(2), markedFrame(3)};
  const auto at = framePositions(frames);
  MemoryStream stream(flicFile({.frames = 3, .flags = 3}, frames));
  FlicImageReader reader(&stream);
  ASSERT_EQ(reader.open(0), 1);
  const Played p = play(reader, stream, 6);
  EXPECT_EQ(p.answers, (std::vector<std::int32_t>{2, 3, 1, 2, 3, 1}));
  EXPECT_EQ(p.marks, (std::vector<std::uint32_t>{2, 3, 1, 2, 3, 1}));
  EXPECT_EQ(p.firstSeeks[2], seekTo(at[3]));  // the promised ring frame is tried first
  EXPECT_FALSE(reader.frameWalk().looped);
}

TEST(FrameWalk, SingleFrameFileStaysOnItsStillPicture) {
  // With a ring frame behind it, and with the data ending behind frame 1.
  for (bool ring : {true, false}) {
    SCOPED_TRACE(ring);
    std::vector<Bytes> frames = {markedFrame(1)};
    if (ring) frames.push_back(markedFrame(9));
    MemoryStream stream(flicFile({.frames = 1, .flags = 3}, frames));
    FlicImageReader reader(&stream);
    ASSERT_EQ(reader.open(0), 1);
    stream.takeCalls();
    EXPECT_EQ(reader.advance(5), 1);
    EXPECT_EQ(paletteMark(reader), 1u);
    const Calls calls = stream.takeCalls();
    // Five frame-header reads, never a chunk header.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "read(6)=6"), 0);
    EXPECT_EQ(calls.front(), "beginAccess");
    EXPECT_EQ(calls.back(), "endAccess");
  }
}

TEST(FrameWalk, AdvanceZeroAndNegative) {
  MemoryStream stream(flicFile({.frames = 2}, {markedFrame(1), markedFrame(2)}));
  FlicImageReader reader(&stream);
  ASSERT_EQ(reader.open(0), 1);
  stream.takeCalls();
  EXPECT_EQ(reader.advance(0), 1);
  EXPECT_EQ(stream.takeCalls(), (Calls{"beginAccess", "endAccess"}));
  EXPECT_EQ(reader.advance(-1), 0);
  EXPECT_TRUE(stream.calls.empty());
}

TEST(FrameWalk, RefusedAccessDecodesNothing) {
  MemoryStream stream(flicFile({.frames = 2}, {markedFrame(1), markedFrame(2)}));
  FlicImageReader reader(&stream);
  ASSERT_EQ(reader.open(0), 1);
  stream.takeCalls();
  stream.beginAccessResult = 0;
  EXPECT_EQ(reader.advance(1), 0);
  EXPECT_EQ(stream.takeCalls(), (Calls{"beginAccess"}));
  EXPECT_EQ(paletteMark(reader), 1u);
}

TEST(FrameWalk, DamagedFrameStopsAdvanceAndIsTriedAgainNextTime) {
  const std::vector<Bytes> frames = {markedFrame(1), markedFrame(2),
                                     frame({markChunk(3)}, {.type = 0xF1FB}), markedFrame(4)};
  const auto at = framePositions(frames);
  MemoryStream stream(flicFile({.frames = 4}, frames));
  FlicImageReader reader(&stream);
  ASSERT_EQ(reader.open(0), 1);
  stream.takeCalls();
  EXPECT_EQ(reader.advance(3), 0);
  EXPECT_EQ(paletteMark(reader), 2u);  // the frame before the damage stays applied
  Calls calls = stream.takeCalls();
  EXPECT_EQ(calls.back(), "endAccess");
  EXPECT_EQ(calls[calls.size() - 3], seekTo(at[2]));
  EXPECT_EQ(reader.frameWalk().nextFrameOffset, at[2]);
  EXPECT_EQ(reader.frameWalk().nextFrameNumber, 3u);

  EXPECT_EQ(reader.advance(1), 0);
  EXPECT_EQ(stream.takeCalls(), (Calls{"beginAccess", seekTo(at[2]), "read(16)=16", "endAccess"}));
}

TEST(FrameWalk, FrameOfNoChunksMovesOnAndReadsNoChunkHeader) {
  const std::vector<Bytes> frames = {markedFrame(1), frame({}), markedFrame(3)};
  const auto at = framePositions(frames);
  MemoryStream stream(flicFile({.frames = 3}, frames));
  FlicImageReader reader(&stream);
  ASSERT_EQ(reader.open(0), 1);
  stream.takeCalls();
  EXPECT_EQ(reader.advance(1), 2);
  EXPECT_EQ(stream.takeCalls(), (Calls{"beginAccess", seekTo(at[1]), "read(16)=16", "endAccess"}));
  EXPECT_EQ(reader.frameWalk().nextFrameOffset, at[2]);
  EXPECT_EQ(paletteMark(reader), 1u);
}

TEST(FrameWalk, EachChunkCostsAHeaderReadAWindowFillAndASeek) {
  // Chunk types without a decoder are passed over by their size.
  std::vector<Bytes> chunks;
  for (std::uint32_t type : {0u, 5u, 14u, 17u, 19u, std::uint32_t{FRAME_TYPE}})
    chunks.push_back(chunk(static_cast<std::uint16_t>(type), Bytes().repeat(0xEE, 10)));
  chunks.push_back(markChunk(7));
  const std::vector<Bytes> frames = {frame(chunks)};
  MemoryStream stream(flicFile({.frames = 1}, frames));
  FlicImageReader reader(&stream);
  ASSERT_EQ(reader.open(0), 1);
  Calls expected = {"open(0)", "read(128)=128", seekTo(128), "read(16)=16"};
  std::uint32_t c = 144;
  const std::uint32_t end = static_cast<std::uint32_t>(stream.data.size());
  for (const Bytes& ch : chunks) {
    expected.push_back("read(6)=6");
    expected.push_back("read(4096)=" + std::to_string(end - c - 6));
    c += static_cast<std::uint32_t>(ch.size());
    expected.push_back(seekTo(c));
  }
  expected.push_back("endAccess");
  EXPECT_EQ(stream.calls, expected);
  EXPECT_EQ(paletteMark(reader), 7u);
}

TEST(FrameWalk, ChunkCountBeyondTheFrameReadsOnButTheNextFrameStaysPut) {
  // Frame 1 claims three chunks but holds one; the walk takes frame 2's
  // header bytes for chunk headers. Frame 2 is still read where frame 1's
  // size says.
  const std::vector<Bytes> frames = {frame({markChunk(1)}, {.chunkCount = 3}), markedFrame(2)};
  const auto at = framePositions(frames);
  MemoryStream stream(flicFile({.frames = 2}, frames));
  FlicImageReader reader(&stream);
  ASSERT_EQ(reader.open(0), 1);
  const Calls calls = stream.takeCalls();
  // Frame 2's header passes for a chunk of its frame size; the third chunk
  // header then lies behind the data.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "read(6)=6"), 2);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "read(6)=0"), 1);
  EXPECT_EQ(reader.frameWalk().nextFrameOffset, at[1]);
  EXPECT_EQ(reader.advance(1), 2);
  EXPECT_EQ(paletteMark(reader), 2u);
}

TEST(FrameWalk, ChunkSizesThatCannotBeFollowedEndTheWalkAfterOneDecode) {
  // By size alone, a chunk of size 0 would be read again 65535 times.
  for (std::uint32_t size : {0u, 5u, 0xFFFFFFF0u}) {
    SCOPED_TRACE(size);
    const Bytes colour = Bytes().u16(1).u8(0).u8(1).rgb(5, 5, 5);
    const std::vector<Bytes> frames = {
        frame({chunk(COLOR_256, colour, size), markChunk(9)}, {.chunkCount = 65535})};
    MemoryStream stream(flicFile({.frames = 1}, frames));
    FlicImageReader reader(&stream);
    ASSERT_EQ(reader.open(0), 1);
    EXPECT_EQ(std::count(stream.calls.begin(), stream.calls.end(), "read(6)=6"), 1);
    EXPECT_EQ(paletteMark(reader), 5u);
    EXPECT_EQ(reader.frameWalk().nextFrameNumber, 1u);
  }
}

TEST(FrameWalk, DataEndingInsideAChunkHeaderEndsTheWalkButNotTheFrame) {
  Bytes truncated = frame({markChunk(3)}, {.chunkCount = 2});
  truncated.u8(0x10).u8(0);  // two bytes of a chunk header, then the data ends
  const std::vector<Bytes> frames = {markedFrame(1), truncated};
  MemoryStream stream(flicFile({.frames = 2}, frames));
  FlicImageReader reader(&stream);
  ASSERT_EQ(reader.open(0), 1);
  EXPECT_EQ(reader.advance(1), 2);
  EXPECT_EQ(paletteMark(reader), 3u);
}

TEST(FrameWalk, DataEndingInsideAFrameHeaderFailsUnlessTheFileIsAStill) {
  Bytes cut;
  cut.u32(100).u16(FRAME_TYPE);  // six bytes of a frame header
  MemoryStream stream(flicFile({.frames = 3}, {markedFrame(1), cut}));
  FlicImageReader reader(&stream);
  ASSERT_EQ(reader.open(0), 1);
  EXPECT_EQ(reader.advance(1), 0);
  EXPECT_EQ(reader.frameWalk().nextFrameNumber, 2u);
  EXPECT_EQ(paletteMark(reader), 1u);
}

TEST(FrameWalk, FrameCountZeroAnswersZeroThoughEveryDecodeSucceeds) {
  MemoryStream stream(flicFile({.frames = 0}, {markedFrame(1), markedFrame(2)}));
  FlicImageReader reader(&stream);
  ASSERT_EQ(reader.open(0), 1);
  EXPECT_EQ(reader.frameWalk().nextFrameNumber, 1u);
  EXPECT_EQ(reader.advance(1), 0);
  EXPECT_EQ(paletteMark(reader), 2u);
}
