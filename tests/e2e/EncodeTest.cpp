// flic encode as a user runs it: corpus files encoded again and played by
// flic convert frame for frame, GIFs (flic's own, with local palettes and
// transparency, and hand-made ones with disposal) and PNG frames in, and
// every refusal with its message, its status and nothing written.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <zlib.h>

#include <fstream>

#include "E2eFixtures.h"

namespace {

// flic convert's RGB frames of a file, `count` of them round its loop.
std::string rgbFrames(const std::string& file, std::uint32_t count, const std::string& rgb) {
  // -y lets a test write the same rgb file again, as the loop over samples in
  // GifsComposedAsViewersShowThem does with g.rgb. Asking for more frames than one pass holds
  // makes convert start the loop over.
  const RunResult r =
      runFlic({"convert", "-q", "-y", "--frames", std::to_string(count), file, rgb});
  // EXPECT and not ASSERT, because a gtest ASSERT returns no value and so compiles only in void
  // functions. After a failure the callers still get a string, so they check the number of frames
  // before indexing.
  EXPECT_EQ(r.status, 0) << file << ": " << r.err;
  const std::vector<std::uint8_t> bytes = readFile(rgb);
  return std::string(bytes.begin(), bytes.end());
}

// An empty fixture that only fixes the parameter type: the file's name in the manifest, which
// corpusPath and manifestRow both take.
class EncodeCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(EncodeCorpus, PlaysTheSameFramesAndTimingTwiceRound) {
  TempFolder out;
  const std::string source = corpusPath(GetParam());
  // at() throws when the manifest has no magic column, so a renamed column fails the test instead
  // of quietly choosing .fli.
  const bool flc = manifestRow(GetParam())->at("magic") == "0xAF12";
  const std::string encoded = out / (flc ? "again.flc" : "again.fli");
  const RunResult r = runFlic({"encode", source, encoded});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find(" written to " + encoded + ", "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" % of the input"), std::string::npos) << r.err;

  const FlicInfo was = infoOf(source);
  const FlicInfo now = infoOf(encoded);
  EXPECT_EQ(now.frames, was.frames);
  EXPECT_EQ(now.num, was.num);
  EXPECT_EQ(now.den, was.den);
  // Two whole rounds and one frame more, so the step from the last frame back to the first is
  // checked twice. With 10 frames, loop is 21: frame 11 (i = 10) and frame 21 (i = 20) must both
  // equal want[0].
  const std::uint32_t loop = 2 * was.frames + 1;
  // The braces widen the first factor, so the whole product is computed in std::size_t.
  const std::size_t frameBytes = std::size_t{was.width} * was.height * 3;
  const auto want = splitFrames(rgbFrames(source, was.frames, out / "a.rgb"), frameBytes);
  const auto got = splitFrames(rgbFrames(encoded, loop, out / "b.rgb"), frameBytes);
  // Both sizes must hold before the comparison below indexes got up to loop - 1 and want up to
  // was.frames - 1.
  ASSERT_EQ(got.size(), loop);
  ASSERT_EQ(want.size(), was.frames);
  for (std::uint32_t i = 0; i < loop; ++i)
    EXPECT_TRUE(got[i] == want[i % was.frames]) << GetParam() << ": frame " << i + 1;
}

// Runs while gtest registers its tests, before any test body. Only rows with "-" as
// structure_anomalies take part; without the corpus, manifest() is empty and so is this list.
std::vector<std::string> wholeCorpusFiles() {
  std::vector<std::string> files;
  for (const ManifestRow& row : manifest())
    if (row.at("structure_anomalies") == "-") files.push_back(row.at("file"));
  return files;
}

// gtest accepts only letters, digits and underscores in a parameter's name and needs the names to
// be unique, so paths go through testName, and two files must not shorten to the same name.
INSTANTIATE_TEST_SUITE_P(Whole, EncodeCorpus, ::testing::ValuesIn(wholeCorpusFiles()),
                         [](const auto& param) { return testName(param.param); });
