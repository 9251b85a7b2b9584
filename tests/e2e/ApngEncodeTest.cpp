// flic encode reading animated PNGs: flic's own (palette and RGB, with and
// without a transparent index) give back the frames and timing they came
// from; hand-made ones exercise offsets, disposal and blending; damaged
// and oversized ones are refused with nothing written.
#include <gtest/gtest.h>

#include <zlib.h>

#include "AnimatedReaders.h"
#include "E2eFixtures.h"

namespace {

// Has flic convert a file to raw RGB and cuts the result into frames of frameBytes each. The
// status is checked with EXPECT because ASSERT cannot be used in a function that returns a value;
// callers therefore assert the number of frames before they index them.
std::vector<RgbFrame> playedFrames(const std::string& file, std::uint32_t count,
                                   std::size_t frameBytes, const std::string& rgb) {
  const RunResult r =
      runFlic({"convert", "-q", "-y", "--frames", std::to_string(count), file, rgb});
  EXPECT_EQ(r.status, 0) << file << ": " << r.err;
  return splitFrames(readFile(rgb), frameBytes);
}

class ApngInput : public SampleTest {};

// A round trip: sample to APNG with flic convert, APNG to FLIC with flic encode, then the pixels
// and the speed are compared with the sample's own.
TEST_F(ApngInput, FlicsOwnApngsGiveBackTheirFramesAndTiming) {
  struct Case {
    const char* sample;
    bool fromStdin;  // flic convert writes RGB frames when it reads standard input
    // An index into the palette, or -1 to run without --transparent.
    int transparent;
    std::uint32_t colourType;  // 3 palette, 2 RGB, 6 RGBA
  };
  const Case cases[] = {
      {"anim.flc", false, -1, 3}, {"anim.fli", false, -1, 3}, {"looped.flc", false, 2, 3},
      {"anim.flc", true, -1, 2},  {"anim.fli", true, 1, 6},
  };
  for (const Case& c : cases) {
    const Sample& s = sampleNamed(c.sample);
    const std::string label = std::string(c.sample) + (c.fromStdin ? " from stdin" : "") +
                              (c.transparent >= 0 ? " transparent" : "");
    // The cases share their output names, so -y is needed to overwrite what the case before left.
    std::vector<std::string> args{"convert", "-q", "-y"};
    if (c.transparent >= 0)
      args.insert(args.end(), {"--transparent", std::to_string(c.transparent)});
    args.push_back(c.fromStdin ? "-" : input(s.name));
    args.push_back(out / "in.apng");
    ASSERT_EQ(runFlic(args, c.fromStdin ? input(s.name) : "/dev/null").status, 0) << label;
    // Makes sure the APNG is of the kind the case is about; otherwise the round trip could pass
    // without that colour type ever being read.
    ASSERT_EQ(readApngChunks(out / "in.apng").colourType, c.colourType) << label;

    // FLI keeps 1/70 s exactly, FLC whole milliseconds.
    const std::string back = out / (s.fli ? "back.fli" : "back.flc");
    const RunResult r = runFlic({"encode", "-y", out / "in.apng", back});
    ASSERT_EQ(r.status, 0) << label << ": " << r.err;
    const FlicInfo was = infoOf(input(s.name));
    const FlicInfo now = infoOf(back);
    EXPECT_EQ(now.frames, was.frames) << label;
    // Cross-multiplied, so that equal fractions in different terms match: 1/70 and 2/140 both give
    // 140.
    EXPECT_EQ(now.num * was.den, was.num * now.den) << label;

    const std::size_t frameBytes = std::size_t{s.width} * s.height * 3;
    const auto got = playedFrames(back, was.frames, frameBytes, out / "got.rgb");
    ASSERT_EQ(got.size(), s.frames.size()) << label;
    bool anyClear = false;
    for (std::size_t k = 0; k < got.size(); ++k) {
      // Sample frames are numbered from 1 here, while k counts from 0.
      RgbFrame want = s.rgb(static_cast<std::uint32_t>(k + 1));
      // A clear pixel has nothing under it but black.
      for (std::size_t i = 0; i < s.frames[k].indices.size(); ++i)
        if (s.frames[k].indices[i] == c.transparent) {
          std::fill_n(want.data() + 3 * i, 3, 0);
          anyClear = true;
        }
      EXPECT_TRUE(got[k] == want) << label << ": frame " << k + 1;
    }
    // Keeps the transparent cases from passing emptily: if no pixel had the clear index, the loop
    // above would have compared plain frames.
    EXPECT_EQ(anyClear, c.transparent >= 0) << label << ": the clear index shows somewhere";
  }
}

// An APNG made here, RGBA, chunk by chunk.
struct MadeFrame {
  std::uint32_t left, top, width, height;
  // The delay is a fraction of a second, delayNum / delayDen.
  std::uint16_t delayNum, delayDen;
  // The values as stored in fcTL: dispose 0 leaves the frame, 1 clears its area, 2 restores what
  // was there before; blend 0 replaces the pixels, 1 draws over them by alpha.
  std::uint8_t dispose, blend;
  // Must hold width * height * 4 bytes, row by row; zlibRows cuts it by those sizes.
  std::vector<std::uint8_t> rgba;
};

// Most significant byte first, as PNG stores its integers: 6 becomes 0, 0, 0, 6.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The length is written before the type is put in front of data, because it counts the data alone,
// whereas the CRC runs over both. data is taken by value since it is changed here.
void putChunk(std::vector<std::uint8_t>& png, const char* type, std::vector<std::uint8_t> data) {
  put32(png, static_cast<std::uint32_t>(data.size()));
  data.insert(data.begin(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  put32(png, static_cast<std::uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size()))));
}

