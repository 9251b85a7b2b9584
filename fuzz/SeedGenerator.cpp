// Writes the seed corpora of the harnesses:
//
//   flic_fuzz_seeds OUT
//
// makes OUT/module (whole FLIC files), OUT/colour, OUT/whole_image,
// OUT/delta and OUT/stamp (decoder inputs: width, height, options byte,
// payload; see DecoderInput.h). Seeds are generated at run time, not kept.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "SeedFiles.h"

namespace {

namespace fs = std::filesystem;
using namespace seeds;

// Writes small inputs for the fuzz harnesses into one folder per harness. Everything ends in
// put(), which creates the folder, writes one file and counts it; decoder() first sets width,
// height and an options byte before the payload. main writes each whole FLIC file twice, for
// module and repair_scan, then decoderSeeds adds the decoder and encoder inputs, and the writer's
// count is printed at the end.
class Writer {
 public:
  explicit Writer(fs::path root) : out(std::move(root)) {}

  void put(const std::string& harness, const std::string& name,
           const std::vector<std::uint8_t>& bytes) {
    const fs::path dir = out / harness;
    // Succeeds without change when the folder exists, so each seed can ask for it.
    fs::create_directories(dir);
    // Opening truncates, so a second run replaces seeds of the same name; binary mode keeps
    // newline bytes as they are on Windows.
    std::ofstream file(dir / name, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    ++count;
  }

  // A decoder seed: width, height, options, payload.
  void decoder(const std::string& harness, const std::string& name, std::uint32_t width,
               std::uint32_t height, std::uint8_t options, const Bytes& payload) {
    Bytes b;
    b.u16(width).u16(height).u8(options).append(payload);
    put(harness, name, b);
  }

  int count = 0;

 private:
  fs::path out;
};

void decoderSeeds(Writer& w) {
  w.decoder("colour", "full_256", 4, 2, 0, fullPalette());
  w.decoder("colour", "packets_64", 4, 2, 1, somePackets64());
  w.decoder("colour", "two_chunks", 4, 2, 8, fullPalette().append(somePackets64()));

  w.decoder("whole_image", "black", 8, 4, 0, Bytes());
  w.decoder("whole_image", "byte_run", 8, 4, 1, byteRunRows(8, 4));
  w.decoder("whole_image", "copy", 8, 4, 2, copyRows(8, 4));
  w.decoder("whole_image", "copy_wide", 4100, 2, 2, copyRows(4100, 2));
  w.decoder("whole_image", "byte_run_wide", 5000, 2, 1, byteRunRows(5000, 2));
  // Options 7: the low two bits are 3, so black, byte run and copy run in turn, and 7 >> 3 is 0,
  // so they run once.
  w.decoder("whole_image", "all_short_reads", 8, 4, 3 | 4,
            byteRunRows(8, 4).append(copyRows(8, 4)));

  w.decoder("delta", "fli", 8, 6, 0, deltaFli());
  w.decoder("delta", "flc", 8, 6, 1, deltaFlc());
  w.decoder("delta", "fli_then_flc", 8, 6, 2, deltaFli().append(deltaFlc()));
  w.decoder("delta", "flc_negative_count", 8, 6, 1, Bytes().s16(-5).append(deltaFlc()));

  w.decoder("stamp", "copy", 8, 4, 0, stampCopy(3, 4));
  w.decoder("stamp", "brun", 8, 4, 0, stampBrun(5, 2));
  // The translation table is 256 bytes whatever the stamp's size, so this seed and the next differ
  // from the 32-pixel image only in size: 8 and 128 pixels.
  w.decoder("stamp", "xlat_smaller", 8, 4, 0, stampXlat(4, 2));
  w.decoder("stamp", "xlat_larger", 8, 4, 0, stampXlat(16, 8));
  // Options 16 gives 1 + (16 >> 3) % 3 = 3 stamps.
  w.decoder("stamp", "three_stamps", 8, 4, 16,
            stampCopy(2, 2).append(stampBrun(3, 1)).append(stampXlat(8, 4)));
  w.decoder("stamp", "unknown_type", 8, 4, 0, Bytes().u16(3).u16(3).u16(0).u32(0).u16(17));

  // Encoder: width - 1, height - 1, settings bits, frames - 1, a palette,
  // then per frame a count of changes and each change (EncodeFuzzer.cpp).
  for (std::uint32_t bits = 0; bits < 16; bits += 3) {
    // Steps of 3 give bits 0, 3, 6, 9, 12 and 15, so each of the four settings bits is seen both
    // set and clear. At 15 the stored size is 561 and 78, an image of 562 x 79.
    Bytes b;
    b.u16(bits * 37 + 6).u8(bits * 5 + 3).u8(bits).u8(5);
    for (std::uint32_t i = 0; i < 768; ++i) b.u8(i * 7 + bits);
    // Six rounds match the frame byte 5 above; each holds the count 2 and two changes of three
    // bytes.
    for (std::uint32_t k = 0; k < 6; ++k) b.u8(2).u8(k).u8(9).u8(k * 3 + bits).u8(40).u8(1).u8(7);
    w.put("encode", "settings_" + std::to_string(bits), b);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT\n", argv[0]);
    return 2;
  }
  Writer w{fs::path(argv[1])};
  for (const NamedFile& file : flicFiles()) {
    w.put("module", file.name, file.bytes);
    w.put("repair_scan", file.name, file.bytes);
  }
  decoderSeeds(w);
  std::printf("%d seeds written to %s\n", w.count, argv[1]);
  return 0;
}
