#include "raster/png_pixels.h"

#include <spng.h>

#include <algorithm>
#include <cstring>

#include "raster/png_format.h"

namespace kestrix {
namespace {

// The end chunk, which has no data: its length, its type and its CRC.
constexpr uint8_t kEndChunk[png::kChunkFraming] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};

// The stream the decoder reads: pieces of the file one after the other.
struct Piece {
  const uint8_t* bytes = nullptr;
  int64_t length = 0;
};
struct DecoderStream {
  Piece pieces[4];
  int count = 0;
  int current = 0;
  int64_t within = 0;
};

int readStream(spng_ctx* /*context*/, void* user, void* destination, size_t length) {
  auto& stream = *static_cast<DecoderStream*>(user);
  auto* to = static_cast<uint8_t*>(destination);
  auto wanted = static_cast<int64_t>(length);
  while (wanted > 0) {
    if (stream.current == stream.count) return SPNG_IO_EOF;
    const Piece& piece = stream.pieces[stream.current];
    const int64_t taken = std::min(wanted, piece.length - stream.within);
    std::memcpy(to, piece.bytes + stream.within, static_cast<size_t>(taken));
    to += taken;
    wanted -= taken;
    stream.within += taken;
    if (stream.within == piece.length) {
      ++stream.current;
      stream.within = 0;
    }
  }
  return 0;
}

// The signature and the header chunk, which walkPng found first.
constexpr int64_t kStartLength = png::kSignatureLength + png::kChunkFraming + png::kHeaderLength;

}  // namespace

int32_t pngBytesPerPixel(const PngHeader& header) {
  if (header.bitDepth == 8) {
    switch (header.colourType) {
      case png::kGrey:
      case png::kIndexed: return 1;
      case png::kGreyAlpha: return 2;
      case png::kTrueColour: return 3;
      case png::kTrueColourAlpha: return 4;
      default: return 0;
    }
  }
  if (header.bitDepth == 16) {
    if (header.colourType == png::kGrey) return 2;
    if (header.colourType == png::kGreyAlpha) return 4;
  }
  return 0;
}

PngFault decodePngPixels(const uint8_t* file, const PngLayout& layout, uint8_t* pixels, int64_t count) {
  DecoderStream stream;
  stream.pieces[stream.count++] = {file, kStartLength};
  if (layout.hasPalette) {
    stream.pieces[stream.count++] = {file + layout.palette.offset, chunkEnd(layout.palette) - layout.palette.offset};
  }
  stream.pieces[stream.count++] = {file + layout.imageDataStart, layout.imageDataEnd - layout.imageDataStart};
  stream.pieces[stream.count++] = {kEndChunk, png::kChunkFraming};
  spng_ctx* context = spng_ctx_new(0);
  if (context == nullptr) return PngFault::kBadPixels;
  size_t size = 0;
  const bool decoded = spng_set_png_stream(context, readStream, &stream) == 0 &&
                       spng_set_image_limits(context, layout.header.width, layout.header.height) == 0 &&
                       spng_decoded_image_size(context, SPNG_FMT_RAW, &size) == 0 &&
                       static_cast<int64_t>(size) == count &&
                       spng_decode_image(context, pixels, size, SPNG_FMT_RAW, 0) == 0;
  spng_ctx_free(context);
  return decoded ? PngFault::kNone : PngFault::kBadPixels;
}

}  // namespace kestrix
