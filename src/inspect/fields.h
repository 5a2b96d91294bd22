// What the two header readers share: little-endian fields, and the verdict
// that a file cannot be turned.
#pragma once

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "inspect/inspect.h"
#include "raster/layout.h"

namespace kestrix::inspect {

// `count` bytes at `at` of `head`, little-endian; the caller has checked
// that they are there.
inline uint32_t field(const std::vector<uint8_t>& head, size_t at, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | head[at + static_cast<size_t>(i)];
  return value;
}

// "8, 16, 24 or 32", from the accepted depths.
inline std::string acceptedDepthsText() {
  std::string text;
  const size_t count = std::size(kAcceptedBitsPerPixel);
  for (size_t i = 0; i < count; ++i) {
    text += (i == 0 ? "" : i + 1 == count ? " or " : ", ") + std::to_string(kAcceptedBitsPerPixel[i]);
  }
  return text;
}

inline const std::string& sizeLimitReason() {
  static const std::string reason = "kestrix turns rasters of up to " + std::to_string(kMaxDimension) + " x " +
                                    std::to_string(kMaxDimension) + " pixels.";
  return reason;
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
