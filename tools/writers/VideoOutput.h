// MP4 and WebM outputs come from a plugin of flic's own, flic-video.so,
// loaded only when a conversion asks for video. FFmpeg's libraries pull in
// more than a hundred shared objects; linked into flic they cost every run
// (flic --version, every GIF or raw RGB conversion) about 45 ms and 20 MB
// of memory before the first frame. The plugin takes the rest of flic
// (OutputFile, the timing, pictures) from the executable itself.
#pragma once

#include <memory>
#include <string>

#include "FrameWriter.h"
#include "OutputTiming.h"

enum class VideoContainer { mp4, webm };

// The plugin's one export, looked up by name.
using NewVideoWriterFunction = FrameWriter* (*)(const std::string& path,
                                                const OutputSettings& settings,
                                                VideoContainer container);
inline constexpr char kNewVideoWriterName[] = "flicNewVideoWriter";
inline constexpr char kVideoPluginFile[] = "flic-video.so";

// A writer of path in container, from the plugin (loaded at the first
// call, kept loaded for the process). Throws ToolError when the plugin
// cannot be loaded, and whatever the writer's constructor throws.
std::unique_ptr<FrameWriter> newVideoWriter(const std::string& path, const OutputSettings& settings,
                                            VideoContainer container);
