/*
 * Sends a PNG's chunks, apart from its image data, to a sink in file order, in two walks: one up
 * to the image data, one from its end. Both step from chunk to chunk with readPngChunk and hand
 * each to putKept, which passes on the input's own bytes, a changed copy, or nothing, as keepOf
 * decides. The output's image data belongs between the two calls. False means an unreadable chunk
 * or a sink that refused, and pieces already put stay put.
 */
#include "raster/png_output.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "raster/png_format.h"

namespace kestrix {
namespace {

// Needed because tRNS, for one, ends in a capital, so its safe-to-copy bit is clear and keepOf
// would drop it.
constexpr uint32_t kKeptAsTheyAre[] = {png::chunkType("tRNS"), png::chunkType("gAMA"), png::chunkType("cHRM"),
                                       png::chunkType("sRGB"), png::chunkType("iCCP"), png::chunkType("sBIT"),
                                       png::chunkType("bKGD"), png::chunkType("tEXt"), png::chunkType("zTXt"),
                                       png::chunkType("iTXt"), png::chunkType("tIME")};
// The physical size's data: pixels per unit along x, then along y (4 bytes
// each), then the unit.
constexpr uint32_t kPhysicalSizeLength = 9;

enum class Keep : uint8_t { kAsItIs, kExchanged, kDropped };

Keep keepOf(const PngChunk& chunk, bool exchangeSides) {
  if (!png::isAncillary(chunk.type)) return Keep::kAsItIs;  // the palette, the end: the header is made anew
  if (std::ranges::find(kKeptAsTheyAre, chunk.type) != std::end(kKeptAsTheyAre)) return Keep::kAsItIs;
  if (chunk.type == png::kPhysicalSize) {
    // With any other length the two densities can't be relied on to be there, so the chunk passes
    // unchanged.
    return exchangeSides && chunk.length == kPhysicalSizeLength ? Keep::kExchanged : Keep::kAsItIs;
  }
  return png::isSafeToCopy(chunk.type) ? Keep::kAsItIs : Keep::kDropped;
}

// A chunk of at most 13 bytes of data, copied, its data changed by `change`
// where given, and its CRC made again.
template <typename Change>
bool putChanged(const uint8_t* file, const PngChunk& chunk, const PngSink& sink, Change change) {
  // Room for 12 bytes of framing and 13 of data, 25 in all: a longer chunk would overrun it.
  uint8_t copy[png::kChunkFraming + png::kHeaderLength];
  const auto length = static_cast<size_t>(chunkEnd(chunk) - chunk.offset);
  std::memcpy(copy, file + chunk.offset, length);
  change(copy + png::kChunkLengthBytes + png::kChunkTypeBytes);
  // After the change, as the CRC covers the data.
  putChunkCrc(copy, chunk.length);
  return sink.put(sink.context, copy, static_cast<int64_t>(length));
}

// Swaps two neighbouring 4-byte numbers as raw bytes, so their byte order doesn't matter.
void exchangeWords(uint8_t* data) {
  uint8_t first[4];
  std::memcpy(first, data, 4);
  std::memcpy(data, data + 4, 4);
  std::memcpy(data + 4, first, 4);
}

bool putKept(const uint8_t* file, const PngChunk& chunk, bool exchangeSides, const PngSink& sink) {
  switch (keepOf(chunk, exchangeSides)) {
    // A dropped chunk counts as success, so the walk goes on.
    case Keep::kDropped: return true;
    case Keep::kExchanged: return putChanged(file, chunk, sink, exchangeWords);
    case Keep::kAsItIs: break;
  }
  return sink.put(sink.context, file + chunk.offset, chunkEnd(chunk) - chunk.offset);
}

}  // namespace

bool putPngChunksBefore(const uint8_t* file, const PngLayout& layout, bool exchangeSides, const PngSink& sink) {
  if (!sink.put(sink.context, file, png::kSignatureLength)) return false;
  const int64_t length = layout.imageDataStart;
  PngChunk header;
  if (readPngChunk(file, length, png::kSignatureLength, header) != PngFault::kNone) return false;
  // The rows are written one after the other, not interlaced.
  const auto sides = [exchangeSides](uint8_t* data) {
    if (exchangeSides) exchangeWords(data + png::kWidthAt);
    data[png::kInterlaceAt] = png::kNoInterlace;
  };
  if (!putChanged(file, header, sink, sides)) return false;
  // Starts past the header, already put in its changed form.
  for (int64_t at = chunkEnd(header); at < length;) {
    PngChunk chunk;
    if (readPngChunk(file, length, at, chunk) != PngFault::kNone) return false;
    if (!putKept(file, chunk, exchangeSides, sink)) return false;
    at = chunkEnd(chunk);
  }
  return true;
}

bool putPngChunksAfter(const uint8_t* file, int64_t length, const PngLayout& layout, bool exchangeSides,
                       const PngSink& sink) {
  for (int64_t at = layout.imageDataEnd; at < length;) {
    PngChunk chunk;
    if (readPngChunk(file, length, at, chunk) != PngFault::kNone) return false;
    if (!putKept(file, chunk, exchangeSides, sink)) return false;
    // Moved on before the end chunk is tested, so `at` is then where any trailing bytes begin.
    at = chunkEnd(chunk);
    // Whatever follows the end chunk stays as it is.
    if (chunk.type == png::kEnd) return at == length || sink.put(sink.context, file + at, length - at);
  }
  // The file ran out before an end chunk.
  return false;
}

}  // namespace kestrix
