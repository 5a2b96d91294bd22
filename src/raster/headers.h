// The header records of .bmp and .tga inputs, and the sniffing that fills
// the layout from them.
#pragma once

#include <cstdint>

#include "raster/failure.h"
#include "raster/layout.h"

namespace kestrix {

// BMP file header and info header, 54 bytes, little-endian, no padding:
//   offset  size  field
//        0     2  bfType
//        2     4  bfSize            rewritten by mode 2 with the length
//        6     2  bfReserved1
//        8     2  bfReserved2
//       10     4  bfOffBits         -> headerLength (signed)
//       14     4  biSize
//       18     4  biWidth           -> width (signed), rewritten by mode 2
//       22     4  biHeight          -> height (signed), rewritten by mode 2
//       26     2  biPlanes
//       28     2  biBitCount        -> bitsPerPixel (unsigned)
//       30     4  biCompression
//       34     4  biSizeImage       rewritten by mode 2 with the length
//       38     4  biXPelsPerMeter
//       42     4  biYPelsPerMeter
//       46     4  biClrUsed
//       50     4  biClrImportant
// Only the fields marked with an arrow are looked at; the rest is kept.
struct BmpHeader {
  uint8_t bytes[54];
};

// TGA file header, 18 bytes, little-endian, no padding:
//   offset  size  field
//        0     1  ID Length
//        1     1  Color Map Type
//        2     1  Image Type
//        3     2  First Entry Index
//        5     2  Color Map Length
//        7     1  Color Map Entry Size
//        8     2  X-origin of Image
//       10     2  Y-origin of Image
//       12     2  Image Width       -> width (unsigned), rewritten by mode 2
//       14     2  Image Height      -> height (unsigned), rewritten by mode 2
//       16     1  Pixel Depth       -> bitsPerPixel (unsigned)
//       17     1  Image Descriptor
// A TGA's header is taken as 18 bytes and its trailer as the 26-byte footer
// of TGA 2.0, whatever the file says.
struct TgaHeader {
  uint8_t bytes[18];
};

constexpr int32_t kBmpHeaderLength = 54;
constexpr int32_t kTgaHeaderLength = 18;
constexpr int32_t kTgaTrailerLength = 26;

// Both records, as read from the input for the whole run, and which of the
// two the input's name marked; nothing after the sniffing looks at the name.
struct HeaderRecords {
  BmpHeader bmp{};
  TgaHeader tga{};
  bool markedBmp = false;
  bool markedTga = false;
};

// Letters A to Z become a to z, in place.
void lowerCaseInPlace(char* text);
// The lower-cased name marks a .bmp or .tga file anywhere in it.
bool namesBmp(const char* lowerCasedName);
bool namesTga(const char* lowerCasedName);

// Lowers `inputName` in place, notes in `records` which formats it marks,
// then, when it names a .bmp and/or a .tga,
// reads the header records from the start of the input and fills the
// layout's width, height, bitsPerPixel, headerLength and trailerLength.
// A file too short for a record leaves the fields it does not reach 0. A
// read that fails is returned.
Failure sniffHeader(char* inputName, int input, RasterLayout& layout, HeaderRecords& records);

// Whether a file can be turned as the layout its name gives it: a .tga as
// an 18-byte header, the pixels and the 26-byte footer; a .bmp as its
// header says. A compressed file has no pixels to move, and a .tga with an
// image ID or a colour map between header and pixels, or without the
// footer, has them elsewhere than that layout puts them.
enum class NamedLayout : uint8_t { kTurnable, kCompressed, kTgaNeedsLengths };
constexpr int32_t kTgaFooterSignatureLength = 18;
// `tgaEnd`: a .tga's last 18 bytes, or nullptr for a file shorter than that.
NamedLayout checkNamedLayout(const HeaderRecords& records, const uint8_t* tgaEnd);

// Whether a BMP's rows are stored top row first: its height is negative.
bool isTopDownBmp(const BmpHeader& header);

// The records with width and height exchanged as the quarter turn leaves them.
void setBmpDimensions(BmpHeader& header, int32_t width, int32_t height);
void setTgaDimensions(TgaHeader& header, int32_t width, int32_t height);
// A BMP record's bfSize and biSizeImage, for a file of `fileLength` bytes
// with `pixelBytes` of rows.
void setBmpLengths(BmpHeader& header, int64_t fileLength, int64_t pixelBytes);

// A BITMAPV5HEADER (biSize 124 or more) may embed or link a colour profile
// by its offset from the start of the info header (byte 14):
//      14 + 56     4  bV5CSType         'MBED' embedded, 'LINK' a file name
//      14 + 112    4  bV5ProfileData    offset of the profile from byte 14
//      14 + 116    4  bV5ProfileSize
// The offset lies beyond the 54-byte record: the quarter turn reads it
// from the header itself when the file's length changes.
constexpr int32_t kBmpInfoHeaderStart = 14;
constexpr int32_t kBmpV5HeaderSize = 124;
constexpr int32_t kBmpV5CsTypeAt = kBmpInfoHeaderStart + 56;
constexpr int32_t kBmpV5ProfileDataAt = kBmpInfoHeaderStart + 112;
// The info header's size, biSize.
uint32_t bmpInfoHeaderSize(const BmpHeader& header);
// Whether a V5 header's bV5CSType (its 4 bytes as stored) says that a
// profile is embedded or linked, which bV5ProfileData then points to.
bool bmpHasProfile(const uint8_t* csType);
uint32_t littleEndianAt(const uint8_t* bytes);
void putLittleEndianAt(uint8_t* bytes, uint32_t value);

}  // namespace kestrix
