// The TGA format's constants, named once: the 18-byte header's fields,
// little-endian, and the TGA 2.0 footer.
//   offset  size  field
//        0     1  ID length: the image ID that follows the header
//        1     1  colour map type: 0 none, 1 a colour map follows the ID
//        2     1  image type: 1 colour-mapped, 2 true colour, 3 grey;
//                 9, 10, 11 the same, run-length encoded; 32, 33 Huffman
//        5     2  colour map length, in entries
//        7     1  colour map entry size, in bits
//       12     2  width             rewritten by mode 2
//       14     2  height            rewritten by mode 2
//       16     1  bits per pixel
//       17     1  descriptor: bit 5 top row first, bit 4 right to left,
//                 bits 0 to 3 the alpha bits
// A TGA 2.0 file ends with a 26-byte footer whose last 18 bytes are
// "TRUEVISION-XFILE." and a zero byte.
#pragma once

#include <cstdint>

namespace kestrix::tga {

constexpr int32_t kIdLengthAt = 0;
constexpr int32_t kColourMapTypeAt = 1;
constexpr int32_t kImageTypeAt = 2;
constexpr int32_t kColourMapLengthAt = 5;
constexpr int32_t kColourMapEntryBitsAt = 7;
constexpr int32_t kWidthAt = 12;
constexpr int32_t kHeightAt = 14;
constexpr int32_t kBitsAt = 16;
constexpr int32_t kDescriptorAt = 17;
constexpr int32_t kHeaderLength = 18;
constexpr int32_t kFooterLength = 26;
// The footer's signature, with its zero byte: its last 18 bytes.
constexpr char kFooterSignature[] = "TRUEVISION-XFILE.";
constexpr int32_t kFooterSignatureLength = sizeof kFooterSignature;
static_assert(kFooterSignatureLength == 18);

constexpr uint32_t kColourMapped = 1;
constexpr uint32_t kTrueColour = 2;
constexpr uint32_t kGrey = 3;
constexpr uint32_t kColourMappedRle = 9;
constexpr uint32_t kTrueColourRle = 10;
constexpr uint32_t kGreyRle = 11;
constexpr bool isRunLengthEncoded(uint32_t type) {
  return type == kColourMappedRle || type == kTrueColourRle || type == kGreyRle;
}
// Run-length encoded, or the Huffman-coded kinds (32, 33).
constexpr bool isCompressed(uint32_t type) { return isRunLengthEncoded(type) || type == 32 || type == 33; }

}  // namespace kestrix::tga
