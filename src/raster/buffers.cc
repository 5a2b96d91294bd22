#include "raster/buffers.h"

#include <cstdlib>

#include "platform/platform.h"

namespace kestrix {

uint8_t* readBuffer = nullptr;
uint8_t* mirrorBuffer = nullptr;
uint8_t* workBuffer = nullptr;

namespace {

// What was obtained from the system, before alignment.
void* blocks[3] = {};

// `bytes` plus a page of room, starting on an `alignment` boundary.
uint8_t* obtainAligned(void*& block, int64_t bytes, int64_t alignment) {
  const int64_t total = bytes + kPageSize + alignment;
  block = std::malloc(static_cast<size_t>(total));
  if (block == nullptr) return nullptr;
  const auto address = reinterpret_cast<uintptr_t>(block);
  const auto boundary = static_cast<uintptr_t>(alignment);
  return static_cast<uint8_t*>(block) + (boundary - address % boundary) % boundary;
}

}  // namespace

bool obtainBuffers(const BufferSizes& sizes) {
  // Filling 32 MiB page by page costs 8192 faults, in large pages 16; a
  // smaller work buffer is not worth a large page of slack.
  const int64_t workAlignment = sizes.work >= kLargePage ? kLargePage : kPageSize;
  readBuffer = obtainAligned(blocks[0], kBandCapacity, kPageSize);
  mirrorBuffer = obtainAligned(blocks[1], sizes.mirror, kPageSize);
  workBuffer = obtainAligned(blocks[2], sizes.work, workAlignment);
  if (readBuffer != nullptr && mirrorBuffer != nullptr && workBuffer != nullptr) {
    if (workAlignment == kLargePage) adviseLargePages(workBuffer, sizes.work);
    return true;
  }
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
