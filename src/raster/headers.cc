#include "raster/headers.h"

#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace kestrix {
namespace {

uint32_t readLittleEndian(const uint8_t* bytes, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

void writeLittleEndian(uint8_t* bytes, int count, uint32_t value) {
  for (int i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

int32_t asSigned(uint32_t value) {
  int32_t result = 0;
  std::memcpy(&result, &value, sizeof result);
  return result;
}

}  // namespace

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
    records.bmp = BmpHeader{};
    layout.trailerLength = 0;
    if (readAt(input, records.bmp.bytes, kBmpHeaderLength, 0) < 0) return inputFailure(FailureCause::kSystem, errno);
    const uint8_t* bytes = records.bmp.bytes;
    layout.headerLength = asSigned(readLittleEndian(bytes + 10, 4));
    layout.width = asSigned(readLittleEndian(bytes + 18, 4));
    layout.height = asSigned(readLittleEndian(bytes + 22, 4));
    layout.bitsPerPixel = static_cast<int32_t>(readLittleEndian(bytes + 28, 2));
  }
  // Also when the name names a .bmp too: its values then win, and its record
  // holds the file's own first 18 bytes.
  if (records.markedTga) {
    records.tga = TgaHeader{};
    layout.headerLength = kTgaHeaderLength;
    layout.trailerLength = kTgaTrailerLength;
    if (readAt(input, records.tga.bytes, kTgaHeaderLength, 0) < 0) return inputFailure(FailureCause::kSystem, errno);
    const uint8_t* bytes = records.tga.bytes;
    layout.width = static_cast<int32_t>(readLittleEndian(bytes + 12, 2));
    layout.height = static_cast<int32_t>(readLittleEndian(bytes + 14, 2));
    layout.bitsPerPixel = bytes[16];
  }
  return Failure{};
}

NamedLayout checkNamedLayout(const HeaderRecords& records, const uint8_t* tgaEnd) {
  if (records.markedTga) {
    const uint8_t* bytes = records.tga.bytes;
    const uint8_t type = bytes[2];
    // Run-length encoded colour-mapped, true-colour and grey images, and
    // the Huffman-coded ones.
    if (type == 9 || type == 10 || type == 11 || type == 32 || type == 33) return NamedLayout::kCompressed;
    const bool imageId = bytes[0] != 0;
    const bool colourMap = bytes[1] == 1 && readLittleEndian(bytes + 5, 2) != 0;
    static const char kSignature[] = "TRUEVISION-XFILE.";  // with its zero byte: 18
    static_assert(sizeof kSignature == kTgaFooterSignatureLength);
    const bool footer = tgaEnd != nullptr && std::memcmp(tgaEnd, kSignature, sizeof kSignature) == 0;
    return imageId || colourMap || !footer ? NamedLayout::kTgaNeedsLengths : NamedLayout::kTurnable;
  }
  if (records.markedBmp) {
    const uint32_t infoSize = readLittleEndian(records.bmp.bytes + 14, 4);
    const uint32_t compression = readLittleEndian(records.bmp.bytes + 30, 4);
    // 0: none; 3 and 6: bit fields, which only say where the bits of a
    // pixel lie; the others encode the pixels.
    const bool plain = compression == 0 || compression == 3 || compression == 6;
    if (infoSize >= 40 && !plain) return NamedLayout::kCompressed;
  }
  return NamedLayout::kTurnable;
}

bool isTopDownBmp(const BmpHeader& header) { return asSigned(readLittleEndian(header.bytes + 22, 4)) < 0; }

void setBmpDimensions(BmpHeader& header, int32_t width, int32_t height) {
  writeLittleEndian(header.bytes + 18, 4, static_cast<uint32_t>(width));
  writeLittleEndian(header.bytes + 22, 4, static_cast<uint32_t>(height));
}

void setBmpLengths(BmpHeader& header, int64_t fileLength, int64_t pixelBytes) {
  writeLittleEndian(header.bytes + 2, 4, static_cast<uint32_t>(fileLength));
  writeLittleEndian(header.bytes + 34, 4, static_cast<uint32_t>(pixelBytes));
}

uint32_t bmpInfoHeaderSize(const BmpHeader& header) { return readLittleEndian(header.bytes + 14, 4); }

bool bmpHasProfile(const uint8_t* csType) {
  constexpr uint32_t kEmbedded = 0x4D424544;  // 'MBED'
  constexpr uint32_t kLinked = 0x4C494E4B;    // 'LINK'
  const uint32_t type = readLittleEndian(csType, 4);
  return type == kEmbedded || type == kLinked;
}

uint32_t littleEndianAt(const uint8_t* bytes) { return readLittleEndian(bytes, 4); }
void putLittleEndianAt(uint8_t* bytes, uint32_t value) { writeLittleEndian(bytes, 4, value); }

void setTgaDimensions(TgaHeader& header, int32_t width, int32_t height) {
  writeLittleEndian(header.bytes + 12, 2, static_cast<uint32_t>(width));
  writeLittleEndian(header.bytes + 14, 2, static_cast<uint32_t>(height));
}

}  // namespace kestrix
