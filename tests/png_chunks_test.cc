// The walk over a PNG's chunks: the files PNG allows pass with their
// header and the place of their image data; each way a file can break the
// format's rules is the fault that says so, never a read past its end.
#include "raster/png_chunks.h"

#include <gtest/gtest.h>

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

// The smallest set of chunks that passes: with the 8-byte signature they make a file of 77 bytes.
// A chunk is 12 bytes (length, type, CRC) and its data, so this header takes 12 + 13 = 25 bytes,
// the image data 32 and the end chunk 12. The offsets and cuts in the tests below rest on these
// sizes.
const PngBytes kGrey16Header = pngChunk("IHDR", pngHeaderData(3, 2, 16, 0));
// Twenty equal bytes are no zlib stream. The walk looks at chunks and does not inflate, so they
// pass here; decoding them would fail.
const PngBytes kImageData = pngChunk("IDAT", PngBytes(20, 7));
const PngBytes kEnd = pngChunk("IEND", {});

// The walk over a copy of exactly the file's bytes, so that a read past its
// end is caught by the sanitizers.
PngFault walk(const PngBytes& file, PngLayout& layout) {
  // A file shortened by cutAt may still sit in its old, longer allocation, where a read past the
  // new end would go unnoticed. For the empty file the pointer may be null, so the walk has to
  // look at the length before it reads.
  const std::vector<uint8_t> exact(file.begin(), file.end());
  return walkPng(exact.data(), static_cast<int64_t>(exact.size()), layout);
}

// The text chunk before the image data and the time chunk after it are ancillary: the walk passes
// over them, and they must not move the bounds of the image data.
TEST(PngChunksTest, AFileThePngFormatAllowsGivesItsHeaderAndImageData) {
  const PngBytes text = pngChunk("tEXt", {'a', 0, 'b'});
  const PngBytes file = pngFile({kGrey16Header, text, kImageData, kImageData, pngChunk("tIME", PngBytes(7, 1)), kEnd});
  PngLayout layout;
  ASSERT_EQ(walk(file, layout), PngFault::kNone);
  EXPECT_EQ(layout.header.width, 3u);
  EXPECT_EQ(layout.header.height, 2u);
  EXPECT_EQ(layout.header.bitDepth, 16);
  EXPECT_EQ(layout.header.colourType, 0);
  // The start is the offset of the first IDAT chunk's length field, not of its data: 8 + 25 + 15 =
  // 48.
  const auto firstData = static_cast<int64_t>(8 + kGrey16Header.size() + text.size());
  EXPECT_EQ(layout.imageDataStart, firstData);
  // The end lies just past the last IDAT chunk's CRC. Two chunks in a row count as one run: 48 + 2
  // * 32 = 112, where the time chunk begins.
  EXPECT_EQ(layout.imageDataEnd, firstData + static_cast<int64_t>(2 * kImageData.size()));
  EXPECT_FALSE(layout.hasPalette);
}

// Passing the walk does not mean that the program turns the kind: 16-bit RGB passes here, and the
// end-to-end test has it refused for its bits per pixel.
TEST(PngChunksTest, EveryKindKestrixMayMeetHasAHeaderTheWalkAccepts) {
  struct Kind {
    uint8_t depth;
    uint8_t colourType;
    bool palette;
  };
  // The last kind is RGB with a palette, which PNG allows as a suggestion; only colour type 3 must
  // have one.
  const Kind kKinds[] = {{1, 0, false}, {8, 0, false}, {16, 0, false}, {8, 2, false}, {16, 2, false}, {8, 3, true},
                         {4, 3, true},  {8, 4, false}, {16, 4, false}, {8, 6, false}, {16, 6, false}, {8, 2, true}};
  for (const Kind& kind : kKinds) {
    std::vector<PngBytes> chunks = {pngChunk("IHDR", pngHeaderData(5, 5, kind.depth, kind.colourType, 1))};
    // A palette entry is 3 bytes, so these 9 are three entries. The palette has to stand before
    // the image data.
    if (kind.palette) chunks.push_back(pngChunk("PLTE", PngBytes(9, 3)));
    chunks.push_back(kImageData);
    chunks.push_back(kEnd);
    PngLayout layout;
    EXPECT_EQ(walk(pngFile(chunks), layout), PngFault::kNone)
        << "depth " << int{kind.depth} << ", colour type " << int{kind.colourType};
    EXPECT_EQ(layout.header.interlace, 1);
  }
}

