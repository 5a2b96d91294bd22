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

// The header, every row through `build` followed by its own padding, and
// the trailer.
bool movePairs(Engine& engine, const RasterLayout& layout, PairRow build, const void* rule);

// A band of rows and its mirror band.
inline BufferSizes pairBuffers() { return {2 * kBandCapacity}; }

}  // namespace kestrix
