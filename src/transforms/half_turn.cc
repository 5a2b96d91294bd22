#include <cstring>

#include "engine/buffers.h"
#include "engine/engine.h"
#include "transforms/pixel_kernels.h"
#include "transforms/row_pairs.h"
#include "transforms/transforms.h"

namespace kestrix {
namespace {

// Mode 1 may know no geometry: its pixels are what lies between header and
// trailer.
int64_t pixelAreaBytes(const RasterLayout& layout) {
  return layout.fileSize - layout.headerLength - layout.trailerLength;
}

// The output's pixel area is made in pieces of a chunk from its start; the
// last piece, less than a chunk, is what is left at the start of the input's
// area. Piece p comes from the input's end backwards, so that a mode that
// reads forward takes the pieces from the last to the first.
struct ChunkPlan {
  const RasterLayout* layout = nullptr;
  int64_t chunks = 0;
  int64_t remainder = 0;
  bool forward = false;
};

int64_t piecesOf(const ChunkPlan& plan) { return plan.chunks + (plan.remainder > 0 ? 1 : 0); }
int64_t pieceOfStep(const ChunkPlan& plan, int64_t step) { return plan.forward ? piecesOf(plan) - 1 - step : step; }

ReadStep chunkStep(const void* context, int64_t step) {
  const auto& plan = *static_cast<const ChunkPlan*>(context);
  const RasterLayout& layout = *plan.layout;
  const int64_t piece = pieceOfStep(plan, step);
  if (piece == plan.chunks) return {layout.headerLength, plan.remainder};
  return {layout.fileSize - layout.trailerLength - (piece + 1) * kHalfTurnChunk, kHalfTurnChunk};
}

// A file whose rows carry padding is turned row by row, so that each row
// keeps its padding: output row r is input row H - 1 - r, pixels reversed.
void reversedRow(const void* /*rule*/, const RasterLayout& layout, int32_t /*row*/, const uint8_t* /*own*/,
                 const uint8_t* source, uint8_t* out) {
  reversePixels(source, out, layout.width, layout.bytesPerPixel);
}

// Every row its source, reversed.
PairRowRule halfTurnRule(const RasterLayout& /*layout*/) { return {reversedRow, 0, true, false, 0}; }

ModePlan halfTurnPlan(const RasterLayout& layout, const EnginePlan& /*plan*/) {
  return {layout.rowPadding > 0 ? pairBuffers() : BufferSizes{kHalfTurnChunk}, {}};
}

// The pixel area is reversed pixel by pixel, a piece at a time, in the
// order the plan reads. Pixels are counted from the end of the area; when
// the area is not a whole number of pixels, its first few bytes belong to no
// pixel and go, in their order, to the end of the output's pixel area, so
// that no byte is lost.
bool halfTurnStreamed(Engine& engine, const RasterLayout& layout, const HeaderRecords& /*records*/,
                      const ModePlan& /*plan*/) {
  if (layout.rowPadding > 0) return movePairs(engine, layout, halfTurnRule(layout));
  const int32_t bytes = layout.bytesPerPixel;
  const int64_t area = pixelAreaBytes(layout);
  const int64_t fragment = area % bytes;
  ChunkPlan plan{&layout, (area - fragment) / kHalfTurnChunk, 0, engine.plan.readsForward};
  plan.remainder = area - plan.chunks * kHalfTurnChunk;
  beginSteps(engine, stepsOf(piecesOf(plan), chunkStep, plan));
  if (!copyHeader(engine, layout)) return false;
  for (int64_t step = 0; step < piecesOf(plan); ++step) {
    const int64_t piece = pieceOfStep(plan, step);
    const int64_t to = layout.headerLength + piece * kHalfTurnChunk;
    const uint8_t* in = nextStep(engine);
    if (in == nullptr) return false;
    uint8_t* out = placedFor(engine.work, to);
    if (piece < plan.chunks) {
      reversePixels(in, out, kHalfTurnChunk / bytes, bytes);
      if (!writeOutput(engine, out, kHalfTurnChunk, to)) return false;
    } else {
      const int64_t whole = plan.remainder - fragment;
      reversePixels(in + fragment, out, whole / bytes, bytes);
      std::memcpy(out + whole, in, static_cast<size_t>(fragment));
      if (!writeOutput(engine, out, plan.remainder, to)) return false;
    }
  }
  return copyTrailer(engine, layout);
}

}  // namespace

const ModeDescription kHalfTurn = {halfTurnStreamed, halfTurnPlan, EngineUse::kSteps, halfTurnRule};

}  // namespace kestrix
