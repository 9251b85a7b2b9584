// Tells the host what the module reads, recognises FLIC streams by their
// magic and makes readers bound to a stream.
#pragma once

#include "host/VornFileAnalyzer.h"

class ByteAllocator;

class FlicFileAnalyzer final : public VornFileAnalyzer {
 public:
  FlicFileAnalyzer() = default;
  // Readers made by this analyzer take their buffers from allocator, which
  // must outlive them (a host linking the module in brings its own).
  explicit FlicFileAnalyzer(const ByteAllocator& allocator) : bufferSource(&allocator) {}
  ~FlicFileAnalyzer() = default;

  void* VORN_CALL destroy(std::uint32_t flags) override;
  std::int32_t VORN_CALL probe(VornStream* stream, const char* formatName) override;
  VornImageReader* VORN_CALL newReader(VornStream* stream) override;
  const char* VORN_CALL formatName() override;
  const char* VORN_CALL description() override;
  const char* const* VORN_CALL extensions() override;
  const char* VORN_CALL copyright() override;

 private:
  const ByteAllocator* bufferSource = nullptr;  // null: the reader's own default
};
