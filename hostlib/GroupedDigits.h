// Counts as messages give them: "22,761", "67,108,864".
#pragma once

#include <cstdint>
#include <string>

inline std::string groupedDigits(std::uint64_t value) {
  std::string digits = std::to_string(value);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}
