// The format-analyzer interface, one virtual operation per table place, in
// the host's order (see VornImageReader.h for the rules of the layout).
#pragma once

#include "host/VornAbi.h"

class VornImageReader;
class VornStream;

class VORN_INTERFACE VornFileAnalyzer {
 public:
  // Place 1: the host's deleting destructor (see VornImageReader::destroy).
  virtual void* VORN_CALL destroy(std::uint32_t flags) = 0;
  // Answers 2 when the stream holds this format, 0 otherwise.
  virtual std::int32_t VORN_CALL probe(VornStream* stream, const char* formatName) = 0;
  virtual VornImageReader* VORN_CALL newReader(VornStream* stream) {
    (void)stream;
    return nullptr;
  }
  virtual std::int32_t VORN_CALL slot4(std::uint32_t) { return 0; }
  virtual const char* VORN_CALL formatName() = 0;
  virtual std::int32_t VORN_CALL slot6() { return 0; }
  virtual const char* VORN_CALL description() { return nullptr; }
  virtual const char* const* VORN_CALL extensions() { return nullptr; }
  virtual const char* VORN_CALL copyright() { return nullptr; }
  virtual std::int32_t VORN_CALL slot10(std::uint32_t, std::uint32_t) { return 0; }
  virtual std::int32_t VORN_CALL slot11(std::uint32_t, std::uint32_t) { return 0; }
  virtual std::int32_t VORN_CALL slot12(std::uint32_t, std::uint32_t) { return 0; }
  virtual std::int32_t VORN_CALL slot13(std::uint32_t) { return 0; }
  virtual std::int32_t VORN_CALL slot14(std::uint32_t) { return 0; }

 protected:
  VornFileAnalyzer() = default;
  VornFileAnalyzer(const VornFileAnalyzer&) = default;
  VornFileAnalyzer& operator=(const VornFileAnalyzer&) = default;
  ~VornFileAnalyzer() = default;  // deleted through destroy() only
};
