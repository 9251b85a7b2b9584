// The decode limits a command line asks for: the defaults unless
// --max-pixels or --max-total-pixels says otherwise ("none" lifts one),
// and the words that tell a refused user which option lifts each.
#pragma once

#include "Options.h"
#include "hostlib/DecodeLimits.h"

inline DecodeLimits decodeLimitsOf(const LimitOptions& options) {
  DecodeLimits limits;
  if (options.maxPixels)
    limits.picturePixels = *options.maxPixels == 0 ? DecodeLimits::kUnlimited : *options.maxPixels;
  if (options.maxTotalPixels)
    limits.totalPixels =
        *options.maxTotalPixels == 0 ? DecodeLimits::kUnlimited : *options.maxTotalPixels;
  limits.pictureAdvice = "; --max-pixels N lifts it";
  limits.totalAdvice = "; --max-total-pixels N lifts it";
  return limits;
}
