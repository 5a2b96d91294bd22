// The chunks of a PNG held in memory, walked once: each one's framing and
// CRC checked, the header read and checked against what the format allows,
// and the chunks' order held to the format's rules. Nothing is decoded
// here; what is wrong comes back as a value, for the driver to word.
#pragma once

#include <cstdint>

#include "raster/png_format.h"

namespace kestrix {

// What the header chunk says.
struct PngHeader {
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t bitDepth = 0;
  uint8_t colourType = 0;
  uint8_t interlace = 0;
};

// Where a chunk lies: `offset` is that of its length field; its data
// follow the type.
struct PngChunk {
  int64_t offset = 0;
  uint32_t length = 0;
  uint32_t type = 0;
};

inline int64_t chunkDataAt(const PngChunk& chunk) {
  return chunk.offset + png::kChunkLengthBytes + png::kChunkTypeBytes;
}
inline int64_t chunkEnd(const PngChunk& chunk) { return chunk.offset + png::kChunkFraming + chunk.length; }

// The file as a whole: its header, and where its image data start and end
// (the first image data chunk's offset, the end of the last one's CRC).
struct PngLayout {
  PngHeader header;
  int64_t imageDataStart = 0;
  int64_t imageDataEnd = 0;
  bool hasPalette = false;
  PngChunk palette;  // where hasPalette
};

enum class PngFault : uint8_t {
  kNone,
  kNoSignature,           // the first 8 bytes are not PNG's
  kCutShort,              // a chunk reaches past the end of the file
  kBadCrc,                // a chunk's CRC is not that of its type and data
  kBadChunkType,          // a type that is not four ASCII letters
  kUnknownCriticalChunk,  // a chunk a decoder may not skip, which PNG does not define
  kBadHeader,             // no header first, or one whose fields the format does not allow
  kBadPalette,            // a palette where none may be, missing, too long, or after the pixels
  kBadImageData,          // no image data, or image data chunks with others between them
  kNoEnd,                 // no end chunk, or one with data
  kBadPixels,             // compressed pixels that do not inflate to the image the header describes
  kBadTransparency,       // a transparency chunk out of place, or longer than the palette
  kDataPastImage,         // image data that go on past the image the header describes
  kBadPaletteIndex,       // a pixel that names an entry the palette does not have
};

// The CRC-32 of the type and the `length` bytes of data of the chunk whose
// length field is at `chunk`; putChunkCrc writes it after the data.
uint32_t chunkCrc(const uint8_t* chunk, uint32_t length);
void putChunkCrc(uint8_t* chunk, uint32_t length);

// The chunk at `at` in `file` (`length` bytes), checked; kNone and the
// chunk, or the fault. Its data may still reach past the file's end only
// where the fault says so.
PngFault readPngChunk(const uint8_t* file, int64_t length, int64_t at, PngChunk& chunk);

// Every chunk of the file, in order, to the end chunk.
PngFault walkPng(const uint8_t* file, int64_t length, PngLayout& layout);

}  // namespace kestrix
