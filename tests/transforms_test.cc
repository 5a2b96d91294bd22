// Every mode on real files, compared with the plain reference of its rule.
#include "transforms/transforms.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "reference.h"
#include "test_files.h"

namespace kestrix::test {
namespace {

struct Size {
  int32_t width;
  int32_t height;
};

void PrintTo(const Size& size, std::ostream* out) { *out << size.width << "x" << size.height; }

// Single pixels, single rows and columns, two-row rasters, odd and even
// heights, the worked examples (5 x 3, 4 x 4, 3 x 5, 6 x 7), non-square
// sizes, and sizes that span several bands, tiles and output bands.
const Size kSizes[] = {
    {1, 1}, {1, 9}, {9, 1},  {2, 7},  {2, 8},   {5, 3},      {4, 4},      {3, 5},
    {6, 7}, {7, 6}, {13, 8}, {8, 13}, {33, 17}, {1000, 301}, {3000, 300}, {301, 1000},
};

// The longest rows and columns that are admitted, at 4 bytes per pixel.
const Size kFullSizes[] = {{8192, 2}, {2, 8192}, {8192, 3}};

std::string argument(int32_t value) { return std::to_string(value); }

void expectModeMatchesReference(int mode, const Geometry& g) {
  TempDir dir;
  const size_t pixelBytes =
      static_cast<size_t>(g.width) * static_cast<size_t>(g.height) * static_cast<size_t>(g.bytesPerPixel);
  const Bytes input = seededBytes(static_cast<size_t>(g.header) + pixelBytes + static_cast<size_t>(g.trailer),
                                  static_cast<uint32_t>(mode * 1000 + g.width * 7 + g.height));
  writeFile(dir.file("in.raw"), input);
  const int status =
      runInProcess({dir.file("in.raw"), dir.file("out.raw"), argument(mode), argument(g.width), argument(g.height),
                    argument(g.bytesPerPixel * 8), argument(g.header), argument(g.trailer)});
  ASSERT_EQ(status, 0);
  const Bytes output = readFile(dir.file("out.raw"));
  const Bytes expected = referenceOutput(mode, g, input);
  ASSERT_EQ(output.size(), expected.size());
  // Find the first wrong byte rather than print megabytes.
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(output[i], expected[i]) << "first wrong byte at " << i;
  }
  EXPECT_EQ(readFile(dir.file("in.raw")), input);
}

class ModeTest : public ::testing::TestWithParam<std::tuple<int, Size, int32_t>> {};

TEST_P(ModeTest, OutputMatchesReference) {
  const auto [mode, size, bytes] = GetParam();
  expectModeMatchesReference(mode, Geometry{size.width, size.height, bytes, 7, 5});
}

INSTANTIATE_TEST_SUITE_P(AllModes, ModeTest,
                         ::testing::Combine(::testing::Range(2, 8), ::testing::ValuesIn(kSizes),
                                            ::testing::Values(1, 2, 3, 4)));

INSTANTIATE_TEST_SUITE_P(FullRowsAndColumns, ModeTest,
                         ::testing::Combine(::testing::Range(2, 8), ::testing::ValuesIn(kFullSizes),
                                            ::testing::Values(4)));

// Rasters of a few megabytes in several bands of the quarter turn: bands
// and steps of 8 rows that do not divide evenly, down to a last band of one
// output row.
TEST(ModeTest, QuarterTurnInManyBands) {
  const Geometry kGeometries[] = {
      {8192, 515, 1, 7, 5}, {4097, 520, 2, 7, 5}, {2731, 517, 3, 7, 5}, {2049, 513, 4, 7, 5}, {4096, 1024, 2, 0, 0},
  };
  for (const Geometry& g : kGeometries) expectModeMatchesReference(2, g);
}

// Rasters of a few megabytes, whose rows modes 3 to 7 read many steps
// ahead, more than the ring holds, where there are processors for it:
// heights odd and even, bands that do not divide evenly.
TEST(ModeTest, ManyStepsReadAhead) {
  const Geometry kGeometries[] = {
      {4100, 1027, 1, 7, 5},
      {2048, 1031, 2, 7, 5},
      {1365, 1026, 3, 7, 5},
      {1031, 1029, 4, 0, 0},
  };
  for (int mode = 3; mode <= 7; ++mode) {
    for (const Geometry& g : kGeometries) expectModeMatchesReference(mode, g);
  }
}

TEST(ModeTest, NoHeaderOrTrailer) {
  for (int mode = 2; mode <= 7; ++mode) expectModeMatchesReference(mode, Geometry{9, 5, 2, 0, 0});
}

// BMP rows as a BMP stores them: each padded to a multiple of 4 bytes, at
// the widths terrain engines use (2^n + 1 and 2^n - k), odd and even
// heights, 8, 16 and 24 bits. Every mode moves the pixels of the raster;
// modes 1 and 3 to 7 keep every padding byte where it is, and mode 2 pads
// its own rows with zero bytes and gives the record the new length. The
// same widths stored unpadded, as earlier versions wrote them, are read
// unpadded.
struct BmpCase {
  int32_t width;
  int32_t height;
  int bits;
  bool padded;
};

void PrintTo(const BmpCase& item, std::ostream* out) {
  *out << item.width << "x" << item.height << " at " << item.bits << (item.padded ? " padded" : " unpadded");
}

std::vector<BmpCase> bmpCases() {
  std::vector<BmpCase> cases;
  for (const int32_t width : {13, 257, 513, 1009, 1025, 2049}) {
    for (const int32_t height : {5, 6}) {
      for (const int bits : {8, 16, 24}) cases.push_back({width, height, bits, true});
    }
  }
  // Several bands and tiles in every mode, the last band short.
  cases.push_back({1025, 1025, 16, true});
  cases.push_back({2049, 515, 24, true});
  cases.push_back({513, 2051, 8, true});
  cases.push_back({4097, 301, 16, true});
  cases.push_back({13, 5, 16, false});
  cases.push_back({1025, 7, 24, false});
  return cases;
}

class BmpRowsTest : public ::testing::TestWithParam<std::tuple<BmpCase, int>> {};

TEST_P(BmpRowsTest, EveryModeMovesThePixelsOfItsRows) {
  const auto [item, mode] = GetParam();
  const Bytes input =
      item.padded ? paddedBmpFile(item.width, item.height, item.bits) : bmpFile(item.width, item.height, item.bits, 45);
  TempDir dir;
  writeFile(dir.file("in.bmp"), input);
  ASSERT_EQ(runInProcess({dir.file("in.bmp"), dir.file("out.bmp"), argument(mode)}), 0);
  const Bytes output = readFile(dir.file("out.bmp"));
  const Bytes expected =
      referenceRun(mode, Geometry{item.width, item.height, item.bits / 8, 54, 0}, input, true, false);
  ASSERT_EQ(output.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(output[i], expected[i]) << "first wrong byte at " << i;
}

INSTANTIATE_TEST_SUITE_P(EngineSizes, BmpRowsTest,
                         ::testing::Combine(::testing::ValuesIn(bmpCases()), ::testing::Range(1, 8)));

// Mode 1 takes a top-down .bmp (negative height) by its header alone: its
// padded rows count by their size, and the header stays as it is.
TEST(BmpRowsTest, TopDownFileTurnsInModeOne) {
  const Bytes input = paddedBmpFile(1025, -7, 24);
  TempDir dir;
  writeFile(dir.file("top.bmp"), input);
  ASSERT_EQ(runInProcess({dir.file("top.bmp"), dir.file("out.bmp"), "1"}), 0);
  EXPECT_EQ(readFile(dir.file("out.bmp")), referenceRun(1, Geometry{1025, 7, 3, 54, 0}, input, true, false));
}

// A length that fits neither rows padded nor unpadded gets the size
// message with the unpadded numbers, and a .tga is never read padded.
TEST(BmpRowsTest, LengthOfNeitherLayoutIsRefused) {
  struct Case {
    const char* name;
    Bytes bytes;
  };
  Bytes longer = paddedBmpFile(13, 5, 8);
  longer.push_back(0);
  Bytes tga = tgaFile(13, 5, 8, false);
  tga.resize(18 + 16 * 5);
  const Case kCases[] = {{"in.bmp", longer}, {"in.tga", tga}, {"in.bmp.tga", tga}};
  for (const Case& item : kCases) {
    TempDir dir;
    writeFile(dir.file(item.name), item.bytes);
    for (int mode = 1; mode <= 7; ++mode) {
      EXPECT_EQ(runInProcess({dir.file(item.name), dir.file("out"), argument(mode)}), 1) << item.name;
      EXPECT_TRUE(readFile(dir.file("out")).empty()) << item.name;
    }
  }
}

// Mode 1 knows no rows: the pixel area between header and trailer is
// reversed, whatever size it has.
struct HalfTurnCase {
  int64_t area;
  const char* what;
};

void PrintTo(const HalfTurnCase& item, std::ostream* out) { *out << item.what; }

constexpr int64_t kChunk = kHalfTurnChunk;  // the size mode 1 reads at a time

const HalfTurnCase kHalfTurnCases[] = {
    {0, "no pixels"},
    {12 * 25, "less than one chunk"},
    {kChunk, "exactly one chunk"},
    {3 * kChunk, "several chunks"},
    {2 * kChunk + 12 * 1001, "chunks and a remainder"},
    {12 * 300000, "a few megabytes"},
    {12 * 400009, "more chunks than the ring of reads holds"},
};

class HalfTurnTest : public ::testing::TestWithParam<std::tuple<HalfTurnCase, int32_t, int64_t>> {};

TEST_P(HalfTurnTest, ReversesThePixelArea) {
  const auto [item, bytes, extra] = GetParam();
  const int64_t header = 11;
  const int64_t trailer = 26;
  const int64_t area = item.area + extra;  // extra bytes make the area no whole number of pixels
  TempDir dir;
  const Bytes input = seededBytes(static_cast<size_t>(header + area + trailer), static_cast<uint32_t>(area));
  writeFile(dir.file("in.raw"), input);
  ASSERT_EQ(runInProcess({dir.file("in.raw"), dir.file("out.raw"), "1", "0", "0", argument(bytes * 8),
                          std::to_string(header), std::to_string(trailer)}),
            0);
  const Bytes output = readFile(dir.file("out.raw"));
  ASSERT_EQ(output, referenceHalfTurn(input, header, trailer, bytes)) << item.what;
}

INSTANTIATE_TEST_SUITE_P(Areas, HalfTurnTest,
                         ::testing::Combine(::testing::ValuesIn(kHalfTurnCases), ::testing::Values(1, 2, 3, 4),
                                            ::testing::Values(0)));
INSTANTIATE_TEST_SUITE_P(PartialPixels, HalfTurnTest,
                         ::testing::Combine(::testing::ValuesIn(kHalfTurnCases), ::testing::Values(2, 3, 4),
                                            ::testing::Values(1, 3)));

TEST(HalfTurnTest, TurningTwiceGivesTheInputBack) {
  TempDir dir;
  const Bytes input = seededBytes(54 + 2 * kChunk + 999 * 6, 7);
  writeFile(dir.file("in.raw"), input);
  for (const char* bits : {"8", "16", "24"}) {
    ASSERT_EQ(runInProcess({dir.file("in.raw"), dir.file("once.raw"), "1", "0", "0", bits, "54", "0"}), 0);
    ASSERT_EQ(runInProcess({dir.file("once.raw"), dir.file("twice.raw"), "1", "0", "0", bits, "54", "0"}), 0);
    EXPECT_NE(readFile(dir.file("once.raw")), input);
    EXPECT_EQ(readFile(dir.file("twice.raw")), input) << bits;
  }
}

TEST(HalfTurnTest, HeaderAndTrailerLongerThanAnyBuffer) {
  TempDir dir;
  const int64_t header = 3 * 1024 * 1024 + 5;
  const int64_t trailer = 2 * 1024 * 1024 + 3;
  const Bytes input = seededBytes(static_cast<size_t>(header + 4 * 1001 + trailer), 3);
  writeFile(dir.file("in.raw"), input);
  ASSERT_EQ(runInProcess({dir.file("in.raw"), dir.file("out.raw"), "1", "0", "0", "32", std::to_string(header),
                          std::to_string(trailer)}),
            0);
  EXPECT_EQ(readFile(dir.file("out.raw")), referenceHalfTurn(input, header, trailer, 4));
}

}  // namespace
}  // namespace kestrix::test
