// Decodes files the way every WIC program does: the imaging factory from
// CoCreateInstance, a decoder from CreateDecoderFromFilename or
// CreateDecoderFromStream (the codec found by its registered patterns,
// never named), and compares what it serves with what flic wrote.
//
//   wic_factory_check MANIFEST   one file per line, tab-separated:
//     file  expected.rgb  frames  whole  compared  problem  stamp.rgb|-  width  height
//   frames: the header's count; whole: how many frames flic serves (all,
//   those before the problem, or frame 1 alone, as far as the file goes,
//   when the file cuts it short); compared: how many of those are in
//   expected.rgb, flic's RGB (the rest are only decoded); problem: none,
//   damaged, ends_inside or ends_before (frame whole + 1 is refused),
//   unreadable (flic cannot open it, or it is not FLIC) or too_large (more
//   pixels than the codec serves): the codec must not take it.
//   wic_factory_check --absent FILE   no decoder is found for FILE.
//
// Files on even lines go by name, on odd lines by stream, so both ways are
// taken. Answers 0 when every check held.
#include <chrono>
#include <sstream>

#include "WicTestSupport.h"
#include "wic/FlicWicIds.h"

using namespace wic_test;

namespace {

// Borrowed from main, which sets it before the manifest loop and keeps the owning reference;
// checkDecoderInfo uses it to make a stream of its own. It stays null in --absent mode, where
// checkDecoderInfo is not reached.
IWICImagingFactory* infoFactory = nullptr;

// One manifest line after parse. The first whole frames must decode, the first compared of those
// are also matched against the expected file, and frame whole + 1, if the decoder counts that
// many, must be refused.
struct Entry {
  std::string file;
  std::string expected;
  std::uint32_t frames = 0;
  std::uint32_t whole = 0;
  std::uint32_t compared = 0;
  std::string problem;
  std::string stamp;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Splits the line at tabs and stops at the first field that is missing, answering false. The
// numbers go through strings first, so nothing is converted until all nine fields are there.
bool parse(const std::string& line, Entry& entry) {
  std::istringstream fields(line);
  std::string frames, whole, compared, width, height;
  if (!std::getline(fields, entry.file, '\t') || !std::getline(fields, entry.expected, '\t') ||
      !std::getline(fields, frames, '\t') || !std::getline(fields, whole, '\t') ||
      !std::getline(fields, compared, '\t') || !std::getline(fields, entry.problem, '\t') ||
      !std::getline(fields, entry.stamp, '\t') || !std::getline(fields, width, '\t') ||
      !std::getline(fields, height, '\t'))
    return false;
  entry.frames = static_cast<std::uint32_t>(std::stoul(frames));
  entry.whole = static_cast<std::uint32_t>(std::stoul(whole));
  entry.compared = static_cast<std::uint32_t>(std::stoul(compared));
  entry.width = static_cast<std::uint32_t>(std::stoul(width));
  entry.height = static_cast<std::uint32_t>(std::stoul(height));
  return true;
}

// bytes and stream belong to the caller because the decoder may go on reading from them after this
// returns: the memory stream reads straight from bytes, so both have to outlive decoder. When
// opening by name they are left untouched.
HRESULT openDecoder(IWICImagingFactory* factory, const std::wstring& path, bool byStream,
                    std::vector<std::uint8_t>& bytes, Held<IWICStream>& stream,
                    Held<IWICBitmapDecoder>& decoder) {
  if (!byStream)
    return factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                              WICDecodeMetadataCacheOnDemand, decoder.put());
  if (!readFile(path, bytes)) return E_FAIL;
  HRESULT result = factory->CreateStream(stream.put());
  if (FAILED(result)) return result;
  // An empty vector's data() may be null, so an empty file is handed over as a valid address with
  // length 0. What is then tested is the search for a codec, not the handling of a null pointer.
  static BYTE empty = 0;
  result = stream->InitializeFromMemory(bytes.empty() ? &empty : bytes.data(),
                                        static_cast<DWORD>(bytes.size()));
  if (FAILED(result)) return result;
  return factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                          decoder.put());
}

