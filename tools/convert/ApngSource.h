// Animated PNG input for flic encode. libpng reads no animation chunks, so
// the file is split here, at the chunk level only, into one plain PNG
// stream per frame (its own IHDR size, the shared PLTE and tRNS, its IDAT
// or fdAT data as IDAT); libpng decodes each, and the frames are composed
// onto the canvas as their fcTL offsets, dispose_op and blend_op say.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "EncodeSources.h"
#include "hostlib/DecodeLimits.h"

// At most this many frames: a FLIC's frame count is 16 bits.
constexpr std::uint32_t kMaxApngFrames = 65535;

// True when an acTL chunk comes before the first IDAT.
bool isAnimatedPng(const std::string& path);

// Whole frames, each shown for its delay_num / delay_den exactly (a
// denominator of 0 means 1/100 s, as the format says; a delay of 0 shows
// for 1/10 s, as browsers show it). What no frame covers is black, and
// alpha is composed over black. The limits bound one frame's pixels and
// all the frames' (checked on the header, before any picture is made).
// Throws ToolError (status 1) naming the file when it is damaged, cut
// short or beyond the bounds.
SourceFrames readApng(const std::string& path, const DecodeLimits& limits);

// The same from bytes in memory; `name` names them in messages.
SourceFrames readApngBytes(const std::vector<std::uint8_t>& file, const std::string& name,
                           const DecodeLimits& limits);
