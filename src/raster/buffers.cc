#include "raster/buffers.h"

#include <cstdlib>

namespace kestrix {

uint8_t* readBuffer = nullptr;
uint8_t* mirrorBuffer = nullptr;
uint8_t* workBuffer = nullptr;

namespace {

// What was obtained from the system, before alignment.
void* blocks[3] = {};

// `bytes` plus a page of room, starting on a page boundary; its pages
// taken now when `takePages`.
uint8_t* obtainAligned(void*& block, int64_t bytes, bool takePages) {
  block = std::malloc(static_cast<size_t>(bytes + 2 * kPageSize));
  if (block == nullptr) return nullptr;
  const auto address = reinterpret_cast<uintptr_t>(block);
  const auto page = static_cast<uintptr_t>(kPageSize);
  uint8_t* aligned = static_cast<uint8_t*>(block) + (page - address % page) % page;
  for (int64_t at = 0; takePages && at < bytes + kPageSize; at += kPageSize) aligned[at] = 0;
  return aligned;
}

}  // namespace

bool obtainBuffers(const BufferSizes& sizes) {
  // Small pages: asking for large ones makes the system compact memory to
  // find them when the work buffer is first touched, which has cost runs
  // of the quarter turn 60 to 90 ms in four out of ten.
  readBuffer = obtainAligned(blocks[0], kBandCapacity, false);
  mirrorBuffer = obtainAligned(blocks[1], sizes.mirror, sizes.pagesTaken);
  workBuffer = obtainAligned(blocks[2], sizes.work, sizes.pagesTaken);
  if (readBuffer != nullptr && mirrorBuffer != nullptr && workBuffer != nullptr) return true;
  releaseBuffers();
  return false;
}

void releaseBuffers() {
  for (void*& block : blocks) {
    std::free(block);
    block = nullptr;
  }
  readBuffer = mirrorBuffer = workBuffer = nullptr;
}

}  // namespace kestrix
