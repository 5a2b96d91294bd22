#include <cstring>

#include "raster/buffers.h"
#include "raster/side_by_side.h"
#include "raster/transfer.h"
#include "transforms/pixel_kernels.h"
#include "transforms/transforms.h"

namespace kestrix {
namespace {

// Mode 1 may know no geometry: its pixels are what lies between header and
// trailer.
int64_t pixelAreaBytes(const RasterLayout& layout) {
  return layout.fileSize - layout.headerLength - layout.trailerLength;
}

// Whole chunks [first, end) of the turn: chunk k is read from k + 1 chunks
// before the area's end and written k chunks after its start, reversed.
struct ChunkRange {
  int output = -1;
  const RasterLayout* layout = nullptr;
  int64_t first = 0;
  int64_t end = 0;
};

bool turnChunks(const void* context, int input) {
  const auto& range = *static_cast<const ChunkRange*>(context);
  const RasterLayout& layout = *range.layout;
  const int64_t areaEnd = layout.fileSize - layout.trailerLength;
  for (int64_t k = range.first; k < range.end; ++k) {
    const int64_t from = areaEnd - (k + 1) * kHalfTurnChunk;
    const int64_t to = layout.headerLength + k * kHalfTurnChunk;
    uint8_t* in = placedFor(readBuffer, from);
    uint8_t* out = placedFor(workBuffer, to);
    if (!readInput(input, in, kHalfTurnChunk, from)) return false;
    reversePixels(in, out, kHalfTurnChunk / layout.bytesPerPixel, layout.bytesPerPixel);
    if (!writeOutput(range.output, out, kHalfTurnChunk, to)) return false;
  }
  return true;
}

}  // namespace

BufferSizes halfTurnBuffers(const RasterLayout& layout) {
  return {0, kHalfTurnChunk, false, sharesFor(pixelAreaBytes(layout))};
}

// The pixel area, from its end to its start.
ReadOrder halfTurnReads(const RasterLayout& layout) {
  return {{}, {layout.headerLength, layout.fileSize - layout.trailerLength}};
}

// The pixel area is reversed pixel by pixel, chunks taken from its end
// towards its start while the output is written from front to back, the
// first half of the chunks side by side with the second. Pixels are counted
// from the end of the area; when the area is not a whole number of pixels,
// its first few bytes belong to no pixel and go, in their order, to the end
// of the output's pixel area, so that no byte is lost.
bool halfTurnStreamed(int input, int output, const RasterLayout& layout, const HeaderRecords& /*records*/) {
  const int64_t header = layout.headerLength;
  const int32_t bytes = layout.bytesPerPixel;
  const int64_t area = pixelAreaBytes(layout);
  const int64_t fragment = area % bytes;
  const int64_t chunks = (area - fragment) / kHalfTurnChunk;

  if (!copyHeader(input, output, layout)) return false;
  const ChunkRange front{output, &layout, 0, chunks / 2};
  const ChunkRange back{output, &layout, chunks / 2, chunks};
  if (!runSideBySide(input, output, {turnChunks, &front}, {turnChunks, &back})) return false;
  const int64_t remainder = area - chunks * kHalfTurnChunk;
  if (remainder > 0) {
    const int64_t written = header + chunks * kHalfTurnChunk;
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
