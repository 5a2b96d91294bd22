// PNG inputs, run through the built program: the console lines of a run,
// every kind kestrix turns in every mode against the reference turn of a
// .bmp of the same picture, the refusals, and damaged files, which end
// with the output empty.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "end_to_end.h"
#include "png_builder.h"
#include "png_reading.h"
#include "reference.h"
#include "test_files.h"

namespace kestrix::test {
namespace {

constexpr int kSignatureAndHeader = 8 + 25;
constexpr int kEndChunk = 12;

struct Kind {
  uint8_t depth;
  uint8_t colourType;
  int bytesPerPixel;
};

constexpr Kind kKinds[] = {{8, 0, 1}, {16, 0, 2}, {8, 4, 2}, {16, 4, 4}, {8, 2, 3}, {8, 6, 4}, {8, 3, 1}};

std::string describe(const Kind& kind, uint32_t width, uint32_t height, int mode) {
  return std::to_string(kind.depth) + "-bit colour type " + std::to_string(kind.colourType) + ", " +
         std::to_string(width) + " x " + std::to_string(height) + ", mode " + std::to_string(mode);
}

// What kestrix must write: the reference turn of the picture stored bottom
// row first, as a .bmp stores it, read back top row first.
Bytes turnedPixels(const Bytes& pixels, int32_t width, int32_t height, int bytes, int mode) {
  const Bytes stored = referenceRun(mode, Geometry{width, height, bytes, 0, 0},
                                    rowsInOtherOrder(pixels, int64_t{width} * bytes), false, false);
  return rowsInOtherOrder(stored, int64_t{mode == 2 ? height : width} * bytes);
}

TEST(PngEndToEndTest, TypicalRunPrintsEveryLineInOrder) {
  TempDir dir;
  const PngBytes text = pngChunk("tEXt", {'T', 'i', 't', 'l', 'e', 0, 'h', 'i'});
  const PngBytes file = simplePng(5, 3, 16, 0, seededBytes(5 * 3 * 2, 4), 2, {}, {text});
  writeFile(dir.file("Height.PNG"), file);
  const RunResult result = run(dir, {"Height.PNG", "out.png", "2"});
  EXPECT_EQ(result.exitStatus, 0);
  const auto size = static_cast<int64_t>(file.size());
  EXPECT_EQ(result.lines, kBanner +
                              summary("height.png", "out.png", size, 16, 5, 3, 2, kSignatureAndHeader,
                                      static_cast<int>(text.size()) + kEndChunk) +
                              Lines{"Rotating 90 degrees."} + kComplete);
  EXPECT_EQ(result.standardError, "");
}

// Every kind, at sizes odd and even, one row or column, and one whose
// output is several pieces (over a megabyte), in every mode.
TEST(PngEndToEndTest, EveryKindInEveryModeTurnsAsABmpOfItTurns) {
  const uint32_t kSizes[][2] = {{1, 1}, {7, 3}, {1, 9}, {12, 1}, {33, 20}, {700, 520}};
  TempDir dir;
  for (const Kind& kind : kKinds) {
    for (const auto& size : kSizes) {
      const Bytes pixels = seededBytes(size_t{size[0]} * size[1] * kind.bytesPerPixel, size[0] * 31 + size[1]);
      writeFile(dir.file("in.png"), simplePng(size[0], size[1], kind.depth, kind.colourType, pixels,
                                              static_cast<size_t>(kind.bytesPerPixel)));
      // The large one in three modes: a half turn, the quarter turn and a
      // mode that makes rows in pairs.
      const bool large = size[0] > 100;
      for (int mode = 1; mode <= 7; ++mode) {
        if (large && mode != 1 && mode != 2 && mode != 3) continue;
        const std::string where = describe(kind, size[0], size[1], mode);
        const RunResult result = run(dir, {"in.png", "out.png", std::to_string(mode)});
        ASSERT_EQ(result.exitStatus, 0) << where;
        const ReadPng out = readPngWithSpng(readFile(dir.file("out.png")));
        ASSERT_TRUE(out.read) << where;
        EXPECT_EQ(out.header.bit_depth, kind.depth) << where;
        EXPECT_EQ(out.header.color_type, kind.colourType) << where;
        EXPECT_EQ(out.header.width, mode == 2 ? size[1] : size[0]) << where;
        EXPECT_EQ(out.header.height, mode == 2 ? size[0] : size[1]) << where;
        const auto width = static_cast<int32_t>(size[0]);
        const auto height = static_cast<int32_t>(size[1]);
        EXPECT_TRUE(out.pixels == turnedPixels(pixels, width, height, kind.bytesPerPixel, mode)) << where;
      }
    }
  }
}

// The chunks as they stand in a file: type and whole bytes, in order.
std::vector<std::pair<std::string, PngBytes>> chunksOf(const PngBytes& file) {
  std::vector<std::pair<std::string, PngBytes>> chunks;
  for (size_t at = 8; at + 12 <= file.size();) {
    const size_t length =
        size_t{file[at]} << 24 | size_t{file[at + 1]} << 16 | size_t{file[at + 2]} << 8 | file[at + 3];
    chunks.emplace_back(
        std::string(file.begin() + static_cast<long>(at) + 4, file.begin() + static_cast<long>(at) + 8),
        PngBytes(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at + 12 + length)));
    at += 12 + length;
  }
  return chunks;
}

// Through the program: the ancillary chunks that hold of the picture stay
// where they stood, byte for byte; the physical size's densities exchange
// in mode 2 alone; an unknown chunk that is safe to copy stays, one that
// is not goes; the image data are made anew; the end chunk ends the file.
TEST(PngEndToEndTest, ChunksAreKeptExchangedOrDroppedInEveryMode) {
  const PngBytes gamma = pngChunk("gAMA", {0, 0, 0xB1, 0x8F});
  const PngBytes physical = pngChunk("pHYs", {0, 0, 0x0B, 0x13, 0, 0, 0x2E, 0x23, 1});
  const PngBytes exchanged = pngChunk("pHYs", {0, 0, 0x2E, 0x23, 0, 0, 0x0B, 0x13, 1});
  const PngBytes safe = pngChunk("prVt", {1, 2, 3});
  const PngBytes unsafe = pngChunk("prVT", {4, 5, 6});
  const PngBytes time = pngChunk("tIME", {0x07, 0xEB, 1, 2, 3, 4, 5});
  const PngBytes text = pngChunk("tEXt", {'k', 0, 'v'});
  const PngBytes file = simplePng(6, 4, 8, 0, seededBytes(24, 3), 1, {gamma, physical, safe, unsafe}, {time, text});
  TempDir dir;
  writeFile(dir.file("in.png"), file);
  for (int mode = 1; mode <= 7; ++mode) {
    const RunResult result = run(dir, {"in.png", "out.png", std::to_string(mode)});
    ASSERT_EQ(result.exitStatus, 0) << mode;
    const auto chunks = chunksOf(readFile(dir.file("out.png")));
    std::vector<std::string> types;
    for (const auto& chunk : chunks) {
      if (types.empty() || types.back() != chunk.first || chunk.first != "IDAT") types.push_back(chunk.first);
    }
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "gAMA", "pHYs", "prVt", "IDAT", "tIME", "tEXt", "IEND"}))
        << mode;
    ASSERT_EQ(types.size(), 8u);
    const auto find = [&](const char* type) {
      for (const auto& chunk : chunks) {
        if (chunk.first == type) return chunk.second;
      }
      return PngBytes{};
    };
    EXPECT_EQ(find("gAMA"), gamma) << mode;
    EXPECT_EQ(find("pHYs"), mode == 2 ? exchanged : physical) << mode;
    EXPECT_EQ(find("prVt"), safe) << mode;
    EXPECT_EQ(find("tIME"), time) << mode;
    EXPECT_EQ(find("tEXt"), text) << mode;
    EXPECT_EQ(chunks.back().second, pngChunk("IEND", {})) << mode;
  }
}

