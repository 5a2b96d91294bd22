// Where the diagonal of modes 3 and 4 crosses each file row. The slope is
// computed in single precision and the positions in double precision, so
// that every raster gets the same diagonal wherever it is turned.
#pragma once

#include <cstdint>

namespace kestrix {

float computeDiagonalSlope(int32_t width, int32_t height);
int32_t roundHalfAway(double x);
// The diagonal position p(r) of file row r in mode 3 and in mode 4.
int32_t diagonalPositionTopLeft(float slope, int32_t row);
int32_t diagonalPositionTopRight(float slope, int32_t row);

}  // namespace kestrix
