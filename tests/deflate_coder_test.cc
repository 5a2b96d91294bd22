// kestrix's own deflate blocks, read back by zlib's inflate: every kind of
// bytes both ways, at the sizes around a block's and a stored block's
// limits, with matches reaching back into the bytes before, pieces that
// follow each other in one stream, and codes that would be longer than
// deflate allows.
#include "raster/deflate_coder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace kestrix {
namespace {

using Bytes = std::vector<uint8_t>;

// The raw deflate stream inflated, with `dictionary` as the bytes before;
// empty with `ok` false where zlib finds a fault or the stream goes on.
Bytes inflateRaw(const Bytes& stream, const Bytes& dictionary, size_t expected, bool& ok) {
  z_stream zlib{};
  ok = inflateInit2(&zlib, -15) == Z_OK;
  if (!ok) return {};
  if (!dictionary.empty()) {
    ok = inflateSetDictionary(&zlib, dictionary.data(), static_cast<uInt>(dictionary.size())) == Z_OK;
  }
  Bytes out(expected + 16);
  zlib.next_in = const_cast<Bytef*>(stream.data());
  zlib.avail_in = static_cast<uInt>(stream.size());
  zlib.next_out = out.data();
  zlib.avail_out = static_cast<uInt>(out.size());
  const int status = inflate(&zlib, Z_FINISH);
  ok = ok && status == Z_STREAM_END && zlib.avail_in == 0;
  out.resize(zlib.total_out);
  inflateEnd(&zlib);
  return out;
}

Bytes written(DeflateWay way, const Bytes& all, size_t behind, bool last) {
  Bytes memory(static_cast<size_t>(deflateCoderBytes()));
  const auto count = static_cast<int64_t>(all.size() - behind);
  Bytes out(static_cast<size_t>(deflateBlocksBound(count)));
  const int64_t made = writeDeflateBlocks(way, all.data() + behind, static_cast<int64_t>(behind), count, last,
                                          memory.data(), out.data());
  EXPECT_LE(made, static_cast<int64_t>(out.size()));
  out.resize(static_cast<size_t>(made));
  return out;
}

// Bytes of each kind a filtered picture has, and worse.
Bytes makeBytes(const std::string& kind, size_t count) {
  Bytes bytes(count);
  std::mt19937 random(7);
  for (size_t i = 0; i < count; ++i) {
    if (kind == "random") {
      bytes[i] = static_cast<uint8_t>(random());
    } else if (kind == "zeros") {
      bytes[i] = 0;
    } else if (kind == "heights") {  // 16-bit samples that climb slowly, high byte first
      const auto height = static_cast<uint32_t>(i / 2 * 3 + (random() % 5));
      bytes[i] = static_cast<uint8_t>(i % 2 == 0 ? height >> 8 : height);
    } else if (kind == "small") {  // filtered detail: a few values, skewed
      bytes[i] = static_cast<uint8_t>((random() % 7) * (random() % 3));
    } else {  // rows of 300 bytes that repeat with a change now and then
      bytes[i] = static_cast<uint8_t>(i % 300 == 17 ? random() : i % 300);
    }
  }
  return bytes;
}

struct CoderCase {
  const char* kind;
  size_t count;
  size_t behind;
};

class DeflateCoderTest : public ::testing::TestWithParam<CoderCase> {};

TEST_P(DeflateCoderTest, ZlibInflatesWhatWentIn) {
  const CoderCase& c = GetParam();
  const Bytes all = makeBytes(c.kind, c.behind + c.count);
  const Bytes dictionary(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(c.behind));
  const Bytes input(all.begin() + static_cast<std::ptrdiff_t>(c.behind), all.end());
  for (const DeflateWay way : {DeflateWay::kBytesAlone, DeflateWay::kMatches}) {
    const Bytes stream = written(way, all, c.behind, true);
    bool ok = false;
    EXPECT_EQ(inflateRaw(stream, dictionary, input.size(), ok), input) << static_cast<int>(way);
    EXPECT_TRUE(ok) << static_cast<int>(way);
    // Stored where the codes do not pay: never more than the bound says,
    // and bytes that do not compress grow by little.
    if (std::string(c.kind) == "random") {
      EXPECT_LE(stream.size(), input.size() + input.size() / 4096 + 16);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(KindsAndSizes, DeflateCoderTest,
                         ::testing::Values(CoderCase{"random", 0, 0}, CoderCase{"zeros", 1, 0},
                                           CoderCase{"zeros", 3, 0}, CoderCase{"zeros", 4, 0}, CoderCase{"small", 5, 0},
                                           CoderCase{"random", 65535, 0}, CoderCase{"random", 65536, 0},
                                           CoderCase{"random", 65537, 0}, CoderCase{"zeros", 65536 + 300, 0},
                                           CoderCase{"heights", 200000, 0}, CoderCase{"small", 300000, 0},
                                           CoderCase{"rows", 300000, 0}, CoderCase{"rows", 100000, 40000},
                                           CoderCase{"heights", 70000, 32768}, CoderCase{"zeros", 1000, 5},
                                           CoderCase{"random", 1 << 20, 0}),
                         [](const ::testing::TestParamInfo<CoderCase>& param) {
                           return std::string(param.param.kind) + "_" + std::to_string(param.param.count) + "_behind_" +
                                  std::to_string(param.param.behind);
                         });

TEST(DeflateCoderPiecesTest, PiecesMadeApartFollowEachOtherInOneStream) {
  const Bytes all = makeBytes("rows", 3 * 100000);
  for (const DeflateWay way : {DeflateWay::kBytesAlone, DeflateWay::kMatches}) {
    Bytes stream;
    for (size_t piece = 0; piece < 3; ++piece) {
      const Bytes upTo(all.begin(), all.begin() + static_cast<std::ptrdiff_t>((piece + 1) * 100000));
      const Bytes made = written(way, upTo, piece * 100000, piece == 2);
      stream.insert(stream.end(), made.begin(), made.end());
    }
    bool ok = false;
    EXPECT_EQ(inflateRaw(stream, {}, all.size(), ok), all);
    EXPECT_TRUE(ok);
  }
}

TEST(DeflateCoderPiecesTest, APieceBeforeTheLastDoesNotEndTheStream) {
  const Bytes all = makeBytes("heights", 5000);
  bool ok = true;
  inflateRaw(written(DeflateWay::kMatches, all, 0, false), {}, all.size(), ok);
  EXPECT_FALSE(ok);
}

TEST(DeflateCoderCodesTest, CountsThatWouldMakeCodesTooLongAreCut) {
  // Counts of the Fibonacci numbers make a Huffman tree 24 deep, where
  // deflate allows 15.
  Bytes bytes;
  uint32_t a = 1;
  uint32_t b = 1;
  for (int symbol = 0; symbol < 25; ++symbol) {
    for (uint32_t k = 0; k < a; ++k) bytes.push_back(static_cast<uint8_t>(symbol * 7));
    const uint32_t next = a + b;
    a = b;
    b = next;
  }
  // Spread over the block, so that the matches find little.
  std::mt19937 random(3);
  std::shuffle(bytes.begin(), bytes.end(), random);
  bytes.resize(60000);
  for (const DeflateWay way : {DeflateWay::kBytesAlone, DeflateWay::kMatches}) {
    bool ok = false;
    EXPECT_EQ(inflateRaw(written(way, bytes, 0, true), {}, bytes.size(), ok), bytes);
    EXPECT_TRUE(ok);
  }
}

TEST(DeflateCoderCodesTest, SmoothBytesComeOutSmaller) {
  const Bytes heights = makeBytes("rows", 1 << 20);
  EXPECT_LT(written(DeflateWay::kMatches, heights, 0, true).size(), heights.size() / 20);
  const Bytes small = makeBytes("small", 1 << 20);
  EXPECT_LT(written(DeflateWay::kBytesAlone, small, 0, true).size(), small.size() / 2);
}

}  // namespace
}  // namespace kestrix