// Tells the FLIC codec from any other that WIC may pick, by the container format it reports.
// decoder must not be null, so callers look at the HRESULT of the opening first.
bool isOurs(IWICBitmapDecoder* decoder) {
  GUID format{};
  return SUCCEEDED(decoder->GetContainerFormat(&format)) &&
         IsEqualGUID(format, kFlicContainerFormat);
}

// The error owed for the first frame that cannot be served: a file that stops before the frame
// lacks it, while damaged and ends_inside mean the frame is there but bad.
HRESULT refusalFor(const std::string& problem) {
  return problem == "ends_before" ? WINCODEC_ERR_FRAMEMISSING : WINCODEC_ERR_BADIMAGE;
}

// Walks the frames in order and then asks for the one that must fail. With 10 frames in the
// header, whole 4 and compared 2, indices 0 and 1 are matched byte for byte, 2 and 3 are only
// fetched and checked for size and format, and index 4, frame 5, must be refused.
void checkFrames(IWICImagingFactory* factory, IWICBitmapDecoder* decoder, const Entry& entry,
                 const std::string& label) {
  UINT count = 0;
  expect(decoder->GetFrameCount(&count), S_OK, label + ": GetFrameCount");
  check(count == entry.frames,
        label + ": " + std::to_string(count) + " frames, flic: " + std::to_string(entry.frames));

  // flic's frames are read one at a time: a corpus file's may not fit a
  // 32-bit process whole.
  std::FILE* expected = nullptr;
  // The file is opened only when something is to be compared. With compared 0 the pointer stays
  // null, and the loop moves on before its fread for every index.
  if (entry.compared != 0 &&
      (expected = _wfopen(windowsPath(entry.expected).c_str(), L"rb")) == nullptr) {
    fail(label + ": cannot read " + entry.expected);
    return;
  }
  // Three bytes a pixel, multiplied as size_t: 320 by 200 gives 192000 bytes a frame.
  const std::size_t frameBytes = std::size_t{entry.width} * entry.height * 3;
  std::vector<std::uint8_t> want(frameBytes);
  // Bounded by count as well, so a decoder that reports too few frames is faulted once above and
  // not again for each frame it lacks.
  for (UINT index = 0; index < entry.whole && index < count; ++index) {
    const std::string at = label + " frame " + std::to_string(index + 1);
    Held<IWICBitmapFrameDecode> frame;
    // Leaves the loop instead of the function, so that the expected file is still closed and the
    // refused frame still tried.
    if (!expect(decoder->GetFrame(index, frame.put()), S_OK, at + ": GetFrame")) break;
    UINT width = 0;
    UINT height = 0;
    frame->GetSize(&width, &height);
    // want is sized from the manifest, so a frame of another size has nothing to be compared with.
    if (!check(width == entry.width && height == entry.height, at + ": size")) break;
    WICPixelFormatGUID format{};
    frame->GetPixelFormat(&format);
    check(IsEqualGUID(format, GUID_WICPixelFormat8bppIndexed), at + ": not 8bpp indexed");
    if (index >= entry.compared) continue;
    // The expected file is read straight through without seeking, so each compared frame has to
    // take exactly its own frameBytes, in order. Skipping one would shift all that follow.
    if (!check(std::fread(want.data(), 1, frameBytes, expected) == frameBytes,
               at + ": flic wrote fewer frames than it called whole"))
      break;
    std::vector<std::uint8_t> rgb;
    // The same frame is read in two ways, through its own palette here and through WIC's converter
    // below, so a failure in only one of them points to the palette or to the conversion.
    if (expect(indexedToRgb(factory, frame.get(), rgb), S_OK, at + ": palette and pixels"))
      check(rgb == want, at + ": indexed pixels differ from flic's");
    bool opaque = false;
    if (expect(convertedToRgb(factory, frame.get(), rgb, opaque), S_OK, at + ": to 32bppBGRA")) {
      check(rgb == want, at + ": 32bppBGRA pixels differ from flic's");
      check(opaque, at + ": 32bppBGRA not opaque");
    }
  }
  if (expected != nullptr) std::fclose(expected);
  // whole counts frames from 1 and GetFrame from 0, so whole itself is the index of the first
  // frame that must fail. When whole equals count there is no such frame.
  if (entry.whole < count) {
    Held<IWICBitmapFrameDecode> frame;
    expect(decoder->GetFrame(entry.whole, frame.put()), refusalFor(entry.problem),
           label + " frame " + std::to_string(entry.whole + 1) + " (" + entry.problem + ")");
  }
}

