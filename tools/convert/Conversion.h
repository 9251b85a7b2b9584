// What convert and sheet share: opening the file for frames, stepping to the
// next frame (and telling why a walk stops early), fitting a picture whose
// size changed (a later postage stamp) to the output's size.
#pragma once

#include <cstdint>
#include <string>

#include "Animation.h"

struct Picture;

// Checks that the file header gives pictures: an image that is not empty
// and a frame count above 0. Throws ToolError (status 1).
void requireImage(const Animation& animation);

// Checks that the animation plays (the policy's playable()): requireImage,
// and a frame 1 that the file holds and the reader decodes (status 3,
// "nothing written"). Throws ToolError.
void requireFrames(const Animation& animation);

// True when the file cuts frame 1 short: it stands, as far as the file
// goes, and is all an output can hold.
bool firstFrameCut(const Animation& animation);

// Steps to the next frame; false (with stop filled in) at the policy's
// stop: the module refuses the frame or the file ends before it is whole.
bool stepOrStop(Animation& animation, PlaybackStatus& stop);

// Throws ToolError (status 3) when an output that was completed holds less
// than was asked: the walk stopped (stop not none) after written frames,
// "FILE: REASON. OUT holds the N frames before it", or frame 1 was cut short
// (frame1Cut). output: what the message calls the output.
void reportShortOutput(const Animation& animation, const PlaybackStatus& stop, bool frame1Cut,
                       std::uint32_t written, const std::string& output);

// Crops or pads (with index 0) picture to width x height in place.
void fitPicture(Picture& picture, std::uint32_t width, std::uint32_t height);

// Warns on stderr when the module used the stream outside its access
// brackets.
void warnAboutStrayCalls(const Animation& animation);

// "2.57 s": the time frames frames show, each for duration.
std::string playingTime(std::uint64_t frames, const FrameDuration& duration);

// "1 frame", "3 frames".
std::string counted(std::uint64_t count, const std::string& singular, const std::string& plural);
