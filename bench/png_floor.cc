// The floor of a PNG turn on this machine: the fastest decode, turn and
// encode that the project's libraries allow, on one processor, for the
// figures of kestrix to be ratios to it. The image data inflated whole by
// libdeflate, the filters undone, the picture turned as kestrix turns it,
// every row filtered with one filter and the whole compressed at once, by
// libdeflate at level 1 or by zlib coding the bytes alone (Huffman only):
// every filter with both, timed, and the fastest whose output is within
// 1.05 of the input's image data taken. The file is held in memory; no
// output is written.
//
//   build/bench/bench/kestrix_png_floor FILE.png MODE [FILTER COMPRESSOR]
//
// With FILTER (0 to 4) and COMPRESSOR (0 libdeflate 1, 1 zlib's Huffman
// only, 2 and 3 kestrix's coder, its bytes alone and with matches), that
// way alone, for timing one way again and again.
//
// Prints each part's seconds and each candidate's, then one line
//   floor: S s (filter F, COMPRESSOR, output / input R; ways FILTER COMPRESSOR)
// which bench/png_peers.py reads. Modes 1 to 7, as kestrix's; an image not
// interlaced, of a kind kestrix turns.
#include <libdeflate.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "raster/deflate_coder.h"
#include "raster/png_chunks.h"
#include "raster/png_encoder.h"
#include "raster/png_format.h"
#include "raster/png_pixels.h"
#include "transforms/held_rows.h"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The zlib stream of the image data chunks, one after the other.
std::vector<uint8_t> imageData(const std::vector<uint8_t>& file, const kestrix::PngLayout& layout) {
  std::vector<uint8_t> stream;
  kestrix::PngChunk chunk;
  for (int64_t at = layout.imageDataStart; at < layout.imageDataEnd; at = kestrix::chunkEnd(chunk)) {
    if (kestrix::readPngChunk(file.data(), layout.imageDataEnd, at, chunk) != kestrix::PngFault::kNone) return {};
    const uint8_t* data = file.data() + kestrix::chunkDataAt(chunk);
    stream.insert(stream.end(), data, data + chunk.length);
  }
  return stream;
}

enum Compressor { kLibdeflateOne, kZlibBytesAlone, kOwnBytesAlone, kOwnMatches, kCompressors };
const char* const kCompressorNames[] = {"libdeflate 1", "zlib Huffman only", "kestrix bytes alone", "kestrix matches"};

// The whole of `in` compressed as a zlib stream: by libdeflate at level 1,
// by zlib coding the bytes alone, or by kestrix's own deflate coder either
// way (its check value by libdeflate); the bytes made, or -1.
int64_t compressWhole(const std::vector<uint8_t>& in, Compressor compressor, std::vector<uint8_t>& out) {
  if (compressor == kOwnBytesAlone || compressor == kOwnMatches) {
    std::vector<uint8_t> memory(static_cast<size_t>(kestrix::deflateCoderBytes()));
    const auto count = static_cast<int64_t>(in.size());
    out.resize(static_cast<size_t>(kestrix::deflateBlocksBound(count) + 6));
    out[0] = 0x78;
    out[1] = 0x01;
    const kestrix::DeflateWay way =
        compressor == kOwnMatches ? kestrix::DeflateWay::kMatches : kestrix::DeflateWay::kBytesAlone;
    const int64_t made = 2 + kestrix::writeDeflateBlocks(way, in.data(), 0, count, true, memory.data(), out.data() + 2);
    const uint32_t adler = libdeflate_adler32(1, in.data(), in.size());
    for (int i = 0; i < 4; ++i) out[static_cast<size_t>(made + i)] = static_cast<uint8_t>(adler >> (24 - 8 * i));
    return made + 4;
  }
  if (compressor == kLibdeflateOne) {
    libdeflate_compressor* levelOne = libdeflate_alloc_compressor(1);
    if (levelOne == nullptr) return -1;
    out.resize(libdeflate_zlib_compress_bound(levelOne, in.size()));
    const size_t made = libdeflate_zlib_compress(levelOne, in.data(), in.size(), out.data(), out.size());
    libdeflate_free_compressor(levelOne);
    return made == 0 ? -1 : static_cast<int64_t>(made);
  }
  z_stream zlib{};
  if (deflateInit2(&zlib, 1, Z_DEFLATED, 15, 8, Z_HUFFMAN_ONLY) != Z_OK) return -1;
  out.resize(deflateBound(&zlib, static_cast<uLong>(in.size())));
  // zlib takes at most 4 GiB - 1 a call; a map is at most 512 MiB.
  zlib.next_in = const_cast<Bytef*>(in.data());
  zlib.avail_in = static_cast<uInt>(in.size());
  zlib.next_out = out.data();
  zlib.avail_out = static_cast<uInt>(out.size());
  const bool done = deflate(&zlib, Z_FINISH) == Z_STREAM_END;
  const auto made = static_cast<int64_t>(zlib.total_out);
  deflateEnd(&zlib);
  return done ? made : -1;
}

