// The PNG format's constants, named once: the signature, the chunk types,
// the header chunk's fields and the kinds of pixel it can describe.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace kestrix::png {

inline constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
inline constexpr int64_t kSignatureLength = 8;

// A chunk: its data's length (4 bytes, big-endian), its type (4 letters),
// the data, and a CRC-32 of the type and the data.
inline constexpr int64_t kChunkLengthBytes = 4;
inline constexpr int64_t kChunkTypeBytes = 4;
inline constexpr int64_t kChunkCrcBytes = 4;
inline constexpr int64_t kChunkFraming = kChunkLengthBytes + kChunkTypeBytes + kChunkCrcBytes;
// No chunk's data is longer than 2^31 - 1 bytes.
inline constexpr uint32_t kLongestChunk = 0x7FFFFFFF;

// A chunk type as the big-endian number of its four letters.
constexpr uint32_t chunkType(const char (&name)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(name[0])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(name[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(name[2])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(name[3]));
}

// In a file: the header chunk comes right after the signature, its data
// after its length and type.
inline constexpr int64_t kHeaderChunkAt = kSignatureLength;
inline constexpr int64_t kHeaderDataAt = kHeaderChunkAt + kChunkLengthBytes + kChunkTypeBytes;

// PNG's numbers are 4 bytes, most significant first.
inline uint32_t bigEndianAt(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
         static_cast<uint32_t>(bytes[2]) << 8 | static_cast<uint32_t>(bytes[3]);
}
inline void putBigEndianAt(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value >> 24);
  at[1] = static_cast<uint8_t>(value >> 16);
  at[2] = static_cast<uint8_t>(value >> 8);
  at[3] = static_cast<uint8_t>(value);
}

inline constexpr uint32_t kHeader = chunkType("IHDR");
inline constexpr uint32_t kPalette = chunkType("PLTE");
inline constexpr uint32_t kImageData = chunkType("IDAT");
inline constexpr uint32_t kEnd = chunkType("IEND");
inline constexpr uint32_t kPhysicalSize = chunkType("pHYs");
inline constexpr uint32_t kTransparency = chunkType("tRNS");

// The fifth bit of a type's first letter is set in an ancillary chunk (a
// decoder may skip it), and of its fourth letter in one that is safe to
// copy into a file whose pixels were changed.
inline constexpr uint32_t kAncillaryBit = uint32_t{0x20} << 24;
inline constexpr uint32_t kSafeToCopyBit = 0x20;
inline bool isAncillary(uint32_t type) { return (type & kAncillaryBit) != 0; }
inline bool isSafeToCopy(uint32_t type) { return (type & kSafeToCopyBit) != 0; }

// The header chunk's data: width and height (4 bytes each, big-endian),
// bit depth, colour type, compression, filter and interlace methods.
inline constexpr uint32_t kHeaderLength = 13;
inline constexpr int64_t kWidthAt = 0;
inline constexpr int64_t kHeightAt = 4;
inline constexpr int64_t kBitDepthAt = 8;
inline constexpr int64_t kColourTypeAt = 9;
inline constexpr int64_t kCompressionAt = 10;
inline constexpr int64_t kFilterAt = 11;
inline constexpr int64_t kInterlaceAt = 12;
// The largest width and height the format allows.
inline constexpr uint32_t kLargestSide = 0x7FFFFFFF;

inline constexpr uint8_t kGrey = 0;
inline constexpr uint8_t kTrueColour = 2;
inline constexpr uint8_t kIndexed = 3;
inline constexpr uint8_t kGreyAlpha = 4;
inline constexpr uint8_t kTrueColourAlpha = 6;

// The filters a row may be stored with, by its first byte.
inline constexpr uint8_t kFilterNone = 0;
inline constexpr uint8_t kFilterSub = 1;
inline constexpr uint8_t kFilterUp = 2;
inline constexpr uint8_t kFilterAverage = 3;
inline constexpr uint8_t kFilterPaeth = 4;
inline constexpr int kFilters = 5;

// The Paeth filter's prediction of a byte from the bytes to its left,
// above it and above its left: whichever is nearest to left + up - upLeft,
// the ties going in that order.
inline int paethPredictor(int left, int up, int upLeft) {
  // Without branches, the choices made with masks: on noisy heights every
  // branch would be a coin toss.
  const int toLeft = std::abs(up - upLeft);
  const int toUp = std::abs(left - upLeft);
  const int toUpLeft = std::abs(left + up - 2 * upLeft);
  const int upOrCorner = upLeft ^ ((up ^ upLeft) & -static_cast<int>(toUp <= toUpLeft));
  const int takeLeft = static_cast<int>(toLeft <= toUp) & static_cast<int>(toLeft <= toUpLeft);
  return upOrCorner ^ ((left ^ upOrCorner) & -takeLeft);
}

inline constexpr uint8_t kNoInterlace = 0;
inline constexpr uint8_t kAdam7 = 1;

// A palette holds 1 to 256 entries of 3 bytes.
inline constexpr uint32_t kPaletteEntryBytes = 3;
inline constexpr uint32_t kMostPaletteEntries = 256;

}  // namespace kestrix::png