// The last byte of a chunk belongs to its CRC, so length, type and data stay right and the CRC
// check alone can fail. The chunk is taken by value, which leaves the shared constant whole.
PngBytes withCrcBroken(PngBytes chunk) {
  chunk.back() ^= 0x01;
  return chunk;
}

// The length must not exceed the file's: resize would then add zeros instead of cutting.
PngBytes cutAt(PngBytes file, size_t length) {
  file.resize(length);
  return file;
}

TEST(PngChunksTest, EachBrokenRuleIsItsFault) {
  const PngBytes good = pngFile({kGrey16Header, kImageData, kEnd});
  PngBytes badSignature = good;
  badSignature[1] = 'Q';
  PngBytes badType = good;
  // The CRC covers the type and is not made anew, so this file breaks two rules; the expected
  // kBadChunkType also pins that the type is judged first.
  badType[8 + 4 + 2] = '1';  // IHDR's third letter
  PngBytes hugeLength = good;
  // The length becomes 0x8000000D, or 2,147,483,661, which would turn negative in a signed 32-bit
  // integer.
  hugeLength[8] = 0x80;  // a header that says it is over 2 GiB long
  struct Case {
    const char* what;
    PngBytes file;
    PngFault fault;
  };
  // Cuts inside a chunk are kCutShort, while cuts between chunks, at 8 and at 77 - 12 = 65 bytes,
  // are kNoEnd. The late palette stands in an RGB image, where a palette is allowed, so its place
  // alone is at fault. 771 bytes are 257 entries, one over the limit. A palette of 6 bytes has two
  // entries: three transparency bytes are too many, and two, the last case, pass.
  const Case kCases[] = {
      {"empty", {}, PngFault::kNoSignature},
      {"another signature", badSignature, PngFault::kNoSignature},
      {"the signature alone", cutAt(good, 8), PngFault::kNoEnd},
      {"cut in a chunk's length", cutAt(good, 10), PngFault::kCutShort},
      {"cut in the header's data", cutAt(good, 20), PngFault::kCutShort},
      {"cut in the end chunk's CRC", cutAt(good, good.size() - 2), PngFault::kCutShort},
      {"no end chunk", cutAt(good, good.size() - kEnd.size()), PngFault::kNoEnd},
      {"a chunk over 2 GiB", hugeLength, PngFault::kCutShort},
      {"a broken CRC", pngFile({kGrey16Header, withCrcBroken(kImageData), kEnd}), PngFault::kBadCrc},
      {"a type with a digit", badType, PngFault::kBadChunkType},
      {"an unknown critical chunk", pngFile({kGrey16Header, pngChunk("ABCD", {1}), kImageData, kEnd}),
       PngFault::kUnknownCriticalChunk},
      {"no header first", pngFile({kImageData, kGrey16Header, kEnd}), PngFault::kBadHeader},
      {"a second header", pngFile({kGrey16Header, kGrey16Header, kImageData, kEnd}), PngFault::kBadHeader},
      {"a header too short", pngFile({pngChunk("IHDR", PngBytes(12, 1)), kImageData, kEnd}), PngFault::kBadHeader},
      {"width 0", pngFile({pngChunk("IHDR", pngHeaderData(0, 2, 8, 0)), kImageData, kEnd}), PngFault::kBadHeader},
      {"height over 2^31 - 1", pngFile({pngChunk("IHDR", pngHeaderData(2, 0x80000000u, 8, 0)), kImageData, kEnd}),
       PngFault::kBadHeader},
      {"16-bit palette", pngFile({pngChunk("IHDR", pngHeaderData(2, 2, 16, 3)), kImageData, kEnd}),
       PngFault::kBadHeader},
      {"4-bit RGB", pngFile({pngChunk("IHDR", pngHeaderData(2, 2, 4, 2)), kImageData, kEnd}), PngFault::kBadHeader},
      {"colour type 5", pngFile({pngChunk("IHDR", pngHeaderData(2, 2, 8, 5)), kImageData, kEnd}), PngFault::kBadHeader},
      {"interlace method 2", pngFile({pngChunk("IHDR", pngHeaderData(2, 2, 8, 0, 2)), kImageData, kEnd}),
       PngFault::kBadHeader},
      {"a palette image without a palette", pngFile({pngChunk("IHDR", pngHeaderData(2, 2, 8, 3)), kImageData, kEnd}),
       PngFault::kBadPalette},
      {"a palette in a grey image", pngFile({kGrey16Header, pngChunk("PLTE", PngBytes(3, 1)), kImageData, kEnd}),
       PngFault::kBadPalette},
      {"a palette of 257 entries",
       pngFile({pngChunk("IHDR", pngHeaderData(2, 2, 8, 3)), pngChunk("PLTE", PngBytes(771, 1)), kImageData, kEnd}),
       PngFault::kBadPalette},
      {"a palette after the image data",
       pngFile({pngChunk("IHDR", pngHeaderData(2, 2, 8, 2)), kImageData, pngChunk("PLTE", PngBytes(3, 1)), kEnd}),
       PngFault::kBadPalette},
      {"no image data", pngFile({kGrey16Header, kEnd}), PngFault::kBadImageData},
      {"image data chunks apart", pngFile({kGrey16Header, kImageData, pngChunk("tEXt", {'a', 0}), kImageData, kEnd}),
       PngFault::kBadImageData},
      {"an end chunk with data", pngFile({kGrey16Header, kImageData, pngChunk("IEND", {0})}), PngFault::kNoEnd},
      {"transparency after the image data", pngFile({kGrey16Header, kImageData, pngChunk("tRNS", {0, 1}), kEnd}),
       PngFault::kBadTransparency},
      {"transparency before the palette",
       pngFile({pngChunk("IHDR", pngHeaderData(2, 2, 8, 3)), pngChunk("tRNS", {0}), pngChunk("PLTE", PngBytes(6, 1)),
                kImageData, kEnd}),
       PngFault::kBadTransparency},
      {"transparency longer than the palette",
       pngFile({pngChunk("IHDR", pngHeaderData(2, 2, 8, 3)), pngChunk("PLTE", PngBytes(6, 1)),
                pngChunk("tRNS", {0, 0, 0}), kImageData, kEnd}),
       PngFault::kBadTransparency},
      {"a second transparency",
       pngFile({kGrey16Header, pngChunk("tRNS", {0, 1}), pngChunk("tRNS", {0, 1}), kImageData, kEnd}),
       PngFault::kBadTransparency},
      {"transparency as long as the palette",
       pngFile({pngChunk("IHDR", pngHeaderData(2, 2, 8, 3)), pngChunk("PLTE", PngBytes(6, 1)), pngChunk("tRNS", {0, 0}),
                kImageData, kEnd}),
       PngFault::kNone},
  };
  for (const Case& item : kCases) {
    // A new layout for each case, so that nothing carries over from the file before.
    PngLayout layout;
    EXPECT_EQ(walk(item.file, layout), item.fault) << item.what;
  }
}

