// The engine's buffers and the sizes of transfers. The buffers are obtained once per run,
// sized for its mode and its plan, and every byte of pixel data passes
// through them; nothing is allocated per row or per pixel. Only the quarter
// turn holds a raster whole: mapped, its pages are the page cache's.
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

// Rows per band for rows of `rowLength` bytes: about kBandTarget, at least 1.
inline int64_t rowsPerBand(int64_t rowLength) { return rowLength >= kBandTarget ? 1 : kBandTarget / rowLength; }
static_assert(kBandTarget + kPageSize <= kBandCapacity, "every mode: a band fits a read slot");
static_assert(kLongestRow + kPageSize <= kBandCapacity, "modes 3 to 7: one longest row fits a read slot");

// What a mode asks of the engine beyond the engine's own buffers: bytes of
// its work buffer, in which it puts pixels in their new order; and bytes
// [heldOffset, heldOffset + held) of the input, held in memory for the
// whole run (the quarter turn's pixels). `pagesTaken`: the work buffer's
// pages are taken when it is obtained, all at once, rather than a page at
// a time as the mode first touches them.
struct BufferSizes {
  int64_t work = 0;
  bool pagesTaken = false;
  int64_t heldOffset = 0;
  int64_t held = 0;
};

// A buffer of `bytes` and a page of room for placedFor, starting on a page
// boundary; `block` is what the system gave.
struct Buffer {
  uint8_t* bytes = nullptr;
  void* block = nullptr;
};
// False, with nothing held, when the system refuses the memory.
bool obtainBuffer(Buffer& buffer, int64_t bytes, bool takePages);
void releaseBuffer(Buffer& buffer);

// Where in `buffer` to put bytes that go to, or come from, file offset
// `offset`: at an address that agrees with the offset modulo the page size.
// The kernel copies such a transfer at full speed; one whose file offset
// lies a few bytes past its address modulo the page size takes far longer
// (docs/performance.md).
inline uint8_t* placedFor(uint8_t* buffer, int64_t offset) { return buffer + (offset & (kPageSize - 1)); }

}  // namespace kestrix
