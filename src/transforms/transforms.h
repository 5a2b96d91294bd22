// The seven modes, all under one contract: each writes the whole output
// file, the bytes it keeps copied from the input and the pixels it moves
// read from the input, never from the output; it relies on the run having
// checked the layout against the file, and on buffers obtained for it with
// its own BufferSizes. It returns false after a failed transfer, which it
// has already reported. It prints nothing else.
#pragma once

#include <cstdint>

#include "raster/buffers.h"
#include "raster/headers.h"
#include "raster/layout.h"
#include "raster/read_ahead.h"

namespace kestrix {

using Transform = bool (*)(int input, int output, const RasterLayout& layout, const HeaderRecords& records);
using BufferNeed = BufferSizes (*)(const RasterLayout& layout);
// The ranges a mode reads, in its order, for reading ahead.
using ReadPlan = ReadOrder (*)(const RasterLayout& layout);

// Mode 1: the whole raster by 180 degrees, streamed front to back.
bool halfTurnStreamed(int input, int output, const RasterLayout& layout, const HeaderRecords& records);
BufferSizes halfTurnBuffers(const RasterLayout& layout);
ReadOrder halfTurnReads(const RasterLayout& layout);

// Mode 2: the whole raster by 90 degrees; out(i, j) = in(j, W - 1 - i).
// The headers the name marked get their width and height exchanged.
bool quarterTurn(int input, int output, const RasterLayout& layout, const HeaderRecords& records);
// Its band grows with the raster.
BufferSizes quarterTurnBuffers(const RasterLayout& layout);
ReadOrder quarterTurnReads(const RasterLayout& layout);

// Modes 3 and 4: one side of a diagonal replaced by the other side turned
// by 180 degrees about the centre.
bool rotateAcrossDiagonalTopLeft(int input, int output, const RasterLayout& layout, const HeaderRecords& records);
bool rotateAcrossDiagonalTopRight(int input, int output, const RasterLayout& layout, const HeaderRecords& records);
BufferSizes diagonalBuffers(const RasterLayout& layout);
ReadOrder diagonalReads(const RasterLayout& layout);

// Modes 5, 6 and 7: whole rows.
bool rotateAcrossCenter(int input, int output, const RasterLayout& layout, const HeaderRecords& records);
bool mirrorAcrossCenter(int input, int output, const RasterLayout& layout, const HeaderRecords& records);
bool mirrorEntire(int input, int output, const RasterLayout& layout, const HeaderRecords& records);
BufferSizes rowBuffers(const RasterLayout& layout);
ReadOrder halfRowReads(const RasterLayout& layout);  // modes 5 and 6
ReadOrder allRowReads(const RasterLayout& layout);   // mode 7

}  // namespace kestrix
