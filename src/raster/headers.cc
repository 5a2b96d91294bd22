/*
 * Turns the raw header bytes of .bmp and .tga inputs into layout values, and changed sizes back
 * into bytes. sniffHeader reads the records once; checkNamedLayout then judges from the same
 * records whether the pixels lie where that layout puts them, and the setters patch single fields,
 * so that all other bytes stay as read. Fields are put together byte by byte, so neither the
 * processor's byte order nor a field's alignment matters.
 */
#include "raster/headers.h"

#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace kestrix {
namespace {

// Starts at the last byte, the most significant: 0x36 0x04 gives 0x04, then 0x0436, 1078. `count`
// is at most 4, as the result has no room for more.
uint32_t readLittleEndian(const uint8_t* bytes, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

void writeLittleEndian(uint8_t* bytes, int count, uint32_t value) {
  for (int i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Keeps the bits as they are: 0xFFFFFF9C becomes -100, the height of a top-down BMP of 100 rows.
int32_t asSigned(uint32_t value) {
  int32_t result = 0;
  std::memcpy(&result, &value, sizeof result);
  return result;
}

}  // namespace

// Compares with the letters themselves, so the locale has no say and the bytes of UTF-8 characters
// stay unchanged.
void lowerCaseInPlace(char* text) {
  for (; *text != '\0'; ++text) {
    if (*text >= 'A' && *text <= 'Z') *text = static_cast<char>(*text - 'A' + 'a');
  }
}

bool namesBmp(const char* lowerCasedName) { return std::strstr(lowerCasedName, ".bmp") != nullptr; }
bool namesTga(const char* lowerCasedName) { return std::strstr(lowerCasedName, ".tga") != nullptr; }

Failure sniffHeader(char* inputName, int input, RasterLayout& layout, HeaderRecords& records) {
  lowerCaseInPlace(inputName);
  records.markedBmp = namesBmp(inputName);
  records.markedTga = namesTga(inputName);
  if (records.markedBmp) {
    // Cleared before the read, since only a negative result counts as a failure: fields past a
    // short file's end are then 0.
    records.bmp = BmpHeader{};
    layout.trailerLength = 0;
    if (readAt(input, records.bmp.bytes, kBmpHeaderLength, 0) < 0) return inputFailure(FailureCause::kSystem, errno);
    const uint8_t* bytes = records.bmp.bytes;
    layout.headerLength = asSigned(readLittleEndian(bytes + bmp::kPixelOffsetAt, 4));
    layout.width = asSigned(readLittleEndian(bytes + bmp::kWidthAt, 4));
    layout.height = asSigned(readLittleEndian(bytes + bmp::kHeightAt, 4));
    layout.bitsPerPixel = static_cast<int32_t>(readLittleEndian(bytes + bmp::kBitsAt, 2));
  }
  // Also when the name names a .bmp too: its values then win, and its record
  // holds the file's own first 18 bytes.
  if (records.markedTga) {
    records.tga = TgaHeader{};
    layout.headerLength = kTgaHeaderLength;
    layout.trailerLength = kTgaTrailerLength;
    if (readAt(input, records.tga.bytes, kTgaHeaderLength, 0) < 0) return inputFailure(FailureCause::kSystem, errno);
    const uint8_t* bytes = records.tga.bytes;
    // Two bytes without a sign, so a .tga's sides are 0 to 65535 and never negative.
    layout.width = static_cast<int32_t>(readLittleEndian(bytes + tga::kWidthAt, 2));
    layout.height = static_cast<int32_t>(readLittleEndian(bytes + tga::kHeightAt, 2));
    layout.bitsPerPixel = bytes[tga::kBitsAt];
  }
  return Failure{};
}

// A name with both marks is judged as a .tga alone, whose values won in sniffHeader. Compression
// is asked first, so a compressed .tga with an image ID gives kCompressed.
NamedLayout checkNamedLayout(const HeaderRecords& records, const uint8_t* tgaEnd) {
  if (records.markedTga) {
    const uint8_t* bytes = records.tga.bytes;
    if (tga::isCompressed(bytes[tga::kImageTypeAt])) return NamedLayout::kCompressed;
    const bool imageId = bytes[tga::kIdLengthAt] != 0;
    // A colour map of length 0 takes no bytes before the pixels, so it counts as none.
    const bool colourMap =
        bytes[tga::kColourMapTypeAt] == 1 && readLittleEndian(bytes + tga::kColourMapLengthAt, 2) != 0;
    const bool footer =
        tgaEnd != nullptr && std::memcmp(tgaEnd, tga::kFooterSignature, tga::kFooterSignatureLength) == 0;
    return imageId || colourMap || !footer ? NamedLayout::kTgaNeedsLengths : NamedLayout::kTurnable;
  }
  if (records.markedBmp) {
    const uint32_t infoSize = bmpInfoHeaderSize(records.bmp);
    const uint32_t compression = readLittleEndian(records.bmp.bytes + bmp::kCompressionAt, 4);
    // Shorter info headers have no compression field; the bytes at its place mean something else
    // there and are not judged.
    if (infoSize >= bmp::kWindows3InfoSize && !bmp::holdsPlainPixels(compression)) return NamedLayout::kCompressed;
  }
  return NamedLayout::kTurnable;
}

bool isTopDownBmp(const BmpHeader& header) { return asSigned(readLittleEndian(header.bytes + bmp::kHeightAt, 4)) < 0; }

// The casts keep a negative height's bits, so isTopDownBmp still finds its sign.
void setBmpDimensions(BmpHeader& header, int32_t width, int32_t height) {
  writeLittleEndian(header.bytes + bmp::kWidthAt, 4, static_cast<uint32_t>(width));
  writeLittleEndian(header.bytes + bmp::kHeightAt, 4, static_cast<uint32_t>(height));
}

void setBmpLengths(BmpHeader& header, int64_t fileLength, int64_t pixelBytes) {
  writeLittleEndian(header.bytes + bmp::kFileSizeAt, 4, static_cast<uint32_t>(fileLength));
  writeLittleEndian(header.bytes + bmp::kImageSizeAt, 4, static_cast<uint32_t>(pixelBytes));
}

uint32_t bmpInfoHeaderSize(const BmpHeader& header) { return readLittleEndian(header.bytes + bmp::kInfoHeaderAt, 4); }

bool bmpHasProfile(const uint8_t* csType) {
  const uint32_t type = readLittleEndian(csType, 4);
  return type == bmp::kProfileEmbedded || type == bmp::kProfileLinked;
}

uint32_t littleEndianAt(const uint8_t* bytes) { return readLittleEndian(bytes, 4); }
void putLittleEndianAt(uint8_t* bytes, uint32_t value) { writeLittleEndian(bytes, 4, value); }

// Each side must fit in 2 bytes; higher bits would be dropped.
void setTgaDimensions(TgaHeader& header, int32_t width, int32_t height) {
  writeLittleEndian(header.bytes + tga::kWidthAt, 2, static_cast<uint32_t>(width));
  writeLittleEndian(header.bytes + tga::kHeightAt, 2, static_cast<uint32_t>(height));
}

}  // namespace kestrix
