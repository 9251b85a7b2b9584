/*
 * Wraps a Playback so that each status that stops flic passes through fail, which turns it into a
 * ToolError worded by message.
 */
#include "Animation.h"

#include "hostlib/ModuleLoader.h"

Animation::Animation(const ModuleLoader& module, std::unique_ptr<HostStream> stream,
                     const std::string& name, const DecodeLimits& limits)
    : filePath(name), playback(std::move(stream), limits) {
  // filePath is declared before playback and so is already set when a refusal is worded here.
  fail(playback.open(module.newAnalyzer()));
}

std::string Animation::message(const PlaybackStatus& status) const {
  const std::string text = playbackText(status);
  return status.reason == PlaybackReason::noAnalyzer ? text : filePath + ": " + text;
}

void Animation::fail(const PlaybackStatus& why, int status) const {
  if (!why.ok()) throw ToolError(status, message(why));
}

bool Animation::step() {
  const PlaybackStatus stepped = playback.step();
  // Tested before fail, so a stop at a frame ends the run without an exception.
  if (stepped.atFrame()) return false;
  fail(stepped);
  return true;
}

void Animation::expectSteps(std::uint64_t steps) const { fail(playback.expectSteps(steps)); }

void Animation::read(Picture& picture) const { fail(playback.read(picture)); }
