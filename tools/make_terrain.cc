// Writes the sample terrains into a folder:
//   kestrix-make-terrain FOLDER
// For 256 x 256 and 512 x 512 pixels: a 16-bit .bmp heightmap, the same as
// a 16-bit .tga, a raw 16-bit file (no header, top row first), a 16-bit
// grey PNG and an 8-bit .tga alpha layer. The terrain is a seeded fractal with a raised letter F
// below its centre and a slope rising to the right, so that every
// turn and mirror shows at a glance. Integer arithmetic only: the files come
// out the same, byte for byte, on every machine.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Diamond-square midpoint displacement on a (size + 1)-square grid, values
// around 0 in units of 1 / 65536; the last row and column are dropped.
std::vector<int64_t> fractal(int size, uint64_t seed) {
  const int grid = size + 1;
  std::vector<int64_t> h(static_cast<size_t>(grid) * static_cast<size_t>(grid), 0);
  const auto at = [&](int x, int y) -> int64_t& {
    return h[static_cast<size_t>(y) * static_cast<size_t>(grid) + static_cast<size_t>(x)];
  };
  uint64_t state = seed;
  const auto jitter = [&](int64_t amplitude) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int64_t>((state >> 33) % static_cast<uint64_t>(2 * amplitude + 1)) - amplitude;
  };
  int64_t amplitude = 30000;
  for (int step = size; step > 1; step /= 2) {
    const int half = step / 2;
    for (int y = 0; y < size; y += step) {
      for (int x = 0; x < size; x += step) {
        at(x + half, y + half) =
            (at(x, y) + at(x + step, y) + at(x, y + step) + at(x + step, y + step)) / 4 + jitter(amplitude);
      }
    }
    for (int y = 0; y <= size; y += half) {
      for (int x = (y / half) % 2 == 0 ? half : 0; x <= size; x += step) {
        int64_t sum = 0;
        int count = 0;
        const int dx[] = {-half, half, 0, 0};
        const int dy[] = {0, 0, -half, half};
        for (int k = 0; k < 4; ++k) {
          const int nx = x + dx[k];
          const int ny = y + dy[k];
          if (nx < 0 || ny < 0 || nx > size || ny > size) continue;
          sum += at(nx, ny);
          ++count;
        }
        at(x, y) = sum / count + jitter(amplitude);
      }
    }
    amplitude = amplitude * 58 / 100;
  }
  std::vector<int64_t> cropped(static_cast<size_t>(size) * static_cast<size_t>(size));
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) cropped[static_cast<size_t>(y * size + x)] = at(x, y);
  }
  return cropped;
}

// How far inside the letter F the point (u, v) lies, 0 to 1024, for u and
// v in 1/1024 of the picture (v downwards). Edges slope over 12/1024. The
// letter stands at the bottom centre, in the part of the picture that every
// one of the symmetric modes keeps, so that their copies show it too.
int64_t insideF(int64_t u, int64_t v) {
  const auto box = [&](int64_t u0, int64_t u1, int64_t v0, int64_t v1) {
    const int64_t inset = std::min(std::min(u - u0, u1 - u), std::min(v - v0, v1 - v));
    return std::max<int64_t>(0, std::min<int64_t>(1024, inset * 1024 / 12));
  };
  return std::max(box(390, 452, 680, 960), std::max(box(390, 640, 680, 742), box(390, 580, 800, 856)));
}

// Heights 0 to 65535, row 0 at the top of the picture.
std::vector<uint16_t> terrain(int size) {
  const std::vector<int64_t> noise = fractal(size, 20260101u + static_cast<uint64_t>(size));
  int64_t low = noise[0];
  int64_t high = noise[0];
  for (const int64_t value : noise) {
    low = std::min(low, value);
    high = std::max(high, value);
  }
  std::vector<uint16_t> heights(noise.size());
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const size_t i = static_cast<size_t>(y * size + x);
      const int64_t u = int64_t{x} * 1024 / size;
      const int64_t v = int64_t{y} * 1024 / size;
      // The fractal in 0 to 0.6, a slope of 0.15 rising to the right, and
      // the letter 0.25 above its ground.
      int64_t value = (noise[i] - low) * 39321 / (high - low) + u * 9830 / 1024 + insideF(u, v) * 16384 / 1024;
      heights[i] = static_cast<uint16_t>(std::min<int64_t>(65535, value));
    }
  }
  return heights;
}

