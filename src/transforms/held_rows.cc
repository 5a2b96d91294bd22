#include "transforms/held_rows.h"

#include <algorithm>

#include "transforms/pixel_kernels.h"

namespace kestrix {
namespace {

// Row `row` of the picture as a raster stored bottom first.
const uint8_t* storedRow(const HeldTurn& turn, int64_t row) {
  return turn.picture.pixels + (turn.picture.height - 1 - row) * turn.picture.stride;
}

// Turned rows [first, first + bandRows) of the quarter turn: turned row k,
// top first, is the picture's column k, its pixels from the bottom row up
// (the stored rows in order). The transpose puts column first + c in band
// row bandRows - 1 - c.
void fillBand(HeldTurn& turn, int64_t first) {
  const int64_t columns = std::min<int64_t>(turn.bandRows, turn.picture.width - first);
  // Stored rows one after the other lie a stride apart downwards.
  transposeColumns(storedRow(turn, 0), -turn.picture.stride, turn.picture.height, first, columns,
                   turn.buffer + (turn.bandRows - columns) * turn.bandStride, turn.bandStride,
                   turn.picture.bytesPerPixel);
  turn.bandFirst = first;
}

}  // namespace

bool startHeldTurn(HeldTurn& turn, const ModeDescription& mode, const HeldPicture& picture, int64_t mostBandRows) {
  turn = HeldTurn{};
  turn.mode = &mode;
  turn.picture = picture;
  turn.layout.width = picture.width;
  turn.layout.height = picture.height;
  turn.layout.bytesPerPixel = picture.bytesPerPixel;
  turn.layout.bitsPerPixel = picture.bytesPerPixel * 8;
  const bool quarter = mode.rowRule == nullptr;
  turn.width = quarter ? picture.height : picture.width;
  turn.height = quarter ? picture.width : picture.height;
  turn.rowBytes = int64_t{turn.width} * picture.bytesPerPixel;
  int64_t bytes = turn.rowBytes;
  if (quarter) {
    turn.bandStride = turn.rowBytes + kQuarterBandRowPadding;
    turn.bandRows = quarterTurnBandRows(turn.layout, turn.bandStride);
    if (mostBandRows > 0) turn.bandRows = std::min(turn.bandRows, mostBandRows);
    bytes = turn.bandRows * turn.bandStride;
  } else {
    turn.rule = mode.rowRule(turn.layout);
  }
  if (!obtainBuffer(turn.obtained, bytes, false)) return false;
  turn.buffer = turn.obtained.bytes;
  return true;
}

const uint8_t* turnedRow(HeldTurn& turn, int64_t row) {
  if (turn.rule.build == nullptr) {
    if (turn.bandFirst < 0 || row < turn.bandFirst || row >= turn.bandFirst + turn.bandRows) fillBand(turn, row);
    return turn.buffer + (turn.bandRows - 1 - (row - turn.bandFirst)) * turn.bandStride;
  }
  // Turned row `row` from the top is stored row H - 1 - row, made from the
  // stored rows of its own number and of the one that mirrors it.
  const auto stored = static_cast<int32_t>(turn.height - 1 - row);
  turn.rule.build(&turn.rule, turn.layout, stored, storedRow(turn, stored), storedRow(turn, turn.height - 1 - stored),
                  turn.buffer);
  return turn.buffer;
}

void endHeldTurn(HeldTurn& turn) {
  releaseBuffer(turn.obtained);
  turn.buffer = nullptr;
}

}  // namespace kestrix
