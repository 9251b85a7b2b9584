// What convert and sheet share: opening the file for frames, and fitting a
// picture whose size changed (a later postage stamp) to the output's size.
#pragma once

#include <cstdint>
#include <string>

#include "hostlib/Animation.h"

struct Picture;

// Checks that the animation can give frames: an image that is not empty,
// a frame count above 0 and a decoded frame 1. Throws ToolError.
void requireFrames(const Animation& animation);

// Crops or pads (with index 0) picture to width x height in place.
void fitPicture(Picture& picture, std::uint32_t width, std::uint32_t height);

// Warns on stderr when the module used the stream outside its access
// brackets.
void warnAboutStrayCalls(const Animation& animation);

// The text of the damaged-frame error for a conversion that wrote frames.
std::string damagedMessage(const Animation& animation, std::uint32_t frame, std::uint32_t written,
                           const std::string& output);
