#include "SampleFiles.h"

#include <cstdio>
#include <stdexcept>

#include "support/FlicBuilder.h"

namespace {

using Image = std::vector<std::uint8_t>;

// BYTE_RUN: per row an (ignored) packet count byte, then packets: a
// positive count replicates the next byte, a negative one copies -count
// literal bytes.
Bytes byteRun(const Image& image, std::uint32_t width, std::uint32_t height) {
  Bytes out;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* row = image.data() + y * width;
    out.u8(0);
    std::uint32_t x = 0;
    while (x < width) {
      std::uint32_t run = 1;
      while (x + run < width && row[x + run] == row[x] && run < 127) ++run;
      if (run >= 3) {
        out.s8(static_cast<std::int32_t>(run)).u8(row[x]);
        x += run;
        continue;
      }
      // Literals up to the next run of three.
      std::uint32_t n = 0;
      while (x + n < width && n < 127) {
        if (x + n + 2 < width && row[x + n] == row[x + n + 1] && row[x + n] == row[x + n + 2])
          break;
        ++n;
      }
      out.s8(-static_cast<std::int32_t>(n));
      for (std::uint32_t i = 0; i < n; ++i) out.u8(row[x + i]);
      x += n;
    }
  }
  return out;
}

// A colour packet list that sets entries first..first+count-1.
Bytes colours(std::uint32_t first, const std::vector<std::array<std::uint8_t, 3>>& rgb) {
  Bytes out;
  out.u16(1).u8(first).u8(static_cast<std::uint32_t>(rgb.size()) & 0xFF);
  for (const auto& c : rgb) out.rgb(c[0], c[1], c[2]);
  return out;
}

// The reference state a file's chunks are applied to.
struct Model {
  std::uint32_t width;
  std::uint32_t height;
  Image image;
  std::array<std::uint8_t, 768> palette{};

  Model(std::uint32_t w, std::uint32_t h) : width(w), height(h), image(w * h, 0) {}
  void setColours(std::uint32_t first, const std::vector<std::array<std::uint8_t, 3>>& rgb,
                  bool sixBit) {
    for (std::size_t i = 0; i < rgb.size(); ++i)
      for (std::size_t c = 0; c < 3; ++c)
        palette[3 * (first + i) + c] =
            static_cast<std::uint8_t>(sixBit ? rgb[i][c] << 2 : rgb[i][c]);
  }
  ExpectedFrame snapshot() const { return ExpectedFrame{image, palette}; }
};

std::vector<std::array<std::uint8_t, 3>> basePalette(bool sixBit) {
  std::vector<std::array<std::uint8_t, 3>> out;
  for (std::uint32_t i = 0; i < 16; ++i) {
    const auto level = [&](std::uint32_t v) {
      return static_cast<std::uint8_t>(sixBit ? v % 64 : v % 256);
    };
    out.push_back({level(i * 37 + 11), level(i * 91 + 3), level(255 - i * 13)});
  }
  return out;
}

// Frame k of the loop samples: stripes of indices 1..3 and a 3 x 3 block
// of index 4 + k, placed by k, so that every frame differs.
Image loopPicture(std::uint32_t k, std::uint32_t width, std::uint32_t height) {
  Image image(width * height);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      image[y * width + x] = static_cast<std::uint8_t>((x / 4 + y) % 3 + 1);
  for (std::uint32_t y = 2; y < 5; ++y)
    for (std::uint32_t x = 3 * k; x < 3 * k + 3 && x < width; ++x)
      image[y * width + x] = static_cast<std::uint8_t>(4 + k);
  return image;
}

Sample loopSample(const std::string& name, std::uint32_t frames, bool ring, std::uint16_t flags) {
  Sample s;
  s.name = name;
  s.width = 16;
  s.height = 8;
  s.delayMs = 50;
  Model model(s.width, s.height);
  std::vector<Bytes> records;
  for (std::uint32_t k = 1; k <= frames; ++k) {
    model.image = loopPicture(k, s.width, s.height);
    std::vector<Bytes> chunks;
    if (k == 1) {
      chunks.push_back(chunk(COLOR_256, colours(0, basePalette(false))));
      model.setColours(0, basePalette(false), false);
    }
    chunks.push_back(chunk(BYTE_RUN, byteRun(model.image, s.width, s.height)));
    records.push_back(frame(chunks));
    s.frames.push_back(model.snapshot());
  }
  if (ring)  // turns the last frame back into frame 1
    records.push_back(
        frame({chunk(BYTE_RUN, byteRun(loopPicture(1, s.width, s.height), s.width, s.height))}));
  s.bytes = flicFile({.frames = static_cast<std::uint16_t>(frames),
                      .width = static_cast<std::uint16_t>(s.width),
                      .height = static_cast<std::uint16_t>(s.height),
                      .flags = flags,
                      .speed = s.delayMs},
                     records);
  return s;
}

