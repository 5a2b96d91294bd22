#include "raster/buffers.h"

namespace kestrix {

alignas(kPageSize) uint8_t readBuffer[kBandCapacity];
alignas(kPageSize) uint8_t mirrorBuffer[kBandCapacity];
// Aligned for large pages: filling 32 MiB page by page costs 8192 faults.
alignas(kLargePage) uint8_t workBuffer[kWorkCapacity + kPageSize];

}  // namespace kestrix