// PNGs that PIL and ImageMagick wrote (tests/third_party/manifest.tsv
// gives the command of each): every one walks through. PIL writes a
// palette of 16 colours with 4-bit indices.
TEST(PngChunksTest, FilesOfOtherWritersWalkThrough) {
  struct Written {
    const char* name;
    uint8_t depth;
    uint8_t colourType;
  };
  const Written kFiles[] = {{"im-grey16.png", 16, 0}, {"im-rgb48.png", 16, 2}, {"pil-grey16.png", 16, 0},
                            {"pil-grey8.png", 8, 0},  {"pil-la8.png", 8, 4},   {"pil-palette8.png", 4, 3},
                            {"pil-rgb24.png", 8, 2},  {"pil-rgba32.png", 8, 6}};
  for (const Written& written : kFiles) {
    const test::Bytes file = test::readFile(std::string(KESTRIX_THIRD_PARTY) + "/files/" + written.name);
    PngLayout layout;
    // A failed walk ends the test here, because the checks below read the layout.
    ASSERT_EQ(walkPng(file.data(), static_cast<int64_t>(file.size()), layout), PngFault::kNone) << written.name;
    EXPECT_EQ(layout.header.bitDepth, written.depth) << written.name;
    EXPECT_EQ(layout.header.colourType, written.colourType) << written.name;
    EXPECT_GT(layout.imageDataEnd, layout.imageDataStart) << written.name;
  }
}

// Bytes after the end chunk belong to no chunk; they are the file's, kept
// with the rest of what follows the image data.
TEST(PngChunksTest, BytesAfterTheEndChunkAreLeftAlone) {
  PngBytes file = pngFile({kGrey16Header, kImageData, kEnd});
  // Taken before the two bytes are added: 77 - 12 = 65. Afterwards the same sum would give 67.
  const auto imageDataEnd = static_cast<int64_t>(file.size() - kEnd.size());
  file.insert(file.end(), {'x', 'y'});
  PngLayout layout;
  ASSERT_EQ(walk(file, layout), PngFault::kNone);
  EXPECT_EQ(layout.imageDataEnd, imageDataEnd);
}

}  // namespace
}  // namespace kestrix
