/*
 * Turns the text of a rate or a frame time into a reduced fraction of a second with whole numbers
 * alone, so 30000/1001 loses nothing to rounding. exactNumber reads the digits as a fraction, and
 * frameTime checks its range and reduces it. parseFps hands the terms over swapped, since a frame
 * lasts one over the rate, while parseDelay puts the unit into the denominator. Text that fails a
 * step comes back empty, and the two parsers turn that into a UsageError.
 */
#include "FrameTimeOption.h"

#include <optional>

#include "writers/ToolError.h"

namespace {

// Products outgrow 64 bits: a numerator near 10^18 times 1000 in frameTime would wrap.
__extension__ using Wide = unsigned __int128;

constexpr std::uint64_t kLargestTerm = 0x7FFFFFFF;
constexpr std::size_t kMostDigits = 9;  // each side of a point or a slash

bool allDigits(const std::string& text) {
  return !text.empty() && text.size() <= kMostDigits &&
         text.find_first_not_of("0123456789") == std::string::npos;
}

// "12", "12.5" or "30000/1001" as num/den, not reduced; none when it is
// neither or a term has more than nine digits.
std::optional<FrameDuration> exactNumber(const std::string& text) {
  const std::size_t slash = text.find('/');
  if (slash != std::string::npos) {
    const std::string num = text.substr(0, slash);
    const std::string den = text.substr(slash + 1);
    if (!allDigits(num) || !allDigits(den)) return std::nullopt;
    return FrameDuration{std::stoull(num), std::stoull(den)};
  }
  const std::size_t point = text.find('.');
  if (point == std::string::npos)
    return allDigits(text) ? std::optional(FrameDuration{std::stoull(text), 1}) : std::nullopt;
  // ".5" reads as 0.5, but "5." is refused, as its empty fraction fails allDigits.
  const std::string whole = point == 0 ? "0" : text.substr(0, point);
  const std::string fraction = text.substr(point + 1);
  if (!allDigits(whole) || !allDigits(fraction)) return std::nullopt;
  std::uint64_t den = 1;
  for (std::size_t i = 0; i < fraction.size(); ++i) den *= 10;
  // "12.5" gives den 10 and 12 * 10 + 5, so 125/10; nine digits a side keep the sum below 10^18.
  return FrameDuration{std::stoull(whole) * den + std::stoull(fraction), den};
}

// num/den seconds, when it lies from 1 ms to 1 hour and reduces to terms
// every writer can hold.
std::optional<FrameDuration> frameTime(Wide num, Wide den) {
  if (num == 0 || den == 0 || num * 1000 < den || num > den * 3600) return std::nullopt;
  Wide a = num;
  Wide b = den;
  // Euclid's algorithm: a ends as the greatest common divisor, never 0 because both terms passed
  // the check above.
  while (b != 0) {
    const Wide r = a % b;
    a = b;
    b = r;
  }
  num /= a;
  den /= a;
  if (num > kLargestTerm || den > kLargestTerm) return std::nullopt;
  return FrameDuration{static_cast<std::uint64_t>(num), static_cast<std::uint64_t>(den)};
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

FrameDuration parseFps(const std::string& text) {
  const std::optional<FrameDuration> rate = exactNumber(text);
  // One frame shows den/num seconds.
  const std::optional<FrameDuration> time = rate ? frameTime(rate->den, rate->num) : std::nullopt;
  if (!time)
    throw UsageError(
        "--fps needs frames per second from 1/3600 to 1000 (25, 12.5 or "
        "30000/1001), not '" +
        text + "'");
  return *time;
}

FrameDuration parseDelay(const std::string& text) {
  std::optional<FrameDuration> value;
  Wide scale = 1;  // the unit, in seconds to one
  // Tested before "s", which "40ms" ends with too; 40/1 then becomes 40/1000 and reduces to 1/25.
  if (endsWith(text, "ms")) {
    value = exactNumber(text.substr(0, text.size() - 2));
    scale = 1000;
  } else if (endsWith(text, "s")) {
    value = exactNumber(text.substr(0, text.size() - 1));
  } else if (text.find('/') != std::string::npos) {
    value = exactNumber(text);
  }
  const std::optional<FrameDuration> time =
      value ? frameTime(value->num, Wide{value->den} * scale) : std::nullopt;
  if (!time)
    throw UsageError(
        "--delay needs the time of one frame from 1 ms to 1 hour, with its unit "
        "(40ms, 0.04s) or as a fraction of a second (1/25), not '" +
        text + "'");
  return *time;
}
