// Where the pixels of a raster file lie: a header, width x height pixels of
// bytesPerPixel bytes stored row after row with no gap, and a trailer.
#pragma once

#include <cstdint>

namespace kestrix {

constexpr int32_t kMaxDimension = 8192;

struct RasterLayout {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerPixel = 0;
  int32_t bytesPerPixel = 0;
  int32_t headerLength = 0;
  int32_t trailerLength = 0;
  int64_t fileSize = 0;  // 64 bits: inputs over 2 GiB show their real length
};

// Byte offset of pixel (row, column) in a file whose rows are `rowWidth`
// pixels long; the output of the quarter turn has the input's height as its
// row width.
inline int64_t pixelOffset(const RasterLayout& layout, int64_t rowWidth, int64_t row, int64_t column) {
  return (row * rowWidth + column) * layout.bytesPerPixel + layout.headerLength;
}

inline int64_t rowBytes(const RasterLayout& layout) {
  return static_cast<int64_t>(layout.width) * layout.bytesPerPixel;
}

// Computed in 64 bits so that large header or trailer values cannot wrap
// round to the file's length.
inline int64_t expectedFileSize(const RasterLayout& layout) {
  return static_cast<int64_t>(layout.width) * layout.height * layout.bytesPerPixel + layout.headerLength +
         layout.trailerLength;
}

}  // namespace kestrix
