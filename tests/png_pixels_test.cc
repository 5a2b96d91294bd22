// A PNG's pixels decoded whole: images of every kind kestrix turns, plain
// and interlaced, built here from known pixels; the PNGs of other writers
// against a plain decoder of the test's own (inflate, then undo each row's
// filter); and image data that does not make the image its header says.
#include "raster/png_pixels.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "png_builder.h"
#include "test_files.h"

namespace kestrix {
namespace {

using test::PngBytes;
using test::pngChunk;
using test::pngFile;
using test::pngHeaderData;

PngBytes deflated(const PngBytes& raw) {
  uLongf length = compressBound(static_cast<uLong>(raw.size()));
  PngBytes packed(length);
  EXPECT_EQ(compress2(packed.data(), &length, raw.data(), static_cast<uLong>(raw.size()), 6), Z_OK);
  packed.resize(length);
  return packed;
}

// The rows of one image as PNG stores them unfiltered: a filter byte of 0
// before each row. Interlaced, the seven passes of Adam7 one after the
// other, each of the pixels at its rows and columns.
PngBytes filteredRows(const PngBytes& pixels, uint32_t width, uint32_t height, int bytes, bool interlaced) {
  struct Pass {
    uint32_t row, column, rowStep, columnStep;
  };
  const Pass kPasses[] = {{0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4},
                          {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1}};
  const Pass kWhole[] = {{0, 0, 1, 1}};
  PngBytes raw;
  for (const Pass& pass : interlaced ? std::vector<Pass>(std::begin(kPasses), std::end(kPasses))
                                     : std::vector<Pass>(std::begin(kWhole), std::end(kWhole))) {
    if (pass.column >= width) continue;  // a pass with no pixels has no rows
    for (uint32_t r = pass.row; r < height; r += pass.rowStep) {
      raw.push_back(0);
      for (uint32_t c = pass.column; c < width; c += pass.columnStep) {
        const size_t at = (static_cast<size_t>(r) * width + c) * static_cast<size_t>(bytes);
        raw.insert(raw.end(), pixels.begin() + static_cast<long>(at), pixels.begin() + static_cast<long>(at) + bytes);
      }
    }
  }
  return raw;
}

PngLayout walked(const PngBytes& file) {
  PngLayout layout;
  EXPECT_EQ(walkPng(file.data(), static_cast<int64_t>(file.size()), layout), PngFault::kNone);
  return layout;
}

TEST(PngPixelsTest, EveryKindPlainAndInterlacedDecodesToItsPixels) {
  struct Kind {
    const char* what;
    uint8_t depth;
    uint8_t colourType;
    int bytes;
  };
  const Kind kKinds[] = {
      {"grey 8", 8, 0, 1}, {"grey 16", 16, 0, 2}, {"grey and alpha 8", 8, 4, 2}, {"grey and alpha 16", 16, 4, 4},
      {"RGB 8", 8, 2, 3},  {"RGBA 8", 8, 6, 4},   {"palette 8", 8, 3, 1}};
  const uint32_t kSizes[][2] = {{1, 1}, {3, 2}, {9, 7}, {17, 5}, {2, 19}};
  for (const Kind& kind : kKinds) {
    for (const auto& size : kSizes) {
      for (const bool interlaced : {false, true}) {
        const uint32_t width = size[0];
        const uint32_t height = size[1];
        const PngBytes pixels =
            test::seededBytes(static_cast<size_t>(width) * height * kind.bytes, width * 31 + height);
        std::vector<PngBytes> chunks = {
            pngChunk("IHDR", pngHeaderData(width, height, kind.depth, kind.colourType, interlaced ? 1 : 0))};
        if (kind.colourType == 3) chunks.push_back(pngChunk("PLTE", PngBytes(256 * 3, 9)));
        chunks.push_back(pngChunk("tEXt", {'k', 0, 'v'}));
        chunks.push_back(pngChunk("IDAT", deflated(filteredRows(pixels, width, height, kind.bytes, interlaced))));
        chunks.push_back(pngChunk("IEND", {}));
        const PngBytes file = pngFile(chunks);
        const PngLayout layout = walked(file);
        ASSERT_EQ(pngBytesPerPixel(layout.header), kind.bytes) << kind.what;
        PngBytes decoded(pixels.size());
        ASSERT_EQ(decodePngPixels(file.data(), layout, decoded.data(), static_cast<int64_t>(decoded.size())),
                  PngFault::kNone)
            << kind.what << ", " << width << " x " << height << (interlaced ? ", interlaced" : "");
        EXPECT_EQ(decoded, pixels) << kind.what << ", " << width << " x " << height
                                   << (interlaced ? ", interlaced" : "");
      }
    }
  }
}

TEST(PngPixelsTest, KindsKestrixDoesNotTurnHaveNoPixelSize) {
  for (const auto& [depth, colourType] :
       std::vector<std::pair<uint8_t, uint8_t>>{{16, 2}, {16, 6}, {1, 0}, {2, 0}, {4, 0}, {1, 3}, {2, 3}, {4, 3}}) {
    PngHeader header;
    header.bitDepth = depth;
    header.colourType = colourType;
    EXPECT_EQ(pngBytesPerPixel(header), 0) << int{depth} << "-bit, colour type " << int{colourType};
  }
}

// The plainest decoder of a non-interlaced image: every image data chunk's
// bytes inflated at once, then each row's filter undone, byte by byte.
PngBytes plainlyDecoded(const PngBytes& file, const PngLayout& layout, int bytes) {
  PngBytes packed;
  for (int64_t at = layout.imageDataStart; at < layout.imageDataEnd;) {
    PngChunk chunk;
    EXPECT_EQ(readPngChunk(file.data(), static_cast<int64_t>(file.size()), at, chunk), PngFault::kNone);
    packed.insert(packed.end(), file.begin() + chunkDataAt(chunk), file.begin() + chunkDataAt(chunk) + chunk.length);
    at = chunkEnd(chunk);
  }
  const size_t stride = static_cast<size_t>(layout.header.width) * bytes;
  PngBytes raw((stride + 1) * layout.header.height);
  uLongf length = static_cast<uLongf>(raw.size());
  EXPECT_EQ(uncompress(raw.data(), &length, packed.data(), static_cast<uLong>(packed.size())), Z_OK);
  PngBytes pixels(stride * layout.header.height);
  for (size_t r = 0; r < layout.header.height; ++r) {
    const uint8_t filter = raw[r * (stride + 1)];
    for (size_t i = 0; i < stride; ++i) {
      const int x = raw[r * (stride + 1) + 1 + i];
      const int left = i >= static_cast<size_t>(bytes) ? pixels[r * stride + i - bytes] : 0;
      const int up = r > 0 ? pixels[(r - 1) * stride + i] : 0;
      const int upLeft = r > 0 && i >= static_cast<size_t>(bytes) ? pixels[(r - 1) * stride + i - bytes] : 0;
      const int predicted = filter == 1   ? left
                            : filter == 2 ? up
                            : filter == 3 ? (left + up) / 2
                            : filter == 4 ? test::paethPredictor(left, up, upLeft)
                                          : 0;
      pixels[r * stride + i] = static_cast<uint8_t>(x + predicted);
    }
  }
  return pixels;
}

// tests/third_party/manifest.tsv gives the command that made each.
TEST(PngPixelsTest, FilesOfOtherWritersDecodeAsThePlainDecoderDoes) {
  for (const char* name :
       {"im-grey16.png", "pil-grey16.png", "pil-grey8.png", "pil-la8.png", "pil-rgb24.png", "pil-rgba32.png"}) {
    const test::Bytes read = test::readFile(std::string(KESTRIX_THIRD_PARTY) + "/files/" + name);
    const PngBytes file(read.begin(), read.end());
    const PngLayout layout = walked(file);
    const int bytes = pngBytesPerPixel(layout.header);
    ASSERT_GT(bytes, 0) << name;
    PngBytes decoded(static_cast<size_t>(layout.header.width) * layout.header.height * bytes);
    ASSERT_EQ(decodePngPixels(file.data(), layout, decoded.data(), static_cast<int64_t>(decoded.size())),
              PngFault::kNone)
        << name;
    EXPECT_EQ(decoded, plainlyDecoded(file, layout, bytes)) << name;
  }
}

// The stream inflated whole and its filters undone in place, a strip of
// columns at a time from the left, each strip whole before the next (the
// order the strips' threads keep, a group of rows at a time): strips end
// at the pixels `ends` gives, the last at the row's end. True, with the
// fault and the pixels packed, where that decided the file.
bool wholeDecoded(const PngBytes& file, const PngLayout& layout, const std::vector<int64_t>& ends, PngFault& fault,
                  PngBytes& pixels) {
  const int64_t bytes = pngBytesPerPixel(layout.header);
  const int64_t rowBytes = int64_t{layout.header.width} * bytes;
  PngBytes whole(static_cast<size_t>((rowBytes + 1) * layout.header.height));
  PngBytes stream(static_cast<size_t>(pngImageDataBytes(file.data(), layout)) + 1);
  PngBytes scratch(static_cast<size_t>(pngWholeScratchBytes(layout)));
  PngInflated image;
  if (!inflatePngWhole(file.data(), layout, stream.data(), whole.data(), scratch.data(), image)) return false;
  int64_t from = 0;
  for (size_t k = 0; k <= ends.size(); ++k) {
    const int64_t to = k < ends.size() ? ends[k] * bytes : rowBytes;
    unfilterPngColumns(image, 0, image.rows, from, to);
    from = to;
  }
  fault = checkPngInflated(image, layout);
  pixels.clear();
  for (int64_t r = 0; r < image.rows; ++r) {
    const auto at = whole.begin() + r * (rowBytes + 1) + 1;
    pixels.insert(pixels.end(), at, at + rowBytes);
  }
  return true;
}

// Rows stored with each of the five filters in turn, by the builder's own
// filter, for pixels of 1 to 4 bytes: each comes back as it was.
TEST(PngPixelsTest, EveryFilterIsUndone) {
  struct Kind {
    uint8_t depth;
    uint8_t colourType;
    int bytes;
  };
  const Kind kKinds[] = {{8, 0, 1}, {16, 0, 2}, {8, 2, 3}, {8, 6, 4}};
  for (const Kind& kind : kKinds) {
    const uint32_t width = 13;
    const uint32_t height = 11;
    const size_t stride = size_t{width} * static_cast<size_t>(kind.bytes);
    const PngBytes pixels = test::seededBytes(stride * height, 77u + static_cast<uint32_t>(kind.bytes));
    const PngBytes file =
        test::everyFilterPng(width, height, kind.depth, kind.colourType, pixels, static_cast<size_t>(kind.bytes));
    const PngLayout layout = walked(file);
    PngBytes decoded(pixels.size());
    ASSERT_EQ(decodePngPixels(file.data(), layout, decoded.data(), static_cast<int64_t>(decoded.size())),
              PngFault::kNone)
        << kind.bytes << " bytes";
    EXPECT_EQ(decoded, pixels) << kind.bytes << " bytes";
    // Inflated whole, undone in place in strips of columns: each strip's
    // first pixel takes its left from the strip before.
    const std::vector<std::vector<int64_t>> kStrips = {{}, {1}, {1, 6}, {4, 5, 12}};
    for (const std::vector<int64_t>& ends : kStrips) {
      PngFault fault = PngFault::kBadPixels;
      PngBytes whole;
      ASSERT_TRUE(wholeDecoded(file, layout, ends, fault, whole));
      EXPECT_EQ(fault, PngFault::kNone);
      EXPECT_EQ(whole, pixels) << kind.bytes << " bytes, " << ends.size() + 1 << " strips";
    }
  }
}

// A zlib stream of `raw` that flushes to a byte boundary (an empty stored
// block), as streaming writers leave it, then goes on with `count` empty
// stored blocks more (five bytes each) and an empty last block before its
// check value.
PngBytes deflatedWithEmptyBlocks(const PngBytes& raw, int count) {
  z_stream zlib{};
  EXPECT_EQ(deflateInit(&zlib, 6), Z_OK);
  PngBytes packed(compressBound(static_cast<uLong>(raw.size())) + 64);
  zlib.next_in = const_cast<Bytef*>(raw.data());
  zlib.avail_in = static_cast<uInt>(raw.size());
  zlib.next_out = packed.data();
  zlib.avail_out = static_cast<uInt>(packed.size());
  EXPECT_EQ(deflate(&zlib, Z_SYNC_FLUSH), Z_OK);
  packed.resize(zlib.total_out);
  deflateEnd(&zlib);
  for (int k = 0; k < count; ++k) packed.insert(packed.end(), {0x00, 0x00, 0x00, 0xFF, 0xFF});
  packed.insert(packed.end(), {0x03, 0x00});  // the last block, of fixed codes, empty
  const auto adler = static_cast<uint32_t>(adler32(adler32(0, nullptr, 0), raw.data(), static_cast<uInt>(raw.size())));
  for (int shift = 24; shift >= 0; shift -= 8) packed.push_back(static_cast<uint8_t>(adler >> shift));
  return packed;
}

// Image data that do not make the image the header describes, plain and
// interlaced: a zlib stream cut short, not zlib at all, a row with a
// filter PNG has not, a check value wrong or missing, fewer rows than the
// header says; a stream that goes on past the image (rows more than the
// header says, bytes after the stream's end, image data after it, a
// stream that inflates to many times the image); a palette index that the
// palette lacks. A stream that ends on an empty stored block is whole, and
// so is one that goes on with blocks that make nothing, however many.
TEST(PngPixelsTest, ImageDataThatDoesNotMakeTheImageIsAFault) {
  for (const bool interlaced : {false, true}) {
    const uint8_t interlace = interlaced ? 1 : 0;
    const PngBytes pixels = test::seededBytes(8 * 6 * 2, 4);
    const PngBytes rows = filteredRows(pixels, 8, 6, 2, interlaced);
    const PngBytes header = pngChunk("IHDR", pngHeaderData(8, 6, 16, 0, interlace));
    PngBytes cut = deflated(rows);
    cut.resize(cut.size() / 2);
    PngBytes badFilter = rows;
    badFilter[0] = 5;  // the first row's filter type
    PngBytes badCheck = deflated(rows);
    badCheck.back() ^= 1;  // the stream's check value, last
    PngBytes noCheck = deflated(rows);
    noCheck.resize(noCheck.size() - 4);
    PngBytes trailing = deflated(rows);
    trailing.insert(trailing.end(), {1, 2, 3});
    PngBytes manyTimes;
    for (int k = 0; k < 32; ++k) manyTimes.insert(manyTimes.end(), rows.begin(), rows.end());
    // A row of the last pass more: 8 pixels wide plain and interlaced.
    PngBytes moreRows = rows;
    moreRows.insert(moreRows.end(), 8 * 2 + 1, 0);
    const PngBytes end = pngChunk("IEND", {});
    const auto withData = [&](const PngBytes& data) { return pngFile({header, pngChunk("IDAT", data), end}); };
    // A palette of four entries; one pixel names the fifth.
    PngBytes indices(8 * 6, 3);
    indices[29] = 4;
    const PngBytes paletteFile =
        pngFile({pngChunk("IHDR", pngHeaderData(8, 6, 8, 3, interlace)), pngChunk("PLTE", PngBytes(12, 9)),
                 pngChunk("IDAT", deflated(filteredRows(indices, 8, 6, 1, interlaced))), end});
    struct Case {
      const char* what;
      PngBytes file;
      PngFault fault;
    };
    const Case kCases[] = {
        {"a zlib stream cut in half", withData(cut), PngFault::kBadPixels},
        {"not zlib", withData(PngBytes(40, 0x55)), PngFault::kBadPixels},
        {"a filter type PNG has not", withData(deflated(badFilter)), PngFault::kBadPixels},
        {"a wrong check value", withData(badCheck), PngFault::kBadPixels},
        {"no check value", withData(noCheck), PngFault::kBadPixels},
        {"a header that says more rows",
         pngFile({pngChunk("IHDR", pngHeaderData(8, 60, 16, 0, interlace)), pngChunk("IDAT", deflated(rows)), end}),
         PngFault::kBadPixels},
        {"a row more than the header says", withData(deflated(moreRows)), PngFault::kDataPastImage},
        {"bytes after the stream's end", withData(trailing), PngFault::kDataPastImage},
        {"image data after the stream's end",
         pngFile({header, pngChunk("IDAT", deflated(rows)), pngChunk("IDAT", {0}), end}), PngFault::kDataPastImage},
        {"32 times the image", withData(deflated(manyTimes)), PngFault::kDataPastImage},
        {"a palette index past the palette", paletteFile, PngFault::kBadPaletteIndex},
        {"an empty stored block before the end", withData(deflatedWithEmptyBlocks(rows, 0)), PngFault::kNone},
        {"a hundred bytes of empty blocks before the end", withData(deflatedWithEmptyBlocks(rows, 20)),
         PngFault::kNone},
        {"an empty image data chunk after the stream",
         pngFile({header, pngChunk("IDAT", deflated(rows)), pngChunk("IDAT", {}), end}), PngFault::kNone},
    };
    for (const Case& item : kCases) {
      const std::string what = std::string(item.what) + (interlaced ? ", interlaced" : "");
      const PngLayout layout = walked(item.file);
      const int bytes = layout.header.colourType == 3 ? 1 : 2;
      PngBytes decoded(static_cast<size_t>(layout.header.width) * layout.header.height * bytes);
      EXPECT_EQ(decodePngPixels(item.file.data(), layout, decoded.data(), static_cast<int64_t>(decoded.size())),
                item.fault)
          << what;
      // kestrix-inspect's check, a row at a time, finds the same.
      PngBytes rowMemory(static_cast<size_t>(pngRowReaderBytes(layout)));
      EXPECT_EQ(readPngRows(item.file.data(), layout, nullptr, 0, rowMemory.data()), item.fault) << what;
      // The stream inflated whole decides the same or leaves the file to
      // the row decoder; decoded, the pixels are the same.
      if (interlaced || pngImageDataBytes(item.file.data(), layout) < 0) continue;
      PngFault fault = PngFault::kNone;
      PngBytes whole;
      if (wholeDecoded(item.file, layout, {3}, fault, whole)) {
        EXPECT_EQ(fault, item.fault) << what;
        if (fault == PngFault::kNone) {
          EXPECT_EQ(whole, decoded) << what;
        }
      } else {
        EXPECT_NE(item.fault, PngFault::kNone) << what;
      }
    }
  }
}

}  // namespace
}  // namespace kestrix