// With no corpus the suite has no parameters, which gtest would otherwise report as a failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(EncodeCorpus);

// A GIF of given images, written with giflib: each a full-screen image of
// one colour per 4-pixel column block, its own local palette when asked.
struct GifPart {
  std::vector<std::uint8_t> pixels;  // screen-sized, indices
  int delayCs = 10;
  int disposal = DISPOSAL_UNSPECIFIED;
  int transparent = NO_TRANSPARENT_COLOR;
  int left = 0, top = 0, width = 0, height = 0;
  std::uint8_t tint = 0;  // local palette: colour k = (k * 40 + tint, k, 255 - k)
};

// Returns void so that ASSERT can be used; a failed one leaves this function but not the test that
// called it. Parts are written in order, and each needs its width and height set, as the defaults
// are 0.
void writeGif(const std::string& path, int width, int height, const std::vector<GifPart>& parts) {
  int error = 0;
  // false means an existing file of that name is overwritten.
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  ASSERT_NE(gif, nullptr);
  // Chooses GIF89a, the version that has graphic control extensions. It must come before
  // EGifPutScreenDesc, which writes the file's signature.
  EGifSetGifVersion(gif, true);
  // GifMakeMapObject takes only powers of two. The eight colours all differ, from (0, 255, 7) to
  // (210, 45, 7), so a wrong index shows up as a wrong colour.
  ColorMapObject* global = GifMakeMapObject(8, nullptr);
  for (int k = 0; k < 8; ++k)
    global->Colors[k] = {static_cast<GifByteType>(30 * k), static_cast<GifByteType>(255 - 30 * k),
                         7};
  ASSERT_EQ(EGifPutScreenDesc(gif, width, height, 8, 0, global), GIF_OK);
  for (const GifPart& p : parts) {
    // Delay, disposal and transparent index travel in an extension that applies to the image after
    // it, so it is written before the image descriptor.
    GraphicsControlBlock gcb{p.disposal, false, p.delayCs, p.transparent};
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    ColorMapObject* local = nullptr;
    if (p.tint != 0) {
      local = GifMakeMapObject(8, nullptr);
      // tint shifts the red values: with 90 they run from 90 for k = 0 to 230 for k = 7. A tint
      // above 115 would wrap past 255.
      for (int k = 0; k < 8; ++k)
        local->Colors[k] = {static_cast<GifByteType>(k * 20 + p.tint), static_cast<GifByteType>(k),
                            static_cast<GifByteType>(255 - k)};
    }
    ASSERT_EQ(EGifPutImageDesc(gif, p.left, p.top, p.width, p.height, false, local), GIF_OK);
    for (int y = 0; y < p.height; ++y) {
      // Rows are read at the image's own width, not the screen's, so pixels needs width * height
      // entries. The copy is there because EGifPutLine wants a pointer it may write through.
      std::vector<GifPixelType> row(p.pixels.begin() + y * p.width,
                                    p.pixels.begin() + (y + 1) * p.width);
      ASSERT_EQ(EGifPutLine(gif, row.data(), p.width), GIF_OK);
    }
    if (local != nullptr) GifFreeMapObject(local);
    // giflib keeps its copy of a local map until the next image replaces it
    // without freeing it: free it here.
    if (gif->Image.ColorMap != nullptr) {
      GifFreeMapObject(gif->Image.ColorMap);
      // EGifCloseFile frees this map too if it is still set, so clearing the pointer prevents a
      // second free.
      gif->Image.ColorMap = nullptr;
    }
  }
  GifFreeMapObject(global);
  // Closing writes the GIF trailer, so the file is complete for readers only after this call.
  EGifCloseFile(gif, &error);
}

