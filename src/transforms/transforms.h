// The seven modes, all under one contract: each writes the whole output
// file through the engine, the bytes it keeps copied from the input and the
// pixels it moves read from the input, never from the output; it relies on
// the run having checked the layout against the file, and on an engine
// started with its own BufferSizes. It returns false after a failed
// transfer, which the engine keeps. It prints nothing.
#pragma once

#include <cstdint>

#include "engine/engine.h"
#include "raster/buffers.h"
#include "raster/headers.h"
#include "raster/layout.h"

namespace kestrix {

using Transform = bool (*)(Engine& engine, const RasterLayout& layout, const HeaderRecords& records);
// What a mode needs under the plan it runs with.
using BufferNeed = BufferSizes (*)(const RasterLayout& layout, const EnginePlan& plan);

// Mode 1: the whole raster by 180 degrees, streamed a chunk at a time.
bool halfTurnStreamed(Engine& engine, const RasterLayout& layout, const HeaderRecords& records);
BufferSizes halfTurnBuffers(const RasterLayout& layout, const EnginePlan& plan);

// Mode 2: the whole raster by 90 degrees; out(i, j) = in(j, W - 1 - i).
// The headers the name marked get their width and height exchanged.
bool quarterTurn(Engine& engine, const RasterLayout& layout, const HeaderRecords& records);
// Its band grows with the raster, and with workers it has two.
BufferSizes quarterTurnBuffers(const RasterLayout& layout, const EnginePlan& plan);
// Whether its bands are enough to be worth workers.
bool quarterTurnWorthWorkers(const RasterLayout& layout);

// Modes 3 and 4: one side of a diagonal replaced by the other side turned
// by 180 degrees about the centre.
bool rotateAcrossDiagonalTopLeft(Engine& engine, const RasterLayout& layout, const HeaderRecords& records);
bool rotateAcrossDiagonalTopRight(Engine& engine, const RasterLayout& layout, const HeaderRecords& records);
BufferSizes diagonalBuffers(const RasterLayout& layout, const EnginePlan& plan);

// Modes 5, 6 and 7: whole rows.
bool rotateAcrossCenter(Engine& engine, const RasterLayout& layout, const HeaderRecords& records);
bool mirrorAcrossCenter(Engine& engine, const RasterLayout& layout, const HeaderRecords& records);
bool mirrorEntire(Engine& engine, const RasterLayout& layout, const HeaderRecords& records);
BufferSizes rowBuffers(const RasterLayout& layout, const EnginePlan& plan);

}  // namespace kestrix
