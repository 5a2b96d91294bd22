#include <algorithm>
#include <cstring>

#include "raster/buffers.h"
#include "raster/transfer.h"
#include "transforms/pixel_kernels.h"
#include "transforms/transforms.h"

namespace kestrix {
namespace {

enum class RowOrder { kTurned, kMirrored };

// Output rows [H - sourceRows, H) are made from input rows H - 1 - r, band
// by band, written front to back. Turned: a band reversed pixel by pixel is
// the band turned by 180 degrees. Mirrored: the band's rows in reverse order.
bool moveRows(RowOrder order, int input, int output, const RasterLayout& layout, int32_t sourceRows) {
  const int64_t rowLength = rowBytes(layout);
  const int64_t bandRows = rowsPerBand(rowLength);
  for (int64_t target = layout.height - sourceRows; target < layout.height; target += bandRows) {
    const int64_t rows = std::min<int64_t>(bandRows, layout.height - target);
    const int64_t first = layout.height - target - rows;  // the band's first input row
    const int64_t from = pixelOffset(layout, layout.width, first, 0);
    const int64_t to = pixelOffset(layout, layout.width, target, 0);
    uint8_t* in = placedFor(readBuffer, from);
    uint8_t* out = placedFor(workBuffer, to);
    if (!readInput(input, in, rows * rowLength, from)) return false;
    if (order == RowOrder::kTurned) {
      reversePixels(in, out, rows * layout.width, layout.bytesPerPixel);
    } else {
      for (int64_t k = 0; k < rows; ++k) {
        std::memcpy(out + k * rowLength, in + (rows - 1 - k) * rowLength, static_cast<size_t>(rowLength));
      }
    }
    if (!writeOutput(output, out, rows * rowLength, to)) return false;
  }
  return true;
}

// Modes 5 and 6 keep the header and the first H - H/2 rows as they are,
// copied in one piece, and fill the last H/2 rows from the first H/2.
bool moveFirstHalf(RowOrder order, int input, int output, const RasterLayout& layout) {
  const int32_t movedRows = layout.height / 2;
  const int64_t keptEnd = pixelOffset(layout, layout.width, layout.height - movedRows, 0);
  if (!copyRegion(input, output, 0, keptEnd)) return false;
  if (!moveRows(order, input, output, layout, movedRows)) return false;
  return copyTrailer(input, output, layout);
}

}  // namespace

BufferSizes rowBuffers(const RasterLayout& /*layout*/) { return {0, kBandCapacity}; }

// Modes 5 and 6: the kept rows, copied from the start, and the first half
// of the rows, from its end back to the first row. Mode 7: every row, from
// the last back to the first.
ReadOrder halfRowReads(const RasterLayout& layout) {
  const int32_t moved = layout.height / 2;
  return {{0, pixelOffset(layout, layout.width, layout.height - moved, 0)},
          {layout.headerLength, pixelOffset(layout, layout.width, moved, 0)}};
}

ReadOrder allRowReads(const RasterLayout& layout) {
  return {{}, {layout.headerLength, pixelOffset(layout, layout.width, layout.height, 0)}};
}

bool rotateAcrossCenter(int input, int output, const RasterLayout& layout, const HeaderRecords& /*records*/) {
  return moveFirstHalf(RowOrder::kTurned, input, output, layout);
}

bool mirrorAcrossCenter(int input, int output, const RasterLayout& layout, const HeaderRecords& /*records*/) {
  return moveFirstHalf(RowOrder::kMirrored, input, output, layout);
}

bool mirrorEntire(int input, int output, const RasterLayout& layout, const HeaderRecords& /*records*/) {
  if (!copyHeader(input, output, layout)) return false;
  if (!moveRows(RowOrder::kMirrored, input, output, layout, layout.height)) return false;
  return copyTrailer(input, output, layout);
}

}  // namespace kestrix
