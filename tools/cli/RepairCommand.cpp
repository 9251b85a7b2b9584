// flic repair: a clean, playable copy of a damaged FLIC file, re-encoded
// from every frame the scan of its bytes recovers, and checked by playing
// it through the reader module to the end and back to frame 1 before it is
// written. --dry-run (and flic check --deep) report what a repair would do.
#include <cstdio>
#include <optional>
#include <string>

#include "Cli.h"
#include "Commands.h"
#include "convert/Animation.h"
#include "convert/Conversion.h"
#include "convert/InputFile.h"
#include "convert/JsonLine.h"
#include "convert/Options.h"
#include "convert/OutputPolicy.h"
#include "convert/RepairPlan.h"
#include "convert/RunStatus.h"
#include "encode/FlicEncoder.h"
#include "hostlib/ByteStream.h"
#include "hostlib/ModuleLoader.h"
#include "writers/OutputFile.h"
#include "writers/ToolError.h"

namespace {

namespace enc = flic::encode;

bool endsWith(const std::string& text, const std::string& tail) {
  if (text.size() < tail.size()) return false;
  std::string end = text.substr(text.size() - tail.size());
  for (char& c : end) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return end == tail;
}

// The frame duration the file's speed gives, in the output's units; a
// speed that does not convert exactly (FLI ticks into FLC milliseconds) is
// rounded, and said so.
enc::Duration durationOf(const repair::ScanResult& scan, enc::Variant out, RepairPlan& plan) {
  const enc::Duration exact =
      scan.fli ? enc::Duration{scan.header.speed, 70} : enc::Duration{scan.header.speed, 1000};
  if (enc::exactSpeed(out, exact)) return exact;
  const std::uint32_t speed = enc::nearestSpeed(out, exact);
  plan.notes.push_back("frame time " + std::to_string(exact.num) + "/" + std::to_string(exact.den) +
                       " s rounded to the output's units");
  return out == enc::Variant::flc ? enc::Duration{speed, 1000} : enc::Duration{speed, 70};
}

std::vector<std::uint8_t> encodeFrames(const RepairPlan& plan, enc::Variant variant,
                                       enc::Duration duration, const std::string& name) {
  const repair::ScanResult& scan = plan.scan;
  enc::Settings settings;
  settings.variant = variant;
  settings.width = scan.width;
  settings.height = scan.height;
  settings.frameDuration = duration;
  if (scan.header.aspectX != 0 && scan.header.aspectY != 0) {
    settings.aspectX = scan.header.aspectX;
    settings.aspectY = scan.header.aspectY;
  }
  enc::Encoder encoder(settings);
  enc::Status status = encoder.status();
  for (const Picture& frame : plan.frames) {
    if (status != enc::Status::ok) break;
    status = encoder.add({frame.indices.data(), frame.palette.data()});
  }
  std::vector<std::uint8_t> file;
  if (status == enc::Status::ok) status = encoder.finish(file);
  if (status != enc::Status::ok)
    throw ToolError(kExitUnreadable,
                    name + ": the recovered frames cannot be written: " + enc::describe(status));
  return file;
}

// Plays the repaired file through the module to the end and back to frame
// 1: every frame must be the one recovered.
void verifyPlayback(const ModuleLoader& module, const std::vector<std::uint8_t>& file,
                    const RepairPlan& plan, const std::string& name) {
  const std::string fault = name + ": the repaired file does not play back as recovered (";
  Animation animation(module, std::make_unique<ByteStream>(file), name);
  const std::size_t count = plan.frames.size();
  if (animation.info().frames != count) throw ToolError(kExitUnreadable, fault + "frame count)");
  Picture picture;
  for (std::size_t i = 0; i <= count; ++i) {
    if (i > 0 && !animation.step())
      throw ToolError(kExitUnreadable, fault + "frame " + std::to_string(i % count + 1) + ")");
    animation.read(picture);
    const Picture& want = plan.frames[i % count];
    if (picture.indices != want.indices || picture.palette != want.palette)
      throw ToolError(kExitUnreadable, fault + "frame " + std::to_string(i % count + 1) + ")");
  }
}

// json, quiet: of repair's options or check's.
void printReport(const RepairPlan& plan, bool json, bool quiet, const std::string& operand,
                 const std::string& summary, std::size_t bytes) {
  if (json) {
    JsonObject line;
    setFileName(line, operand);
    line["frames_recovered"] = plan.frames.size();
    line["reader_frames"] = plan.readerFrames;
    line["width"] = plan.scan.width;
    line["height"] = plan.scan.height;
    line["notes"] = plan.notes;
    line["written"] = bytes;
    std::puts(jsonLine(line).c_str());
    return;
  }
  const std::string name = inputName(operand);
  for (const std::string& note : plan.notes) std::printf("%s: %s\n", name.c_str(), note.c_str());
  if (!quiet) std::printf("%s\n", summary.c_str());
}

std::string recoveredText(const RepairPlan& plan) {
  return counted(plan.frames.size(), "frame", "frames") + " recovered (the reader plays " +
         std::to_string(plan.readerFrames) + " as the file stands)";
}

}  // namespace

int runRepair(const RepairOptions& options, const ModuleLoader& module) {
  requireOperands(options, options.dryRun ? 1 : 2, options.dryRun ? 1 : 2,
                  options.dryRun ? "FILE" : "FILE and OUT.flc or OUT.fli");
  const std::string& in = options.operands[0];
  if (options.dryRun) {
    RepairPlan plan = planRepair(module, in);
    printReport(plan, options.json, options.quiet, in,
                inputName(in) + ": " + recoveredText(plan) + "; nothing written", 0);
    return kExitOk;
  }
  const std::string& out = options.operands[1];
  const bool toFli = endsWith(out, ".fli");
  if (!toFli && !endsWith(out, ".flc"))
    throw UsageError("repair writes .flc or .fli files, not '" + out + "'");
  // Decided before anything is read: never the input, and an existing
  // output only with -y (or on a terminal, when the user says so).
  if (const std::optional<int> skipped =
          skippedStatus(mayWrite(out, false, {in}, options.overwrite, options.quiet)))
    return *skipped;

  RepairPlan plan = planRepair(module, in);
  const enc::Variant variant = toFli ? enc::Variant::fli : enc::Variant::flc;
  const std::string name = inputName(in);
  const std::vector<std::uint8_t> file =
      encodeFrames(plan, variant, durationOf(plan.scan, variant, plan), name);
  verifyPlayback(module, file, plan, name);

  OutputFile output(out);
  output.write(file.data(), file.size());
  output.commit();
  printReport(plan, options.json, options.quiet, in,
              name + ": " + recoveredText(plan) + "; " + output.path() + " written, " +
                  std::to_string(file.size()) + " bytes",
              file.size());
  return kExitOk;
}

int runDeepCheck(const CheckOptions& options, const ModuleLoader& module) {
  int status = kExitOk;
  for (const std::string& in : options.operands) {
    try {
      RepairPlan plan = planRepair(module, in);
      const bool whole = plan.readerFrames == plan.frames.size() && plan.scan.skippedBytes == 0 &&
                         plan.scan.droppedChunks == 0;
      printReport(
          plan, options.json, options.quiet, in,
          inputName(in) + ": " + (whole ? "ok, " : "a repair would recover ") + recoveredText(plan),
          0);
      status = worstStatus(status, whole ? kExitOk : kExitDamaged);
    } catch (const UsageError&) {
      throw;
    } catch (const ToolError& error) {
      std::fprintf(stderr, "flic: %s\n", error.what());
      status = worstStatus(status, kExitUnreadable);
    }
  }
  return status;
}
