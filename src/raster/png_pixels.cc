#include "raster/png_pixels.h"

#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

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

// The Paeth filter undone, a pixel of `Step` bytes at a time, the pixel to
// the left and the one above it kept in registers: each byte waits on the
// byte a pixel before it, and a store and a load again between them would
// double that wait. `bytes` is a whole number of pixels.
template <int Step>
void undoPaeth(const uint8_t* in, const uint8_t* previous, int64_t bytes, uint8_t* row) {
  int left[Step];
  int upLeft[Step];
  for (int k = 0; k < Step; ++k) {
    left[k] = (in[k] + previous[k]) & 0xFF;
    upLeft[k] = previous[k];
    row[k] = static_cast<uint8_t>(left[k]);
  }
  for (int64_t i = Step; i < bytes; i += Step) {
    for (int k = 0; k < Step; ++k) {
      const int up = previous[i + k];
      left[k] = (in[i + k] + png::paethPredictor(left[k], up, upLeft[k])) & 0xFF;
      upLeft[k] = up;
      row[i + k] = static_cast<uint8_t>(left[k]);
    }
  }
}

// Row `row` of an image not interlaced, its filter undone against the row
// above (`previous`, zeros above the first): the byte `step` to the left
// is that of the pixel before. False for a filter type PNG has not.
bool unfilterRow(uint8_t type, const uint8_t* in, const uint8_t* previous, int64_t rowBytes, int64_t bytesPerPixel,
                 uint8_t* row) {
  const int64_t bytes = rowBytes;
  const int64_t step = bytesPerPixel;
  const int64_t first = std::min(step, bytes);
  switch (type) {
    case png::kFilterNone: std::memcpy(row, in, static_cast<size_t>(bytes)); return true;
    case png::kFilterSub:
      std::memcpy(row, in, static_cast<size_t>(first));
      for (int64_t i = first; i < bytes; ++i) row[i] = static_cast<uint8_t>(in[i] + row[i - step]);
      return true;
    case png::kFilterUp:
      for (int64_t i = 0; i < bytes; ++i) row[i] = static_cast<uint8_t>(in[i] + previous[i]);
      return true;
    case png::kFilterAverage:
      for (int64_t i = 0; i < first; ++i) row[i] = static_cast<uint8_t>(in[i] + (previous[i] >> 1));
      for (int64_t i = first; i < bytes; ++i) {
        row[i] = static_cast<uint8_t>(in[i] + ((static_cast<uint32_t>(row[i - step]) + previous[i]) >> 1));
      }
      return true;
    case png::kFilterPaeth:
      switch (step) {
        case 1: undoPaeth<1>(in, previous, bytes, row); return true;
        case 2: undoPaeth<2>(in, previous, bytes, row); return true;
        case 3: undoPaeth<3>(in, previous, bytes, row); return true;
        default: undoPaeth<4>(in, previous, bytes, row); return true;
      }
    default: return false;
  }
}

// The image data chunks' bytes, one chunk after another, into zlib.
bool feed(PngRowDecoder& decoder) {
  z_stream& zlib = decoder.zlib;
  while (zlib.avail_in == 0 && decoder.nextChunk < decoder.imageDataEnd) {
    PngChunk chunk;
    if (readPngChunk(decoder.file, decoder.imageDataEnd, decoder.nextChunk, chunk) != PngFault::kNone) return false;
    zlib.next_in = const_cast<Bytef*>(decoder.file + chunkDataAt(chunk));
    zlib.avail_in = chunk.length;
    decoder.nextChunk = chunkEnd(chunk);
  }
  return true;
}

// Groups of about this many bytes of filtered rows: few enough hand-overs
// between the stages, and a ring that stays in the second-level cache.
constexpr int64_t kGroupBytes = int64_t{128} * 1024;

int64_t filteredRowBytes(const PngRowDecoder& decoder) { return decoder.rowBytes + 1; }

uint8_t* slotOf(const PngRowDecoder& decoder, int64_t group) {
  return decoder.ring + (group % kPngRowSlots) * decoder.rowsPerGroup * filteredRowBytes(decoder);
}

int64_t rowsOf(const PngRowDecoder& decoder, int64_t group) {
  return std::min(decoder.rowsPerGroup, decoder.rows - group * decoder.rowsPerGroup);
}

// Decodes the rows of an image not interlaced, one stage after the other.
PngFault decodeRows(const uint8_t* file, const PngLayout& layout, uint8_t* pixels, int64_t count) {
  const int64_t rowBytes = int64_t{layout.header.width} * pngBytesPerPixel(layout.header);
  if (count != rowBytes * layout.header.height) return PngFault::kBadPixels;
  auto* memory = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(pngRowDecoderBytes(layout))));
  PngRowDecoder decoder;
  bool decoded = memory != nullptr && startPngRowDecoder(decoder, file, layout, pixels, memory);
  for (int64_t group = 0; group < decoder.groups && decoded; ++group) {
    decoded = inflatePngRows(decoder, group) && unfilterPngRows(decoder, group);
  }
  decoded = endPngRowDecoder(decoder) && decoded;
  std::free(memory);
  return decoded ? PngFault::kNone : PngFault::kBadPixels;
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

