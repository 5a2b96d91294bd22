#include <algorithm>
#include <cstring>

#include "raster/buffers.h"
#include "raster/side_by_side.h"
#include "raster/transfer.h"
#include "transforms/diagonal_geometry.h"
#include "transforms/pixel_kernels.h"
#include "transforms/transforms.h"

namespace kestrix {
namespace {

enum class Diagonal { kTopLeft, kTopRight };

// Output row `row` from the input row of the same number (`own`) and the
// input row that mirrors it (`source`, row H - 1 - row). Written pixels are
// out(row, c) = in(H - 1 - row, W - 1 - c); all others keep `own`.
void buildRow(Diagonal diagonal, float slope, const RasterLayout& layout, int32_t row, const uint8_t* own,
              const uint8_t* source, uint8_t* out) {
  const int64_t width = layout.width;
  const int32_t bytes = layout.bytesPerPixel;
  const int32_t sourceRow = layout.height - 1 - row;
  if (diagonal == Diagonal::kTopLeft) {
    // Columns p(s) to W - 1 take the first W - p(s) pixels of the source
    // row, last first.
    const int64_t position = diagonalPositionTopLeft(slope, sourceRow);
    std::memcpy(out, own, static_cast<size_t>(position * bytes));
    reversePixels(source, out + position * bytes, width - position, bytes);
    return;
  }
  // The last row is never a source, so output row 0 stays as it is.
  if (sourceRow == layout.height - 1) {
    std::memcpy(out, own, static_cast<size_t>(width * bytes));
    return;
  }
  // Columns 0 to W - p(s) take the source row from column p(s) - 1 on,
  // last first.
  const int64_t position = diagonalPositionTopRight(slope, sourceRow);
  const int64_t count = width - position + 1;
  reversePixels(source + (position - 1) * bytes, out, count, bytes);
  std::memcpy(out + count * bytes, own + count * bytes, static_cast<size_t>((width - count) * bytes));
}

// Output rows are made in pairs, row i and row H - 1 - i, from one band of
// input rows near the top and its mirror band near the bottom, so that the
// input is read once and the output written once. With an odd height the
// middle row is in both bands; it is made twice, the same, and written once.
// Pairs [first, end), top rows first.
struct PairRange {
  Diagonal diagonal = Diagonal::kTopLeft;
  int output = -1;
  const RasterLayout* layout = nullptr;
  int32_t first = 0;
  int32_t end = 0;
};

bool rotatePairs(const void* context, int input) {
  const auto& range = *static_cast<const PairRange*>(context);
  const RasterLayout& layout = *range.layout;
  const int32_t height = layout.height;
  const int64_t rowLength = rowBytes(layout);
  const int64_t bandRows = rowsPerBand(rowLength);
  const float slope = computeDiagonalSlope(layout.width, height);
  for (int32_t top = range.first; top < range.end; top += static_cast<int32_t>(bandRows)) {
    const int32_t topEnd = static_cast<int32_t>(std::min<int64_t>(top + bandRows, range.end));
    const int32_t bottom = height - topEnd;  // first row of the mirror band
    const int64_t rows = topEnd - top;
    const int64_t topOffset = pixelOffset(layout, layout.width, top, 0);
    const int64_t bottomOffset = pixelOffset(layout, layout.width, bottom, 0);
    uint8_t* topBand = placedFor(readBuffer, topOffset);
    uint8_t* bottomBand = placedFor(mirrorBuffer, bottomOffset);
    uint8_t* topOut = placedFor(workBuffer, topOffset);
    uint8_t* bottomOut = placedFor(workBuffer + kBandCapacity, bottomOffset);
    if (!readInput(input, topBand, rows * rowLength, topOffset)) return false;
    if (!readInput(input, bottomBand, rows * rowLength, bottomOffset)) return false;
    for (int32_t k = 0; k < rows; ++k) {
      const uint8_t* topIn = topBand + k * rowLength;
      const uint8_t* bottomIn = bottomBand + (rows - 1 - k) * rowLength;
      buildRow(range.diagonal, slope, layout, top + k, topIn, bottomIn, topOut + k * rowLength);
      buildRow(range.diagonal, slope, layout, height - 1 - top - k, bottomIn, topIn,
               bottomOut + (rows - 1 - k) * rowLength);
    }
    if (!writeOutput(range.output, topOut, rows * rowLength, topOffset)) return false;
    const int64_t skipped = std::max(bottom, topEnd) - bottom;
    const int64_t skippedBytes = skipped * rowLength;
    if (!writeOutput(range.output, bottomOut + skippedBytes, rows * rowLength - skippedBytes,
                     bottomOffset + skippedBytes)) {
      return false;
    }
  }
  return true;
}

// The pairs nearer the top side by side with those nearer the middle.
bool rotateAcrossDiagonal(Diagonal diagonal, int input, int output, const RasterLayout& layout) {
  const int32_t pairs = (layout.height + 1) / 2;
  if (!copyHeader(input, output, layout)) return false;
  const PairRange outer{diagonal, output, &layout, 0, pairs / 2};
  const PairRange inner{diagonal, output, &layout, pairs / 2, pairs};
  if (!runSideBySide(input, output, {rotatePairs, &outer}, {rotatePairs, &inner})) return false;
  return copyTrailer(input, output, layout);
}

}  // namespace

float computeDiagonalSlope(int32_t width, int32_t height) {
  if (height == 1) return static_cast<float>(width);
  return static_cast<float>(static_cast<double>(width - 1) / static_cast<double>(height - 1));
}

int32_t roundHalfAway(double x) {
  auto t = static_cast<int32_t>(x);
  if (x > 0 && x - t >= 0.5) ++t;
  if (x < 0 && t - x >= 0.5) --t;
  return t;
}

int32_t diagonalPositionTopLeft(float slope, int32_t row) {
  return roundHalfAway(static_cast<double>(slope) * row + 1.0);
}

int32_t diagonalPositionTopRight(float slope, int32_t row) {
  return static_cast<int32_t>(static_cast<double>(slope) * row + 1.0);
}

// A band and its mirror band in, and two output bands out.
BufferSizes diagonalBuffers(const RasterLayout& layout) {
  return {kBandCapacity, 2 * kBandCapacity, false, sharesFor(pixelBytes(layout))};
}

// The top bands from the first row to the middle, side by side with the
// bottom bands from the last row back to it.
ReadOrder diagonalReads(const RasterLayout& layout) {
  const int32_t pairs = (layout.height + 1) / 2;
  return {{layout.headerLength, pixelOffset(layout, layout.width, pairs, 0)},
          {pixelOffset(layout, layout.width, layout.height - pairs, 0),
           pixelOffset(layout, layout.width, layout.height, 0)}};
}

bool rotateAcrossDiagonalTopLeft(int input, int output, const RasterLayout& layout, const HeaderRecords& /*records*/) {
  return rotateAcrossDiagonal(Diagonal::kTopLeft, input, output, layout);
}

bool rotateAcrossDiagonalTopRight(int input, int output, const RasterLayout& layout, const HeaderRecords& /*records*/) {
  return rotateAcrossDiagonal(Diagonal::kTopRight, input, output, layout);
}

}  // namespace kestrix
