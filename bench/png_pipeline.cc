// The PNG pieces end to end, on a file, in memory: the chunk walk, the
// pixels decoded whole, every turned row made and encoded again at a zlib
// level, with the time of each step and the new image data's size beside
// the old. What the turn of a PNG will cost, before it is one.
//
//   build/bench/bench/kestrix_png_pipeline FILE.png MODE [LEVEL]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "raster/png_chunks.h"
#include "raster/png_encoder.h"
#include "raster/png_pixels.h"
#include "transforms/held_rows.h"

namespace {

double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

const uint8_t* rowOf(const void* context, int64_t row) {
  return kestrix::turnedRow(*static_cast<kestrix::HeldTurn*>(const_cast<void*>(context)), row);
}

bool count(void* context, const uint8_t* /*bytes*/, int64_t length) {
  *static_cast<int64_t*>(context) += length;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    (void)std::fprintf(stderr, "usage: %s FILE.png MODE [LEVEL]\n", argv[0]);
    return 2;
  }
  const kestrix::ModeDescription* kModes[] = {&kestrix::kHalfTurn,           &kestrix::kQuarterTurn,
                                              &kestrix::kDiagonalTopLeft,    &kestrix::kDiagonalTopRight,
                                              &kestrix::kRotateAcrossCenter, &kestrix::kMirrorAcrossCenter,
                                              &kestrix::kMirrorEntire};
  const auto mode = static_cast<int>(std::strtol(argv[2], nullptr, 10));
  const int level = argc > 3 ? static_cast<int>(std::strtol(argv[3], nullptr, 10)) : 6;
  if (mode < 1 || mode > 7) return 2;
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto start = std::chrono::steady_clock::now();
  kestrix::PngLayout layout;
  if (kestrix::walkPng(file.data(), static_cast<int64_t>(file.size()), layout) != kestrix::PngFault::kNone) return 1;
  const double walked = since(start);
  const int32_t bytes = kestrix::pngBytesPerPixel(layout.header);
  if (bytes == 0) return 1;
  std::vector<uint8_t> pixels(static_cast<size_t>(layout.header.width) * layout.header.height * bytes);
  start = std::chrono::steady_clock::now();
  if (kestrix::decodePngPixels(file.data(), layout, pixels.data(), static_cast<int64_t>(pixels.size())) !=
      kestrix::PngFault::kNone) {
    return 1;
  }
  const double decoded = since(start);
  kestrix::HeldTurn turn;
  const kestrix::HeldPicture picture{pixels.data(), static_cast<int32_t>(layout.header.width),
                                     static_cast<int32_t>(layout.header.height), bytes};
  if (!kestrix::startHeldTurn(turn, *kModes[mode - 1], picture)) return 1;
  int64_t written = 0;
  start = std::chrono::steady_clock::now();
  const kestrix::PngRows rows{turn.height, turn.rowBytes, bytes, rowOf, &turn};
  const bool encoded = kestrix::encodePngImageData(rows, level, {count, &written}) == kestrix::PngEncodeResult::kDone;
  const double turnedAndEncoded = since(start);
  kestrix::endHeldTurn(turn);
  if (!encoded) return 1;
  (void)std::printf(
      "walk %.3f s, decode %.3f s, turn and encode (level %d) %.3f s; image data %lld bytes, before %lld\n", walked,
      decoded, level, turnedAndEncoded, static_cast<long long>(written),
      static_cast<long long>(layout.imageDataEnd - layout.imageDataStart));
  return 0;
}
