#include <algorithm>
#include <cstring>

#include "raster/buffers.h"
#include "raster/side_by_side.h"
#include "raster/transfer.h"
#include "transforms/pixel_kernels.h"
#include "transforms/transforms.h"

namespace kestrix {
namespace {

enum class RowOrder { kTurned, kMirrored };

// Output rows [first, end) are made from input rows H - 1 - r, band by band,
// written front to back. Turned: a band reversed pixel by pixel is the band
// turned by 180 degrees. Mirrored: the band's rows in reverse order.
struct RowMove {
  RowOrder order = RowOrder::kMirrored;
  int output = -1;
  const RasterLayout* layout = nullptr;
  int64_t first = 0;
  int64_t end = 0;
};

bool moveRows(const void* context, int input) {
  const auto& move = *static_cast<const RowMove*>(context);
  const RasterLayout& layout = *move.layout;
  const int64_t rowLength = rowBytes(layout);
  const int64_t bandRows = rowsPerBand(rowLength);
  for (int64_t target = move.first; target < move.end; target += bandRows) {
    const int64_t rows = std::min<int64_t>(bandRows, move.end - target);
    const int64_t first = layout.height - target - rows;  // the band's first input row
    const int64_t from = pixelOffset(layout, layout.width, first, 0);
    const int64_t to = pixelOffset(layout, layout.width, target, 0);
    uint8_t* in = placedFor(readBuffer, from);
    uint8_t* out = placedFor(workBuffer, to);
    if (!readInput(input, in, rows * rowLength, from)) return false;
    if (move.order == RowOrder::kTurned) {
      reversePixels(in, out, rows * layout.width, layout.bytesPerPixel);
    } else {
      for (int64_t k = 0; k < rows; ++k) {
        std::memcpy(out + k * rowLength, in + (rows - 1 - k) * rowLength, static_cast<size_t>(rowLength));
      }
    }
    if (!writeOutput(move.output, out, rows * rowLength, to)) return false;
  }
  return true;
}

// The rows in front of `keptEnd`, and the header, as they are.
struct KeptRows {
  int output = -1;
  int64_t keptEnd = 0;
};

bool copyKeptRows(const void* context, int input) {
  const auto& kept = *static_cast<const KeptRows*>(context);
  return copyRegion(input, kept.output, 0, kept.keptEnd);
}

// Modes 5 and 6 keep the header and the first H - H/2 rows as they are,
// copied in one piece, side by side with the last H/2 rows, filled from
// the first H/2.
bool moveFirstHalf(RowOrder order, int input, int output, const RasterLayout& layout) {
  const int32_t movedRows = layout.height / 2;
  const KeptRows kept{output, pixelOffset(layout, layout.width, layout.height - movedRows, 0)};
  const RowMove moved{order, output, &layout, layout.height - movedRows, layout.height};
  if (!runSideBySide(input, output, {copyKeptRows, &kept}, {moveRows, &moved})) return false;
  return copyTrailer(input, output, layout);
}

}  // namespace

BufferSizes rowBuffers(const RasterLayout& layout) { return {0, kBandCapacity, false, sharesFor(pixelBytes(layout))}; }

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
  const int32_t half = layout.height / 2;
  const RowMove front{RowOrder::kMirrored, output, &layout, 0, half};
  const RowMove back{RowOrder::kMirrored, output, &layout, half, layout.height};
  if (!runSideBySide(input, output, {moveRows, &front}, {moveRows, &back})) return false;
  return copyTrailer(input, output, layout);
}

}  // namespace kestrix
