// What the loader's tests share: the files they read, the frames flic
// decodes for them, and pixbufs as packed RGB.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A file to load: every corpus file and every generated sample.
struct LoadCase {
  std::string name;  // the test's name
  std::string file;  // a sample's name, or a corpus file
  bool sample = false;

  std::string path() const;
};
std::vector<LoadCase> loadCases();
// Writes the generated samples into a folder of this process's own.
void writeSamplesOnce();

// The fields of a FLIC header that the tests check the loader against,
// read from the file's first 128 bytes (zero when the file is shorter).
struct HeaderInfo {
  bool fli = false;  // magic 0xAF11: speed in 1/70 s ticks, else ms
  std::uint32_t frames = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t speed = 0;
};
HeaderInfo readHeader(const std::string& path);

// `flic convert FILE - --frames K`: the RGB24 frames it wrote (whole ones)
// and its exit status.
struct Reference {
  std::vector<std::vector<std::uint8_t>> frames;
  int status = -1;
};
Reference flicFrames(const std::string& path, std::uint32_t count, std::size_t frameBytes);

// A format's name (gdk-pixbuf hands out a copy).
std::string formatName(GdkPixbufFormat* format);

// A pixbuf's pixels as packed RGB rows (no row padding).
std::vector<std::uint8_t> packedRgb(GdkPixbuf* pixbuf);

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
template <typename T>
using GRef = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

// Runs a command with extra environment entries (NAME=VALUE); answers its
// exit status and what it wrote to stderr.
struct Command {
  int status = -1;
  std::string err;
};
Command runWith(const std::vector<std::string>& environment,
                const std::vector<std::string>& command);
// The environment a program that is not instrumented needs to load this
// build's loader (the sanitizer runtime first), empty otherwise.
std::vector<std::string> uninstrumentedEnvironment();
