// The BMP format's constants, named once: where the fields lie that kestrix
// and kestrix-inspect read or write, little-endian, from the file's start.
//   offset  size  field
//        0     2  bfType "BM"
//        2     4  bfSize            rewritten by mode 2 with the length
//       10     4  bfOffBits         the header's length (signed)
//       14     4  biSize            the info header's size: 12 (OS/2 1.x),
//                                   16 or 64 (OS/2 2.x), 40 (Windows 3),
//                                   52, 56, 108 (v4), 124 (v5)
//       18     4  biWidth           signed, rewritten by mode 2
//       22     4  biHeight          signed, < 0 top row first; mode 2
//       26     2  biPlanes
//       28     2  biBitCount
//       30     4  biCompression     0 none, 1 RLE8, 2 RLE4, 3 bit fields,
//                                   4 JPEG, 5 PNG, 6 bit fields with alpha
//       34     4  biSizeImage       rewritten by mode 2 with the length
//       46     4  biClrUsed         0: 2^bits for 8 bits and fewer
// A BITMAPV5HEADER may embed or link a colour profile by its offset from
// the start of the info header:
//   14 + 56     4  bV5CSType        'MBED' embedded, 'LINK' a file name
//   14 + 112    4  bV5ProfileData   offset of the profile from byte 14
// Rows are padded to a multiple of 4 bytes.
#pragma once

#include <cstdint>

namespace kestrix::bmp {

constexpr int32_t kFileSizeAt = 2;
constexpr int32_t kPixelOffsetAt = 10;
constexpr int32_t kInfoHeaderAt = 14;
constexpr int32_t kWidthAt = 18;
constexpr int32_t kHeightAt = 22;
constexpr int32_t kPlanesAt = 26;
constexpr int32_t kBitsAt = 28;
constexpr int32_t kCompressionAt = 30;
constexpr int32_t kImageSizeAt = 34;
constexpr int32_t kColoursUsedAt = 46;
// The file header and a Windows 3 info header.
constexpr int32_t kHeaderLength = 54;
constexpr int32_t kWindows3InfoSize = 40;
constexpr int32_t kV5InfoSize = 124;
constexpr int32_t kV5CsTypeAt = kInfoHeaderAt + 56;
constexpr int32_t kV5ProfileDataAt = kInfoHeaderAt + 112;
constexpr uint32_t kProfileEmbedded = 0x4D424544;  // 'MBED'
constexpr uint32_t kProfileLinked = 0x4C494E4B;    // 'LINK'

constexpr uint32_t kUncompressed = 0;
constexpr uint32_t kRle8 = 1;
constexpr uint32_t kRle4 = 2;
constexpr uint32_t kBitFields = 3;
constexpr uint32_t kJpeg = 4;
constexpr uint32_t kPng = 5;
constexpr uint32_t kBitFieldsWithAlpha = 6;
// Bit fields only say where the bits of a pixel lie; the other kinds
// encode the pixels.
constexpr bool holdsPlainPixels(uint32_t compression) {
  return compression == kUncompressed || compression == kBitFields || compression == kBitFieldsWithAlpha;
}

}  // namespace kestrix::bmp
