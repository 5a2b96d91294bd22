#include "raster/png_pixels.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>
#include <utility>

#include "raster/png_format.h"

namespace kestrix {
namespace {

// Each filter that looks to the left undone a pixel of `Step` bytes at a
// time, each byte of the pixel a lane of its own: every byte waits on the
// byte a pixel before it, which stays in a variable of its lane (a
// register) where a store and a load again between them would double or
// triple that wait. `bytes` is a whole number of pixels.

// Paeth's predictor of PNG's own, in terms of the corner's distances: with
// t = left - upLeft and d = up - upLeft, the distances to left, up and the
// corner are |d|, |t| and |t + d|, and the predictor is the corner plus t,
// d or nothing; only t waits on the byte before. No branches: on noisy
// heights every branch would be a coin toss.
inline void undoPaethByte(int& left, int in, int up, int upLeft, uint8_t& out) {
  const int d = up - upLeft;
  const int t = left - upLeft;
  const int toLeft = std::abs(d);
  const int toUp = std::abs(t);
  const int toUpLeft = std::abs(t + d);
  int chosen = toUp <= toUpLeft ? d : 0;
  chosen = toLeft <= toUp && toLeft <= toUpLeft ? t : chosen;
  left = (in + upLeft + chosen) & 0xFF;
  out = static_cast<uint8_t>(left);
}

inline void undoSubByte(int& left, int in, uint8_t& out) {
  left = (in + left) & 0xFF;
  out = static_cast<uint8_t>(left);
}

inline void undoAverageByte(int& left, int in, int up, uint8_t& out) {
  left = (in + ((left + up) >> 1)) & 0xFF;
  out = static_cast<uint8_t>(left);
}

// Each lane's variable is the function's own, its address taken by no
// call that stays one, so that it lives in a register. GCC's splitting of
// paths at -O3 makes branches of Paeth's choices again, twice the time on
// noisy heights (2.6 against 1.4 ns a byte here): not for this function.
#if defined(__GNUC__) && !defined(__clang__)
#define KESTRIX_CHOICES_WITHOUT_BRANCHES __attribute__((optimize("no-split-paths")))
#else
#define KESTRIX_CHOICES_WITHOUT_BRANCHES
#endif
// Bytes [from, to) of a row, `from` a whole number of pixels: where it is
// 0, the first pixel has nothing to its left and `firstByte` undoes each of
// its bytes; else the bytes before it are undone already, in `row`. Gives
// where the lanes go on from, and each lane's byte to the left of it.
template <int Step, typename FirstByte>
int64_t startLanes(int64_t from, uint8_t* row, FirstByte firstByte, int (&left)[4]) {
  if (from == 0) {
    for (int k = 0; k < Step; ++k) row[k] = static_cast<uint8_t>(firstByte(k));
    from = Step;
  }
  for (int k = 0; k < Step; ++k) left[k] = row[from - Step + k];
  return from;
}

template <int Step>
KESTRIX_CHOICES_WITHOUT_BRANCHES void undoPaeth(const uint8_t* in, const uint8_t* previous, int64_t from, int64_t to,
                                                uint8_t* row) {
  int left[4] = {};
  // The predictor of the first pixel is up.
  from = startLanes<Step>(
      from, row, [&](int k) { return in[k] + previous[k]; }, left);
  int l0 = left[0];
  int l1 = left[1];
  int l2 = left[2];
  int l3 = left[3];
  for (int64_t i = from; i < to; i += Step) {
    undoPaethByte(l0, in[i], previous[i], previous[i - Step], row[i]);
    if constexpr (Step > 1) undoPaethByte(l1, in[i + 1], previous[i + 1], previous[i + 1 - Step], row[i + 1]);
    if constexpr (Step > 2) undoPaethByte(l2, in[i + 2], previous[i + 2], previous[i + 2 - Step], row[i + 2]);
    if constexpr (Step > 3) undoPaethByte(l3, in[i + 3], previous[i + 3], previous[i + 3 - Step], row[i + 3]);
  }
}

template <int Step>
void undoSub(const uint8_t* in, int64_t from, int64_t to, uint8_t* row) {
  int left[4] = {};
  from = startLanes<Step>(
      from, row, [&](int k) { return in[k]; }, left);
  int l0 = left[0];
  int l1 = left[1];
  int l2 = left[2];
  int l3 = left[3];
  for (int64_t i = from; i < to; i += Step) {
    undoSubByte(l0, in[i], row[i]);
    if constexpr (Step > 1) undoSubByte(l1, in[i + 1], row[i + 1]);
    if constexpr (Step > 2) undoSubByte(l2, in[i + 2], row[i + 2]);
    if constexpr (Step > 3) undoSubByte(l3, in[i + 3], row[i + 3]);
  }
}

template <int Step>
void undoAverage(const uint8_t* in, const uint8_t* previous, int64_t from, int64_t to, uint8_t* row) {
  int left[4] = {};
  // The first pixel has nothing to its left: half the byte above.
  from = startLanes<Step>(
      from, row, [&](int k) { return in[k] + (previous[k] >> 1); }, left);
  int l0 = left[0];
  int l1 = left[1];
  int l2 = left[2];
  int l3 = left[3];
  for (int64_t i = from; i < to; i += Step) {
    undoAverageByte(l0, in[i], previous[i], row[i]);
    if constexpr (Step > 1) undoAverageByte(l1, in[i + 1], previous[i + 1], row[i + 1]);
    if constexpr (Step > 2) undoAverageByte(l2, in[i + 2], previous[i + 2], row[i + 2]);
    if constexpr (Step > 3) undoAverageByte(l3, in[i + 3], previous[i + 3], row[i + 3]);
  }
}

// Bytes [from, to) of a row undone: in place where `in` is `row`, as no
// byte is written before it is read. False for a filter type PNG has not.
bool unfilterPngBytes(uint8_t type, const uint8_t* in, const uint8_t* previous, int64_t from, int64_t to,
                      int64_t bytesPerPixel, uint8_t* row) {
  if (from >= to) return type <= png::kFilterPaeth;
  switch (type) {
    case png::kFilterNone:
      if (in != row) std::memcpy(row + from, in + from, static_cast<size_t>(to - from));
      return true;
    case png::kFilterSub:
      switch (bytesPerPixel) {
        case 1: undoSub<1>(in, from, to, row); return true;
        case 2: undoSub<2>(in, from, to, row); return true;
        case 3: undoSub<3>(in, from, to, row); return true;
        default: undoSub<4>(in, from, to, row); return true;
      }
    case png::kFilterUp:
      // In place, a loop of its own: the compiler's vector code checks that
      // `in` and `row` lie apart, and falls back to a byte at a time where
      // they are one.
      if (in == row) {
        for (int64_t i = from; i < to; ++i) row[i] = static_cast<uint8_t>(row[i] + previous[i]);
      } else {
        for (int64_t i = from; i < to; ++i) row[i] = static_cast<uint8_t>(in[i] + previous[i]);
      }
      return true;
    case png::kFilterAverage:
      switch (bytesPerPixel) {
        case 1: undoAverage<1>(in, previous, from, to, row); return true;
        case 2: undoAverage<2>(in, previous, from, to, row); return true;
        case 3: undoAverage<3>(in, previous, from, to, row); return true;
        default: undoAverage<4>(in, previous, from, to, row); return true;
      }
    case png::kFilterPaeth:
      switch (bytesPerPixel) {
        case 1: undoPaeth<1>(in, previous, from, to, row); return true;
        case 2: undoPaeth<2>(in, previous, from, to, row); return true;
        case 3: undoPaeth<3>(in, previous, from, to, row); return true;
        default: undoPaeth<4>(in, previous, from, to, row); return true;
      }
    default: return false;
  }
}

// The image data chunks' bytes, one chunk after another, into zlib.
bool feed(z_stream& zlib, ImageData& data) {
  while (zlib.avail_in == 0 && data.next < data.end) {
    PngChunk chunk;
    if (readPngChunk(data.file, data.end, data.next, chunk) != PngFault::kNone) return false;
    zlib.next_in = const_cast<Bytef*>(data.file + chunkDataAt(chunk));
    zlib.avail_in = chunk.length;
    data.next = chunkEnd(chunk);
  }
  return true;
}

// Exactly `count` bytes of the stream into `into`: kBadPixels where it ends
// first, is cut short or is not zlib's.
PngFault inflateExactly(z_stream& zlib, ImageData& data, uint8_t* into, int64_t count) {
  zlib.next_out = into;
  zlib.avail_out = static_cast<uInt>(count);
  while (zlib.avail_out > 0) {
    if (!feed(zlib, data)) return PngFault::kBadPixels;
    const int status = inflate(&zlib, Z_NO_FLUSH);
    if (status == Z_STREAM_END) return zlib.avail_out == 0 ? PngFault::kNone : PngFault::kBadPixels;
    if (status != Z_OK) return PngFault::kBadPixels;
  }
  return PngFault::kNone;
}

// The stream ended right after the image: with no byte more of image, its
// check value right, and no byte after it in the image data. It may go on
// with blocks that make nothing (the rest of its last block, the empty
// stored blocks of flushes, an empty last block), as the stream inflated
// whole may, which cannot tell where the image's last byte was: the same
// file decodes alike on any number of processors. A block that makes a
// byte ends it at once, so no file makes this inflate more than the rest
// of its image data.
PngFault finishStream(z_stream& zlib, ImageData& data) {
  uint8_t beyond[1];
  int status = Z_OK;
  for (;;) {
    if (!feed(zlib, data)) return PngFault::kBadPixels;
    zlib.next_out = beyond;
    zlib.avail_out = sizeof beyond;
    status = inflate(&zlib, Z_NO_FLUSH);
    if (zlib.avail_out == 0) return PngFault::kDataPastImage;
    const bool moreToGive = zlib.avail_in > 0 || data.next < data.end;
    if (status == Z_STREAM_END || (status != Z_OK && !(status == Z_BUF_ERROR && moreToGive))) break;
  }
  if (status != Z_STREAM_END) return PngFault::kBadPixels;
  if (zlib.avail_in > 0) return PngFault::kDataPastImage;
  for (PngChunk chunk; data.next < data.end; data.next = chunkEnd(chunk)) {
    if (readPngChunk(data.file, data.end, data.next, chunk) != PngFault::kNone) return PngFault::kBadPixels;
    if (chunk.length > 0) return PngFault::kDataPastImage;
  }
  return PngFault::kNone;
}

// How many entries a palette image's palette has; 256 for the others,
// whose bytes all stand for themselves.
int64_t paletteEntries(const PngLayout& layout) {
  if (layout.header.colourType != png::kIndexed) return png::kMostPaletteEntries;
  return layout.palette.length / png::kPaletteEntryBytes;
}

bool namesOnlyEntries(const uint8_t* row, int64_t bytes, int64_t entries) {
  if (entries >= png::kMostPaletteEntries) return true;
  uint8_t largest = 0;
  for (int64_t i = 0; i < bytes; ++i) largest = std::max(largest, row[i]);
  return largest < entries;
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
PngFault decodeRows(const uint8_t* file, const PngLayout& layout, uint8_t* pixels) {
  auto* memory = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(pngRowDecoderBytes(layout))));
  PngRowDecoder decoder;
  const int64_t stride = int64_t{layout.header.width} * pngBytesPerPixel(layout.header);
  bool decoded = memory != nullptr && startPngRowDecoder(decoder, file, layout, pixels, stride, memory);
  for (int64_t group = 0; group < decoder.groups && decoded; ++group) {
    decoded = inflatePngRows(decoder, group) && unfilterPngRows(decoder, group);
  }
  const PngFault fault = endPngRowDecoder(decoder);
  std::free(memory);
  return fault;
}

// Adam7's seven passes: where each starts in a block of 8 x 8 pixels, and
// its steps.
struct Pass {
  int64_t x = 0;
  int64_t y = 0;
  int64_t dx = 1;
  int64_t dy = 1;
};
constexpr Pass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                           {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
constexpr Pass kWhole[] = {{0, 0, 1, 1}};

int64_t stepsFrom(int64_t start, int64_t step, int64_t side) {
  return side > start ? (side - start + step - 1) / step : 0;
}

}  // namespace

bool unfilterPngRow(uint8_t type, const uint8_t* in, const uint8_t* previous, int64_t rowBytes, int64_t bytesPerPixel,
                    uint8_t* row) {
  return unfilterPngBytes(type, in, previous, 0, rowBytes, bytesPerPixel, row);
}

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

int64_t pngImageDataBytes(const uint8_t* file, const PngLayout& layout) {
  int64_t bytes = 0;
  PngChunk chunk;
  for (int64_t at = layout.imageDataStart; at < layout.imageDataEnd; at = chunkEnd(chunk)) {
    if (readPngChunk(file, layout.imageDataEnd, at, chunk) != PngFault::kNone) return -1;
    bytes += chunk.length;
  }
  return bytes;
}

int64_t pngWholeScratchBytes(const PngLayout& layout) {
  return int64_t{layout.header.width} * pngBytesPerPixel(layout.header);
}

bool inflatePngWhole(const uint8_t* file, const PngLayout& layout, uint8_t* stream, uint8_t* pixels, uint8_t* scratch,
                     PngInflated& image) {
  int64_t length = 0;
  PngChunk chunk;
  for (int64_t at = layout.imageDataStart; at < layout.imageDataEnd; at = chunkEnd(chunk)) {
    if (readPngChunk(file, layout.imageDataEnd, at, chunk) != PngFault::kNone) return false;
    std::memcpy(stream + length, file + chunkDataAt(chunk), chunk.length);
    length += chunk.length;
  }
  image = PngInflated{};
  image.bytesPerPixel = pngBytesPerPixel(layout.header);
  image.rowBytes = int64_t{layout.header.width} * image.bytesPerPixel;
  image.rows = layout.header.height;
  const auto filtered = static_cast<size_t>(image.rows * (image.rowBytes + 1));
  // Exactly the image, the stream's last byte its end: anything else, the
  // row decoder finds and words.
  libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
  if (inflater == nullptr) return false;
  size_t used = 0;
  size_t made = 0;
  const libdeflate_result result =
      libdeflate_zlib_decompress_ex(inflater, stream, static_cast<size_t>(length), pixels, filtered, &used, &made);
  libdeflate_free_decompressor(inflater);
  if (result != LIBDEFLATE_SUCCESS || made != filtered || used != static_cast<size_t>(length)) return false;
  image.filtered = pixels;
  std::memset(scratch, 0, static_cast<size_t>(image.rowBytes));
  image.zeros = scratch;
  // The rows to undo end before the first of a filter type PNG has not.
  image.soundRows = image.rows;
  for (int64_t r = 0; r < image.rows && image.soundRows == image.rows; ++r) {
    if (pixels[r * (image.rowBytes + 1)] > png::kFilterPaeth) image.soundRows = r;
  }
  return true;
}

void unfilterPngColumns(const PngInflated& image, int64_t first, int64_t end, int64_t from, int64_t to) {
  const int64_t stride = image.rowBytes + 1;
  for (int64_t r = first; r < std::min(end, image.soundRows); ++r) {
    uint8_t* type = image.filtered + r * stride;
    uint8_t* row = type + 1;
    const uint8_t* above = r == 0 ? image.zeros : row - stride;
    (void)unfilterPngBytes(*type, row, above, from, to, image.bytesPerPixel, row);
  }
}

PngFault checkPngInflated(const PngInflated& image, const PngLayout& layout) {
  const int64_t entries = paletteEntries(layout);
  for (int64_t r = 0; r < image.soundRows; ++r) {
    if (!namesOnlyEntries(image.filtered + r * (image.rowBytes + 1) + 1, image.rowBytes, entries)) {
      return PngFault::kBadPaletteIndex;
    }
  }
  return image.soundRows < image.rows ? PngFault::kBadPixels : PngFault::kNone;
}

int64_t pngRowDecoderBytes(const PngLayout& layout) {
  const int64_t rowBytes = int64_t{layout.header.width} * pngBytesPerPixel(layout.header);
  const int64_t rowsPerGroup = std::max<int64_t>(1, kGroupBytes / (rowBytes + 1));
  return kPngRowSlots * rowsPerGroup * (rowBytes + 1) + rowBytes;
}

bool startPngRowDecoder(PngRowDecoder& decoder, const uint8_t* file, const PngLayout& layout, uint8_t* pixels,
                        int64_t stride, uint8_t* memory) {
  decoder = PngRowDecoder{};
  decoder.data = {file, layout.imageDataStart, layout.imageDataEnd};
  decoder.bytesPerPixel = pngBytesPerPixel(layout.header);
  decoder.rowBytes = int64_t{layout.header.width} * decoder.bytesPerPixel;
  decoder.rows = layout.header.height;
  decoder.rowsPerGroup = std::max<int64_t>(1, kGroupBytes / (decoder.rowBytes + 1));
  decoder.groups = (decoder.rows + decoder.rowsPerGroup - 1) / decoder.rowsPerGroup;
  decoder.paletteEntries = paletteEntries(layout);
  decoder.ring = memory;
  uint8_t* zeros = memory + kPngRowSlots * decoder.rowsPerGroup * filteredRowBytes(decoder);
  std::memset(zeros, 0, static_cast<size_t>(decoder.rowBytes));
  decoder.zeros = zeros;
  decoder.pixels = pixels;
  decoder.stride = stride;
  decoder.started = inflateInit(&decoder.zlib) == Z_OK;
  if (!decoder.started) decoder.inflateFault = PngFault::kBadPixels;
  return decoder.started;
}

bool inflatePngRows(PngRowDecoder& decoder, int64_t group) {
  decoder.inflateFault = inflateExactly(decoder.zlib, decoder.data, slotOf(decoder, group),
                                        rowsOf(decoder, group) * filteredRowBytes(decoder));
  return decoder.inflateFault == PngFault::kNone;
}

bool unfilterPngRows(PngRowDecoder& decoder, int64_t group) {
  const uint8_t* filtered = slotOf(decoder, group);
  const int64_t first = group * decoder.rowsPerGroup;
  for (int64_t r = first; r < first + rowsOf(decoder, group); ++r, filtered += filteredRowBytes(decoder)) {
    uint8_t* row = decoder.pixels + r * decoder.stride;
    const uint8_t* above = r == 0 ? decoder.zeros : row - decoder.stride;
    if (!unfilterPngRow(filtered[0], filtered + 1, above, decoder.rowBytes, decoder.bytesPerPixel, row)) {
      decoder.unfilterFault = PngFault::kBadPixels;
      return false;
    }
    if (!namesOnlyEntries(row, decoder.rowBytes, decoder.paletteEntries)) {
      decoder.unfilterFault = PngFault::kBadPaletteIndex;
      return false;
    }
  }
  return true;
}

PngFault endPngRowDecoder(PngRowDecoder& decoder) {
  // Undoing the filters of a group comes before inflating any later one.
  PngFault fault = decoder.unfilterFault != PngFault::kNone ? decoder.unfilterFault : decoder.inflateFault;
  if (!decoder.started) return fault != PngFault::kNone ? fault : PngFault::kBadPixels;
  if (fault == PngFault::kNone) fault = finishStream(decoder.zlib, decoder.data);
  // The stream keeps no address of a frame's.
  decoder.zlib.next_out = nullptr;
  decoder.zlib.avail_out = 0;
  inflateEnd(&decoder.zlib);
  decoder.started = false;
  return fault;
}

int64_t pngRowReaderBytes(const PngLayout& layout) {
  const int64_t rowBytes = int64_t{layout.header.width} * pngBytesPerPixel(layout.header);
  return 3 * (rowBytes + 1);
}

namespace {

// A row reader's state: the stream, its three rows (filtered, undone, the
// one above), and the picture's shape.
struct RowReader {
  z_stream zlib{};
  ImageData data;
  uint8_t* filtered = nullptr;
  uint8_t* row = nullptr;
  uint8_t* above = nullptr;
  int64_t width = 0;
  int64_t bytesPerPixel = 0;
  int64_t paletteEntries = 0;
};

// The rows of one pass, each put in its place in `pixels` where given.
PngFault readPass(RowReader& reader, const Pass& pass, int64_t height, uint8_t* pixels, int64_t stride) {
  const int64_t columns = stepsFrom(pass.x, pass.dx, reader.width);
  const int64_t rows = stepsFrom(pass.y, pass.dy, height);
  // A pass without pixels has no rows in the stream.
  if (columns == 0 || rows == 0) return PngFault::kNone;
  const int64_t pixelBytes = reader.bytesPerPixel;
  const int64_t rowBytes = columns * pixelBytes;
  std::memset(reader.above, 0, static_cast<size_t>(rowBytes));
  for (int64_t r = 0; r < rows; ++r) {
    const PngFault fault = inflateExactly(reader.zlib, reader.data, reader.filtered, rowBytes + 1);
    if (fault != PngFault::kNone) return fault;
    if (!unfilterPngRow(reader.filtered[0], reader.filtered + 1, reader.above, rowBytes, pixelBytes, reader.row)) {
      return PngFault::kBadPixels;
    }
    if (!namesOnlyEntries(reader.row, rowBytes, reader.paletteEntries)) return PngFault::kBadPaletteIndex;
    if (pixels != nullptr) {
      uint8_t* to = pixels + (pass.y + r * pass.dy) * stride + pass.x * pixelBytes;
      for (int64_t c = 0; c < columns; ++c) {
        std::memcpy(to + c * pass.dx * pixelBytes, reader.row + c * pixelBytes, static_cast<size_t>(pixelBytes));
      }
    }
    std::swap(reader.row, reader.above);
  }
  return PngFault::kNone;
}

}  // namespace

PngFault readPngRows(const uint8_t* file, const PngLayout& layout, uint8_t* pixels, int64_t stride, uint8_t* memory) {
  RowReader reader;
  reader.data = {file, layout.imageDataStart, layout.imageDataEnd};
  reader.width = layout.header.width;
  reader.bytesPerPixel = pngBytesPerPixel(layout.header);
  reader.paletteEntries = paletteEntries(layout);
  const int64_t capacity = reader.width * reader.bytesPerPixel + 1;
  reader.filtered = memory;
  reader.row = memory + capacity;
  reader.above = memory + 2 * capacity;
  if (inflateInit(&reader.zlib) != Z_OK) return PngFault::kBadPixels;
  const bool interlaced = layout.header.interlace != png::kNoInterlace;
  PngFault fault = PngFault::kNone;
  for (const Pass& pass : interlaced ? std::span<const Pass>(kAdam7) : std::span<const Pass>(kWhole)) {
    fault = readPass(reader, pass, layout.header.height, pixels, stride);
    if (fault != PngFault::kNone) break;
  }
  if (fault == PngFault::kNone) fault = finishStream(reader.zlib, reader.data);
  // The stream keeps no address of a frame's.
  reader.zlib.next_out = nullptr;
  reader.zlib.avail_out = 0;
  inflateEnd(&reader.zlib);
  return fault;
}

PngFault decodePngPixels(const uint8_t* file, const PngLayout& layout, uint8_t* pixels, int64_t count) {
  const int64_t picture = int64_t{layout.header.width} * layout.header.height * pngBytesPerPixel(layout.header);
  if (count != picture) return PngFault::kBadPixels;
  if (layout.header.interlace == png::kNoInterlace) return decodeRows(file, layout, pixels);
  auto* memory = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(pngRowReaderBytes(layout))));
  const int64_t stride = int64_t{layout.header.width} * pngBytesPerPixel(layout.header);
  const PngFault fault = memory != nullptr ? readPngRows(file, layout, pixels, stride, memory) : PngFault::kBadPixels;
  std::free(memory);
  return fault;
}

}  // namespace kestrix
