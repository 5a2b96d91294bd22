#include <algorithm>
#include <cstring>

#include "engine/buffers.h"
#include "engine/engine.h"
#include "transforms/pixel_kernels.h"
#include "transforms/row_pairs.h"
#include "transforms/transforms.h"

namespace kestrix {
namespace {

enum class RowOrder { kTurned, kMirrored };

// Output rows [first, end) are made from input rows H - 1 - r, band by band:
// the output written from front to back, or, where the plan reads forward,
// from back to front. Turned: a band reversed pixel by pixel is the band
// turned by 180 degrees. Mirrored: the band's rows in reverse order.
struct RowMove {
  RowOrder order = RowOrder::kMirrored;
  const RasterLayout* layout = nullptr;
  int64_t first = 0;
  int64_t end = 0;
  int64_t bandRows = 0;
  bool forward = false;
};

int64_t bandsOf(const RowMove& move) { return (move.end - move.first + move.bandRows - 1) / move.bandRows; }

// Band k: its first output row and its rows.
int64_t targetOf(const RowMove& move, int64_t band) { return move.first + band * move.bandRows; }
int64_t rowsOf(const RowMove& move, int64_t band) { return std::min(move.bandRows, move.end - targetOf(move, band)); }
int64_t bandOfStep(const RowMove& move, int64_t step) { return move.forward ? bandsOf(move) - 1 - step : step; }

// The input rows of a step's band, which end where the mirror of its first
// output row is.
ReadStep bandStep(const void* context, int64_t step) {
  const auto& move = *static_cast<const RowMove*>(context);
  const RasterLayout& layout = *move.layout;
  const int64_t band = bandOfStep(move, step);
  const int64_t rows = rowsOf(move, band);
  const int64_t first = layout.height - targetOf(move, band) - rows;
  return {pixelOffset(layout, first, 0), rows * rowBytes(layout)};
}

bool moveRows(Engine& engine, const RowMove& move) {
  const RasterLayout& layout = *move.layout;
  const int64_t rowLength = rowBytes(layout);
  for (int64_t step = 0; step < bandsOf(move); ++step) {
    const int64_t band = bandOfStep(move, step);
    const int64_t rows = rowsOf(move, band);
    const int64_t to = pixelOffset(layout, targetOf(move, band), 0);
    const uint8_t* in = nextStep(engine);
    if (in == nullptr) return false;
    uint8_t* out = placedFor(engine.work, to);
    if (move.order == RowOrder::kTurned) {
      reversePixels(in, out, rows * layout.width, layout.bytesPerPixel);
    } else {
      for (int64_t k = 0; k < rows; ++k) {
        std::memcpy(out + k * rowLength, in + (rows - 1 - k) * rowLength, static_cast<size_t>(rowLength));
      }
    }
    if (!writeOutput(engine, out, rows * rowLength, to)) return false;
  }
  return true;
}

RowMove rowMove(RowOrder order, const Engine& engine, const RasterLayout& layout, int64_t first) {
  return {order, &layout, first, layout.height, rowsPerBand(rowBytes(layout)), engine.plan.readsForward};
}

// Rows that carry padding are made in pairs, each with its own padding:
// moved whole, they would take their source's.
void movedRow(const void* rule, const RasterLayout& layout, int32_t row, const uint8_t* own, const uint8_t* source,
              uint8_t* out) {
  const auto& moved = *static_cast<const PairRowRule*>(rule);
  const bool takesSource = row >= moved.firstMoved;
  if (takesSource && moved.turned) {
    reversePixels(source, out, layout.width, layout.bytesPerPixel);
  } else {
    std::memcpy(out, takesSource ? source : own, static_cast<size_t>(rowBytes(layout)));
  }
}

// Modes 5 and 6 move the last H/2 rows, mode 7 all of them.
PairRowRule movedRowsRule(RowOrder order, int32_t firstMoved) {
  return {movedRow, firstMoved, order == RowOrder::kTurned, false, 0};
}
PairRowRule rotateAcrossCenterRule(const RasterLayout& layout) {
  return movedRowsRule(RowOrder::kTurned, layout.height - layout.height / 2);
}
PairRowRule mirrorAcrossCenterRule(const RasterLayout& layout) {
  return movedRowsRule(RowOrder::kMirrored, layout.height - layout.height / 2);
}
PairRowRule mirrorEntireRule(const RasterLayout& /*layout*/) { return movedRowsRule(RowOrder::kMirrored, 0); }

// Modes 5 and 6 keep the header and the first H - H/2 rows as they are,
// copied in one piece while the first of the last H/2 rows' sources are
// read ahead; then the last H/2 rows are filled from the first H/2. Padded
// rows go in pairs.
bool moveFirstHalf(const PairRowRule& rule, Engine& engine, const RasterLayout& layout) {
  if (layout.rowPadding > 0) return movePairs(engine, layout, rule);
  const RowOrder order = rule.turned ? RowOrder::kTurned : RowOrder::kMirrored;
  const RowMove moved = rowMove(order, engine, layout, rule.firstMoved);
  beginSteps(engine, stepsOf(bandsOf(moved), bandStep, moved));
  if (!copyRegion(engine, 0, pixelOffset(layout, rule.firstMoved, 0))) return false;
  if (!moveRows(engine, moved)) return false;
  return copyTrailer(engine, layout);
}

ModePlan rowPlan(const RasterLayout& layout, const EnginePlan& /*plan*/) {
  return {layout.rowPadding > 0 ? pairBuffers() : BufferSizes{kBandCapacity}, {}};
}

bool rotateAcrossCenter(Engine& engine, const RasterLayout& layout, const HeaderRecords& /*records*/,
                        const ModePlan& /*plan*/) {
  return moveFirstHalf(rotateAcrossCenterRule(layout), engine, layout);
}

bool mirrorAcrossCenter(Engine& engine, const RasterLayout& layout, const HeaderRecords& /*records*/,
                        const ModePlan& /*plan*/) {
  return moveFirstHalf(mirrorAcrossCenterRule(layout), engine, layout);
}

bool mirrorEntire(Engine& engine, const RasterLayout& layout, const HeaderRecords& /*records*/,
                  const ModePlan& /*plan*/) {
  if (layout.rowPadding > 0) return movePairs(engine, layout, mirrorEntireRule(layout));
  const RowMove all = rowMove(RowOrder::kMirrored, engine, layout, 0);
  beginSteps(engine, stepsOf(bandsOf(all), bandStep, all));
  if (!copyHeader(engine, layout)) return false;
  if (!moveRows(engine, all)) return false;
  return copyTrailer(engine, layout);
}

}  // namespace

const ModeDescription kRotateAcrossCenter = {rotateAcrossCenter, rowPlan, EngineUse::kSteps, rotateAcrossCenterRule};
const ModeDescription kMirrorAcrossCenter = {mirrorAcrossCenter, rowPlan, EngineUse::kSteps, mirrorAcrossCenterRule};
const ModeDescription kMirrorEntire = {mirrorEntire, rowPlan, EngineUse::kSteps, mirrorEntireRule};

}  // namespace kestrix