GifPart part(int left, int top, int w, int h, std::uint8_t value) {
  GifPart p;
  p.left = left;
  p.top = top;
  p.width = w;
  p.height = h;
  // Every third pixel is then changed, so the image is not one flat colour. With value 1, pixels
  // 0, 3, 6 and 9 become 1, 4, 7 and 2, and the rest stay 1. value must be below 8, the size of
  // the palettes writeGif makes.
  p.pixels.assign(static_cast<std::size_t>(w * h), value);
  for (std::size_t i = 0; i < p.pixels.size(); i += 3)
    p.pixels[i] = static_cast<std::uint8_t>((value + i) % 8);
  return p;
}

class EncodeInputs : public SampleTest {};

// What a viewer shows of a GIF, image by image, repeated by delay / step.
void expectShowsTheGif(const std::string& gifPath, const std::string& flc, const TempFolder& out) {
  const GifAnimation gif = readGif(gifPath);
  const FlicInfo info = infoOf(flc);
  // num is a divisor below, so zero has to end the check here.
  ASSERT_GT(info.num, 0u);
  std::vector<std::vector<std::uint8_t>> want;
  for (const GifImage& image : gif.images) {
    // Delays of 0 or 1 cs count as 10 cs, the way common viewers play them.
    const std::uint64_t cs = image.delayCs < 2 ? 10 : image.delayCs;
    // cs / 100 seconds in steps of num / den.
    ASSERT_EQ(cs * info.den % (100 * info.num), 0u);
    // Each canvas is repeated for as long as it is shown. With a step of 1/20 s, 25 cs gives 25 *
    // 20 / 100 = 5 frames; the assertion before it makes sure the division leaves no remainder.
    want.insert(want.end(), cs * info.den / (100 * info.num), image.canvas);
  }
  ASSERT_EQ(info.frames, want.size());
  const auto got = splitFrames(rgbFrames(flc, info.frames, out / "g.rgb"),
                               std::size_t{gif.width} * gif.height * 3);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(got[i] == want[i]) << "frame " << i + 1;
}

TEST_F(EncodeInputs, GifsComposedAsViewersShowThem) {
  // flic's own GIFs: local palettes, unchanged pixels transparent.
  for (const std::string name : {"looped.flc", "unlooped.flc", "anim.flc", "anim.fli"}) {
    const Sample& s = sampleNamed(name);
    const std::string gif = out / (s.name + ".gif");
    ASSERT_EQ(runFlic({"convert", "-q", input(s.name), gif}).status, 0);
    const RunResult r = runFlic({"encode", "-q", gif, out / (s.name + ".flc")});
    ASSERT_EQ(r.status, 0) << s.name << ": " << r.err;
    expectShowsTheGif(gif, out / (s.name + ".flc"), out);
    // And back: the same pixels again.
    ASSERT_EQ(runFlic({"convert", "-q", "-y", out / (s.name + ".flc"), out / "back.gif"}).status,
              0);
    // Compares composed canvases rather than stored images, since the two GIFs may cut out
    // different rectangles or use different palettes and still look the same.
    const GifAnimation a = readGif(gif);
    const GifAnimation b = readGif(out / "back.gif");
    ASSERT_EQ(a.images.size(), b.images.size()) << s.name;
    for (std::size_t i = 0; i < a.images.size(); ++i)
      EXPECT_TRUE(a.images[i].canvas == b.images[i].canvas) << s.name << " image " << i;
  }

  // Disposal to background and to the previous picture, a transparent
  // index, a local palette, an image smaller than the screen, delays that
  // need a common step.
  std::vector<GifPart> parts;
  // The first image covers the whole 12 x 8 screen, so the later, smaller ones have a picture
  // beneath them to keep, clear or restore.
  parts.push_back(part(0, 0, 12, 8, 1));
  parts.push_back(part(2, 2, 4, 3, 5));
  parts.back().disposal = DISPOSE_BACKGROUND;
  parts.back().delayCs = 25;
  parts.push_back(part(6, 1, 5, 5, 2));
  parts.back().disposal = DISPOSE_PREVIOUS;
  parts.back().tint = 90;
  // A delay of 0 is expected to play as 10 cs, so the four images last 10, 25, 10 and 15 cs. In
  // steps of 5 cs that makes 2 + 5 + 2 + 3 = 12 frames.
  parts.back().delayCs = 0;
  // Overlaps the areas of both images before it, so its transparent pixels show what their
  // disposal left behind. Of its 32 pixels, 23 have index 3 and are transparent; 9 are drawn.
  parts.push_back(part(1, 4, 8, 4, 3));
  parts.back().transparent = 3;
  parts.back().delayCs = 15;
  writeGif(out / "made.gif", 12, 8, parts);
  ASSERT_EQ(runFlic({"encode", "-q", out / "made.gif", out / "made.flc"}).status, 0);
  expectShowsTheGif(out / "made.gif", out / "made.flc", out);
}

