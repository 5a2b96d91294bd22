// Writes a seeded raster for the benchmarks:
//   kestrix-make-raster FILE WIDTH HEIGHT BITS [SEED]
// A name containing ".bmp" (in any case) gets a 54-byte BMP header, ".tga" an 18-byte TGA
// header and the 26-byte TGA 2.0 footer; any other name is raw pixels.
// Pixels are a smooth terrain-like ramp mixed with a seeded pseudo-random
// term, so neighbouring pixels differ and a misplaced one shows.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Stores the low count bytes of value, least significant first. The vector must already reach at +
// count, since nothing here resizes it. 54 with count 4 becomes 36 00 00 00 in hex.
void putLittleEndian(std::vector<uint8_t>& bytes, size_t at, int count, uint32_t value) {
  for (int i = 0; i < count; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

std::vector<uint8_t> bmpHeader(uint32_t width, uint32_t height, uint32_t bits, uint32_t pixelBytes) {
  std::vector<uint8_t> header(54, 0);
  header[0] = 'B';
  header[1] = 'M';
  // Total file size: a 2 x 2 image at 24 bits has 12 pixel bytes, so 66 goes here.
  putLittleEndian(header, 2, 4, 54 + pixelBytes);
  putLittleEndian(header, 10, 4, 54);
  putLittleEndian(header, 14, 4, 40);
  putLittleEndian(header, 18, 4, width);
  // A positive height declares the bottom row first, so the row main writes first shows at the
  // bottom.
  putLittleEndian(header, 22, 4, height);
  putLittleEndian(header, 26, 2, 1);
  putLittleEndian(header, 28, 2, bits);
  putLittleEndian(header, 34, 4, pixelBytes);
  return header;
}

std::vector<uint8_t> tgaHeader(uint32_t width, uint32_t height, uint32_t bits) {
  std::vector<uint8_t> header(18, 0);
  header[2] = bits == 8 ? 3 : 2;  // uncompressed grey or true colour
  putLittleEndian(header, 12, 2, width);
  putLittleEndian(header, 14, 2, height);
  header[16] = static_cast<uint8_t>(bits);
  return header;
}

std::vector<uint8_t> tgaFooter() {
  std::vector<uint8_t> footer(26, 0);
  // The text has 17 characters; the 18th byte copied is its terminating zero, which the signature
  // includes. 8 + 18 fills the footer exactly.
  std::memcpy(footer.data() + 8, "TRUEVISION-XFILE.", 18);
  return footer;
}

bool nameContains(const char* name, const char* extension) {
  std::string lowered(name);
  // tolower needs a value in unsigned char range, so a negative char must be cast first.
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lowered.find(extension) != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s FILE WIDTH HEIGHT BITS [SEED]\n", argv[0]);
    return 2;
  }
  const char* name = argv[1];
  const auto width = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
  const auto height = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
  const auto bits = static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10));
  uint64_t seed = argc > 5 ? std::strtoull(argv[5], nullptr, 10) : 1;
  const uint32_t bytesPerPixel = bits / 8;
  // strtoul gives 0 for text without digits, so such arguments stop here too, before fopen can
  // truncate an existing file.
  if (width == 0 || height == 0 || bytesPerPixel == 0 || bytesPerPixel > 4) {
    std::fprintf(stderr, "width and height must be positive, bits 8, 16, 24 or 32\n");
    return 2;
  }
  std::FILE* file = std::fopen(name, "wb");
  if (file == nullptr) {
    std::perror(name);
    return 1;
  }
  const uint32_t pixelBytes = width * height * bytesPerPixel;
  std::vector<uint8_t> header;
  std::vector<uint8_t> trailer;
  if (nameContains(name, ".bmp")) header = bmpHeader(width, height, bits, pixelBytes);
  // A name containing both extensions ends up as TGA, because this replaces the BMP header.
  if (nameContains(name, ".tga")) {
    header = tgaHeader(width, height, bits);
    trailer = tgaFooter();
  }
  // For raw output the header is empty: fwrite returns 0, which equals the size, so ok stays true.
  bool ok = std::fwrite(header.data(), 1, header.size(), file) == header.size();
  std::vector<uint8_t> row(static_cast<size_t>(width) * bytesPerPixel);
  for (uint32_t y = 0; y < height && ok; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // The state wraps modulo 2^64 and carries on from pixel to pixel, so changing the loop order
      // changes the output for a given seed.
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      const uint32_t ramp = (x * 37 + y * 101) * 64;
      const auto value = static_cast<uint32_t>(ramp ^ static_cast<uint32_t>(seed >> 33));
      for (uint32_t k = 0; k < bytesPerPixel; ++k) {
        // Lowest byte first: at 16 bits, a value ending in hex 1234 is stored as 34 12.
        row[x * bytesPerPixel + k] = static_cast<uint8_t>(value >> (8 * k));
      }
    }
    ok = std::fwrite(row.data(), 1, row.size(), file) == row.size();
  }
  ok = ok && std::fwrite(trailer.data(), 1, trailer.size(), file) == trailer.size();
  // fclose stands first so that it runs even after a failed write; it also reports errors from
  // flushing buffered data.
  ok = std::fclose(file) == 0 && ok;
  if (!ok) {
    std::perror(name);
    return 1;
  }
  return 0;
}
