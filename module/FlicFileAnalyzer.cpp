/*
 * Answers the host's format queries from constant texts, checks a stream's leading bytes against
 * the signature, and makes readers using the analyzer's allocator or the system one.
 */
#include "module/FlicFileAnalyzer.h"

#include <cstring>
#include <new>

#include "host/VornStream.h"
#include "module/ModuleIdentity.h"
#include "reader/FlicHeader.h"
#include "reader/FlicImageReader.h"

namespace {
// The closing null marks the end, as extensions() returns no count.
constexpr const char* kExtensions[] = {"flc", "fli", nullptr};
constexpr std::int32_t kThisFormat = 2;
}  // namespace

// Bit 0 of flags decides: 1 or 3 also frees the memory, while 0 or 2 only runs the destructor.
void* VORN_CALL FlicFileAnalyzer::destroy(std::uint32_t flags) {
  if ((flags & 1) != 0) {
    delete this;
  } else {
    this->~FlicFileAnalyzer();
  }
  return this;
}

// A null name accepts the format unnamed; a different name answers 0 before the stream is read.
std::int32_t VORN_CALL FlicFileAnalyzer::probe(VornStream* stream, const char* name) {
  if (name != nullptr && std::strcmp(name, moduleText::kFormatName) != 0) return 0;
  // Reads from wherever the host left the stream, and leaves it there.
  std::uint8_t head[kFlicSignatureBytes];
  if (stream->read(head, sizeof head) != sizeof head) return 0;
  return isFlicSignature(head) ? kThisFormat : 0;
}

VornImageReader* VORN_CALL FlicFileAnalyzer::newReader(VornStream* stream) {
  return new (std::nothrow)
      FlicImageReader(stream, bufferSource != nullptr ? *bufferSource : ByteAllocator::system());
}

const char* VORN_CALL FlicFileAnalyzer::formatName() { return moduleText::kFormatName; }

const char* VORN_CALL FlicFileAnalyzer::description() { return moduleText::kDescription; }

const char* const* VORN_CALL FlicFileAnalyzer::extensions() { return kExtensions; }

const char* VORN_CALL FlicFileAnalyzer::copyright() { return moduleText::kCopyright; }