// Six frames with what a GIF writer must handle: a small change written as
// a delta, unchanged frames, a palette change with no pixel change, and a
// new whole picture.
Sample animSample(bool fli) {
  Sample s;
  s.name = fli ? "anim.fli" : "anim.flc";
  s.fli = fli;
  s.width = 24;
  s.height = 12;
  s.delayMs = fli ? 71 : 66;  // FLI: speed 5 in 1/70 s
  s.fliSpeed = fli ? 5 : 0;
  s.aspectX = fli ? 0 : 6;
  s.aspectY = fli ? 0 : 5;
  const std::uint16_t colourChunk = fli ? COLOR_64 : COLOR_256;
  Model model(s.width, s.height);
  std::vector<Bytes> records;

  // 1: palette and stripes.
  for (std::uint32_t y = 0; y < s.height; ++y)
    for (std::uint32_t x = 0; x < s.width; ++x)
      model.image[y * s.width + x] = static_cast<std::uint8_t>((x + 2 * y) % 4 + 1);
  model.setColours(0, basePalette(fli), fli);
  records.push_back(frame({chunk(colourChunk, colours(0, basePalette(fli))),
                           chunk(BYTE_RUN, byteRun(model.image, s.width, s.height))}));
  s.frames.push_back(model.snapshot());

  // 2: a 4 x 3 block of index 9 at column 4, rows 3-5, as a DELTA_FLC in
  // FLC files (line count, then per line: [skip word], packet count, packets
  // of column skip and word count) and a BYTE_RUN in FLI files.
  for (std::uint32_t y = 3; y < 6; ++y)
    for (std::uint32_t x = 4; x < 8; ++x) model.image[y * s.width + x] = 9;
  if (fli) {
    records.push_back(frame({chunk(BYTE_RUN, byteRun(model.image, s.width, s.height))}));
  } else {
    Bytes delta;
    delta.u16(3);
    for (std::uint32_t line = 0; line < 3; ++line) {
      if (line == 0) delta.s16(-3);  // skip rows 0-2
      delta.u16(1).u8(4).s8(2).bytes({9, 9, 9, 9});
    }
    records.push_back(frame({chunk(DELTA_FLC, delta)}));
  }
  s.frames.push_back(model.snapshot());

  // 3: nothing changes.
  records.push_back(frame({}));
  s.frames.push_back(model.snapshot());

  // 4: entry 2 gets a new colour; the pixels stay.
  const std::vector<std::array<std::uint8_t, 3>> newColour = {
      {fli ? std::uint8_t{63} : std::uint8_t{250}, 0, 0}};
  model.setColours(2, newColour, fli);
  records.push_back(frame({chunk(colourChunk, colours(2, newColour))}));
  s.frames.push_back(model.snapshot());

  // 5: nothing changes.
  records.push_back(frame({}));
  s.frames.push_back(model.snapshot());

  // 6: a new picture everywhere.
  for (std::uint32_t y = 0; y < s.height; ++y)
    for (std::uint32_t x = 0; x < s.width; ++x)
      model.image[y * s.width + x] = static_cast<std::uint8_t>(10 + (x * y) % 5);
  records.push_back(frame({chunk(BYTE_RUN, byteRun(model.image, s.width, s.height))}));
  s.frames.push_back(model.snapshot());

  s.bytes = flicFile({.magic = fli ? FLI_MAGIC : FLC_MAGIC,
                      .frames = 6,
                      .width = static_cast<std::uint16_t>(s.width),
                      .height = static_cast<std::uint16_t>(s.height),
                      .speed = fli ? 5u : s.delayMs,
                      .aspectX = static_cast<std::uint16_t>(s.aspectX),
                      .aspectY = static_cast<std::uint16_t>(s.aspectY)},
                     records);
  return s;
}

