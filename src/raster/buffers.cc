#include "raster/buffers.h"

namespace kestrix {

alignas(kPageSize) uint8_t readBuffer[kBandCapacity];
alignas(kPageSize) uint8_t mirrorBuffer[kBandCapacity];

namespace {
// One large page more than the work buffer needs, so that the buffer can
// start on a large-page boundary: filling 32 MiB page by page costs 8192
// faults, in large pages 16. The alignment is found at run time because
// some object formats (PE) cannot align a variable to more than 8 KiB.
alignas(kPageSize) uint8_t workStorage[kWorkCapacity + kPageSize + kLargePage];

uint8_t* largePageAligned(uint8_t* storage) {
  const auto address = reinterpret_cast<uintptr_t>(storage);
  const auto largePage = static_cast<uintptr_t>(kLargePage);
  return storage + ((largePage - address % largePage) % largePage);
}
}  // namespace

uint8_t* const workBuffer = largePageAligned(workStorage);

}  // namespace kestrix