TEST_F(EncodeInputs, PngFramesByPatternAndByList) {
  const Sample& s = sampleNamed("looped.flc");
  ASSERT_EQ(runFlic({"convert", "-q", input(s.name), out / "f%04d.png"}).status, 0);
  const FlicInfo was = infoOf(input(s.name));
  const std::size_t frameBytes = std::size_t{was.width} * was.height * 3;
  const auto want = splitFrames(rgbFrames(input(s.name), was.frames, out / "a.rgb"), frameBytes);

  const RunResult r = runFlic({"encode", "--fps", "12.5", out / "f%04d.png", out / "p.flc"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find(std::to_string(was.frames) + " frames ("), std::string::npos) << r.err;
  const FlicInfo now = infoOf(out / "p.flc");
  EXPECT_EQ(now.frames, was.frames);
  EXPECT_EQ(now.num, 2u) << "12.5 frames per second: 2/25 s";
  EXPECT_EQ(now.den, 25u);
  const auto got = splitFrames(rgbFrames(out / "p.flc", was.frames, out / "b.rgb"), frameBytes);
  // Comparing the nested vectors checks the number of frames as well as their bytes.
  EXPECT_TRUE(got == want);

  // A list, one of them true colour (made by FFmpeg): its colours are kept.
  if (haveFfmpeg()) {
    ASSERT_EQ(run({FFMPEG_EXE, "-v", "error", "-i", out / "f0002.png", "-pix_fmt", "rgb24",
                   out / "rgb.png"})
                  .status,
              0);
    ASSERT_EQ(runFlic({"encode", "-q", "--delay", "1/20", out / "f0001.png", out / "rgb.png",
                       out / "list.flc"})
                  .status,
              0);
    const auto listed = splitFrames(rgbFrames(out / "list.flc", 2, out / "c.rgb"), frameBytes);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_TRUE(listed[0] == want[0]);
    EXPECT_TRUE(listed[1] == want[1]);
    // Multiplying across accepts any form of 1/20, such as 50/1000.
    EXPECT_EQ(infoOf(out / "list.flc").num * 20, infoOf(out / "list.flc").den);
  }
}

TEST_F(EncodeInputs, OptionsReachTheHeader) {
  const std::string in = input("looped.flc");
  ASSERT_EQ(runFlic({"encode", "-q", "--aspect", "6:5", "--no-loop", "--no-stamp", "--delay", "1/4",
                     in, out / "o.flc"})
                .status,
            0);
  const std::vector<std::uint8_t> f = readFile(out / "o.flc");
  // 128 bytes is the size of a FLIC header, so the fixed offsets read below exist.
  ASSERT_GE(f.size(), 128u);
  // Header fields are little-endian: the low byte comes first and the shift binds tighter than the
  // |. For 250 the bytes are 250 and 0.
  EXPECT_EQ(f[14] | f[15] << 8, 0) << "no ring frame: flags 0";
  EXPECT_EQ(f[16] | f[17] << 8, 250) << "250 ms";
  EXPECT_EQ(f[38], 6);
  EXPECT_EQ(f[40], 5);
  const RunResult info = runFlic({"info", "--json", out / "o.flc"});
  EXPECT_TRUE(parseJson(info.out)["stamp"].is_null()) << info.out;

  // --verbose: the chunks by kind, whose bytes and the headers' add up to
  // the file.
  const RunResult verbose = runFlic({"encode", "--verbose", in, out / "v.flc"});
  ASSERT_EQ(verbose.status, 0) << verbose.err;
  std::uint64_t counted = 0;
  std::size_t at = 0;
  // Finds each line that ends in " bytes" and adds up the number before it. Any such line counts,
  // so a new message with that ending would change the sum.
  for (std::size_t end; (end = verbose.err.find(" bytes\n", at)) != std::string::npos;
       at = end + 1) {
    // end is the space before "bytes"; searching back from end - 1 skips it and finds the space
    // before the number.
    std::size_t begin = verbose.err.rfind(' ', end - 1) + 1;
    std::string digits = verbose.err.substr(begin, end - begin);
    // stoull stops at the first comma, so 1,234 would count as 1 if the commas stayed.
    digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
    counted += std::stoull(digits);
  }
  EXPECT_NE(verbose.err.find("BYTE_RUN"), std::string::npos) << verbose.err;
  EXPECT_EQ(counted, readFile(out / "v.flc").size()) << verbose.err;
}

// data is taken by value because the type is put in front of it.
void putChunk(std::vector<std::uint8_t>& png, const char* type, std::vector<std::uint8_t> data) {
  // The big-endian length counts the data alone, so it is written before the type is added. The
  // checksum covers type and data but not the length: for a 13-byte IHDR the length says 13 and
  // the CRC runs over 17 bytes.
  for (int shift = 24; shift >= 0; shift -= 8)
    png.push_back(static_cast<std::uint8_t>(data.size() >> shift));
  data.insert(data.begin(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  const uLong crc = crc32(0, data.data(), static_cast<uInt>(data.size()));
  for (int shift = 24; shift >= 0; shift -= 8)
    png.push_back(static_cast<std::uint8_t>(crc >> shift));
}

// A palette PNG whose header claims width x height, with a checksum that
// holds and no pixels to speak of.
std::vector<std::uint8_t> pngClaiming(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<std::uint8_t> ihdr;
  // PNG numbers are big-endian: 70000 is stored as 00 01 11 70.
  for (const std::uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8)
      ihdr.push_back(static_cast<std::uint8_t>(v >> shift));
  // Five one-byte fields, bit depth 8 and colour type 3 (palette) first, bring IHDR to the 13
  // bytes PNG requires.
  ihdr.insert(ihdr.end(), {8, 3, 0, 0, 0});
  putChunk(png, "IHDR", ihdr);
  putChunk(png, "PLTE", {0, 0, 0});
  putChunk(png, "IDAT", {0x78, 0x9c, 0x03, 0x00});
  putChunk(png, "IEND", {});
  return png;
}

TEST_F(EncodeInputs, BadInputIsRefusedAndNothingIsWritten) {
  ASSERT_EQ(runFlic({"convert", "-q", input("looped.flc"), out / "good.gif"}).status, 0);
  std::vector<std::uint8_t> gif = readFile(out / "good.gif");
  writeFile(out / "cut.gif",
            std::vector<std::uint8_t>(gif.begin(),
                                      gif.begin() + static_cast<std::ptrdiff_t>(gif.size() / 2)));
  writeFile(out / "huge.png", pngClaiming(70000, 10));
  ASSERT_EQ(runFlic({"convert", "-q", "--frame", "1", input("looped.flc"), out / "one.png"}).status,
            0);
  ASSERT_EQ(runFlic({"convert", "-q", "--frame", "1", input("anim.flc"), out / "other.png"}).status,
            0);
  const std::vector<std::uint8_t> png = readFile(out / "other.png");
  // The closing IEND chunk takes 12 bytes, so cutting 30 also removes 18 bytes of what stands
  // before it.
  writeFile(out / "cut.png", std::vector<std::uint8_t>(png.begin(), png.end() - 30));
  // Two images of 2 and 65535 cs: a common step of 10 ms gives 65,537 frames.
  std::vector<GifPart> slow{part(0, 0, 2, 2, 1), part(0, 0, 2, 2, 2)};
  // 2 is the smallest delay not replaced by 10 cs. It shares no factor with 65535, so no step
  // longer than 1 cs fits both, and 2 + 65535 frames is two over the limit.
  slow[0].delayCs = 2;
  slow[1].delayCs = 65535;
  writeGif(out / "slow.gif", 2, 2, slow);
  // Small files that claim huge pictures: refused from their headers, before
  // a canvas of that size is made.
  writeGif(out / "wide.gif", 65535, 65535, {part(0, 0, 2, 2, 1)});
  // Both sides are within FLIC's 65535, so the 81,000,000 pixels are what gets this one refused,
  // unlike huge.png, whose width is already too large.
  writeFile(out / "big.png", pngClaiming(9000, 9000));

  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {"truncated GIF", {"cut.gif"}, 1, "cut.gif: the GIF is damaged or cut short"},
      {"huge PNG", {"huge.png"}, 1, "a FLIC file holds at most 65535 x 65535"},
      {"truncated PNG", {"cut.png"}, 1, "cut.png: the PNG is damaged or cut short"},
      {"no frames", {"none%04d.png"}, 1, "no file matches the pattern"},
      {"frames of different sizes",
       {"one.png", "other.png"},
       1,
       "every frame must have the same size"},
      {"too many frames", {"slow.gif"}, 1, "a FLIC file holds at most 65,535"},
      {"not PNG frames", {"one.png", "good.gif"}, 1, "not a PNG"},
      {"GIF past the picture limit", {"wide.gif"}, 1, "--max-pixels N lifts it"},
      {"PNG past the picture limit", {"big.png"}, 1, "--max-pixels N lifts it"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"encode"};
    // Names without a slash are taken to be in the test's folder, patterns included, which keeps
    // the table short.
    for (const std::string& a : c.arguments)
      args.push_back(a.find('/') == std::string::npos ? out / a : a);
    args.push_back(out / "never.flc");
    const RunResult r = runFlic(args);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    // All cases share one output name, so a file left by one would also fail those after it.
    EXPECT_FALSE(fileExists(out / "never.flc")) << c.name;
  }

  struct Usage {
    std::vector<std::string> arguments;
    std::string message;
  };
  // The inputs are good samples, so the refusal has to come from the command line. That is status
  // 2, where the bad files above give 1.
  const Usage usages[] = {
      {{"encode", input("looped.flc"), out / "x.gif"}, "must be named OUT.flc or OUT.fli"},
      {{"encode", "--profile", "tiny", input("looped.flc"), out / "x.flc"},
       "--profile is smallest or compatible"},
      {{"encode", "--fps", "0", input("looped.flc"), out / "x.flc"},
       "--fps needs frames per second"},
      {{"encode", "--aspect", "6", input("looped.flc"), out / "x.flc"}, "--aspect needs X:Y"},
      {{"encode", "--exact", input("looped.flc"), out / "x.flc"}, "--exact is for FLI files"},
      {{"encode", input("looped.flc")}, "needs IN... and OUT.flc or OUT.fli"},
  };
  for (const Usage& u : usages) {
    const RunResult r = runFlic(u.arguments);
    EXPECT_EQ(r.status, 2) << u.message << ": " << r.err;
    EXPECT_NE(r.err.find(u.message), std::string::npos) << r.err;
    EXPECT_FALSE(fileExists(out / "x.flc"));
  }
}

}  // namespace