const char* const kFilterNames[] = {"None", "Sub", "Up", "Average", "Paeth"};
constexpr double kMostGrowth = 1.05;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) {
    (void)std::fprintf(stderr, "usage: %s FILE.png MODE [FILTER COMPRESSOR]\n", argv[0]);
    return 2;
  }
  const int onlyFilter = argc == 5 ? static_cast<int>(std::strtol(argv[3], nullptr, 10)) : -1;
  const int onlyWay = argc == 5 ? static_cast<int>(std::strtol(argv[4], nullptr, 10)) : -1;
  static const kestrix::ModeDescription* const kModes[] = {&kestrix::kHalfTurn,           &kestrix::kQuarterTurn,
                                                           &kestrix::kDiagonalTopLeft,    &kestrix::kDiagonalTopRight,
                                                           &kestrix::kRotateAcrossCenter, &kestrix::kMirrorAcrossCenter,
                                                           &kestrix::kMirrorEntire};
  const auto mode = static_cast<int>(std::strtol(argv[2], nullptr, 10));
  if (mode < 1 || mode > 7) return 2;
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  kestrix::PngLayout layout;
  if (kestrix::walkPng(file.data(), static_cast<int64_t>(file.size()), layout) != kestrix::PngFault::kNone ||
      layout.header.interlace != kestrix::png::kNoInterlace || kestrix::pngBytesPerPixel(layout.header) == 0) {
    (void)std::fprintf(stderr, "%s: not a PNG kestrix turns, or interlaced\n", argv[1]);
    return 1;
  }
  const int32_t bytes = kestrix::pngBytesPerPixel(layout.header);
  const auto width = static_cast<int32_t>(layout.header.width);
  const auto height = static_cast<int32_t>(layout.header.height);
  const int64_t rowBytes = int64_t{width} * bytes;

  // Decoding: the stream inflated whole, then every row's filter undone.
  Clock::time_point start = Clock::now();
  const std::vector<uint8_t> stream = imageData(file, layout);
  std::vector<uint8_t> filtered(static_cast<size_t>(height * (rowBytes + 1)));
  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  size_t inflated = 0;
  const bool whole = decompressor != nullptr &&
                     libdeflate_zlib_decompress(decompressor, stream.data(), stream.size(), filtered.data(),
                                                filtered.size(), &inflated) == LIBDEFLATE_SUCCESS &&
                     inflated == filtered.size();
  libdeflate_free_decompressor(decompressor);
  if (!whole) return 1;
  const double inflating = since(start);
  start = Clock::now();
  // The filters undone in place, each byte where it lay, as kestrix does.
  const std::vector<uint8_t> zeros(static_cast<size_t>(rowBytes), 0);
  const int64_t stride = rowBytes + 1;
  for (int64_t r = 0; r < height; ++r) {
    uint8_t* row = filtered.data() + r * stride;
    const uint8_t* above = r == 0 ? zeros.data() : row + 1 - stride;
    if (!kestrix::unfilterPngRow(row[0], row + 1, above, rowBytes, bytes, row + 1)) return 1;
  }
  const double unfiltering = since(start);
  (void)std::printf("inflate (libdeflate) %.3f s, unfilter %.3f s\n", inflating, unfiltering);

  // Encoding: each filter on every turned row, then each compressor on
  // the whole; the fastest within the input's size, plus a little.
  kestrix::HeldTurn turn;
  const kestrix::HeldPicture picture{filtered.data() + 1, width, height, bytes, stride};
  if (!kestrix::startHeldTurn(turn, *kModes[mode - 1], picture)) return 1;
  const int64_t budget = static_cast<int64_t>(static_cast<double>(stream.size()) * kMostGrowth);
  double floor = -1;
  std::string chosen = "none within the size";
  std::vector<uint8_t> compressed;
  for (int filter = 0; filter < kestrix::png::kFilters; ++filter) {
    if (onlyFilter >= 0 && filter != onlyFilter) continue;
    start = Clock::now();
    const int64_t turnedBytes = turn.rowBytes + 1;
    std::vector<uint8_t> rows(static_cast<size_t>(turn.height * turnedBytes));
    std::vector<uint8_t> previous(static_cast<size_t>(turn.rowBytes), 0);
    for (int64_t r = 0; r < turn.height; ++r) {
      const uint8_t* row = kestrix::turnedRow(turn, r);
      kestrix::filterPngRow(filter, row, previous.data(), turn.rowBytes, bytes, rows.data() + r * turnedBytes);
      std::copy(row, row + turn.rowBytes, previous.begin());
    }
    const double turning = since(start);
    for (int way = 0; way < kCompressors; ++way) {
      if (onlyWay >= 0 && way != onlyWay) continue;
      start = Clock::now();
      const int64_t made = compressWhole(rows, static_cast<Compressor>(way), compressed);
      const double compressing = since(start);
      // Outside the time: the stream must give the rows back.
      std::vector<uint8_t> back(rows.size());
      size_t backBytes = 0;
      libdeflate_decompressor* checker = libdeflate_alloc_decompressor();
      const bool exact = made > 0 && checker != nullptr &&
                         libdeflate_zlib_decompress(checker, compressed.data(), static_cast<size_t>(made), back.data(),
                                                    back.size(), &backBytes) == LIBDEFLATE_SUCCESS &&
                         back == rows;
      libdeflate_free_decompressor(checker);
      if (!exact) {
        (void)std::fprintf(stderr, "%s did not give the rows back\n", kCompressorNames[way]);
        return 1;
      }
      const double total = inflating + unfiltering + turning + compressing;
      const double ratio = static_cast<double>(made) / static_cast<double>(stream.size());
      const char* compressor = kCompressorNames[way];
      (void)std::printf("filter %s: turn and filter %.3f s; %s %.3f s, %lld bytes (%.3f); whole %.3f s\n",
                        kFilterNames[filter], turning, compressor, compressing, static_cast<long long>(made), ratio,
                        total);
      if (made >= 0 && made <= budget && (floor < 0 || total < floor)) {
        floor = total;
        chosen = std::string("filter ") + kFilterNames[filter] + ", " + compressor + ", output / input " +
                 std::to_string(ratio).substr(0, 5) + "; ways " + std::to_string(filter) + " " + std::to_string(way);
      }
    }
  }
  kestrix::endHeldTurn(turn);
  (void)std::printf("floor: %.3f s (%s)\n", floor, chosen.c_str());
  return floor < 0 ? 1 : 0;
}
