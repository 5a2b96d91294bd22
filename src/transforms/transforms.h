// The seven modes. Each prints its progress line first, then writes the
// whole output file: the bytes it keeps are copied from the input, the
// pixels it moves are read from the input, never from the output. Each
// returns false after a failed transfer, which it has already reported.
#pragma once

#include <cstdint>

#include "raster/buffers.h"
#include "raster/headers.h"
#include "raster/layout.h"

namespace kestrix {

// Mode 1: the whole raster by 180 degrees, streamed front to back.
bool halfTurnStreamed(int input, int output, const RasterLayout& layout);

// Mode 2: the whole raster by 90 degrees; out(i, j) = in(j, W - 1 - i).
// A .bmp and/or .tga name gets the header's width and height exchanged.
bool quarterTurn(int input, int output, const RasterLayout& layout, const char* inputName, HeaderRecords& records);
// The buffers the quarter turn needs: its band grows with the raster.
BufferSizes quarterTurnBuffers(const RasterLayout& layout);

// Modes 3 and 4: one side of a diagonal replaced by the other side turned
// by 180 degrees about the centre.
bool rotateAcrossDiagonalTopLeft(int input, int output, const RasterLayout& layout);
bool rotateAcrossDiagonalTopRight(int input, int output, const RasterLayout& layout);
float computeDiagonalSlope(int32_t width, int32_t height);
int32_t roundHalfAway(double x);
// The diagonal position p(r) of file row r in mode 3 and in mode 4.
int32_t diagonalPositionTopLeft(float slope, int32_t row);
int32_t diagonalPositionTopRight(float slope, int32_t row);

// Modes 5, 6 and 7: whole rows.
bool rotateAcrossCenter(int input, int output, const RasterLayout& layout);
bool mirrorAcrossCenter(int input, int output, const RasterLayout& layout);
bool mirrorEntire(int input, int output, const RasterLayout& layout);

// Rows per band for rows of `rowLength` bytes: about kBandTarget, at least 1.
int64_t rowsPerBand(int64_t rowLength);

}  // namespace kestrix
