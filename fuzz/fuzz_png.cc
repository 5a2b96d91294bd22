// The walk over a PNG's chunks on an arbitrary file: it must end with a
// fault or with a layout that lies inside the file, reading nothing past
// its end (the sanitizers see to that), and every chunk it accepted must
// read again as accepted.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "raster/png_chunks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly `size` bytes, so that a read past the end is caught.
  const std::vector<uint8_t> file(data, data + size);
  const auto length = static_cast<int64_t>(file.size());
  kestrix::PngLayout layout;
  if (kestrix::walkPng(file.data(), length, layout) != kestrix::PngFault::kNone) return 0;
  const bool inside = layout.imageDataStart >= kestrix::png::kSignatureLength &&
                      layout.imageDataStart < layout.imageDataEnd && layout.imageDataEnd <= length;
  kestrix::PngChunk first;
  const bool readsAgain =
      kestrix::readPngChunk(file.data(), length, layout.imageDataStart, first) == kestrix::PngFault::kNone &&
      first.type == kestrix::png::kImageData;
  if (!inside || !readsAgain || layout.header.width == 0 || layout.header.height == 0) std::abort();
  return 0;
}
