// The walk over a PNG's chunks on an arbitrary file: it must end with a
// fault or with a layout that lies inside the file, reading nothing past
// its end (the sanitizers see to that), and every chunk it accepted must
// read again as accepted. A file it accepts, of a kind kestrix turns and
// of at most a megabyte of pixels, is decoded; pixels that decode are
// encoded again and must decode to themselves.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "png_builder.h"
#include "raster/png_chunks.h"
#include "raster/png_encoder.h"
#include "raster/png_pixels.h"

namespace {

constexpr int64_t kMostPixelBytes = int64_t{1} << 20;

struct Picture {
  const uint8_t* pixels;
  int64_t rowBytes;
};

const uint8_t* rowOf(void* context, int64_t row) {
  const auto& picture = *static_cast<const Picture*>(context);
  return picture.pixels + row * picture.rowBytes;
}

bool collect(void* context, const uint8_t* bytes, int64_t count) {
  auto& out = *static_cast<std::vector<uint8_t>*>(context);
  out.insert(out.end(), bytes, bytes + count);
  return true;
}

// The pixels encoded again, in a file with the input's header and palette,
// decode to themselves.
void encodeAgain(const uint8_t* file, const kestrix::PngLayout& layout, const std::vector<uint8_t>& pixels,
                 int32_t bytes) {
  const int64_t rowBytes = int64_t{layout.header.width} * bytes;
  Picture picture{pixels.data(), rowBytes};
  std::vector<uint8_t> encoded;
  const kestrix::PngImageRows rows{layout.header.height, rowBytes, bytes};
  const kestrix::PngCompression compression{1 + static_cast<int>(pixels.size() % 9), Z_DEFAULT_STRATEGY};
  if (kestrix::encodePngImageData(rows, {rowOf, &picture}, compression, {collect, &encoded}) !=
      kestrix::PngEncodeResult::kDone) {
    std::abort();
  }
  kestrix::test::PngBytes header(
      file + kestrix::png::kSignatureLength,
      file + kestrix::png::kSignatureLength + kestrix::png::kChunkFraming + kestrix::png::kHeaderLength);
  header[kestrix::png::kChunkLengthBytes + kestrix::png::kChunkTypeBytes + kestrix::png::kInterlaceAt] = 0;
  kestrix::putChunkCrc(header.data(), kestrix::png::kHeaderLength);
  std::vector<kestrix::test::PngBytes> chunks = {header};
  if (layout.hasPalette) {
    chunks.emplace_back(file + layout.palette.offset, file + kestrix::chunkEnd(layout.palette));
  }
  chunks.push_back(encoded);
  chunks.push_back(kestrix::test::pngChunk("IEND", {}));
  const kestrix::test::PngBytes again = kestrix::test::pngFile(chunks);
  kestrix::PngLayout againLayout;
  std::vector<uint8_t> decoded(pixels.size());
  if (kestrix::walkPng(again.data(), static_cast<int64_t>(again.size()), againLayout) != kestrix::PngFault::kNone ||
      kestrix::decodePngPixels(again.data(), againLayout, decoded.data(), static_cast<int64_t>(decoded.size())) !=
          kestrix::PngFault::kNone ||
      decoded != pixels) {
    std::abort();
  }
}

}  // namespace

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
  const int32_t bytes = kestrix::pngBytesPerPixel(layout.header);
  const int64_t pixelBytes = int64_t{layout.header.width} * layout.header.height * bytes;
  if (bytes == 0 || pixelBytes > kMostPixelBytes) return 0;
  std::vector<uint8_t> pixels(static_cast<size_t>(pixelBytes));
  if (kestrix::decodePngPixels(file.data(), layout, pixels.data(), pixelBytes) != kestrix::PngFault::kNone) return 0;
  encodeAgain(file.data(), layout, pixels, bytes);
  return 0;
}
