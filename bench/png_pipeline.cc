// The PNG pieces end to end, on a file, in memory: the chunk walk, the
// pixels decoded whole, every turned row made and encoded again at a zlib
// level, with the time of each step and the new image data's size beside
// the old. What the turn of a PNG will cost, before it is one.
//
//   build/bench/bench/kestrix_png_pipeline FILE.png MODE [LEVEL] [libdeflate | candidate]
//
// LEVEL (1 by default) is zlib's, with each row's filter chosen; kestrix
// itself chooses a compression for each piece (the whole run shows it).
// With "candidate", LEVEL is instead the number of one of the candidates
// that kestrix chooses each piece's from (raster/png_encoder.h), on every
// piece: what each costs and makes, for the weights the choice goes by.
//
// With "libdeflate", the turned rows are filtered as the encoder filters
// them into one buffer and compressed at once by libdeflate instead, to
// weigh it against zlib's stream.
#include <libdeflate.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "raster/png_chunks.h"
#include "raster/png_encoder.h"
#include "raster/png_pixels.h"
#include "transforms/held_rows.h"

namespace {

double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

const uint8_t* rowOf(void* context, int64_t row) {
  return kestrix::turnedRow(*static_cast<kestrix::HeldTurn*>(context), row);
}

bool count(void* context, const uint8_t* /*bytes*/, int64_t length) {
  *static_cast<int64_t*>(context) += length;
  return true;
}

// Every turned row after an Up filter (each byte less the one above it),
// which smooth heights favour, in one buffer compressed at once.
int64_t compressWithLibdeflate(kestrix::HeldTurn& turn, int level) {
  const auto rowBytes = static_cast<size_t>(turn.rowBytes);
  std::vector<uint8_t> filtered(static_cast<size_t>(turn.height) * (rowBytes + 1));
  std::vector<uint8_t> previous(rowBytes, 0);
  for (int64_t r = 0; r < turn.height; ++r) {
    uint8_t* out = filtered.data() + static_cast<size_t>(r) * (rowBytes + 1);
    const uint8_t* row = kestrix::turnedRow(turn, r);
    out[0] = 2;
    for (size_t i = 0; i < rowBytes; ++i) {
      out[1 + i] = static_cast<uint8_t>(row[i] - previous[i]);
      previous[i] = row[i];
    }
  }
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
  std::vector<uint8_t> packed(libdeflate_zlib_compress_bound(compressor, filtered.size()));
  const size_t length =
      libdeflate_zlib_compress(compressor, filtered.data(), filtered.size(), packed.data(), packed.size());
  libdeflate_free_compressor(compressor);
  return static_cast<int64_t>(length);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    (void)std::fprintf(stderr, "usage: %s FILE.png MODE [LEVEL] [libdeflate]\n", argv[0]);
    return 2;
  }
  const kestrix::ModeDescription* kModes[] = {&kestrix::kHalfTurn,           &kestrix::kQuarterTurn,
                                              &kestrix::kDiagonalTopLeft,    &kestrix::kDiagonalTopRight,
                                              &kestrix::kRotateAcrossCenter, &kestrix::kMirrorAcrossCenter,
                                              &kestrix::kMirrorEntire};
  const auto mode = static_cast<int>(std::strtol(argv[2], nullptr, 10));
  const int level = argc > 3 ? static_cast<int>(std::strtol(argv[3], nullptr, 10)) : 1;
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
                                     static_cast<int32_t>(layout.header.height), bytes,
                                     int64_t{layout.header.width} * bytes};
  if (!kestrix::startHeldTurn(turn, *kModes[mode - 1], picture)) return 1;
  int64_t written = 0;
  start = std::chrono::steady_clock::now();
  const kestrix::PngImageRows rows{turn.height, turn.rowBytes, bytes};
  const bool withLibdeflate = argc > 4 && std::string(argv[4]) == "libdeflate";
  bool encoded = true;
  if (withLibdeflate) {
    written = compressWithLibdeflate(turn, level);
  } else {
    const bool candidate =
        argc > 4 && std::string(argv[4]) == "candidate" && level >= 0 && level < kestrix::kPieceCandidates;
    const kestrix::PngCompression compression =
        candidate ? kestrix::pieceCandidate(kestrix::PieceTrial{}, level)
                  : kestrix::PngCompression{level, Z_DEFAULT_STRATEGY, kestrix::kFilterChosenPerRow};
    encoded = kestrix::encodePngImageData(rows, {rowOf, &turn}, compression, {count, &written}) ==
              kestrix::PngEncodeResult::kDone;
  }
  const double turnedAndEncoded = since(start);
  kestrix::endHeldTurn(turn);
  if (!encoded) return 1;
  (void)std::printf(
      "walk %.3f s, decode %.3f s, turn and encode (%s %d) %.3f s; image data %lld bytes, "
      "before %lld\n",
      walked, decoded,
      withLibdeflate                                    ? "libdeflate, Up filter"
      : argc > 4 && std::string(argv[4]) == "candidate" ? "kestrix's candidate"
                                                        : "zlib, filters chosen",
      level, turnedAndEncoded, static_cast<long long>(written),
      static_cast<long long>(layout.imageDataEnd - layout.imageDataStart));
  return 0;
}
