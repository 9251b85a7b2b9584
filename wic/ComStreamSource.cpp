/*
 * Serves a reader's byte requests from a COM IStream, keeping a reference to it for as long as
 * this object lives. The reader's position and the stream's are tracked apart, so a seek is made
 * only when they differ.
 */
#include "wic/ComStreamSource.h"

#include <algorithm>

ComStreamSource::ComStreamSource(IStream* stream, std::uint64_t bytes)
    : HostStream(bytes), source(stream), size(bytes) {
  source->AddRef();
}

ComStreamSource::~ComStreamSource() { source->Release(); }

bool ComStreamSource::sizeOf(IStream* stream, std::uint64_t& bytes) {
  STATSTG about{};
  if (SUCCEEDED(stream->Stat(&about, STATFLAG_NONAME))) {
    bytes = about.cbSize.QuadPart;
    return true;
  }
  // Some streams answer no Stat; the end is where a seek to it lands.
  LARGE_INTEGER nowhere{};
  ULARGE_INTEGER end{};
  if (FAILED(stream->Seek(nowhere, STREAM_SEEK_END, &end))) return false;
  bytes = end.QuadPart;
  return true;
}

std::uint32_t VORN_CALL ComStreamSource::read(void* buffer, std::uint32_t count) {
  noteCall();
  // Cut to what the size leaves: at position 90 of 100, a request for 20 becomes 10, and one at or
  // past the end becomes 0.
  const auto wanted = static_cast<std::uint32_t>(
      position >= size ? 0 : std::min<std::uint64_t>(count, size - position));
  std::uint32_t delivered = 0;
  if (wanted != 0 && !readFailed) {
    if (sourcePosition != position) {
      LARGE_INTEGER to{};
      to.QuadPart = static_cast<LONGLONG>(position);
      if (FAILED(source->Seek(to, STREAM_SEEK_SET, nullptr))) readFailed = true;
      sourcePosition = position;
    }
    // An IStream may answer a read in parts.
    auto* into = static_cast<std::uint8_t*>(buffer);
    while (!readFailed && delivered < wanted) {
      ULONG got = 0;
      const HRESULT result = source->Read(into + delivered, wanted - delivered, &got);
      if (FAILED(result)) readFailed = true;
      // Keeps a count larger than asked for from running delivered past the buffer.
      got = std::min<ULONG>(got, wanted - delivered);
      if (got == 0) break;
      delivered += got;
    }
    sourcePosition += delivered;
    // The failure lasts: readFailed stays set, so later reads deliver 0 bytes without touching the
    // stream.
    if (readFailed) error = "the stream failed a read";
  }
  position += delivered;
  noteRead(buffer, count, delivered);
  return delivered;
}
