#include <cstring>

#include "engine/buffers.h"
#include "engine/engine.h"
#include "transforms/diagonal_geometry.h"
#include "transforms/pixel_kernels.h"
#include "transforms/row_pairs.h"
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

void diagonalRow(const void* rule, const RasterLayout& layout, int32_t row, const uint8_t* own, const uint8_t* source,
                 uint8_t* out) {
  const auto& diagonal = *static_cast<const PairRowRule*>(rule);
  buildRow(diagonal.topRight ? Diagonal::kTopRight : Diagonal::kTopLeft, diagonal.slope, layout, row, own, source, out);
}

PairRowRule diagonalRule(Diagonal diagonal, const RasterLayout& layout) {
  return {diagonalRow, 0, false, diagonal == Diagonal::kTopRight, computeDiagonalSlope(layout.width, layout.height)};
}
PairRowRule topLeftRule(const RasterLayout& layout) { return diagonalRule(Diagonal::kTopLeft, layout); }
PairRowRule topRightRule(const RasterLayout& layout) { return diagonalRule(Diagonal::kTopRight, layout); }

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

namespace {

ModePlan diagonalPlan(const RasterLayout& /*layout*/, const EnginePlan& /*plan*/) { return {pairBuffers(), {}}; }

bool rotateAcrossDiagonalTopLeft(Engine& engine, const RasterLayout& layout, const HeaderRecords& /*records*/,
                                 const ModePlan& /*plan*/) {
  return movePairs(engine, layout, topLeftRule(layout));
}

bool rotateAcrossDiagonalTopRight(Engine& engine, const RasterLayout& layout, const HeaderRecords& /*records*/,
                                  const ModePlan& /*plan*/) {
  return movePairs(engine, layout, topRightRule(layout));
}

}  // namespace

const ModeDescription kDiagonalTopLeft = {rotateAcrossDiagonalTopLeft, diagonalPlan, EngineUse::kSteps, topLeftRule};
const ModeDescription kDiagonalTopRight = {rotateAcrossDiagonalTopRight, diagonalPlan, EngineUse::kSteps, topRightRule};

}  // namespace kestrix
