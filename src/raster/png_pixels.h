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

// Row `row` of `rowBytes` bytes, its filter `type` undone on `in` against
// the row above (`previous`, zeros above the first): the byte
// `bytesPerPixel` to the left is that of the pixel before. False for a
// filter type PNG has not.
bool unfilterPngRow(uint8_t type, const uint8_t* in, const uint8_t* previous, int64_t rowBytes, int64_t bytesPerPixel,
                    uint8_t* row);

// Decodes the image data of a file that walkPng accepted into `pixels`,
// width x height x pngBytesPerPixel bytes: kNone, or what is wrong with
// them (kBadPixels, kDataPastImage, kBadPaletteIndex). The stream must
// end right after the image, with its check value right, and a palette
// image's pixels must name entries its palette has. An image not
// interlaced is inflated a group of rows at a time and its filters undone
// here; an interlaced one a row of a pass at a time, each pixel put in its
// place.
PngFault decodePngPixels(const uint8_t* file, const PngLayout& layout, uint8_t* pixels, int64_t count);

// The same, a row (of a pass, where interlaced) at a time, in the
// pngRowReaderBytes of `memory` whatever the image's size: each row put in
// its place in `pixels`, rows `stride` bytes apart, or, with nullptr, the
// image only checked and nothing kept, as kestrix-inspect does.
int64_t pngRowReaderBytes(const PngLayout& layout);
PngFault readPngRows(const uint8_t* file, const PngLayout& layout, uint8_t* pixels, int64_t stride, uint8_t* memory);

// An image not interlaced decoded another way, where its compressed
// stream fits in memory: the image data chunks' bytes put together in
// `stream` (pngImageDataBytes of them) and inflated whole by libdeflate
// into `pixels` (the image and a byte a row more), rows as the stream has
// them, each its filter type and then its bytes. The filters are undone in
// place, each byte where it lay, so that the picture's rows lie rowBytes +
// 1 apart from the second byte on. A byte waits only on the bytes to its
// left and above it, so columns of the picture may be undone apart, each
// after the one to its left.
struct PngInflated {
  uint8_t* filtered = nullptr;     // rows x (rowBytes + 1) bytes
  const uint8_t* zeros = nullptr;  // the row above the first: rowBytes bytes of pngWholeScratchBytes
  int64_t rowBytes = 0;
  int64_t bytesPerPixel = 0;
  int64_t rows = 0;
  int64_t soundRows = 0;  // the rows before the first with a filter type PNG has not
};
int64_t pngImageDataBytes(const uint8_t* file, const PngLayout& layout);
int64_t pngWholeScratchBytes(const PngLayout& layout);
// False where the stream did not inflate to the image exactly and alone,
// for the row decoder to say what is wrong.
bool inflatePngWhole(const uint8_t* file, const PngLayout& layout, uint8_t* stream, uint8_t* pixels, uint8_t* scratch,
                     PngInflated& image);
// Bytes [from, to) of rows [first, end) undone, `from` a whole number of
// pixels, after the bytes before `from` in those rows and every byte of
// the rows above; the rows from soundRows on are left as they are.
void unfilterPngColumns(const PngInflated& image, int64_t first, int64_t end, int64_t from, int64_t to);
// Once every row is undone: kNone, or the fault that decoding a row at a
// time meets first (kBadPaletteIndex, or kBadPixels for a filter type).
PngFault checkPngInflated(const PngInflated& image, const PngLayout& layout);

// Where the image data chunks lie, and the next one to give the stream.
struct ImageData {
  const uint8_t* file = nullptr;
  int64_t next = 0;
  int64_t end = 0;
};

// An image not interlaced, decoded in groups of rows by two stages that
// may run on two threads at once, the one a group or more ahead of the
// other: inflating a group into a slot of a ring, and undoing its rows'
// filters from that slot into the pixels. The stages share nothing but
// the slots, which the caller hands from the one to the other; each keeps
// the fault it met.
constexpr int kPngRowSlots = 4;
struct PngRowDecoder {
  // Inflating's own.
  z_stream zlib{};
  bool started = false;
  ImageData data;
  PngFault inflateFault = PngFault::kNone;
  // Undoing the filters' own.
  PngFault unfilterFault = PngFault::kNone;
  // Both read these; undoing the filters writes the pixels.
  int64_t rowBytes = 0;
  int64_t bytesPerPixel = 0;
  int64_t rows = 0;
  int64_t rowsPerGroup = 0;
  int64_t groups = 0;
  int64_t paletteEntries = 0;
  uint8_t* ring = nullptr;
  const uint8_t* zeros = nullptr;  // the row above the first
  uint8_t* pixels = nullptr;
  int64_t stride = 0;  // from a row of the pixels to the next
};
// The bytes of memory a decoder of the image is started with.
int64_t pngRowDecoderBytes(const PngLayout& layout);
// False where zlib could not have its memory; `pixels` take the image,
// rows `stride` bytes apart, `memory` pngRowDecoderBytes.
bool startPngRowDecoder(PngRowDecoder& decoder, const uint8_t* file, const PngLayout& layout, uint8_t* pixels,
                        int64_t stride, uint8_t* memory);
// Group `group`'s rows inflated into its slot; false, with the fault kept,
// where the data end first or are not zlib's.
bool inflatePngRows(PngRowDecoder& decoder, int64_t group);
// Group `group`'s filters undone into the pixels, the groups before it
// undone first; false, with the fault kept, for a filter type PNG has not
// or a palette entry the palette has not.
bool unfilterPngRows(PngRowDecoder& decoder, int64_t group);
// The stream's end checked (finishStream), then zlib's memory let go:
// kNone, or the first fault of the decode, in the order one thread meets
// them.
PngFault endPngRowDecoder(PngRowDecoder& decoder);

}  // namespace kestrix
