// flic_tool_inputs DIR: writes the generated inputs of the tool benchmark
// (tool_bench.py) into DIR, the same bytes on every run:
//
//   mixed-640x480.flc         200 frames of sprites over a still background,
//                             each frame DELTA_FLC, BYTE_RUN, FLI_COPY or a
//                             new palette with a delta, chosen by a seeded
//                             generator
//   byterun-copy-1280x1024.flc 100 frames of a scrolling scene, BYTE_RUN and
//                             FLI_COPY frames in turn
//   slope-<K>.flc             640x480, 200 frames: frame 1 a picture, then
//                             DELTA_FLC frames that change exactly K bytes
//                             each (K = 0, 64, 1024, 16384, 76800)
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "FlicEncoder.h"
#include "SyntheticScenes.h"
#include "decode/ChunkTypes.h"

namespace {

constexpr std::uint32_t kSeed = 14;  // fixed: every run writes the same files

void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
  std::printf("%s: %zu bytes\n", path.c_str(), bytes.size());
}

Bytes mixed() {
  constexpr std::uint32_t width = 640, height = 480, frames = 200;
  FlicEncoder encoder(true, width, height, 40);
  const Scene scene(SceneStyle::Sprites, width, height);
  std::minstd_rand random(kSeed);
  std::uint8_t palette[768];
  std::vector<std::uint8_t> previous(std::size_t{width} * height), current(previous.size());
  std::uint32_t shift = 0;
  for (std::uint32_t f = 0; f < frames; ++f) {
    scene.render(f, current.data());
    encoder.beginFrame();
    const std::uint32_t pick = f == 0 ? 0 : static_cast<std::uint32_t>(random() % 10);
    if (f == 0 || pick == 9) {  // a new palette now and then (colour cycling)
      makePalette(shift++, palette);
      encoder.addChunk(COLOR_256, encodeColor(palette, false));
    }
    if (f == 0 || pick == 0)
      encoder.addChunk(BYTE_RUN, encodeByteRun(current.data(), width, height));
    else if (pick == 1)
      encoder.addChunk(FLI_COPY, encodeCopy(current.data(), width, height));
    else
      encoder.addChunk(DELTA_FLC, encodeDeltaFlc(previous.data(), current.data(), width, height));
    encoder.endFrame();
    std::swap(previous, current);
  }
  return encoder.finish();
}

Bytes byteRunAndCopy() {
  constexpr std::uint32_t width = 1280, height = 1024, frames = 100;
  FlicEncoder encoder(true, width, height, 40);
  const Scene scene(SceneStyle::Scrolling, width, height);
  std::uint8_t palette[768];
  makePalette(0, palette);
  std::vector<std::uint8_t> picture(std::size_t{width} * height);
  for (std::uint32_t f = 0; f < frames; ++f) {
    scene.render(f, picture.data());
    encoder.beginFrame();
    if (f == 0) encoder.addChunk(COLOR_256, encodeColor(palette, false));
    if (f % 2 == 0)
      encoder.addChunk(BYTE_RUN, encodeByteRun(picture.data(), width, height));
    else
      encoder.addChunk(FLI_COPY, encodeCopy(picture.data(), width, height));
    encoder.endFrame();
  }
  return encoder.finish();
}

// Each frame changes `changed` bytes in one run of consecutive pixels (in
// row order) that starts at a random place: every changed byte takes a
// value it did not have.
Bytes slope(std::uint32_t changed) {
  constexpr std::uint32_t width = 640, height = 480, frames = 200;
  FlicEncoder encoder(true, width, height, 40);
  const Scene scene(SceneStyle::Sprites, width, height);
  std::minstd_rand random(kSeed + changed);
  std::uint8_t palette[768];
  makePalette(0, palette);
  std::vector<std::uint8_t> previous(std::size_t{width} * height), current(previous.size());
  scene.render(0, current.data());
  for (std::uint32_t f = 0; f < frames; ++f) {
    encoder.beginFrame();
    if (f == 0) {
      encoder.addChunk(COLOR_256, encodeColor(palette, false));
      encoder.addChunk(BYTE_RUN, encodeByteRun(current.data(), width, height));
    } else {
      current = previous;
      const std::size_t start = random() % (current.size() - changed + 1);
      for (std::size_t i = start; i < start + changed; ++i) current[i] ^= 0x40;
      encoder.addChunk(DELTA_FLC, encodeDeltaFlc(previous.data(), current.data(), width, height));
    }
    encoder.endFrame();
    previous = current;
  }
  return encoder.finish();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: flic_tool_inputs DIR\n");
    return 2;
  }
  try {
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    writeFile(dir / "mixed-640x480.flc", mixed());
    writeFile(dir / "byterun-copy-1280x1024.flc", byteRunAndCopy());
    for (const std::uint32_t changed : {0u, 64u, 1024u, 16384u, 76800u})
      writeFile(dir / ("slope-" + std::to_string(changed) + ".flc"), slope(changed));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "flic_tool_inputs: %s\n", e.what());
    return 1;
  }
  return 0;
}