// Numbers on the command line: 0 or the file's own are taken, any other
// is refused before the summary, with the output left empty.
TEST(PngEndToEndTest, GivenNumbersMustBeZeroOrTheFilesOwn) {
  TempDir dir;
  const PngBytes file = simplePng(5, 3, 8, 2, seededBytes(5 * 3 * 3, 5), 3);
  writeFile(dir.file("in.png"), file);
  const std::string own[] = {"5", "3", "24", std::to_string(kSignatureAndHeader), std::to_string(kEndChunk)};
  for (const std::vector<std::string>& numbers : std::vector<std::vector<std::string>>{
           {"0", "0", "0", "0", "0"}, {own[0], own[1], own[2], own[3], own[4]}, {"0", own[1]}}) {
    std::vector<std::string> arguments = {"in.png", "out.png", "1"};
    arguments.insert(arguments.end(), numbers.begin(), numbers.end());
    const RunResult result = run(dir, arguments);
    EXPECT_EQ(result.exitStatus, 0) << numbers.size();
    EXPECT_EQ(result.lines.back(), "Rotation complete.");
  }
  const char* const kRefusal =
      "A .png gives its own x, y, bpp, header and trailer: leave them out, or give 0 or the file's own.";
  for (const std::vector<std::string>& numbers : std::vector<std::vector<std::string>>{
           {"3", "5"}, {"5", "3", "8"}, {"0", "0", "0", "54"}, {"0", "0", "0", "0", "26"}}) {
    writeFile(dir.file("out.png"), Bytes(10, 1));
    std::vector<std::string> arguments = {"in.png", "out.png", "2"};
    arguments.insert(arguments.end(), numbers.begin(), numbers.end());
    const RunResult result = run(dir, arguments);
    EXPECT_EQ(result.exitStatus, 1) << numbers.size();
    EXPECT_EQ(result.lines, kBanner + Lines{kRefusal}) << numbers.size();
    EXPECT_TRUE(readFile(dir.file("out.png")).empty());
  }
}

