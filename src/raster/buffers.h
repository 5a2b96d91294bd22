// The transfer buffers. They are obtained once per run, sized for its mode,
// and every byte of pixel data passes through them; nothing is allocated per
// row or per pixel, and no raster is ever held whole.
#pragma once

#include <cstdint>

#include "raster/layout.h"

namespace kestrix {

// A band: whole rows moved with one read or one write. Half a megabyte stays
// in the second-level cache; far smaller transfers cost more system calls.
constexpr int64_t kBandTarget = int64_t{512} * 1024;
// Room for a band, and at least two of the longest rows (8192 x 4 bytes).
constexpr int64_t kBandCapacity = int64_t{1024} * 1024;
// The quarter turn gathers whole output rows, up to 8192 x 4 bytes each.
constexpr int64_t kWorkCapacity = int64_t{32} * 1024 * 1024;
constexpr int64_t kPageSize = 4096;
// The longest row there is: 8192 pixels of 4 bytes.
constexpr int64_t kLongestRow = int64_t{kMaxDimension} * 4;

// Mode 1 reverses the pixel area in chunks of this many bytes: a multiple
// of 1, 2, 3 and 4, so that every chunk holds whole pixels.
constexpr int64_t kHalfTurnChunk = int64_t{12} * 43690;
static_assert(kHalfTurnChunk % 12 == 0);
static_assert(kHalfTurnChunk + kPageSize <= kBandCapacity, "mode 1: a chunk fits readBuffer");

// Rows per band for rows of `rowLength` bytes: about kBandTarget, at least 1.
inline int64_t rowsPerBand(int64_t rowLength) { return rowLength >= kBandTarget ? 1 : kBandTarget / rowLength; }
static_assert(kBandTarget + kPageSize <= kBandCapacity, "every mode: a band fits readBuffer");
static_assert(kLongestRow + kPageSize <= kBandCapacity, "modes 3 to 7: one longest row fits readBuffer");

// Mode 2 gathers input columns into output bands: as many columns as make
// a tile row about one page, the tile's rows padded so that they do not all
// fall into the same cache sets. Narrower rasters are read whole rows at a
// time, many rows to a read; their rows are too short to collide.
constexpr int64_t kTilePieceBytes = 4096;
constexpr int64_t kTileRowPadding = 64;
constexpr int64_t kShortestPiece = 512;
static_assert(kTilePieceBytes + 63 + kTileRowPadding + kPageSize <= kBandCapacity,
              "mode 2: a tile row fits readBuffer");
static_assert(kLongestRow <= kWorkCapacity, "mode 2: one output row fits workBuffer");

// What a mode needs beyond readBuffer, which every mode has, kBandCapacity
// long: bytes of mirrorBuffer and workBuffer, each before the page of room
// that placedFor may use. `pagesTaken`: their pages are taken when they are
// obtained, on this thread, while the output is emptied and the input
// fetched; readers on other threads taking them side by side would wait on
// each other for the page tables. `sets`: 2 for a mode that does its work
// in two shares side by side, each share with a set of its own.
struct BufferSizes {
  int64_t mirror = 0;
  int64_t work = 0;
  bool pagesTaken = false;
  int sets = 1;
};

// Each thread sees its own set: the run's thread the first, a thread that
// does the second share of the work the second, once it has asked for it.
// Every read of file data lands here. Copies between the files that the
// kernel cannot make pass through it in bands of kBandTarget.
extern thread_local uint8_t* readBuffer;
// A second input band: the rows that mirror those in readBuffer.
extern thread_local uint8_t* mirrorBuffer;
// Pixels in their new order, until they are written.
extern thread_local uint8_t* workBuffer;

// Obtains the buffers, each kPageSize bytes longer than its size, and makes
// the first set this thread's; false, with none of them held, when the
// system refuses the memory for the first set. A second set the system
// refuses is done without.
bool obtainBuffers(const BufferSizes& sizes);
// Whether a second set was obtained; then useSecondSet makes it the
// calling thread's.
bool haveSecondSet();
void useSecondSet();
void releaseBuffers();

// Where in `buffer` to put bytes that go to, or come from, file offset
// `offset`: at an address that agrees with the offset modulo the page size.
// The kernel copies such a transfer at full speed; one whose file offset
// lies a few bytes past its address modulo the page size takes twice as long.
inline uint8_t* placedFor(uint8_t* buffer, int64_t offset) { return buffer + (offset & (kPageSize - 1)); }

}  // namespace kestrix