int64_t pngRowDecoderBytes(const PngLayout& layout) {
  const int64_t rowBytes = int64_t{layout.header.width} * pngBytesPerPixel(layout.header);
  const int64_t rowsPerGroup = std::max<int64_t>(1, kGroupBytes / (rowBytes + 1));
  return kPngRowSlots * rowsPerGroup * (rowBytes + 1) + rowBytes;
}

bool startPngRowDecoder(PngRowDecoder& decoder, const uint8_t* file, const PngLayout& layout, uint8_t* pixels,
                        uint8_t* memory) {
  decoder = PngRowDecoder{};
  decoder.file = file;
  decoder.imageDataEnd = layout.imageDataEnd;
  decoder.nextChunk = layout.imageDataStart;
  decoder.bytesPerPixel = pngBytesPerPixel(layout.header);
  decoder.rowBytes = int64_t{layout.header.width} * decoder.bytesPerPixel;
  decoder.rows = layout.header.height;
  decoder.rowsPerGroup = std::max<int64_t>(1, kGroupBytes / (decoder.rowBytes + 1));
  decoder.groups = (decoder.rows + decoder.rowsPerGroup - 1) / decoder.rowsPerGroup;
  decoder.ring = memory;
  uint8_t* zeros = memory + kPngRowSlots * decoder.rowsPerGroup * filteredRowBytes(decoder);
  std::memset(zeros, 0, static_cast<size_t>(decoder.rowBytes));
  decoder.zeros = zeros;
  decoder.pixels = pixels;
  decoder.started = inflateInit(&decoder.zlib) == Z_OK;
  return decoder.started;
}

bool inflatePngRows(PngRowDecoder& decoder, int64_t group) {
  z_stream& zlib = decoder.zlib;
  zlib.next_out = slotOf(decoder, group);
  zlib.avail_out = static_cast<uInt>(rowsOf(decoder, group) * filteredRowBytes(decoder));
  while (zlib.avail_out > 0) {
    if (!feed(decoder)) return false;
    const int status = inflate(&zlib, Z_NO_FLUSH);
    if (status == Z_STREAM_END) return zlib.avail_out == 0;
    if (status != Z_OK) return false;
  }
  return true;
}

bool unfilterPngRows(PngRowDecoder& decoder, int64_t group) {
  const uint8_t* filtered = slotOf(decoder, group);
  const int64_t first = group * decoder.rowsPerGroup;
  for (int64_t r = first; r < first + rowsOf(decoder, group); ++r, filtered += filteredRowBytes(decoder)) {
    uint8_t* row = decoder.pixels + r * decoder.rowBytes;
    const uint8_t* above = r == 0 ? decoder.zeros : row - decoder.rowBytes;
    if (!unfilterRow(filtered[0], filtered + 1, above, decoder.rowBytes, decoder.bytesPerPixel, row)) return false;
  }
  return true;
}

bool endPngRowDecoder(PngRowDecoder& decoder) {
  if (!decoder.started) return false;
  z_stream& zlib = decoder.zlib;
  uint8_t beyond[64];
  int status = Z_OK;
  while (status == Z_OK) {
    zlib.next_out = beyond;
    zlib.avail_out = sizeof beyond;
    status = feed(decoder) ? inflate(&zlib, Z_NO_FLUSH) : Z_DATA_ERROR;
  }
  // The stream keeps no address of this frame's.
  zlib.next_out = nullptr;
  zlib.avail_out = 0;
  inflateEnd(&zlib);
  decoder.started = false;
  return status == Z_STREAM_END;
}

PngFault decodePngPixels(const uint8_t* file, const PngLayout& layout, uint8_t* pixels, int64_t count) {
  if (layout.header.interlace == png::kNoInterlace) return decodeRows(file, layout, pixels, count);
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

PngFault checkPngPixels(const uint8_t* file, const PngLayout& layout) {
  const int64_t count = int64_t{layout.header.width} * layout.header.height * pngBytesPerPixel(layout.header);
  if (layout.header.interlace != png::kNoInterlace) {
    std::vector<uint8_t> pixels(static_cast<size_t>(count));
    return decodePngPixels(file, layout, pixels.data(), count);
  }
  std::vector<uint8_t> memory(static_cast<size_t>(pngRowDecoderBytes(layout)));
  PngRowDecoder decoder;
  bool decoded = startPngRowDecoder(decoder, file, layout, nullptr, memory.data());
  for (int64_t group = 0; group < decoder.groups && decoded; ++group) {
    decoded = inflatePngRows(decoder, group);
    const uint8_t* filtered = slotOf(decoder, group);
    for (int64_t r = 0; r < rowsOf(decoder, group) && decoded; ++r) {
      decoded = filtered[r * filteredRowBytes(decoder)] < png::kFilters;
    }
  }
  decoded = endPngRowDecoder(decoder) && decoded;
  return decoded ? PngFault::kNone : PngFault::kBadPixels;
}

}  // namespace kestrix
