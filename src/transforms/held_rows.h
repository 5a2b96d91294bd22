// The rows of a turned picture held whole in memory (a PNG's pixels, rows
// top first), made by each mode's own rules as they turn a .bmp of the same
// picture, whose rows lie bottom first: so that a mode does to a PNG what
// it does to a .bmp of it. The turned rows come top first too, one at a
// time, in order, for an encoder to take.
#pragma once

#include <cstdint>

#include "engine/buffers.h"
#include "raster/layout.h"
#include "transforms/transforms.h"

namespace kestrix {

struct HeldPicture {
  const uint8_t* pixels = nullptr;  // rows top first, width x bytesPerPixel bytes each
  int32_t width = 0;
  int32_t height = 0;
  int32_t bytesPerPixel = 0;
  int64_t stride = 0;  // from a row to the next: at least width x bytesPerPixel
};

// The turn under way: the mode, the picture, the rule of a mode that makes
// rows in pairs, and the buffers obtained for it (one row; for the quarter
// turn a band of output rows instead).
struct HeldTurn {
  const ModeDescription* mode = nullptr;
  HeldPicture picture;
  RasterLayout layout;  // the picture as a raster of rows bottom first
  PairRowRule rule;
  int32_t width = 0;  // of the turned picture
  int32_t height = 0;
  int64_t rowBytes = 0;
  Buffer obtained;
  uint8_t* buffer = nullptr;  // the obtained buffer's bytes
  int64_t bandRows = 0;
  int64_t bandStride = 0;
  int64_t bandFirst = -1;  // the first turned row the band holds, or -1
};

// False, with nothing held, where the memory could not be had. The quarter
// turn's band holds at most `mostBandRows` rows where that is above 0:
// about the rows one reader asks for at a time.
bool startHeldTurn(HeldTurn& turn, const ModeDescription& mode, const HeldPicture& picture, int64_t mostBandRows = 0);
// Turned row `row`, top first. Rows asked for in increasing order cost
// least; the bytes stay until the next call.
const uint8_t* turnedRow(HeldTurn& turn, int64_t row);
void endHeldTurn(HeldTurn& turn);

}  // namespace kestrix
