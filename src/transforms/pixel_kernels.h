// The inner loops that put pixels into a new order. Each is specialised per
// pixel size: a size chosen inside the loop costs several times more.
#pragma once

#include <cstdint>

namespace kestrix {

// The widest vector instructions the kernels use: what the processor has,
// asked at run time, so that a build for any x86-64 gets them; or less,
// where a test or a benchmark caps it to walk every kernel on one machine.
enum class VectorLevel : uint8_t { kScalar, kSse2, kSsse3, kAvx2 };
VectorLevel vectorLevel();
void capVectorLevel(VectorLevel cap);

// destination pixel j = source pixel count - 1 - j; the bytes inside a pixel
// keep their order. The two ranges must not overlap.
void reversePixels(const uint8_t* source, uint8_t* destination, int64_t count, int32_t bytesPerPixel);

// Turns a tile of `rows` x `columns` pixels (row stride `tileStride` bytes)
// into `columns` output rows of `rows` pixels (row stride `outputStride`):
// output row k, pixel r = tile row r, pixel columns - 1 - k.
void transposeTileReversed(const uint8_t* tile, int64_t tileStride, int32_t rows, int32_t columns, uint8_t* output,
                           int64_t outputStride, int32_t bytesPerPixel);

// The quarter turn's columns: columns [firstColumn, firstColumn + columns)
// of `rows` rows, the first at `first` and each `stride` bytes after the
// one before (a negative stride: before it), into `columns` output rows
// `outputStride` apart: output row k, pixel r = row r, column firstColumn +
// columns - 1 - k. Eight rows a step, each step turning into the next
// pixels of every output row, with the rows two steps ahead asked for.
void transposeColumns(const uint8_t* first, int64_t stride, int64_t rows, int64_t firstColumn, int64_t columns,
                      uint8_t* output, int64_t outputStride, int32_t bytesPerPixel);

// Asks the processor to bring `bytes` bytes of each of `rows` rows, `stride`
// apart, into its caches, ahead of their use; it may do nothing.
void prefetchRows(const uint8_t* first, int64_t stride, int64_t rows, int64_t bytes);

}  // namespace kestrix
