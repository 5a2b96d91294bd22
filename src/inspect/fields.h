// What the two header readers share: little-endian fields, and the verdict
// that a file cannot be turned.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "inspect/inspect.h"

namespace kestrix::inspect {

// `count` bytes at `at` of `head`, little-endian; the caller has checked
// that they are there.
inline uint32_t field(const std::vector<uint8_t>& head, size_t at, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | head[at + static_cast<size_t>(i)];
  return value;
}

inline TrueLayout cannot(TrueLayout layout, const std::string& reason, const std::string& fix,
                         const std::string& fixArguments = "", const std::string& fixElsewhere = "") {
  layout.turnable = false;
  layout.reason = reason;
  layout.fix = fix;
  layout.fixArguments = fixArguments;
  layout.fixElsewhere = fixElsewhere;
  return layout;
}

}  // namespace kestrix::inspect
