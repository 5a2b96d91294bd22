#include "raster/buffers.h"

#include <cstdlib>

namespace kestrix {

thread_local uint8_t* readBuffer = nullptr;
thread_local uint8_t* mirrorBuffer = nullptr;
thread_local uint8_t* workBuffer = nullptr;

namespace {

// One set of the three buffers, and what was obtained from the system for
// them, before alignment.
struct BufferSet {
  uint8_t* read = nullptr;
  uint8_t* mirror = nullptr;
  uint8_t* work = nullptr;
  void* blocks[3] = {};
};

BufferSet sets[2];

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

bool obtainSet(BufferSet& set, const BufferSizes& sizes) {
  // Small pages: asking for large ones makes the system compact memory to
  // find them when the work buffer is first touched, which has cost runs
  // of the quarter turn 60 to 90 ms in four out of ten.
  set.read = obtainAligned(set.blocks[0], kBandCapacity, false);
  set.mirror = obtainAligned(set.blocks[1], sizes.mirror, sizes.pagesTaken);
  set.work = obtainAligned(set.blocks[2], sizes.work, sizes.pagesTaken);
  return set.read != nullptr && set.mirror != nullptr && set.work != nullptr;
}

void release(BufferSet& set) {
  for (void*& block : set.blocks) std::free(block);
  set = BufferSet{};
}

void use(const BufferSet& set) {
  readBuffer = set.read;
  mirrorBuffer = set.mirror;
  workBuffer = set.work;
}

}  // namespace

bool obtainBuffers(const BufferSizes& sizes) {
  if (!obtainSet(sets[0], sizes)) {
    releaseBuffers();
    return false;
  }
  // Without the second set the work is done in one share, as it can be.
  if (sizes.sets > 1 && !obtainSet(sets[1], sizes)) release(sets[1]);
  use(sets[0]);
  return true;
}

bool haveSecondSet() { return sets[1].read != nullptr; }

void useSecondSet() { use(sets[1]); }

void releaseBuffers() {
  for (BufferSet& set : sets) release(set);
  use(sets[0]);
}

}  // namespace kestrix
