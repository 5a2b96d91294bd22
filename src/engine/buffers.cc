#include "engine/buffers.h"

#include <cstdlib>

namespace kestrix {

// Small pages: asking for large ones makes the system compact memory to
// find them when the buffer is first touched, which stalls some runs for
// far longer than the small pages' faults cost (docs/performance.md).
bool obtainBuffer(Buffer& buffer, int64_t bytes, bool takePages) {
  buffer.block = std::malloc(static_cast<size_t>(bytes + 2 * kPageSize));
  if (buffer.block == nullptr) {
    buffer.bytes = nullptr;
    return false;
  }
  const auto address = reinterpret_cast<uintptr_t>(buffer.block);
  const auto page = static_cast<uintptr_t>(kPageSize);
  buffer.bytes = static_cast<uint8_t*>(buffer.block) + (page - address % page) % page;
  for (int64_t at = 0; takePages && at < bytes + kPageSize; at += kPageSize) buffer.bytes[at] = 0;
  return true;
}

void releaseBuffer(Buffer& buffer) {
  std::free(buffer.block);
  buffer = Buffer{};
}

}  // namespace kestrix
