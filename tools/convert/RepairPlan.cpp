#include "RepairPlan.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "Animation.h"
#include "Conversion.h"
#include "InputFile.h"
#include "hostlib/ByteStream.h"
#include "hostlib/ModuleLoader.h"
#include "repair/CleanFile.h"
#include "writers/ToolError.h"

namespace {

// Repair reads the file whole; no FLIC file of this size exists, and the
// bound keeps a device or an endless pipe from filling memory.
constexpr std::size_t kLargestInput = std::size_t{1} << 30;

std::vector<std::uint8_t> readWhole(const std::string& path, const std::string& name) {
  std::FILE* file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (file == nullptr)
    throw ToolError(kExitUnreadable, name + ": cannot read it: " + std::strerror(errno));
  std::vector<std::uint8_t> bytes;
  std::uint8_t block[65536];
  bool tooLarge = false;
  for (;;) {
    const std::size_t got = std::fread(block, 1, sizeof block, file);
    if (got == 0) break;
    if (bytes.size() + got > kLargestInput) {
      tooLarge = true;
      break;
    }
    bytes.insert(bytes.end(), block, block + got);
  }
  const bool failed = std::ferror(file) != 0;
  const int error = errno;
  if (file != stdin) std::fclose(file);
  if (tooLarge)
    throw ToolError(kExitUnreadable,
                    name + ": larger than 1 GiB; repair reads files up to that size");
  if (failed) throw ToolError(kExitUnreadable, name + ": cannot read it: " + std::strerror(error));
  return bytes;
}

// BLACK, BYTE_RUN and FLI_COPY draw every pixel.
bool drawsWholePicture(const repair::ScannedFrame& frame) {
  for (const repair::ScannedChunk& chunk : frame.chunks)
    if (chunk.type == 13 || chunk.type == 15 || chunk.type == 16) return true;
  return false;
}

bool samePicture(const Picture& a, const Picture& b) {
  return a.indices == b.indices && a.palette == b.palette;
}

// How many frames the reader plays of the file as it stands, in order from
// frame 1, before it stops or comes round to frame 1.
std::uint32_t framesReaderPlays(const ModuleLoader& module,
                                std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                                const std::string& name) {
  try {
    Animation animation(module, std::make_unique<ByteStream>(std::move(bytes)), name);
    if (!animation.firstFrame().ok()) return 0;
    std::uint32_t played = 1;
    while (played < animation.info().frames && animation.step()) ++played;
    return played;
  } catch (const ToolError&) {
    return 0;
  }
}

}  // namespace

RepairPlan planRepair(const ModuleLoader& module, const std::string& path) {
  const std::string name = inputName(path);
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(readWhole(path, name));
  RepairPlan plan;
  plan.readerFrames = framesReaderPlays(module, bytes, name);
  plan.scan = repair::scanFlic(*bytes);
  plan.notes = plan.scan.notes;
  const repair::ScanResult& scan = plan.scan;
  if (!scan.flic) {
    const std::string why = plan.notes.empty() ? "not a FLIC file" : plan.notes.front();
    throw ToolError(kExitUnreadable, name + ": " + why + "; nothing to repair");
  }
  if (scan.frames.empty())
    throw ToolError(kExitUnreadable, name + ": no frame record can be trusted; nothing to repair");
  if (scan.width == 0 || scan.height == 0)
    throw ToolError(kExitUnreadable, name +
                                         ": the header gives no picture size and the frames' "
                                         "chunks do not tell it; nothing to repair");

  const std::vector<std::uint8_t> clean = repair::cleanFlic(*bytes, scan, scan.frames.size());
  if (clean.empty())
    throw ToolError(kExitUnreadable, name + ": what it holds passes 4 GiB; nothing to repair");
  Animation animation(module, std::make_unique<ByteStream>(clean), name);
  requireImage(animation);
  const std::uint32_t found = static_cast<std::uint32_t>(scan.frames.size());
  Picture picture;
  animation.read(picture);
  plan.frames.push_back(picture);
  for (std::uint32_t number = 2; number <= found; ++number) {
    if (!animation.step()) {
      plan.notes.push_back("frame " + std::to_string(number) +
                           ": the reader refuses it; it and the frames after it are dropped");
      break;
    }
    animation.read(picture);
    plan.frames.push_back(picture);
  }

  // A ring frame turns the last frame back into frame 1; the encoder writes
  // a new one, so it is not kept as a frame of its own. It is the record
  // behind the header's count of frames (records lost to damage counted
  // in), or, where the header says there is one, a last frame equal to
  // frame 1.
  const std::uint16_t headerFrames = scan.header.frames;
  const std::size_t records = static_cast<std::size_t>(found) + scan.lostBefore.size();
  const bool lastIsRing =
      plan.frames.size() >= 2 && plan.frames.size() == static_cast<std::size_t>(found) &&
      ((headerFrames > 0 && records == headerFrames + 1u) ||
       (scan.header.flags == 3 && samePicture(plan.frames.back(), plan.frames.front())));
  if (lastIsRing) {
    plan.frames.pop_back();
    plan.notes.push_back("frame " + std::to_string(found) +
                         " is the ring frame (it turns the last frame back into frame 1); a new "
                         "one is written");
  } else if (scan.header.flags == 3) {
    plan.notes.push_back(
        "the header says the file has a ring frame; none was found, a new one "
        "is written");
  }
  // Delta frames behind a lost record are drawn on the wrong picture, up to
  // the next frame that draws a whole picture.
  for (const std::size_t first : scan.lostBefore) {
    if (first == 0 || first >= plan.frames.size()) continue;
    std::size_t end = first;
    while (end < plan.frames.size() && !drawsWholePicture(scan.frames[end])) ++end;
    if (end == first) continue;
    plan.notes.push_back((end - first == 1
                              ? "frame " + std::to_string(first + 1)
                              : "frames " + std::to_string(first + 1) + "-" + std::to_string(end)) +
                         " follow a lost frame and may differ from the original");
  }
  const std::size_t kept = plan.frames.size();
  if (kept == headerFrames)
    plan.notes.push_back("header frame count " + std::to_string(headerFrames) + " kept");
  else
    plan.notes.push_back("header frame count " + std::to_string(headerFrames) + " corrected to " +
                         std::to_string(kept));
  const std::uint64_t headerSize = scan.header.size;
  if (headerSize != bytes->size())
    plan.notes.push_back("header file size " + std::to_string(headerSize) + " against the file's " +
                         std::to_string(bytes->size()) + " bytes: written exact");
  return plan;
}
