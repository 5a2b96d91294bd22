// What each mode must make of an input file, written the plainest way: one
// pixel at a time straight from the rule, with the whole file in memory.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kestrix::test {

struct Geometry {
  int32_t width;
  int32_t height;
  int32_t bytesPerPixel;
  int32_t header;
  int32_t trailer;
};

inline size_t at(const Geometry& g, int64_t rowWidth, int64_t row, int64_t column) {
  return static_cast<size_t>((row * rowWidth + column) * g.bytesPerPixel + g.header);
}

inline void movePixel(const Geometry& g, const std::vector<uint8_t>& from, size_t fromAt, std::vector<uint8_t>& to,
                      size_t toAt) {
  for (int32_t k = 0; k < g.bytesPerPixel; ++k)
    to[toAt + static_cast<size_t>(k)] = from[fromAt + static_cast<size_t>(k)];
}

inline float referenceSlope(int32_t w, int32_t h) {
  return h == 1 ? static_cast<float>(w) : static_cast<float>(static_cast<double>(w - 1) / (h - 1));
}

// Mode 3 rounds half away from zero; every x here is positive.
inline int32_t referencePositionTopLeft(int32_t w, int32_t h, int32_t r) {
  return static_cast<int32_t>(std::floor(static_cast<double>(referenceSlope(w, h)) * r + 1.0 + 0.5));
}

inline int32_t referencePositionTopRight(int32_t w, int32_t h, int32_t r) {
  return static_cast<int32_t>(std::floor(static_cast<double>(referenceSlope(w, h)) * r + 1.0));
}

// The output of modes 2 to 7 for a raw name; header and trailer kept.
inline std::vector<uint8_t> referenceOutput(int mode, const Geometry& g, const std::vector<uint8_t>& in) {
  std::vector<uint8_t> out = in;
  const int32_t W = g.width;
  const int32_t H = g.height;
  for (int32_t r = 0; r < H; ++r) {
    for (int32_t c = 0; c < W; ++c) {
      switch (mode) {
        case 2:  // input (r, c) lands on output (W - 1 - c, r), rows H pixels wide
          movePixel(g, in, at(g, W, r, c), out, at(g, H, W - 1 - c, r));
          break;
        case 3:
          if (c >= referencePositionTopLeft(W, H, r))
            movePixel(g, in, at(g, W, r, W - 1 - c), out, at(g, W, H - 1 - r, c));
          break;
        case 4:
          if (r <= H - 2 && c <= W - referencePositionTopRight(W, H, r)) {
            movePixel(g, in, at(g, W, r, W - 1 - c), out, at(g, W, H - 1 - r, c));
          }
          break;
        case 5:
          if (r >= H - H / 2) movePixel(g, in, at(g, W, H - 1 - r, W - 1 - c), out, at(g, W, r, c));
          break;
        case 6: movePixel(g, in, at(g, W, r < H - 1 - r ? r : H - 1 - r, c), out, at(g, W, r, c)); break;
        case 7: movePixel(g, in, at(g, W, H - 1 - r, c), out, at(g, W, r, c)); break;
        default: break;
      }
    }
  }
  return out;
}

// Mode 1: whole pixels counted from the end of the pixel area, in reverse
// order; the area's leading bytes that make no whole pixel go to its end.
inline std::vector<uint8_t> referenceHalfTurn(const std::vector<uint8_t>& in, int64_t header, int64_t trailer,
                                              int32_t bytesPerPixel) {
  std::vector<uint8_t> out = in;
  const auto area = static_cast<int64_t>(in.size()) - header - trailer;
  const int64_t fragment = area % bytesPerPixel;
  const int64_t pixels = area / bytesPerPixel;
  for (int64_t j = 0; j < pixels; ++j) {
    const int64_t from = header + fragment + (pixels - 1 - j) * bytesPerPixel;
    std::memcpy(out.data() + header + j * bytesPerPixel, in.data() + from, static_cast<size_t>(bytesPerPixel));
  }
  std::memcpy(out.data() + header + pixels * bytesPerPixel, in.data() + header, static_cast<size_t>(fragment));
  return out;
}

}  // namespace kestrix::test
