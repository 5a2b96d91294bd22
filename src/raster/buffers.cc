#include "raster/buffers.h"

namespace kestrix {

alignas(64) uint8_t readBuffer[kBandCapacity];
alignas(64) uint8_t mirrorBuffer[kBandCapacity];
alignas(64) uint8_t workBuffer[kWorkCapacity];

}  // namespace kestrix