// Kinds that kestrix does not turn, a mode out of range, and a side over
// the limit, which the summary shows first as for every format.
TEST(PngEndToEndTest, RefusalsOfKindModeAndSize) {
  TempDir dir;
  struct Case {
    const char* what;
    PngBytes file;
    const char* mode;
    Lines lines;
  };
  const PngBytes rgb16 = simplePng(2, 2, 16, 2, Bytes(2 * 2 * 6, 9), 6);
  const PngBytes grey4 = simplePng(4, 2, 4, 0, Bytes(2 * 2, 9), 1);
  const PngBytes palette2 = simplePng(8, 2, 2, 3, Bytes(2 * 2, 1), 1);
  const PngBytes wide = simplePng(8193, 1, 8, 0, Bytes(8193, 3), 1);
  const PngBytes small = simplePng(2, 2, 8, 0, Bytes(4, 3), 1);
  const Case kCases[] = {
      {"16-bit RGB", rgb16, "1", Lines{"Bits per pixel must be 8, 16, 24 or 32."}},
      {"4-bit grey", grey4, "2", Lines{"Bits per pixel must be 8, 16, 24 or 32."}},
      {"2-bit palette", palette2, "7", Lines{"Bits per pixel must be 8, 16, 24 or 32."}},
      {"mode 8", small, "8", Lines{"Mode must be 1 through 7."}},
      {"8193 wide", wide, "1",
       summary("in.png", "out.png", static_cast<int64_t>(wide.size()), 8, 8193, 1, 1, kSignatureAndHeader, kEndChunk) +
           Lines{"x and y cannot be greater than 8,192."}},
  };
  for (const Case& c : kCases) {
    writeFile(dir.file("in.png"), c.file);
    writeFile(dir.file("out.png"), Bytes(10, 1));
    const RunResult result = run(dir, {"in.png", "out.png", c.mode});
    EXPECT_EQ(result.exitStatus, 1) << c.what;
    EXPECT_EQ(result.lines, kBanner + c.lines) << c.what;
    EXPECT_TRUE(readFile(dir.file("out.png")).empty()) << c.what;
  }
}