// Builds the zlib stream of one frame: each row is a filter byte and then 4 bytes a pixel, so a 6
// x 4 frame is 4 * 25 = 100 bytes before compression.
std::vector<std::uint8_t> zlibRows(const MadeFrame& f) {
  std::vector<std::uint8_t> raw;
  for (std::uint32_t y = 0; y < f.height; ++y) {
    raw.push_back(0);  // no filter
    raw.insert(raw.end(), f.rgba.begin() + 4 * y * f.width, f.rgba.begin() + 4 * (y + 1) * f.width);
  }
  // compressBound gives the worst case; compress then puts the real length in size, and the resize
  // below drops the unused tail, which would otherwise end up in the chunk.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> packed(size);
  EXPECT_EQ(compress(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
  packed.resize(size);
  return packed;
}

// announced: acTL's frame count (0: the real one); hidden: a default
// image that is not part of the animation (IDAT before the first fcTL).
std::vector<std::uint8_t> makeApng(std::uint32_t width, std::uint32_t height,
                                   const std::vector<MadeFrame>& frames,
                                   std::uint32_t announced = 0, const MadeFrame* hidden = nullptr) {
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<std::uint8_t> ihdr;
  put32(ihdr, width);
  put32(ihdr, height);
  // 8 bits a channel, colour type 6 (RGBA), and the standard compression and filter methods
  // without interlacing.
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  putChunk(png, "IHDR", ihdr);
  std::vector<std::uint8_t> actl;
  put32(actl, announced != 0 ? announced : static_cast<std::uint32_t>(frames.size()));
  // A play count of 0 means the animation loops without end.
  put32(actl, 0);
  putChunk(png, "acTL", actl);
  if (hidden != nullptr) putChunk(png, "IDAT", zlibRows(*hidden));
  // One counter for fcTL and fdAT together. Two frames give fcTL 0, IDAT, fcTL 1, fdAT 2; with a
  // hidden image the first frame needs an fdAT too, and the numbers run 0, 1, 2, 3.
  std::uint32_t sequence = 0;
  for (std::size_t k = 0; k < frames.size(); ++k) {
    const MadeFrame& f = frames[k];
    std::vector<std::uint8_t> fctl;
    // A braced list is evaluated from left to right, and the sequence number has to come first in
    // the chunk.
    for (const std::uint32_t v : {sequence++, f.width, f.height, f.left, f.top}) put32(fctl, v);
    fctl.insert(fctl.end(),
                {static_cast<std::uint8_t>(f.delayNum >> 8), static_cast<std::uint8_t>(f.delayNum),
                 static_cast<std::uint8_t>(f.delayDen >> 8), static_cast<std::uint8_t>(f.delayDen),
                 f.dispose, f.blend});
    putChunk(png, "fcTL", fctl);
    const std::vector<std::uint8_t> rows = zlibRows(f);
    // The first frame's pixels go into IDAT, which has no sequence number, unless the hidden image
    // has taken that place.
    if (k == 0 && hidden == nullptr) {
      putChunk(png, "IDAT", rows);
    } else {
      std::vector<std::uint8_t> fdat;
      put32(fdat, sequence++);
      fdat.insert(fdat.end(), rows.begin(), rows.end());
      putChunk(png, "fdAT", fdat);
    }
  }
  putChunk(png, "IEND", {});
  return png;
}

using Rgba = std::array<std::uint8_t, 4>;
// A frame of one colour, shown for 1/10 s, with dispose and blend both 0. Tests change the fields
// they are about afterwards.
MadeFrame filled(std::uint32_t left, std::uint32_t top, std::uint32_t w, std::uint32_t h,
                 Rgba colour) {
  MadeFrame f{left, top, w, h, 1, 10, 0, 0, {}};
  for (std::uint32_t i = 0; i < w * h; ++i)
    f.rgba.insert(f.rgba.end(), colour.begin(), colour.end());
  return f;
}

constexpr Rgba kRed{200, 0, 0, 255}, kGreen{0, 180, 0, 255}, kBlue{0, 0, 250, 255};

// The 6 x 4 pictures of the made APNG below, row by row: R red, G green,
// B blue, . black (cleared), g grey (white at half alpha over black).
RgbFrame picture(const char* rows) {
  RgbFrame rgb;
  for (const char* c = rows; *c != 0; ++c) {
    switch (*c) {
      case 'R':
        rgb.insert(rgb.end(), {200, 0, 0});
        break;
      case 'G':
        rgb.insert(rgb.end(), {0, 180, 0});
        break;
      case 'B':
        rgb.insert(rgb.end(), {0, 0, 250});
        break;
      case '.':
        rgb.insert(rgb.end(), {0, 0, 0});
        break;
      case 'g':
        rgb.insert(rgb.end(), {128, 128, 128});
        break;
      // Other characters add no pixel, which lets the strings put spaces between rows.
      default:
        break;
    }
  }
  return rgb;
}

// Four frames on a 6 x 4 canvas, each showing one rule: a full red base, a green square that is
// cleared, a blue block that is undone, and one half-clear pixel that replaces what it covers.
std::vector<MadeFrame> disposalAndBlending() {
  std::vector<MadeFrame> frames;
  frames.push_back(filled(0, 0, 6, 4, kRed));  // 1/10 s
  frames.push_back(filled(1, 1, 2, 2, kGreen));
  frames.back().dispose = 1;  // background: cleared after it shows
  frames.back().delayNum = 3;
  frames.back().delayDen = 20;
  frames.push_back(filled(3, 2, 3, 2, kBlue));
  frames.back().dispose = 2;  // previous: gone after it shows
  frames.back().blend = 1;    // over: its clear corner keeps the red
  // Byte 3 is the alpha of the block's first pixel, at column 3, row 2 of the canvas. That pixel
  // shows the red below it, so the row reads R..RBB.
  frames.back().rgba[3] = 0;
  frames.back().delayNum = 50;  // 1/20 s, delay_den 1000
  frames.back().delayDen = 1000;
  // Replacing keeps alpha 128, which over black is 128, 128, 128. Blended over the red it would
  // come out near 228, 128, 128, so the grey in the picture tells the two apart.
  frames.push_back(filled(5, 0, 1, 1, {255, 255, 255, 128}));  // source: replaces
  return frames;
}

TEST_F(ApngInput, OffsetsDisposalAndBlendingComposeWholeFrames) {
  writeFile(out / "made.apng", makeApng(6, 4, disposalAndBlending()));
  const RunResult r = runFlic({"encode", out / "made.apng", out / "made.flc"});
  ASSERT_EQ(r.status, 0) << r.err;
  // 1/10, 3/20, 1/20 and 1/10 s: a step of 1/20 s, frames shown 2, 3, 1, 2 times.
  EXPECT_NE(r.err.find("8 frames (0.40 s)"), std::string::npos) << r.err;
  // 2 + 3 + 1 + 2 = 8 frames at 1/20 s each make the 0.40 s.
  const FlicInfo t = infoOf(out / "made.flc");
  EXPECT_EQ(t.frames, 8u);
  EXPECT_EQ(t.num, 1u);
  EXPECT_EQ(t.den, 20u);

  const RgbFrame first = picture("RRRRRR RRRRRR RRRRRR RRRRRR");
  const RgbFrame second = picture("RRRRRR RGGRRR RGGRRR RRRRRR");
  // The green square's area is now black, not red: clearing does not bring back what was there
  // before the frame.
  const RgbFrame third = picture("RRRRRR R..RRR R..RBB RRRBBB");
  // The blue block is gone and the red under it is back, while the hole left by the second frame
  // stays.
  const RgbFrame fourth = picture("RRRRRg R..RRR R..RRR RRRRRR");
  const std::vector<RgbFrame> want{first, first, second, second, second, third, fourth, fourth};
  const auto got = playedFrames(out / "made.flc", 8, 6 * 4 * 3, out / "made.rgb");
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t k = 0; k < want.size(); ++k) EXPECT_TRUE(got[k] == want[k]) << "frame " << k + 1;

  // FFmpeg's apng decoder composes the made file the same way.
  if (haveFfmpeg()) {
    const auto rgba = ffmpegFrames(out / "made.apng", 6 * 4 * 4, "rgba");
    // One picture per stored frame, without the repeats in want, since the frames come out
    // undoubled by any rate conversion.
    const std::vector<RgbFrame> stored{first, second, third, fourth};
    ASSERT_EQ(rgba.size(), stored.size());
    for (std::size_t k = 0; k < rgba.size(); ++k) {
      // Flattens RGBA onto black. Adding 127 before the division rounds to the nearest value: (255
      // * 128 + 127) / 255 is 128, the grey in picture.
      RgbFrame overBlack;
      for (std::size_t i = 0; i < rgba[k].size(); i += 4)
        for (std::size_t c = 0; c < 3; ++c)
          overBlack.push_back(
              static_cast<std::uint8_t>((rgba[k][i + c] * rgba[k][i + 3] + 127) / 255));
      EXPECT_TRUE(overBlack == stored[k]) << "FFmpeg's image " << k + 1;
    }
  }

  // A first frame disposed to "previous" leaves the empty canvas.
  std::vector<MadeFrame> two{filled(0, 0, 2, 1, kBlue), filled(1, 0, 1, 1, kGreen)};
  two[0].dispose = 2;
  writeFile(out / "first.apng", makeApng(2, 1, two));
  ASSERT_EQ(runFlic({"encode", "-q", out / "first.apng", out / "first.flc"}).status, 0);
  const auto shown = playedFrames(out / "first.flc", 2, 2 * 3, out / "first.rgb");
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_TRUE(shown[0] == picture("BB"));
  EXPECT_TRUE(shown[1] == picture(".G"));

  // A default image outside the animation is not a frame.
  const MadeFrame green = filled(0, 0, 2, 1, kGreen);
  // The default image is green all over, so if it were taken for a frame there would be three of
  // them and the first would be GG.
  writeFile(out / "hidden.apng", makeApng(2, 1, two, 0, &green));
  ASSERT_EQ(runFlic({"encode", "-q", out / "hidden.apng", out / "hidden.flc"}).status, 0);
  EXPECT_EQ(infoOf(out / "hidden.flc").frames, 2u);
  const auto animated = playedFrames(out / "hidden.flc", 2, 2 * 3, out / "hidden.rgb");
  ASSERT_EQ(animated.size(), 2u);
  EXPECT_TRUE(animated[0] == picture("BB"));
  EXPECT_TRUE(animated[1] == picture(".G"));
}

TEST_F(ApngInput, DamagedAndOversizedApngsAreRefusedAndNothingIsWritten) {
  const std::vector<std::uint8_t> good = makeApng(6, 4, disposalAndBlending());
  writeFile(out / "made.apng", good);
  // Writes a damaged file and returns its name, so that the table below can create its inputs
  // while it is being filled.
  const auto variant = [&](const std::string& name, std::vector<std::uint8_t> bytes) {
    writeFile(out / name, bytes);
    return name;
  };
  // Offsets of the chunks, found by type.
  const auto chunkAt = [&](const char* type, int nth) {
    // nth counts from 0. The offset returned is that of the chunk's length field, so its type is 4
    // bytes further on and its data 8.
    int seen = 0;
    for (std::size_t at = 8; at + 8 <= good.size();) {
      const std::size_t length = std::size_t{good[at]} << 24 | std::size_t{good[at + 1]} << 16 |
                                 std::size_t{good[at + 2]} << 8 | good[at + 3];
      // seen goes up only when the type matches, as the right side of && is not reached otherwise.
      if (std::memcmp(good.data() + at + 4, type, 4) == 0 && seen++ == nth) return at;
      at += length + 12;
    }
    ADD_FAILURE() << "no " << type;
    return std::size_t{0};
  };
  std::vector<std::uint8_t> badCrc = good;
  // 12 bytes in, past the length, type and sequence number, is the first byte of the compressed
  // rows. The length and sequence number stay right, so the stale CRC is what gives the damage
  // away.
  badCrc[chunkAt("fdAT", 1) + 12] ^= 0x40;
  std::vector<std::uint8_t> longChunk = good;
  longChunk[chunkAt("fdAT", 0)] = 0x7F;  // claims about 2 GB
  std::vector<MadeFrame> outside = disposalAndBlending();
  // 4 + 3 = 7 columns, one more than the canvas has.
  outside[2].left = 4;  // 3 wide from 4 on a 6-wide canvas
  std::vector<MadeFrame> huge{filled(0, 0, 1, 1, kRed)};

  struct Case {
    std::string file;
    std::string message;
  };
  // Each file is paired with a part of the message it must produce. The 12 bytes cut from
  // no-end.apng are the whole empty IEND chunk. many.apng holds one frame but announces 65536, and
  // the expected message is about the FLIC limit, not the miscount. big.apng has sides that a FLIC
  // file could hold, but its 81,000,000 pixels are over the limit for one picture.
  const Case cases[] = {
      {variant("cut.apng",
               {good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)}),
       "cut.apng: the APNG is damaged or cut short"},
      {variant("no-end.apng", {good.begin(), good.end() - 12}),
       "the file ends before its IEND chunk"},
      {variant("crc.apng", badCrc), "the fdAT chunk's CRC is wrong"},
      {variant("long.apng", longChunk), "more than the file has left"},
      {variant("outside.apng", makeApng(6, 4, outside)),
       "frame 3 (3 x 2 at 4, 2) reaches outside the 6 x 4 picture"},
      {variant("fewer.apng", makeApng(6, 4, disposalAndBlending(), 5)),
       "acTL announces 5 frames, the file has 4"},
      {variant("many.apng", makeApng(1, 1, huge, 65536)), "a FLIC file holds at most 65535"},
      {variant("wide.apng", makeApng(65536, 1, {})), "a FLIC file holds at most 65535 x 65535"},
      {variant("big.apng", makeApng(9000, 9000, {})),
       "big.apng: the image of 9000 x 9000 is too large (the limit is 67,108,864 pixels a "
       "picture); --max-pixels N lifts it"},
  };
  // All cases aim at the same never.flc, which must not exist after any of them; a case that left
  // it behind would make the later ones fail as well.
  for (const Case& c : cases) {
    const RunResult r = runFlic({"encode", out / c.file, out / "never.flc"});
    EXPECT_EQ(r.status, 1) << c.file << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.file << ": " << r.err;
    EXPECT_FALSE(fileExists(out / "never.flc")) << c.file;
  }
  // The undamaged file, with a limit one pixel short of its 4 * 6 * 4 = 96, so nothing but the
  // limit can be the reason for refusing it.
  const RunResult total =
      runFlic({"--max-total-pixels", "95", "encode", out / "made.apng", out / "never.flc"});
  EXPECT_EQ(total.status, 1) << total.err;
  EXPECT_NE(total.err.find("the run would decode 4 frames of 6 x 4 (96 pixels), past its limit "
                           "of 95; --max-total-pixels N lifts it"),
            std::string::npos)
      << total.err;
  EXPECT_FALSE(fileExists(out / "never.flc"));
}

}  // namespace
