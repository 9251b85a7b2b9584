// Counts as messages give them: "22,761", "67,108,864".
#pragma once

#include <cstdint>
#include <string>

// Built by appending: GCC 12 warns falsely (-Wrestrict) on inserts into the
// string when this is inlined in some callers.
inline std::string groupedDigits(std::uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i != 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}
