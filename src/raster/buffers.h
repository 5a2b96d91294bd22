// The transfer buffers. They are obtained once per run, sized for its mode,
// and every byte of pixel data passes through them; nothing is allocated per
// row or per pixel, and no raster is ever held whole.
#pragma once

#include <cstdint>

namespace kestrix {

// A band: whole rows moved with one read or one write. Half a megabyte stays
// in the second-level cache; far smaller transfers cost more system calls.
constexpr int64_t kBandTarget = int64_t{512} * 1024;
// Room for a band, and at least two of the longest rows (8192 x 4 bytes).
constexpr int64_t kBandCapacity = int64_t{1024} * 1024;
// The quarter turn gathers whole output rows, up to 8192 x 4 bytes each.
constexpr int64_t kWorkCapacity = int64_t{32} * 1024 * 1024;
constexpr int64_t kLargePage = int64_t{2} * 1024 * 1024;
constexpr int64_t kPageSize = 4096;

// What a mode needs: bytes of readBuffer, mirrorBuffer and workBuffer, each
// before the page of room that placedFor may use.
struct BufferSizes {
  int64_t read = 0;
  int64_t mirror = 0;
  int64_t work = 0;
};

// Every read of file data lands here.
extern uint8_t* readBuffer;
// A second input band: the rows that mirror those in readBuffer.
extern uint8_t* mirrorBuffer;
// Pixels in their new order, until they are written; a work buffer of a
// large page or more starts on a large-page boundary.
extern uint8_t* workBuffer;

// Obtains the three buffers, each kPageSize bytes longer than asked; false,
// with none of them held, when the system refuses the memory.
bool obtainBuffers(const BufferSizes& sizes);
void releaseBuffers();

// Where in `buffer` to put bytes that go to, or come from, file offset
// `offset`: at an address that agrees with the offset modulo the page size.
// The kernel copies such a transfer at full speed; one whose file offset
// lies a few bytes past its address modulo the page size takes twice as long.
inline uint8_t* placedFor(uint8_t* buffer, int64_t offset) { return buffer + (offset & (kPageSize - 1)); }

}  // namespace kestrix