// A damaged file: the read error and what is wrong, status 1, and an
// empty output; never a crash, never an output that looks done.
TEST(PngEndToEndTest, DamagedFilesAreReadErrorsWithTheOutputEmptied) {
  const Bytes pixels = seededBytes(40 * 30 * 2, 6);
  const PngBytes good = simplePng(40, 30, 16, 0, pixels, 2);
  const size_t imageData = kSignatureAndHeader;  // the image data chunk's offset
  const auto badCrc = [&] {
    PngBytes file = good;
    file[imageData + 8 + 3] ^= 0x10;  // a byte of the compressed data
    return file;
  }();
  const auto cutShort = [&] { return PngBytes(good.begin(), good.begin() + static_cast<long>(good.size()) - 20); }();
  // Data that are no zlib stream, under a right CRC.
  const PngBytes notZlib = pngFile(
      {pngChunk("IHDR", pngHeaderData(40, 30, 16, 0)), pngChunk("IDAT", seededBytes(200, 8)), pngChunk("IEND", {})});
  // A header that says more rows than the data hold.
  const PngBytes taller = pngFile({pngChunk("IHDR", pngHeaderData(40, 31, 16, 0)),
                                   pngChunk("IDAT", pngImageData(pixels, 80)), pngChunk("IEND", {})});
  const PngBytes noEnd =
      pngFile({pngChunk("IHDR", pngHeaderData(40, 30, 16, 0)), pngChunk("IDAT", pngImageData(pixels, 80))});
  const PngBytes badDepth = pngFile({pngChunk("IHDR", pngHeaderData(40, 30, 7, 0)),
                                     pngChunk("IDAT", pngImageData(pixels, 80)), pngChunk("IEND", {})});
  const PngBytes unknownCritical = pngFile({pngChunk("IHDR", pngHeaderData(40, 30, 16, 0)), pngChunk("ABCD", {1}),
                                            pngChunk("IDAT", pngImageData(pixels, 80)), pngChunk("IEND", {})});
  const PngBytes badType = pngFile({pngChunk("IHDR", pngHeaderData(40, 30, 16, 0)), pngChunk("I1AT", {1}),
                                    pngChunk("IDAT", pngImageData(pixels, 80)), pngChunk("IEND", {})});
  const PngBytes noPalette = pngFile({pngChunk("IHDR", pngHeaderData(40, 30, 8, 3)),
                                      pngChunk("IDAT", pngImageData(Bytes(40 * 30, 1), 40)), pngChunk("IEND", {})});
  const PngBytes splitData = pngFile({pngChunk("IHDR", pngHeaderData(40, 30, 16, 0)), pngChunk("IDAT", {0x78}),
                                      pngChunk("tEXt", {'k', 0, 'v'}), pngChunk("IDAT", {0x9C}), pngChunk("IEND", {})});
  // A header that says fewer rows than the data hold, and bytes after the
  // stream's end.
  const PngBytes shorter = pngFile({pngChunk("IHDR", pngHeaderData(40, 29, 16, 0)),
                                    pngChunk("IDAT", pngImageData(pixels, 80)), pngChunk("IEND", {})});
  PngBytes trailing = pngImageData(pixels, 80);
  trailing.insert(trailing.end(), {7, 7, 7, 7});
  const PngBytes trailingBytes =
      pngFile({pngChunk("IHDR", pngHeaderData(40, 30, 16, 0)), pngChunk("IDAT", trailing), pngChunk("IEND", {})});
  const PngBytes lateTransparency =
      pngFile({pngChunk("IHDR", pngHeaderData(40, 30, 16, 0)), pngChunk("IDAT", pngImageData(pixels, 80)),
               pngChunk("tRNS", {0, 1}), pngChunk("IEND", {})});
  // A palette of two entries, and a pixel that names the third.
  Bytes indices(40 * 30, 1);
  indices[555] = 2;
  const PngBytes pastPalette = pngFile({pngChunk("IHDR", pngHeaderData(40, 30, 8, 3)), pngChunk("PLTE", Bytes(6, 200)),
                                        pngChunk("IDAT", pngImageData(indices, 40)), pngChunk("IEND", {})});
  struct Case {
    const char* what;
    PngBytes file;
    bool afterTheSummary;
    const char* why;
    int height = 30;
    int bits = 16;
    int header = kSignatureAndHeader;
  };
  const Case kCases[] = {
      {"a CRC error", badCrc, false, "A PNG chunk's CRC does not match its data: the file is damaged."},
      {"a chunk cut short", cutShort, false, "Unexpected end of file."},
      {"no zlib stream", notZlib, true, "The PNG's compressed pixels do not decode to the image its header describes."},
      {"a header that lies", taller, true,
       "The PNG's compressed pixels do not decode to the image its header describes."},
      {"no end chunk", noEnd, false, "The PNG has no end chunk (IEND)."},
      {"a bit depth PNG has not", badDepth, false,
       "The PNG header (IHDR) is missing or describes no image the format allows."},
      {"an unknown critical chunk", unknownCritical, false,
       "The PNG holds a critical chunk that the format does not define."},
      {"a chunk type that is no letters", badType, false,
       "A PNG chunk's type is not four letters: the file is damaged."},
      {"a palette image without its palette", noPalette, false,
       "The PNG palette (PLTE) is missing, misplaced or of a wrong length."},
      {"image data split by another chunk", splitData, false,
       "The PNG image data (IDAT) are missing or split by other chunks."},
      {"a header one row short", shorter, true,
       "The PNG image data (IDAT) go on past the image its header (IHDR) describes.", 29},
      {"bytes after the stream's end", trailingBytes, true,
       "The PNG image data (IDAT) go on past the image its header (IHDR) describes."},
      {"transparency after the image data", lateTransparency, false,
       "The PNG transparency (tRNS) is misplaced or longer than its palette."},
      {"a palette index past the palette", pastPalette, true,
       "A PNG pixel names an entry that its palette (PLTE) does not have.", 30, 8, kSignatureAndHeader + 12 + 6},
  };
  TempDir dir;
  for (const Case& c : kCases) {
    writeFile(dir.file("in.png"), c.file);
    writeFile(dir.file("out.png"), Bytes(10, 1));
    const RunResult result = run(dir, {"in.png", "out.png", "2"});
    EXPECT_EQ(result.exitStatus, 1) << c.what;
    const Lines failure = {"Error reading input file.", c.why};
    const int height = c.file == taller ? 31 : c.height;
    const Lines before = c.afterTheSummary ? summary("in.png", "out.png", static_cast<int64_t>(c.file.size()), c.bits,
                                                     40, height, 2, c.header, kEndChunk) +
                                                 Lines{"Rotating 90 degrees."}
                                           : Lines{};
    EXPECT_EQ(result.lines, kBanner + before + failure) << c.what;
    EXPECT_EQ(result.standardError, "") << c.what;
    EXPECT_TRUE(readFile(dir.file("out.png")).empty()) << c.what;
  }
}

}  // namespace
}  // namespace kestrix::test
