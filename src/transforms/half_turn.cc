#include <cstring>

#include "driver/texts.h"
#include "platform/platform.h"
#include "raster/buffers.h"
#include "raster/transfer.h"
#include "transforms/pixel_kernels.h"
#include "transforms/transforms.h"

namespace kestrix {
namespace {

// A multiple of 1, 2, 3 and 4 bytes, so that every chunk holds whole pixels.
constexpr int64_t kChunk = 12 * 43690;
static_assert(kChunk <= kBandCapacity);

}  // namespace

// The pixel area is reversed pixel by pixel, chunks taken from its end
// towards its start while the output is written from front to back. Pixels
// are counted from the end of the area; when the area is not a whole number
// of pixels, its first few bytes belong to no pixel and go, in their order,
// to the end of the output's pixel area, so that no byte is lost.
bool halfTurnStreamed(int input, int output, const RasterLayout& layout) {
  consoleLine(texts::kProgressHalfTurn);
  const int64_t header = layout.headerLength;
  const int64_t trailer = layout.trailerLength;
  const int32_t bytes = layout.bytesPerPixel;
  const int64_t area = layout.fileSize - header - trailer;
  const int64_t fragment = area % bytes;

  if (!copyRegion(input, output, 0, header)) return false;
  int64_t chunkEnd = header + area;
  int64_t written = header;
  while (chunkEnd - kChunk >= header + fragment) {
    if (!readInput(input, readBuffer, kChunk, chunkEnd - kChunk)) return false;
    reversePixels(readBuffer, workBuffer, kChunk / bytes, bytes);
    if (!writeOutput(output, workBuffer, kChunk, written)) return false;
    written += kChunk;
    chunkEnd -= kChunk;
  }
  const int64_t remainder = chunkEnd - header;
  if (remainder > 0) {
    if (!readInput(input, readBuffer, remainder, header)) return false;
    const int64_t whole = remainder - fragment;
    reversePixels(readBuffer + fragment, workBuffer, whole / bytes, bytes);
    std::memcpy(workBuffer + whole, readBuffer, static_cast<size_t>(fragment));
    if (!writeOutput(output, workBuffer, remainder, written)) return false;
  }
  return copyRegion(input, output, layout.fileSize - trailer, trailer);
}

}  // namespace kestrix
