#include "raster/png_encoder.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "raster/png_chunks.h"
#include "raster/png_format.h"

namespace kestrix {
namespace {

// Image data chunks of at most this many bytes of data each.
constexpr int64_t kChunkData = int64_t{1024} * 1024;
constexpr int kFilters = 5;  // none, sub, up, average, Paeth

uint8_t paeth(uint8_t left, uint8_t up, uint8_t upLeft) {
  const int estimate = int{left} + int{up} - int{upLeft};
  const int toLeft = std::abs(estimate - left);
  const int toUp = std::abs(estimate - up);
  const int toUpLeft = std::abs(estimate - upLeft);
  if (toLeft <= toUp && toLeft <= toUpLeft) return left;
  return toUp <= toUpLeft ? up : upLeft;
}

// Filter `type` of `row` against `previous` (zeros above the first row)
// into `out`, its type byte first; returns the sum of the filtered bytes
// taken as signed, which the choice goes by.
uint64_t filterRow(int type, const uint8_t* row, const uint8_t* previous, int64_t bytes, int32_t step, uint8_t* out) {
  out[0] = static_cast<uint8_t>(type);
  uint64_t sum = 0;
  for (int64_t i = 0; i < bytes; ++i) {
    const uint8_t left = i >= step ? row[i - step] : 0;
    const uint8_t up = previous[i];
    const uint8_t upLeft = i >= step ? previous[i - step] : 0;
    uint8_t predicted = 0;
    switch (type) {
      case 1: predicted = left; break;
      case 2: predicted = up; break;
      case 3: predicted = static_cast<uint8_t>((int{left} + int{up}) / 2); break;
      case 4: predicted = paeth(left, up, upLeft); break;
      default: break;
    }
    const auto value = static_cast<uint8_t>(row[i] - predicted);
    out[1 + i] = value;
    sum += static_cast<uint64_t>(std::abs(static_cast<int8_t>(value)));
  }
  return sum;
}

// The chunk's framing around the `count` bytes of data at `chunk + 8`.
bool putChunk(const PngSink& sink, uint8_t* chunk, int64_t count) {
  png::putBigEndianAt(chunk, static_cast<uint32_t>(count));
  png::putBigEndianAt(chunk + png::kChunkLengthBytes, png::kImageData);
  putChunkCrc(chunk, static_cast<uint32_t>(count));
  return sink.put(sink.context, chunk, png::kChunkFraming + count);
}

struct Encoder {
  z_stream zlib{};
  bool zlibStarted = false;
  uint8_t* previous = nullptr;
  uint8_t* candidates = nullptr;
  uint8_t* chunk = nullptr;
};

void release(Encoder& encoder) {
  if (encoder.zlibStarted) deflateEnd(&encoder.zlib);
  std::free(encoder.previous);
  std::free(encoder.candidates);
  std::free(encoder.chunk);
}

// Deflates what the stream holds as input, putting every full chunk out;
// with `finish`, to the end of the stream and its last chunk.
PngEncodeResult pump(Encoder& encoder, const PngSink& sink, int flush) {
  uint8_t* data = encoder.chunk + png::kChunkLengthBytes + png::kChunkTypeBytes;
  for (;;) {
    const int status = deflate(&encoder.zlib, flush);
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) return PngEncodeResult::kNoMemory;
    const int64_t filled = kChunkData - encoder.zlib.avail_out;
    const bool ended = status == Z_STREAM_END;
    if (filled == kChunkData || (ended && filled > 0)) {
      if (!putChunk(sink, encoder.chunk, filled)) return PngEncodeResult::kSinkFailed;
      encoder.zlib.next_out = data;
      encoder.zlib.avail_out = static_cast<uInt>(kChunkData);
    }
    if (ended || (flush == Z_NO_FLUSH && encoder.zlib.avail_in == 0)) return PngEncodeResult::kDone;
  }
}

}  // namespace

PngEncodeResult encodePngImageData(const PngRows& rows, int level, const PngSink& sink) {
  Encoder encoder;
  const auto filtered = static_cast<size_t>(rows.rowBytes + 1);
  encoder.previous = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(rows.rowBytes) + 1, 1));
  encoder.candidates = static_cast<uint8_t*>(std::malloc(filtered * kFilters));
  encoder.chunk = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(png::kChunkFraming + kChunkData)));
  encoder.zlibStarted = encoder.previous != nullptr && encoder.candidates != nullptr && encoder.chunk != nullptr &&
                        deflateInit(&encoder.zlib, level) == Z_OK;
  if (!encoder.zlibStarted) {
    release(encoder);
    return PngEncodeResult::kNoMemory;
  }
  encoder.zlib.next_out = encoder.chunk + png::kChunkLengthBytes + png::kChunkTypeBytes;
  encoder.zlib.avail_out = static_cast<uInt>(kChunkData);
  PngEncodeResult result = PngEncodeResult::kDone;
  for (int64_t r = 0; r < rows.count && result == PngEncodeResult::kDone; ++r) {
    const uint8_t* row = rows.rowAt(rows.context, r);
    int best = 0;
    uint64_t smallest = UINT64_MAX;
    for (int type = 0; type < kFilters; ++type) {
      const uint64_t sum = filterRow(type, row, encoder.previous, rows.rowBytes, rows.bytesPerPixel,
                                     encoder.candidates + static_cast<size_t>(type) * filtered);
      if (sum < smallest) {
        smallest = sum;
        best = type;
      }
    }
    encoder.zlib.next_in = encoder.candidates + static_cast<size_t>(best) * filtered;
    encoder.zlib.avail_in = static_cast<uInt>(filtered);
    result = pump(encoder, sink, Z_NO_FLUSH);
    std::memcpy(encoder.previous, row, static_cast<size_t>(rows.rowBytes));
  }
  if (result == PngEncodeResult::kDone) result = pump(encoder, sink, Z_FINISH);
  release(encoder);
  return result;
}

}  // namespace kestrix