void checkThumbnail(IWICImagingFactory* factory, IWICBitmapDecoder* decoder, const Entry& entry,
                    const std::string& label) {
  Held<IWICBitmapSource> thumbnail;
  const HRESULT result = decoder->GetThumbnail(thumbnail.put());
  // A dash says that flic found no stamp. The decoder must then answer with this exact code;
  // another failure does not pass.
  if (entry.stamp == "-") {
    expect(result, WINCODEC_ERR_CODECNOTHUMBNAIL, label + ": thumbnail without a stamp");
    return;
  }
  if (!expect(result, S_OK, label + ": GetThumbnail")) return;
  std::vector<std::uint8_t> want;
  if (!readFile(windowsPath(entry.stamp), want)) {
    fail(label + ": cannot read " + entry.stamp);
    return;
  }
  std::vector<std::uint8_t> rgb;
  // The vectors are compared with their lengths, so a thumbnail with more or fewer pixels than the
  // stamp fails too.
  if (expect(indexedToRgb(factory, thumbnail.get(), rgb), S_OK, label + ": thumbnail pixels"))
    check(rgb == want, label + ": thumbnail differs from flic's stamp");
}

// What WIC reads of the registration, through the decoder found.
void checkDecoderInfo(IWICBitmapDecoder* decoder) {
  Held<IWICBitmapDecoderInfo> info;
  if (!expect(decoder->GetDecoderInfo(info.put()), S_OK, "GetDecoderInfo")) return;
  // The three text getters share one signature, so a member pointer picks which to call. value
  // starts zeroed, so a getter that writes nothing yields an empty string, which matches none of
  // the texts below.
  const auto text =
      [&](HRESULT (STDMETHODCALLTYPE IWICBitmapDecoderInfo::*get)(UINT, WCHAR*, UINT*)) {
        WCHAR value[256] = {};
        UINT length = 0;
        (info.get()->*get)(256, value, &length);
        return std::wstring(value);
      };
  check(text(&IWICBitmapDecoderInfo::GetFriendlyName) == L"FLIC Decoder", "friendly name");
  check(text(&IWICBitmapDecoderInfo::GetFileExtensions) == L".fli,.flc,.cel", "file extensions");
  check(text(&IWICBitmapDecoderInfo::GetMimeTypes) == L"video/x-flic", "MIME types");
  GUID format{};
  info->GetContainerFormat(&format);
  check(IsEqualGUID(format, kFlicContainerFormat), "the registered container format");
  // wine answers E_NOTIMPL to these two; scripts/test-wic.sh reads the
  // values from the registry.
  BOOL supported = FALSE;
  const HRESULT animation = info->DoesSupportAnimation(&supported);
  check(animation == E_NOTIMPL || (animation == S_OK && supported), "animation not registered");
  const HRESULT multiframe = info->DoesSupportMultiframe(&supported);
  check(multiframe == E_NOTIMPL || (multiframe == S_OK && supported),
        "several frames not registered");
  // Room for four although one is expected, so that a registration with extra formats shows up in
  // count.
  GUID formats[4] = {};
  UINT count = 0;
  info->GetPixelFormats(4, formats, &count);
  check(count == 1 && IsEqualGUID(formats[0], GUID_WICPixelFormat8bppIndexed),
        "the registered pixel formats");
  BOOL matches = FALSE;
  Held<IWICStream> plain;
  // Eight characters of text and eight zero bytes. The array is not const because
  // InitializeFromMemory takes a plain BYTE pointer.
  static BYTE notFlic[16] = {'n', 'o', 't', ' ', 'F', 'L', 'I', 'C'};
  if (SUCCEEDED(infoFactory->CreateStream(plain.put())) &&
      SUCCEEDED(plain->InitializeFromMemory(notFlic, sizeof notFlic)))
    info->MatchesPattern(plain.get(), &matches);
  check(!matches, "the registered patterns match text");
}

