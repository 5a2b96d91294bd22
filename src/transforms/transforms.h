// The seven modes, all under one contract: each writes the whole output
// file through the engine, the bytes it keeps copied from the input and the
// pixels it moves read from the input, never from the output; it relies on
// the run having checked the layout against the file, and on an engine
// started with its own BufferSizes. It returns false after a failed
// transfer, which the engine keeps. It prints nothing.
#pragma once

#include <cstdint>

#include "engine/buffers.h"
#include "engine/engine.h"
#include "raster/headers.h"
#include "raster/layout.h"
#include "transforms/row_pairs.h"

namespace kestrix {

// How the quarter turn cuts the raster: bands of whole output rows, each
// filled from the input held in memory, then written, in one band buffer.
struct BandPlan {
  int64_t bandColumns = 0;  // input columns, that is output rows, per band
  int64_t bands = 0;
  int64_t bandStride = 0;      // bytes between output rows in a band
  int64_t outputRowBytes = 0;  // turnedRowBytes
};

// What a mode works out once per run, from the layout and the engine's
// plan: the buffers it asks the engine for and, for the quarter turn, the
// bands they are sized for, which its transform then cuts the raster into.
struct ModePlan {
  BufferSizes buffers;
  BandPlan bands;
};

using Transform = bool (*)(Engine& engine, const RasterLayout& layout, const HeaderRecords& records,
                           const ModePlan& plan);
using PlanMode = ModePlan (*)(const RasterLayout& layout, const EnginePlan& plan);

// One mode, described once, beside its transform: what it runs, what it
// needs of the engine, which of the engine's services it uses (the engine
// refuses the other), and, for a mode that makes rows in pairs (all but
// the quarter turn), the rule it makes each row by.
struct ModeDescription {
  Transform transform = nullptr;
  PlanMode plan = nullptr;
  EngineUse use = EngineUse::kSteps;
  PairRowRule (*rowRule)(const RasterLayout& layout) = nullptr;
};

// Mode 1: the whole raster by 180 degrees, streamed a chunk at a time, of
// this many bytes: a multiple of 1, 2, 3 and 4, so that every chunk holds
// whole pixels.
extern const ModeDescription kHalfTurn;
constexpr int64_t kHalfTurnChunk = int64_t{12} * 43690;
static_assert(kHalfTurnChunk % 12 == 0);
static_assert(kHalfTurnChunk + kPageSize <= kBandCapacity, "mode 1: a chunk fits a read slot");
// Mode 2: the whole raster by 90 degrees; out(i, j) = in(j, W - 1 - i).
// The headers the name marked get their width and height exchanged.
extern const ModeDescription kQuarterTurn;
// The quarter turn's bands, for a raster in a file and one held in memory
// alike: output rows per band for band rows `bandStride` bytes apart, each
// kQuarterBandRowPadding bytes longer than its pixels (quarter_turn.cc says
// why).
constexpr int64_t kQuarterBandRowPadding = 64;
int64_t quarterTurnBandRows(const RasterLayout& layout, int64_t bandStride);
// Modes 3 and 4: one side of a diagonal replaced by the other side turned
// by 180 degrees about the centre.
extern const ModeDescription kDiagonalTopLeft;
extern const ModeDescription kDiagonalTopRight;
// Modes 5, 6 and 7: whole rows.
extern const ModeDescription kRotateAcrossCenter;
extern const ModeDescription kMirrorAcrossCenter;
extern const ModeDescription kMirrorEntire;

}  // namespace kestrix
