// flic-video.so: the export flic looks up when a conversion writes video.
#include "VideoOutput.h"
#include "VideoWriter.h"

extern "C" __attribute__((visibility("default"))) FrameWriter* flicNewVideoWriter(
    const std::string& path, const OutputSettings& settings, VideoContainer container) {
  return new VideoWriter(path, settings, container);
}
