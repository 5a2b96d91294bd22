// Where the pixels of a raster file lie: a header, height rows of width
// pixels of bytesPerPixel bytes, each row followed by rowPadding bytes that
// belong to no pixel (a .bmp pads its rows to a multiple of 4 bytes), and a
// trailer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace kestrix {

constexpr int32_t kMaxDimension = 8192;
// The pixels kestrix moves, in bits: 1 to 4 bytes.
constexpr int32_t kAcceptedBitsPerPixel[] = {8, 16, 24, 32};
constexpr bool isAcceptedBitsPerPixel(int32_t bits) {
  return std::ranges::any_of(kAcceptedBitsPerPixel, [bits](int32_t accepted) { return accepted == bits; });
}

struct RasterLayout {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerPixel = 0;
  int32_t bytesPerPixel = 0;
  int32_t headerLength = 0;
  int32_t trailerLength = 0;
  int64_t fileSize = 0;  // 64 bits: inputs over 2 GiB show their real length
  int32_t rowPadding = 0;
  // The output is a .bmp: the quarter turn pads its rows to 4 bytes.
  bool padsTurnedRows = false;
};

// The pixels of one row, and the row as the file stores it.
inline int64_t rowBytes(const RasterLayout& layout) {
  return static_cast<int64_t>(layout.width) * layout.bytesPerPixel;
}
inline int64_t storedRowBytes(const RasterLayout& layout) { return rowBytes(layout) + layout.rowPadding; }

// Byte offset of pixel (row, column) of the input.
inline int64_t pixelOffset(const RasterLayout& layout, int64_t row, int64_t column) {
  return layout.headerLength + row * storedRowBytes(layout) + column * layout.bytesPerPixel;
}

// A row of `bytes` bytes as a .bmp stores it: padded to a multiple of 4.
inline int64_t bmpRowBytes(int64_t bytes) { return (bytes + 3) / 4 * 4; }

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

// The padding of each row when the file is a .bmp whose rows are padded to
// 4 bytes, by width and height counted by their size, and not one whose
// rows need none: or -1. Larger sizes than any raster has are not asked.
inline int32_t bmpRowPaddingOf(const RasterLayout& layout) {
  const int64_t width = layout.width < 0 ? -static_cast<int64_t>(layout.width) : layout.width;
  const int64_t height = layout.height < 0 ? -static_cast<int64_t>(layout.height) : layout.height;
  if (width > kMaxDimension || height > kMaxDimension) return -1;
  const int64_t pixels = width * layout.bytesPerPixel;
  const int64_t stored = bmpRowBytes(pixels);
  if (stored == pixels) return -1;
  const int64_t length = stored * height + layout.headerLength + layout.trailerLength;
  return length == layout.fileSize ? static_cast<int32_t>(stored - pixels) : -1;
}

}  // namespace kestrix
