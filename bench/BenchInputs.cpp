/*
 * Lists the inputs the benchmarks run on and makes the bytes of each one when it is asked for.
 * Listing is cheap: generatedInputs and corpusInputs return recipes alone, and of a real file only
 * the header is read. loadInput turns a recipe into bytes, through generateInput or from disk,
 * walks them for their frame layout and keeps the result in one static slot keyed by the recipe's
 * name. Failures to find or read a file travel as text, in corpusInputs' note and in Input::error,
 * so a caller has to look at error before using bytes or layout.
 */
#include "BenchInputs.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <utility>

#include "SyntheticScenes.h"
#include "decode/ChunkTypes.h"

namespace {

struct KindName {
  InputKind kind;
  const char* name;
};

// Corpus has no row, because generatedInputs makes every row once per picture size. The order of
// the rows becomes the order of the benchmarks within a size.
constexpr KindName kKinds[] = {
    {InputKind::ByteRun, "byterun"},     {InputKind::Copy, "copy"},
    {InputKind::DeltaFli, "delta_fli"},  {InputKind::DeltaFlc, "delta_flc"},
    {InputKind::PaletteOnly, "palette"}, {InputKind::ZeroChunks, "zero_chunks"},
    {InputKind::Black, "black"},
};

// loadInput tells recipes apart by the name alone, so kind and size both go into it, as in
// "copy/640x480".
InputRecipe makeRecipe(const std::string& kindName, InputKind kind, std::uint32_t width,
                       std::uint32_t height, std::uint32_t frames) {
  InputRecipe s;
  s.name = kindName + "/" + std::to_string(width) + "x" + std::to_string(height);
  s.kind = kind;
  s.width = width;
  s.height = height;
  s.frames = frames;
  return s;
}

// Rejects a file shorter than the 128-byte header or without one of the two magic words. The three
// results are written only after the magic matched, so a rejected file leaves them as they were.
bool readHeader(const std::filesystem::path& path, std::uint32_t& frames, std::uint32_t& width,
                std::uint32_t& height) {
  std::ifstream file(path, std::ios::binary);
  std::array<char, 128> header{};
  if (!file.read(header.data(), header.size())) return false;
  // Little-endian 16-bit read: bytes 0x40 0x01 give 64 + 256 = 320. The step through unsigned char
  // matters where char is signed, since a byte such as 0xAF would otherwise spread its sign over
  // the upper bits.
  auto word = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(header[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(header[at + 1])) << 8;
  };
  const std::uint32_t magic = word(4);
  if (magic != FLI_MAGIC && magic != FLC_MAGIC) return false;
  frames = word(6);
  width = word(8);
  height = word(10);
  return true;
}

}  // namespace

// Seven kinds at three sizes make 21 recipes, and the four extremes bring the list to 25.
std::vector<InputRecipe> generatedInputs() {
  struct Size {
    std::uint32_t width, height, frames;
  };
  const Size sizes[] = {{320, 200, 300}, {640, 480, 200}, {1280, 1024, 200}};
  std::vector<InputRecipe> out;
  for (const Size& size : sizes)
    for (const KindName& kind : kKinds)
      out.push_back(makeRecipe(kind.name, kind.kind, size.width, size.height, size.frames));
  // The extremes get names of their own. Rows of 4000 pixels need many packets each, while at 8x8
  // there are only 64 pixels, so the fixed cost of a frame outweighs the pixel work.
  out.push_back(makeRecipe("wide_byterun", InputKind::ByteRun, 4000, 200, 200));
  out.push_back(makeRecipe("wide_delta_flc", InputKind::DeltaFlc, 4000, 200, 200));
  out.push_back(makeRecipe("tiny_byterun", InputKind::ByteRun, 8, 8, 500));
  out.push_back(makeRecipe("tiny_delta_flc", InputKind::DeltaFlc, 8, 8, 500));
  return out;
}

std::vector<InputRecipe> corpusInputs(const std::string& directory, std::size_t count,
                                      std::string& note) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (directory.empty() || !fs::is_directory(directory, error)) {
    note = "corpus directory " + directory + " is absent: no corpus benchmarks";
    return {};
  }
  // The file size is kept beside each recipe only for the sort below; the recipe itself has no
  // field for it.
  std::vector<std::pair<std::uintmax_t, InputRecipe>> found;
  for (const auto& entry : fs::recursive_directory_iterator(directory, error)) {
    if (!entry.is_regular_file()) continue;
    std::uint32_t frames = 0, width = 0, height = 0;
    if (!readHeader(entry.path(), frames, width, height)) continue;
    // moduleBenchmark has nothing to step through with fewer than two frames, and a picture
    // without area has no bytes to measure.
    if (frames < 2 || width == 0 || height == 0) continue;
    InputRecipe s;
    s.name = "corpus/" + entry.path().filename().string();
    s.kind = InputKind::Corpus;
    s.width = width;
    s.height = height;
    s.frames = frames;
    s.path = entry.path().string();
    found.emplace_back(entry.file_size(), std::move(s));
  }
  // Largest first; equal sizes fall back to the name, so that the choice does not hang on the
  // order in which the directory is walked.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second.name < b.second.name;
  });
  std::vector<InputRecipe> out;
  for (std::size_t i = 0; i < found.size() && i < count; ++i) out.push_back(found[i].second);
  return out;
}

