#include <algorithm>
#include <cstring>

#include "engine/engine.h"
#include "raster/buffers.h"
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
// Band k holds the pairs from its top row `k * bandRows` on.
struct PairBands {
  const RasterLayout* layout = nullptr;
  int32_t pairs = 0;
  int64_t bandRows = 0;
};

int64_t bandsOf(const PairBands& bands) { return (bands.pairs + bands.bandRows - 1) / bands.bandRows; }
int32_t topOf(const PairBands& bands, int64_t band) { return static_cast<int32_t>(band * bands.bandRows); }
int32_t topEndOf(const PairBands& bands, int64_t band) {
  return static_cast<int32_t>(std::min<int64_t>(topOf(bands, band) + bands.bandRows, bands.pairs));
}

// Step 2k is band k's top rows, step 2k + 1 their mirror rows.
ReadStep pairStep(const void* context, int64_t index) {
  const auto& bands = *static_cast<const PairBands*>(context);
  const RasterLayout& layout = *bands.layout;
  const int64_t band = index / 2;
  const int32_t top = topOf(bands, band);
  const int32_t topEnd = topEndOf(bands, band);
  const int32_t first = index % 2 == 0 ? top : layout.height - topEnd;
  return {pixelOffset(layout, layout.width, first, 0), (topEnd - top) * rowBytes(layout)};
}

bool rotateAcrossDiagonal(Diagonal diagonal, Engine& engine, const RasterLayout& layout) {
  const int32_t height = layout.height;
  const int64_t rowLength = rowBytes(layout);
  const PairBands bands{&layout, (height + 1) / 2, rowsPerBand(rowLength)};
  const float slope = computeDiagonalSlope(layout.width, height);
  beginSteps(engine, stepsOf(2 * bandsOf(bands), pairStep, bands, 2));
  if (!copyHeader(engine, layout)) return false;
  for (int64_t band = 0; band < bandsOf(bands); ++band) {
    const int32_t top = topOf(bands, band);
    const int32_t topEnd = topEndOf(bands, band);
    const int32_t bottom = height - topEnd;  // first row of the mirror band
    const int64_t rows = topEnd - top;
    const int64_t topOffset = pixelOffset(layout, layout.width, top, 0);
    const int64_t bottomOffset = pixelOffset(layout, layout.width, bottom, 0);
    const uint8_t* topBand = nextStep(engine);
    if (topBand == nullptr) return false;
    const uint8_t* bottomBand = nextStep(engine);
    if (bottomBand == nullptr) return false;
    uint8_t* topOut = placedFor(engine.work, topOffset);
    uint8_t* bottomOut = placedFor(engine.work + kBandCapacity, bottomOffset);
    for (int32_t k = 0; k < rows; ++k) {
      const uint8_t* topIn = topBand + k * rowLength;
      const uint8_t* bottomIn = bottomBand + (rows - 1 - k) * rowLength;
      buildRow(diagonal, slope, layout, top + k, topIn, bottomIn, topOut + k * rowLength);
      buildRow(diagonal, slope, layout, height - 1 - top - k, bottomIn, topIn, bottomOut + (rows - 1 - k) * rowLength);
    }
    if (!writeOutput(engine, topOut, rows * rowLength, topOffset)) return false;
    const int64_t skipped = std::max(bottom, topEnd) - bottom;
    const int64_t skippedBytes = skipped * rowLength;
    if (!writeOutput(engine, bottomOut + skippedBytes, rows * rowLength - skippedBytes, bottomOffset + skippedBytes)) {
      return false;
    }
  }
  return copyTrailer(engine, layout);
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

// Two output bands, a band and its mirror band.
BufferSizes diagonalBuffers(const RasterLayout& /*layout*/, const EnginePlan& /*plan*/) { return {2 * kBandCapacity}; }

bool rotateAcrossDiagonalTopLeft(Engine& engine, const RasterLayout& layout, const HeaderRecords& /*records*/) {
  return rotateAcrossDiagonal(Diagonal::kTopLeft, engine, layout);
}

bool rotateAcrossDiagonalTopRight(Engine& engine, const RasterLayout& layout, const HeaderRecords& /*records*/) {
  return rotateAcrossDiagonal(Diagonal::kTopRight, engine, layout);
}

}  // namespace kestrix
