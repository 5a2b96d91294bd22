// A PNG's image data written anew: each row filtered with the filter that
// makes its bytes smallest in sum (the PNG book's heuristic, which libpng
// uses too), the rows deflated with zlib into image data chunks of at most
// a megabyte. The rows come from the caller one at a time, top first; the
// chunks go out through the caller's sink, in order.
#pragma once

#include <cstdint>

namespace kestrix {

// Row `row` of `count`, each `rowBytes` bytes of pixels of `bytesPerPixel`.
struct PngRows {
  int64_t count = 0;
  int64_t rowBytes = 0;
  int32_t bytesPerPixel = 0;
  const uint8_t* (*rowAt)(const void* context, int64_t row) = nullptr;
  const void* context = nullptr;
};

// Takes `count` bytes of the output, in order; false when it could not.
struct PngSink {
  bool (*put)(void* context, const uint8_t* bytes, int64_t count) = nullptr;
  void* context = nullptr;
};

// kNoMemory: the encoder's memory (the previous row, the five filtered
// candidates of the row at hand, the chunk being filled, zlib's state),
// obtained once for the image, could not be had.
enum class PngEncodeResult : uint8_t { kDone, kNoMemory, kSinkFailed };

// Every row at zlib's `level` (1 to 9), the last chunk ending the stream.
PngEncodeResult encodePngImageData(const PngRows& rows, int level, const PngSink& sink);

}  // namespace kestrix
