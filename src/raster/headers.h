// The header records of .bmp and .tga inputs, and the sniffing that fills
// the layout from them.
#pragma once

#include <cstdint>

#include "raster/bmp_format.h"
#include "raster/failure.h"
#include "raster/layout.h"
#include "raster/tga_format.h"

namespace kestrix {

// The BMP file header and a Windows 3 info header, 54 bytes, as read from
// the input (bmp_format.h names their fields); only width, height, bits per
// pixel and the pixels' offset are looked at, the rest is kept.
struct BmpHeader {
  uint8_t bytes[54];
};

// The TGA header, 18 bytes (tga_format.h names its fields). A TGA's header
// is taken as 18 bytes and its trailer as the 26-byte footer of TGA 2.0,
// whatever the file says.
struct TgaHeader {
  uint8_t bytes[18];
};

constexpr int32_t kBmpHeaderLength = bmp::kHeaderLength;
constexpr int32_t kTgaHeaderLength = tga::kHeaderLength;
constexpr int32_t kTgaTrailerLength = tga::kFooterLength;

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
constexpr int32_t kTgaFooterSignatureLength = tga::kFooterSignatureLength;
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

// The info header's size, biSize.
uint32_t bmpInfoHeaderSize(const BmpHeader& header);
// Whether a V5 header's bV5CSType (its 4 bytes as stored) says that a
// profile is embedded or linked, which bV5ProfileData then points to.
bool bmpHasProfile(const uint8_t* csType);
uint32_t littleEndianAt(const uint8_t* bytes);
void putLittleEndianAt(uint8_t* bytes, uint32_t value);

}  // namespace kestrix
