// The chunks of a turned PNG around its image data: kept byte for byte
// where they stood, the header's sides and the physical size's densities
// exchanged by a quarter turn, a chunk unsafe to copy dropped, and what
// follows the end chunk kept.
#include "raster/png_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "png_builder.h"

namespace kestrix {
namespace {

using test::PngBytes;
using test::pngChunk;
using test::pngFile;
using test::pngHeaderData;

// The context must point to a PngBytes. Each call appends, so output handed over in several pieces
// is joined in the order it was written, and returning true reports every piece as taken.
bool collect(void* context, const uint8_t* bytes, int64_t count) {
  auto& collected = *static_cast<PngBytes*>(context);
  collected.insert(collected.end(), bytes, bytes + count);
  return true;
}

// Both densities are stored with the high byte first, so 2835 (0x0B13) becomes 0, 0, 0x0B, 0x13.
// The ninth byte keeps the fill value 1, the unit code for the metre.
PngBytes physicalSize(uint32_t x, uint32_t y) {
  PngBytes data(9, 1);
  for (int i = 0; i < 4; ++i) {
    data[static_cast<size_t>(i)] = static_cast<uint8_t>(x >> (24 - 8 * i));
    data[static_cast<size_t>(4 + i)] = static_cast<uint8_t>(y >> (24 - 8 * i));
  }
  return data;
}

TEST(PngOutputTest, ChunksAreKeptExchangedOrDroppedWhereTheyStood) {
  const PngBytes gamma = pngChunk("gAMA", {0, 0, 0xB1, 0x8F});
  const PngBytes palette = pngChunk("PLTE", PngBytes(12, 5));
  const PngBytes transparency = pngChunk("tRNS", {0, 255, 255, 0});
  const PngBytes text = pngChunk("tEXt", {'k', 0, 'v'});
  // The two private types differ only in the case of the last letter, which is where PNG marks a
  // chunk as safe to copy.
  const PngBytes safe = pngChunk("prVt", {1, 2});    // private, safe to copy
  const PngBytes unsafe = pngChunk("prVT", {3, 4});  // private, not safe to copy
  const PngBytes time = pngChunk("tIME", PngBytes(7, 2));
  const PngBytes end = pngChunk("IEND", {});
  // These bytes are no zlib stream, which does not matter here because the test walks and copies
  // chunks without inflating them.
  const PngBytes imageData = pngChunk("IDAT", PngBytes(10, 9));
  const PngBytes junk = {'j', 'u', 'n', 'k'};
  for (const bool exchange : {false, true}) {
    // The unsafe chunk stands on both sides of the image data, so each of the two calls below has
    // one to drop.
    const std::vector<PngBytes> input = {pngChunk("IHDR", pngHeaderData(7, 3, 8, 3)),
                                         gamma,
                                         pngChunk("pHYs", physicalSize(2835, 1000)),
                                         palette,
                                         transparency,
                                         unsafe,
                                         text,
                                         imageData,
                                         imageData,
                                         safe,
                                         unsafe,
                                         time,
                                         end,
                                         junk};
    const PngBytes file = pngFile(input);
    PngLayout layout;
    ASSERT_EQ(walkPng(file.data(), static_cast<int64_t>(file.size()), layout), PngFault::kNone);
    PngBytes before;
    PngBytes after;
    ASSERT_TRUE(putPngChunksBefore(file.data(), layout, exchange, {collect, &before}));
    ASSERT_TRUE(putPngChunksAfter(file.data(), static_cast<int64_t>(file.size()), layout, exchange, {collect, &after}));
    // The unsafe chunk is absent even when nothing is exchanged, and the image data belongs to
    // neither expected part.
    const PngBytes expectedBefore =
        pngFile({pngChunk("IHDR", exchange ? pngHeaderData(3, 7, 8, 3) : pngHeaderData(7, 3, 8, 3)), gamma,
                 pngChunk("pHYs", exchange ? physicalSize(1000, 2835) : physicalSize(2835, 1000)), palette,
                 transparency, text});
    const PngBytes expectedAfter = pngFile({safe, time, end, junk});
    EXPECT_EQ(before, expectedBefore) << (exchange ? "exchanged" : "kept");
    // pngFile puts the eight-byte PNG signature first, which the bytes after the image data do not
    // have, so the comparison skips it.
    EXPECT_EQ(after, PngBytes(expectedAfter.begin() + 8, expectedAfter.end())) << (exchange ? "exchanged" : "kept");
  }
}

}  // namespace
}  // namespace kestrix