Bytes generateInput(const InputRecipe& s) {
  const bool flc = s.kind != InputKind::DeltaFli;
  // The speed field counts milliseconds in FLC and 1/70 second in FLI, so 40 and 3 (about 43 ms)
  // are close to the same pace.
  FlicEncoder encoder(flc, s.width, s.height, flc ? 40 : 3);
  std::uint8_t palette[768];
  makePalette(0, palette);
  const bool moving = s.kind == InputKind::ByteRun || s.kind == InputKind::Copy;
  const Scene scene(moving ? SceneStyle::Scrolling : SceneStyle::Sprites, s.width, s.height);
  std::vector<std::uint8_t> previous(static_cast<std::size_t>(s.width) * s.height);
  std::vector<std::uint8_t> current(previous.size());
  for (std::uint32_t f = 0; f < s.frames; ++f) {
    encoder.beginFrame();
    // The palette goes into the first frame only and stays in force for the later ones. FLI stores
    // six bits per component, hence the other chunk type and the narrowing flag together.
    if (f == 0) encoder.addChunk(flc ? COLOR_256 : COLOR_64, encodeColor(palette, !flc));
    const bool first = f == 0;
    switch (s.kind) {
      case InputKind::ByteRun:
        scene.render(f, current.data());
        encoder.addChunk(BYTE_RUN, encodeByteRun(current.data(), s.width, s.height));
        break;
      case InputKind::Copy:
        scene.render(f, current.data());
        encoder.addChunk(FLI_COPY, encodeCopy(current.data(), s.width, s.height));
        break;
      case InputKind::DeltaFli:
      case InputKind::DeltaFlc:
        scene.render(f, current.data());
        // A delta needs a picture to start from, so frame 1 is coded whole.
        if (first) {
          encoder.addChunk(BYTE_RUN, encodeByteRun(current.data(), s.width, s.height));
        } else if (s.kind == InputKind::DeltaFli) {
          encoder.addChunk(DELTA_FLI,
                           encodeDeltaFli(previous.data(), current.data(), s.width, s.height));
        } else {
          encoder.addChunk(DELTA_FLC,
                           encodeDeltaFlc(previous.data(), current.data(), s.width, s.height));
        }
        break;
      case InputKind::PaletteOnly:
        if (first) {
          scene.render(f, current.data());
          encoder.addChunk(BYTE_RUN, encodeByteRun(current.data(), s.width, s.height));
        } else {
          makePalette(f, palette);  // colour cycling: the whole palette moves on one entry
          encoder.addChunk(COLOR_256, encodeColor(palette, false));
        }
        break;
      case InputKind::ZeroChunks:
        // Later frames get no chunk at all, but beginFrame and endFrame still write their 16-byte
        // header with a chunk count of 0.
        if (first) {
          scene.render(f, current.data());
          encoder.addChunk(BYTE_RUN, encodeByteRun(current.data(), s.width, s.height));
        }
        break;
      case InputKind::Black:
        encoder.addChunk(BLACK, Bytes{});
        break;
      // Here only to complete the switch: loadInput reads corpus files from disk and does not come
      // this way.
      case InputKind::Corpus:
        break;
    }
    encoder.endFrame();
    // Hands this frame to the next round as `previous` without copying it. Kinds that rendered
    // nothing swap too, which does no harm, since only the delta kinds read `previous`.
    std::swap(previous, current);
  }
  return encoder.finish();
}

// A failed input is kept like a good one, so asking again returns the same error without another
// read. A caller that still holds the pointer keeps its input alive after the slot has moved on.
std::shared_ptr<const Input> loadInput(const InputRecipe& s) {
  static std::shared_ptr<Input> last;
  if (last && last->recipe.name == s.name) return last;
  last.reset();  // release the previous input before making the next
  auto input = std::make_shared<Input>();
  input->recipe = s;
  if (s.kind == InputKind::Corpus) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(s.path, error);
    std::ifstream file(s.path, std::ios::binary);
    input->bytes.resize(error ? 0 : static_cast<std::size_t>(size));
    // The size error is tested first, so no read is tried when the size is unknown. On either
    // failure the layout stays empty, because the walk below is skipped.
    if (error || !file.read(reinterpret_cast<char*>(input->bytes.data()),
                            static_cast<std::streamsize>(input->bytes.size())))
      input->error = "cannot read " + s.path;
  } else {
    input->bytes = generateInput(s);
  }
  if (input->error.empty()) {
    input->layout = walkFlic(input->bytes.data(), input->bytes.size());
    if (input->layout.frames.empty()) input->error = "no frames: " + input->layout.problem;
  }
  last = input;
  return last;
}
