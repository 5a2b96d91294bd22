// A PNG's pixels, decoded whole into memory, rows top first, each sample as
// the file stores it (16 bits big-endian), a palette image's indices as
// they are, an interlaced image's rows put together.
#pragma once

#include <zlib.h>

#include <cstdint>

#include "raster/png_chunks.h"

namespace kestrix {

// Bytes a pixel of the kinds kestrix turns: grey 8 and 16 bits, grey and
// alpha 8 and 16, RGB 8, RGBA 8, palette indices of 8 bits; 0 for the
// others (16-bit RGB and RGBA, grey and palettes below 8 bits).
int32_t pngBytesPerPixel(const PngHeader& header);

// Decodes the image data of a file that walkPng accepted into `pixels`,
// width x height x pngBytesPerPixel bytes, the stream's check value
// checked. An image not interlaced is inflated a row at a time by zlib and
// its filters undone here; an interlaced one is decoded by libspng, which
// reads the header, the palette, the image data and an end chunk, and no
// other chunk, so that none of those, which kestrix keeps as they are, can
// stop it.
PngFault decodePngPixels(const uint8_t* file, const PngLayout& layout, uint8_t* pixels, int64_t count);

// Whether the image data of a file that walkPng accepted decode to the
// image: every row inflated, of a filter type PNG has, the stream ending
// with its check value right; kNone or kBadPixels. An image not interlaced
// is inflated a group of rows at a time and nothing is kept; an interlaced
// one is decoded whole.
PngFault checkPngPixels(const uint8_t* file, const PngLayout& layout);

// An image not interlaced, decoded in groups of rows by two stages that
// may run on two threads at once, the one a group or more ahead of the
// other: inflating a group into a slot of a ring, and undoing its rows'
// filters from that slot into the pixels. The stages share nothing but
// the slots, which the caller hands from the one to the other.
constexpr int kPngRowSlots = 4;
struct PngRowDecoder {
  // Inflating's own.
  z_stream zlib{};
  bool started = false;
  const uint8_t* file = nullptr;
  int64_t imageDataEnd = 0;
  int64_t nextChunk = 0;
  // Both read these; undoing the filters writes the pixels.
  int64_t rowBytes = 0;
  int64_t bytesPerPixel = 0;
  int64_t rows = 0;
  int64_t rowsPerGroup = 0;
  int64_t groups = 0;
  uint8_t* ring = nullptr;
  const uint8_t* zeros = nullptr;  // the row above the first
  uint8_t* pixels = nullptr;
};
// The bytes of memory a decoder of the image is started with.
int64_t pngRowDecoderBytes(const PngLayout& layout);
// False where zlib could not have its memory; `pixels` take the image,
// `memory` pngRowDecoderBytes.
bool startPngRowDecoder(PngRowDecoder& decoder, const uint8_t* file, const PngLayout& layout, uint8_t* pixels,
                        uint8_t* memory);
// Group `group`'s rows inflated into its slot; false where the data end
// first or are not zlib's.
bool inflatePngRows(PngRowDecoder& decoder, int64_t group);
// Group `group`'s filters undone into the pixels, the groups before it
// undone first; false for a filter type PNG has not.
bool unfilterPngRows(PngRowDecoder& decoder, int64_t group);
// The stream inflated to its end, where its check value is checked; true
// where it ends there and the value is right. zlib's memory is let go.
bool endPngRowDecoder(PngRowDecoder& decoder);

}  // namespace kestrix