void putLittleEndian(Bytes& bytes, size_t at, int count, uint32_t value) {
  for (int i = 0; i < count; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// 54-byte header; rows stored bottom row first, as a positive height says.
Bytes bmpHeader(int size, int bits) {
  const auto pixelBytes = static_cast<uint32_t>(size * size * bits / 8);
  Bytes header(54, 0);
  header[0] = 'B';
  header[1] = 'M';
  putLittleEndian(header, 2, 4, 54 + pixelBytes);
  putLittleEndian(header, 10, 4, 54);
  putLittleEndian(header, 14, 4, 40);
  putLittleEndian(header, 18, 4, static_cast<uint32_t>(size));
  putLittleEndian(header, 22, 4, static_cast<uint32_t>(size));
  putLittleEndian(header, 26, 2, 1);
  putLittleEndian(header, 28, 2, static_cast<uint32_t>(bits));
  putLittleEndian(header, 34, 4, pixelBytes);
  return header;
}

// 18-byte header of an uncompressed grey image with its origin at the
// bottom left (descriptor 0): bottom row first, like the BMP.
Bytes tgaHeader(int size, int bits) {
  Bytes header(18, 0);
  header[2] = 3;
  putLittleEndian(header, 12, 2, static_cast<uint32_t>(size));
  putLittleEndian(header, 14, 2, static_cast<uint32_t>(size));
  header[16] = static_cast<uint8_t>(bits);
  return header;
}

// The 26-byte TGA 2.0 footer.
Bytes tgaFooter() {
  Bytes footer(26, 0);
  const char signature[] = "TRUEVISION-XFILE.";
  for (size_t i = 0; i < sizeof signature; ++i) footer[8 + i] = static_cast<uint8_t>(signature[i]);
  return footer;
}

// Pixels in file order: bottom row first or top row first, 1 or 2 bytes.
Bytes pixels(const std::vector<uint16_t>& heights, int size, bool bottomFirst, int bytesPerPixel) {
  Bytes bytes;
  bytes.reserve(heights.size() * static_cast<size_t>(bytesPerPixel));
  for (int row = 0; row < size; ++row) {
    const int y = bottomFirst ? size - 1 - row : row;
    for (int x = 0; x < size; ++x) {
      const uint16_t h = heights[static_cast<size_t>(y * size + x)];
      if (bytesPerPixel == 2) bytes.push_back(static_cast<uint8_t>(h & 0xff));
      bytes.push_back(static_cast<uint8_t>(h >> 8));
    }
  }
  return bytes;
}

// An alpha layer that covers the high ground: 0 below 55 % of the height
// range, full above 70 %.
std::vector<uint16_t> alphaLayer(const std::vector<uint16_t>& heights) {
  std::vector<uint16_t> alpha(heights.size());
  for (size_t i = 0; i < heights.size(); ++i) {
    const int64_t over = (int64_t{heights[i]} - 36044) * 65535 / 9830;
    alpha[i] = static_cast<uint16_t>(std::max<int64_t>(0, std::min<int64_t>(65535, over)));
  }
  return alpha;
}

void putBigEndian(Bytes& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// A PNG chunk: length, type, data, and the CRC of type and data.
Bytes pngChunk(const char* type, const Bytes& data) {
  Bytes chunk(12 + data.size(), 0);
  putBigEndian(chunk, 0, static_cast<uint32_t>(data.size()));
  for (size_t i = 0; i < 4; ++i) chunk[4 + i] = static_cast<uint8_t>(type[i]);
  std::copy(data.begin(), data.end(), chunk.begin() + 8);
  putBigEndian(chunk, 8 + data.size(),
               static_cast<uint32_t>(crc32(0, chunk.data() + 4, static_cast<uInt>(4 + data.size()))));
  return chunk;
}

// A 16-bit grey PNG of the heights, top row first, each row filtered by
// the row above it (PNG's Up filter), deflated at zlib's level 9: zlib's
// own output, the same on every machine.
Bytes png(const std::vector<uint16_t>& heights, int size) {
  Bytes header(13, 0);
  putBigEndian(header, 0, static_cast<uint32_t>(size));
  putBigEndian(header, 4, static_cast<uint32_t>(size));
  header[8] = 16;  // bits a sample; colour type 0, grey
  const auto rowBytes = static_cast<size_t>(size) * 2;
  Bytes rows((rowBytes + 1) * static_cast<size_t>(size), 0);
  for (size_t y = 0; y < static_cast<size_t>(size); ++y) {
    uint8_t* row = rows.data() + y * (rowBytes + 1);
    row[0] = 2;
    for (size_t x = 0; x < static_cast<size_t>(size); ++x) {
      const uint16_t h = heights[y * static_cast<size_t>(size) + x];
      const uint16_t above = y == 0 ? 0 : heights[(y - 1) * static_cast<size_t>(size) + x];
      row[1 + 2 * x] = static_cast<uint8_t>((h >> 8) - (above >> 8));
      row[2 + 2 * x] = static_cast<uint8_t>((h & 0xff) - (above & 0xff));
    }
  }
  uLongf length = compressBound(static_cast<uLong>(rows.size()));
  Bytes data(length, 0);
  if (compress2(data.data(), &length, rows.data(), static_cast<uLong>(rows.size()), 9) != Z_OK) return {};
  data.resize(length);
  const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes file(signature, signature + 8);
  for (const Bytes& chunk : {pngChunk("IHDR", header), pngChunk("IDAT", data), pngChunk("IEND", {})}) {
    file.insert(file.end(), chunk.begin(), chunk.end());
  }
  return file;
}

bool writeFile(const std::string& path, const std::vector<Bytes>& parts) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool written = true;
  for (const Bytes& part : parts) written = written && std::fwrite(part.data(), 1, part.size(), file) == part.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kestrix-make-terrain FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  for (const int size : {256, 512}) {
    const std::vector<uint16_t> heights = terrain(size);
    const auto path = [&](const char* kind, const char* extension) {
      std::string name = folder;
      name.append("/").append(kind).append("-").append(std::to_string(size)).append(extension);
      return name;
    };
    const bool ok =
        writeFile(path("terrain", ".bmp"), {bmpHeader(size, 16), pixels(heights, size, true, 2)}) &&
        writeFile(path("terrain", ".tga"), {tgaHeader(size, 16), pixels(heights, size, true, 2), tgaFooter()}) &&
        writeFile(path("terrain", ".raw"), {pixels(heights, size, false, 2)}) &&
        writeFile(path("terrain", ".png"), {png(heights, size)}) &&
        writeFile(path("alpha", ".tga"), {tgaHeader(size, 8), pixels(alphaLayer(heights), size, true, 1), tgaFooter()});
    if (!ok) {
      std::fprintf(stderr, "kestrix-make-terrain: cannot write the samples in %s\n", folder.c_str());
      return 1;
    }
  }
  return 0;
}
