// Where the pixels of a raster file lie: a header, width x height pixels of
// bytesPerPixel bytes stored row after row with no gap, and a trailer.
#pragma once

#include <cstdint>
#include <limits>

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

// The bytes of all the pixels.
inline int64_t pixelBytes(const RasterLayout& layout) {
  return static_cast<int64_t>(layout.width) * layout.height * layout.bytesPerPixel;
}

// Computed in 64 bits so that large header or trailer values cannot wrap
// round to the file's length.
inline int64_t expectedFileSize(const RasterLayout& layout) {
  return pixelBytes(layout) + layout.headerLength + layout.trailerLength;
}

// The same for mode 1, which turns a top-down BMP (negative height) too:
// width and height count by their size. The sizes are taken in 64 bits, so
// that -2147483648 has one; a product beyond any file's length is given as
// the largest length there is. Header and trailer are not negative here.
inline int64_t expectedFileSizeOfMagnitudes(const RasterLayout& layout) {
  const int64_t width = layout.width < 0 ? -static_cast<int64_t>(layout.width) : layout.width;
  const int64_t height = layout.height < 0 ? -static_cast<int64_t>(layout.height) : layout.height;
  const int64_t pixels = width * height;  // at most 2^62
  const int64_t room = std::numeric_limits<int64_t>::max() - layout.headerLength - layout.trailerLength;
  if (layout.bytesPerPixel > 0 && pixels > room / layout.bytesPerPixel) return std::numeric_limits<int64_t>::max();
  return pixels * layout.bytesPerPixel + layout.headerLength + layout.trailerLength;
}

}  // namespace kestrix
