// An output file that appears only when it is complete. It is written as
// an unnamed file in the folder of the final one (O_TMPFILE), which
// vanishes with the process however it ends, and is given its name on
// commit; where the folder cannot hold an unnamed file, under a hidden
// temporary name (at most 255 bytes, whatever the final name's length)
// that a signal or a failure removes. Through a symbolic link it replaces
// the link's target (the link stays); a file it replaces keeps its mode,
// and its owner where the system allows.
//
// What is not a file is written into as the bytes come, never replaced:
// "-" (standard output), a device, a FIFO, a socket, and the names of
// descriptors (/dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N).
// There "all or nothing" cannot hold: a failure leaves what was written
// (the reader of a pipe has had it), and commit only flushes.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

struct PendingName;

class OutputFile {
 public:
  // Opens the output; throws ToolError (status 1) naming it and the
  // reason when it cannot be written (a folder, a missing or read-only
  // folder, a descriptor that is not open).
  explicit OutputFile(const std::string& finalPath);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  std::FILE* stream() { return file; }
  // The name for messages: the path, or "standard output".
  const std::string& path() const { return finalName; }
  // True when the bytes go straight to the target (see above).
  bool direct() const { return mode == Mode::direct; }

  // Writes size bytes, or throws ToolError with the reason.
  void write(const void* bytes, std::size_t size);
  // Throws ToolError "cannot write NAME: REASON" for a write that failed
  // just now (REASON from errno).
  [[noreturn]] void writeFailed() const;

  // Seals, then publishes.
  void commit();
  // Ends the writing: flushes and closes the stream and checks that every
  // byte went out; throws ToolError with the reason when one did not. The
  // file is complete but not yet under its final name.
  void seal();
  // A sealed unnamed file gets a hidden temporary name and gives up its
  // descriptor (for outputs of more files than descriptors). Throws
  // ToolError when the folder cannot take the name.
  void park();
  // Puts a sealed file under its final name, replacing what is there.
  void publish();
  // Whether a descriptor is held for the file (an unnamed one, or one
  // being written).
  bool holdsDescriptor() const { return descriptor >= 0; }

  // Removes temporary files when the process is interrupted, and lets a
  // write past the file size limit fail with its reason (EFBIG) instead
  // of killing the process.
  static void installSignalCleanup();

 private:
  enum class Mode {
    direct,   // written into: standard output, a device, a pipe
    unnamed,  // O_TMPFILE in the final folder
    named,    // a hidden temporary name beside the final one
  };
  void openUnnamed(const std::string& folder);
  void openNamed(const std::string& folder);
  void openDirect(int fromDescriptor);
  void adoptModeOfReplaced();
  void attachStream();
  void linkToTemporaryName();
  void discard();
  [[noreturn]] void fail(int reason) const;

  std::string finalName;
  std::string renamedOnto;  // finalName with its links followed
  std::string temporaryName;
  Mode mode = Mode::named;
  std::FILE* file = nullptr;
  int descriptor = -1;
  bool sealed = false;
  bool published = false;
  bool toStandardOutput = false;
  PendingName* pending = nullptr;  // temporaryName, to remove on a signal
};

// The name of a hidden temporary file in folder beside base (a name without
// '/'), ".BASE.XXXXXX" with base shortened so that the name stays within
// 255 bytes. The X are left for the caller to fill.
std::string temporaryPattern(const std::string& folder, const std::string& base);