// One frame with a postage stamp of 8 x 5 raw pixels (FPS_COPY).
Sample stampSample() {
  Sample s = loopSample("stamp.flc", 1, false, 0);
  s.stampWidth = 8;
  s.stampHeight = 5;
  Bytes payload;
  payload.u16(s.stampHeight).u16(s.stampWidth).u16(1).u32(6 + 40).u16(FPS_COPY);
  for (std::uint32_t i = 0; i < 40; ++i) {
    s.stamp.push_back(static_cast<std::uint8_t>((i * 29) % 216));
    payload.u8(s.stamp.back());
  }
  Bytes colour = chunk(COLOR_256, colours(0, basePalette(false)));
  Bytes image = chunk(BYTE_RUN, byteRun(s.frames[0].indices, s.width, s.height));
  s.bytes = flicFile({.frames = 1, .width = 16, .height = 8, .speed = s.delayMs},
                     {frame({colour, chunk(PSTAMP, payload), image})});
  return s;
}

Sample damagedSample() {
  Sample s = loopSample("damaged.flc", 4, false, 0);
  // Frame 3's type word, 4 bytes into its header.
  std::size_t at = 128;
  for (int k = 0; k < 2; ++k)
    at += static_cast<std::uint32_t>(s.bytes[at]) | static_cast<std::uint32_t>(s.bytes[at + 1])
                                                        << 8;
  s.bytes[at + 4] ^= 0x01;
  s.frames.resize(2);  // what decodes before it
  return s;
}

Sample damagedFirstSample() {
  Sample s = loopSample("damaged-first.flc", 3, false, 0);
  s.bytes[128 + 4] ^= 0x01;  // frame 1's type word
  s.frames.clear();
  return s;
}

Sample cut(const Sample& from, const std::string& name, std::size_t keep, std::uint32_t frames) {
  Sample s = from;
  s.name = name;
  s.bytes.resize(keep);
  s.frames.resize(frames);
  return s;
}

Sample emptyImageSample() {
  Sample s;
  s.name = "empty-image.flc";
  s.bytes = flicFile({.frames = 1, .width = 0, .height = 0}, {frame({})});
  return s;
}

Sample notFlicSample() {
  Sample s;
  s.name = "not-flic.txt";
  const std::string text = "This is a text file, not an animation.\n";
  s.bytes.assign(text.begin(), text.end());
  return s;
}

std::vector<Sample> makeSamples() {
  std::vector<Sample> all;
  all.push_back(loopSample("looped.flc", 3, true, 3));
  all.push_back(loopSample("unlooped.flc", 3, false, 0));
  all.push_back(loopSample("still.flc", 1, false, 0));
  all.push_back(loopSample("still-ring.flc", 1, true, 3));
  all.push_back(animSample(false));
  all.push_back(animSample(true));
  all.push_back(stampSample());
  all.push_back(damagedSample());
  all.push_back(damagedFirstSample());
  const Sample looped = all[0];
  all.push_back(cut(looped, "cut-header.flc", 100, 0));
  // Frame 1 whole, frame 2 cut short: frame 3's header is missing.
  const std::size_t frame1Size = static_cast<std::uint32_t>(looped.bytes[128]) |
                                 static_cast<std::uint32_t>(looped.bytes[129]) << 8;
  // Frame 2 decodes only in part, so only frame 1 is given.
  all.push_back(cut(looped, "cut-frames.flc", 128 + frame1Size + 30, 1));
  all.push_back(emptyImageSample());
  all.push_back(notFlicSample());
  return all;
}

}  // namespace

std::vector<std::uint8_t> Sample::rgb(std::uint32_t frame) const {
  const ExpectedFrame& f = frames.at(frame - 1);
  std::vector<std::uint8_t> out;
  out.reserve(f.indices.size() * 3);
  for (const std::uint8_t index : f.indices)
    for (std::size_t c = 0; c < 3; ++c) out.push_back(f.palette[3 * index + c]);
  return out;
}

const std::vector<Sample>& samples() {
  static const std::vector<Sample> all = makeSamples();
  return all;
}

const Sample& sampleNamed(const std::string& name) {
  for (const Sample& s : samples())
    if (s.name == name) return s;
  throw std::runtime_error("no sample named " + name);
}

void writeSamples(const std::string& folder) {
  for (const Sample& s : samples()) {
    const std::string path = folder + "/" + s.name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throw std::runtime_error("cannot write " + path);
    const bool ok = std::fwrite(s.bytes.data(), 1, s.bytes.size(), file) == s.bytes.size();
    if (std::fclose(file) != 0 || !ok) throw std::runtime_error("cannot write " + path);
  }
}