// Runs one manifest entry from opening to thumbnail. Later checks need a decoder that is ours, so
// the function returns as soon as that fails.
void checkEntry(IWICImagingFactory* factory, const Entry& entry, bool byStream) {
  const std::string label = entry.file + (byStream ? " (stream)" : " (file name)");
  // The order of these three matters: they are destroyed in reverse, so the decoder lets go first,
  // then the stream, and the bytes under both go last.
  std::vector<std::uint8_t> bytes;
  Held<IWICStream> stream;
  Held<IWICBitmapDecoder> decoder;
  const HRESULT opened =
      openDecoder(factory, windowsPath(entry.file), byStream, bytes, stream, decoder);
  if (entry.problem == "unreadable" || entry.problem == "too_large") {
    // Another codec may take the file; only ours must not. FAILED is tested first because a failed
    // opening may leave no decoder to ask.
    check(FAILED(opened) || !isOurs(decoder.get()), label + ": taken by the FLIC codec");
    return;
  }
  if (!expect(opened, S_OK, label + ": no decoder")) return;
  if (!check(isOurs(decoder.get()), label + ": decoded by another codec")) return;
  // The registration is the same for every file, so it is checked once, with the first decoder
  // that proves to be ours.
  static bool infoChecked = false;
  if (!infoChecked) {
    infoChecked = true;
    checkDecoderInfo(decoder.get());
  }
  checkFrames(factory, decoder.get(), entry, label);
  checkThumbnail(factory, decoder.get(), entry, label);
}

// Passes when nothing opens the file or when another codec does; the line naming the error is
// printed only in the first case. The result is the exit status.
int checkAbsent(IWICImagingFactory* factory, const std::string& file) {
  Held<IWICBitmapDecoder> decoder;
  const HRESULT opened =
      factory->CreateDecoderFromFilename(windowsPath(file).c_str(), nullptr, GENERIC_READ,
                                         WICDecodeMetadataCacheOnDemand, decoder.put());
  check(FAILED(opened) || !isOurs(decoder.get()), file + ": still decoded by the FLIC codec");
  if (FAILED(opened)) std::printf("no decoder for %s: %s\n", file.c_str(), nameOf(opened).c_str());
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && !(argc == 3 && std::string(argv[1]) == "--absent")) {
    std::fprintf(stderr, "usage: wic_factory_check MANIFEST | --absent FILE\n");
    return 2;
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 2;
  int status = 0;
  {
    // Held in an inner block so that, when the run reaches its end, the factory is released before
    // CoUninitialize.
    Held<IWICImagingFactory> factory;
    const HRESULT made = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                          IID_IWICImagingFactory, factory.putVoid());
    if (!expect(made, S_OK, "CoCreateInstance(CLSID_WICImagingFactory)")) return 1;
    if (argc == 3) return checkAbsent(factory.get(), argv[2]);
    infoFactory = factory.get();

    std::vector<std::uint8_t> listed;
    if (!readFile(windowsPath(argv[1]), listed)) {
      std::fprintf(stderr, "cannot read %s\n", argv[1]);
      return 2;
    }
    std::istringstream manifest(std::string(listed.begin(), listed.end()));
    const auto started = std::chrono::steady_clock::now();
    std::string line;
    std::size_t files = 0;
    while (std::getline(manifest, line)) {
      if (line.empty()) continue;
      Entry entry;
      if (!parse(line, entry)) {
        // A line that does not parse counts as a failure but not as a file, so it does not disturb
        // the alternation of name and stream.
        fail("manifest line: " + line);
        continue;
      }
      // Remembered so that ok is printed only when this entry added no failure of its own,
      // whatever went wrong earlier.
      const int before = failures;
      // files starts at 0, so the first entry goes by name, the second by stream, and so on.
      checkEntry(factory.get(), entry, files % 2 == 1);
      if (failures == before)
        std::printf("ok %s (%s, %u frames)\n", entry.file.c_str(), entry.problem.c_str(),
                    entry.frames);
      ++files;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("%zu files in %.1f s, %d failures\n", files, seconds, failures);
    // A manifest without a usable entry checks nothing, so it answers 1 even with no failures.
    status = failures == 0 && files != 0 ? 0 : 1;
  }
  CoUninitialize();
  return status;
}
