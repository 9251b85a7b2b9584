// The files the benchmarks decode: one per kind of input and picture size,
// made by our own encoder from synthetic scenes, plus the largest real
// files of the corpus (read where they lie, never copied).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FlicEncoder.h"
#include "FlicLayout.h"

enum class InputKind {
  ByteRun,      // every frame one BYTE_RUN chunk of a scrolling scene
  Copy,         // every frame one FLI_COPY chunk
  DeltaFli,     // FLI file: frame 1 byte run, then DELTA_FLI frames of sprites
  DeltaFlc,     // FLC file: frame 1 byte run, then DELTA_FLC frames with skip words
  PaletteOnly,  // frame 1 byte run, then one COLOR_256 chunk per frame
  ZeroChunks,   // frame 1 byte run, then frames without chunks
  Black,        // every frame one BLACK chunk
  Corpus,       // a real file
};

struct InputRecipe {
  std::string name;  // "<kind>/<width>x<height>" or "corpus/<file>"
  InputKind kind = InputKind::ByteRun;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t frames = 0;
  std::string path;  // corpus files only
};

struct Input {
  InputRecipe recipe;
  Bytes bytes;
  FlicLayout layout;
  std::string error;  // empty when the input is usable
};

std::vector<InputRecipe> generatedInputs();

// The `count` largest files under `directory` whose header names a picture
// and at least two frames; empty (with a note in `note`) when the
// directory is absent.
std::vector<InputRecipe> corpusInputs(const std::string& directory, std::size_t count,
                                      std::string& note);

Bytes generateInput(const InputRecipe& recipe);

// The input, generated or read on first use. Only the input asked for last
// is kept, so that large files do not pile up across benchmarks.
std::shared_ptr<const Input> loadInput(const InputRecipe& recipe);
