/*
 * Walks a PNG held in memory chunk by chunk and checks its structure without inflating anything.
 * walkPng starts behind the signature and gets each chunk through readPngChunk, which makes sure
 * that the chunk lies wholly within the file and that its CRC matches before the data are
 * interpreted. Header, palette and the span of the image data are noted in the layout; the first
 * fault ends the walk and leaves the layout filled only up to there. The same CRC serves
 * putChunkCrc, which completes a chunk being written.
 */
#include "raster/png_chunks.h"

#include <libdeflate.h>

#include <cstring>

#include "raster/png_format.h"

namespace kestrix {
namespace {

bool isLetter(uint8_t byte) { return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z'); }

// The chunks PNG defines that a decoder may not skip.
bool isKnownCritical(uint32_t type) {
  return type == png::kHeader || type == png::kPalette || type == png::kImageData || type == png::kEnd;
}

// The bit depths each colour type allows.
bool allowedDepth(uint8_t colourType, uint8_t depth) {
  switch (colourType) {
    case png::kGrey: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case png::kIndexed: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case png::kTrueColour:
    case png::kGreyAlpha:
    case png::kTrueColourAlpha: return depth == 8 || depth == 16;
    // A colour type PNG does not define allows no depth, so readHeader refuses it.
    default: return false;
  }
}

// The length comes first, as the fields are read at fixed offsets within it. `header` is filled
// before it is judged, so its values count only with kNone.
PngFault readHeader(const uint8_t* data, uint32_t length, PngHeader& header) {
  if (length != png::kHeaderLength) return PngFault::kBadHeader;
  header.width = png::bigEndianAt(data + png::kWidthAt);
  header.height = png::bigEndianAt(data + png::kHeightAt);
  header.bitDepth = data[png::kBitDepthAt];
  header.colourType = data[png::kColourTypeAt];
  header.interlace = data[png::kInterlaceAt];
  const bool sides = header.width >= 1 && header.width <= png::kLargestSide && header.height >= 1 &&
                     header.height <= png::kLargestSide;
  const bool methods = data[png::kCompressionAt] == 0 && data[png::kFilterAt] == 0 &&
                       (header.interlace == png::kNoInterlace || header.interlace == png::kAdam7);
  return sides && methods && allowedDepth(header.colourType, header.bitDepth) ? PngFault::kNone : PngFault::kBadHeader;
}

// The grey types may not have a palette. That an indexed image must have one is checked in
// walkPng, at the first image data.
bool paletteAllowed(const PngHeader& header) {
  return header.colourType == png::kIndexed || header.colourType == png::kTrueColour ||
         header.colourType == png::kTrueColourAlpha;
}

}  // namespace

// libdeflate's CRC-32, PNG's and zlib's, with the processor's carry-less
// multiply where it has one: several times zlib's speed on a map's image
// data.
uint32_t chunkCrc(const uint8_t* chunk, uint32_t length) {
  // The sum covers the chunk's type and data but not its length field, so it starts behind that
  // field.
  return libdeflate_crc32(0, chunk + png::kChunkLengthBytes, size_t{png::kChunkTypeBytes} + length);
}

// Type and data must be in place before this, with room for the CRC behind them; a later change to
// either needs another call.
void putChunkCrc(uint8_t* chunk, uint32_t length) {
  png::putBigEndianAt(chunk + png::kChunkLengthBytes + png::kChunkTypeBytes + length, chunkCrc(chunk, length));
}

// `chunk` is filled in before the checks are through, so it may be used only when kNone is
// returned.
PngFault readPngChunk(const uint8_t* file, int64_t length, int64_t at, PngChunk& chunk) {
  if (length - at < png::kChunkLengthBytes + png::kChunkTypeBytes) return PngFault::kCutShort;
  chunk.offset = at;
  chunk.length = png::bigEndianAt(file + at);
  chunk.type = png::bigEndianAt(file + at + png::kChunkLengthBytes);
  for (int64_t i = 0; i < png::kChunkTypeBytes; ++i) {
    if (!isLetter(file[at + png::kChunkLengthBytes + i])) return PngFault::kBadChunkType;
  }
  // Compared with the bytes left, not by adding to `at`: with 100 bytes left and 12 of framing, a
  // length of 88 fits and 89 does not. Until this has passed, the data and the CRC may lie beyond
  // the file.
  if (chunk.length > png::kLongestChunk || length - at - png::kChunkFraming < int64_t{chunk.length}) {
    return PngFault::kCutShort;
  }
  const uint8_t* crc = file + at + png::kChunkLengthBytes + png::kChunkTypeBytes + chunk.length;
  return chunkCrc(file + at, chunk.length) == png::bigEndianAt(crc) ? PngFault::kNone : PngFault::kBadCrc;
}

PngFault walkPng(const uint8_t* file, int64_t length, PngLayout& layout) {
  layout = PngLayout{};
  if (length < png::kSignatureLength || std::memcmp(file, png::kSignature, png::kSignatureLength) != 0) {
    return PngFault::kNoSignature;
  }
  int64_t at = png::kSignatureLength;
  bool first = true;
  bool imageDataEnded = false;  // a chunk of another type came after image data
  bool transparency = false;
  for (;;) {
    PngChunk chunk;
    if (const PngFault fault = readPngChunk(file, length, at, chunk); fault != PngFault::kNone) {
      // A file that stops exactly between two chunks only lacks its end chunk; one that stops
      // inside a chunk is cut short.
      return fault == PngFault::kCutShort && at == length ? PngFault::kNoEnd : fault;
    }
    const uint8_t* data = file + chunkDataAt(chunk);
    // The header first, and only there.
    if (first != (chunk.type == png::kHeader)) return PngFault::kBadHeader;
    // The header is read before any other chunk is judged, because the rules for palette and
    // transparency depend on its colour type.
    if (first) {
      if (const PngFault fault = readHeader(data, chunk.length, layout.header); fault != PngFault::kNone) return fault;
      first = false;
    } else if (chunk.type == png::kPalette) {
      // Whole entries of 3 bytes, from 1 to 256 of them: 768 bytes fit, 769 and 771 do not.
      const bool fits = chunk.length > 0 && chunk.length % png::kPaletteEntryBytes == 0 &&
                        chunk.length / png::kPaletteEntryBytes <= png::kMostPaletteEntries;
      if (layout.hasPalette || layout.imageDataStart > 0 || !paletteAllowed(layout.header) || !fits) {
        return PngFault::kBadPalette;
      }
      layout.hasPalette = true;
      layout.palette = chunk;
    } else if (chunk.type == png::kImageData) {
      if (imageDataEnded) return PngFault::kBadImageData;
      // An offset of 0 stands for no image data yet; the signature lies there, so no chunk can
      // start at it.
      if (layout.imageDataStart == 0) {
        if (layout.header.colourType == png::kIndexed && !layout.hasPalette) return PngFault::kBadPalette;
        layout.imageDataStart = chunk.offset;
      }
      // Moves on with each image data chunk. As no other chunk may come between them, start and
      // end enclose image data chunks alone.
      layout.imageDataEnd = chunkEnd(chunk);
    } else if (chunk.type == png::kTransparency) {
      // Before the image data, once, after the palette it is a part of, and
      // no longer than that palette.
      const bool indexed = layout.header.colourType == png::kIndexed;
      // An indexed image has one byte of transparency for a palette entry: a palette of 12 bytes
      // has 4 entries, so 4 bytes pass and 5 do not.
      if (transparency || layout.imageDataStart > 0 || (indexed && !layout.hasPalette) ||
          (indexed && chunk.length > layout.palette.length / png::kPaletteEntryBytes)) {
        return PngFault::kBadTransparency;
      }
      transparency = true;
    } else if (chunk.type == png::kEnd) {
      if (chunk.length != 0) return PngFault::kNoEnd;
      // The walk ends at this chunk; bytes that follow it in the file are not looked at.
      return layout.imageDataStart > 0 ? PngFault::kNone : PngFault::kBadImageData;
    } else if (!png::isAncillary(chunk.type) && !isKnownCritical(chunk.type)) {
      return PngFault::kUnknownCriticalChunk;
    }
    // Set after the branches, so the gap shows at the next image data: IDAT, tEXt, IDAT is
    // refused, while IDAT, tEXt, IEND passes.
    if (chunk.type != png::kImageData && layout.imageDataStart > 0) imageDataEnded = true;
    // Even an empty chunk has its framing, so `at` grows each time and the walk comes to an end.
    at = chunkEnd(chunk);
  }
}

}  // namespace kestrix
