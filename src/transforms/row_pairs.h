// Output rows made in pairs, row i and row H - 1 - i, each from the input
// row of its own number and the input row that mirrors it: the diagonal
// modes always, and the other row modes for rows that carry padding, which
// stays with the row's own number.
#pragma once

#include <cstdint>

#include "engine/buffers.h"
#include "engine/engine.h"
#include "raster/layout.h"

namespace kestrix {

// Puts the pixels of output row `row` into `out`, from `own`, input row
// `row`, and `source`, input row H - 1 - row; `rule` is the mode's own.
using PairRow = void (*)(const void* rule, const RasterLayout& layout, int32_t row, const uint8_t* own,
                         const uint8_t* source, uint8_t* out);

// How a mode that makes rows in pairs makes each one: its PairRow, and what
// that is given. Modes 1 and 5 to 7: the rows from `firstMoved` on take
// their source, reversed pixel by pixel where `turned`; the others keep
// their own. Modes 3 and 4: the diagonal and its slope. A raster held whole
// in memory (a PNG's pixels) has every row made by its mode's rule.
struct PairRowRule {
  PairRow build = nullptr;
  int32_t firstMoved = 0;
  bool turned = false;
  bool topRight = false;
  float slope = 0;
};

// The header, every row by `rule` followed by its own padding, and the
// trailer.
bool movePairs(Engine& engine, const RasterLayout& layout, const PairRowRule& rule);

// A band of rows and its mirror band.
inline BufferSizes pairBuffers() { return {2 * kBandCapacity}; }

}  // namespace kestrix
