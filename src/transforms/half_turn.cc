#include <cstring>

#include "raster/buffers.h"
#include "raster/transfer.h"
#include "transforms/pixel_kernels.h"
#include "transforms/transforms.h"

namespace kestrix {

BufferSizes halfTurnBuffers(const RasterLayout& /*layout*/) { return {0, kHalfTurnChunk}; }

// The pixel area, from its end to its start.
ReadOrder halfTurnReads(const RasterLayout& layout) {
  return {{}, {layout.headerLength, layout.fileSize - layout.trailerLength}};
}

// The pixel area is reversed pixel by pixel, chunks taken from its end
// towards its start while the output is written from front to back. Pixels
// are counted from the end of the area; when the area is not a whole number
// of pixels, its first few bytes belong to no pixel and go, in their order,
// to the end of the output's pixel area, so that no byte is lost.
bool halfTurnStreamed(int input, int output, const RasterLayout& layout, const HeaderRecords& /*records*/) {
  const int64_t header = layout.headerLength;
  const int32_t bytes = layout.bytesPerPixel;
  const int64_t area = layout.fileSize - header - layout.trailerLength;
  const int64_t fragment = area % bytes;

  if (!copyHeader(input, output, layout)) return false;
  int64_t chunkEnd = header + area;
  int64_t written = header;
  while (chunkEnd - kHalfTurnChunk >= header + fragment) {
    uint8_t* in = placedFor(readBuffer, chunkEnd - kHalfTurnChunk);
    uint8_t* out = placedFor(workBuffer, written);
    if (!readInput(input, in, kHalfTurnChunk, chunkEnd - kHalfTurnChunk)) return false;
    reversePixels(in, out, kHalfTurnChunk / bytes, bytes);
    if (!writeOutput(output, out, kHalfTurnChunk, written)) return false;
    written += kHalfTurnChunk;
    chunkEnd -= kHalfTurnChunk;
  }
  const int64_t remainder = chunkEnd - header;
  if (remainder > 0) {
    uint8_t* in = placedFor(readBuffer, header);
    uint8_t* out = placedFor(workBuffer, written);
    if (!readInput(input, in, remainder, header)) return false;
    const int64_t whole = remainder - fragment;
    reversePixels(in + fragment, out, whole / bytes, bytes);
    std::memcpy(out + whole, in, static_cast<size_t>(fragment));
    if (!writeOutput(output, out, remainder, written)) return false;
  }
  return copyTrailer(input, output, layout);
}

}  // namespace kestrix
