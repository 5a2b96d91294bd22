// Header sniffing, and the header rewrite of the quarter turn.
#include "raster/headers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "reference.h"
#include "test_files.h"

namespace kestrix {
namespace {

using test::Bytes;

Bytes bmpFixture(uint32_t offBits, int32_t width, int32_t height, uint16_t bits) {
  Bytes bytes = test::seededBytes(80, 1);
  test::putBmpFields(bytes, offBits, width, height, bits);
  return bytes;
}

Bytes tgaFixture(uint16_t width, uint16_t height, uint8_t bits) {
  Bytes bytes = test::seededBytes(80, 2);
  test::putTgaFields(bytes, width, height, bits);
  return bytes;
}

void put(Bytes& bytes, size_t at, int count, uint32_t value) { test::putLittleEndian(bytes, at, count, value); }

struct Sniffed {
  RasterLayout layout;
  HeaderRecords records;
  std::string name;
};

Sniffed sniff(const std::string& name, const Bytes& bytes) {
  test::TempDir dir;
  test::writeFile(dir.file("fixture"), bytes);
  const int fd = openForReading(dir.file("fixture").c_str());
  Sniffed result;
  result.name = name;
  sniffHeader(result.name.data(), fd, result.layout, result.records);
  closeFile(fd);
  return result;
}

struct Expected {
  int32_t header, trailer, width, height, bits;
};

void expectLayout(const RasterLayout& layout, const Expected& e, const std::string& what) {
  EXPECT_EQ(layout.headerLength, e.header) << what;
  EXPECT_EQ(layout.trailerLength, e.trailer) << what;
  EXPECT_EQ(layout.width, e.width) << what;
  EXPECT_EQ(layout.height, e.height) << what;
  EXPECT_EQ(layout.bitsPerPixel, e.bits) << what;
}

TEST(SniffHeaderTest, FillsTheLayoutFromTheNamedFormat) {
  const Bytes bmp = bmpFixture(1078, 513, -7, 8);
  const Bytes tga = tgaFixture(640, 480, 32);
  const struct {
    std::string name;
    Bytes bytes;
    Expected expected;
  } kCases[] = {
      {"terrain.bmp", bmp, {1078, 0, 513, -7, 8}},
      {"TERRAIN.BMP", bmp, {1078, 0, 513, -7, 8}},
      {"backup.bmp.old", bmp, {1078, 0, 513, -7, 8}},
      {"layer.tga", tga, {18, 26, 640, 480, 32}},
      {"dir.tga/layer", tga, {18, 26, 640, 480, 32}},
      {"Layer.Tga", tga, {18, 26, 640, 480, 32}},
      {"terrain.raw", bmp, {0, 0, 0, 0, 0}},
      {"short.bmp",
       Bytes(bmp.begin(), bmp.begin() + 20),
       {1078, 0, static_cast<int32_t>(bmp[18] | bmp[19] << 8), 0, 0}},
      {"empty.bmp", Bytes{}, {0, 0, 0, 0, 0}},
      {"empty.tga", Bytes{}, {18, 26, 0, 0, 0}},
      {"short.tga", Bytes(tga.begin(), tga.begin() + 13), {18, 26, tga[12], 0, 0}},
  };
  for (const auto& item : kCases) expectLayout(sniff(item.name, item.bytes).layout, item.expected, item.name);
}

TEST(SniffHeaderTest, LowersTheNameInPlace) {
  EXPECT_EQ(sniff("Dir/TERRAIN.BMP", Bytes{}).name, "dir/terrain.bmp");
  EXPECT_EQ(sniff("\xc4Z@[.RAW", Bytes{}).name, "\xc4z@[.raw");
}

TEST(SniffHeaderTest, BothNamesTakeTheTgaValuesAndBothRecordsFromByteZero) {
  Bytes bytes = bmpFixture(54, 16, 16, 16);
  put(bytes, 12, 2, 300);  // inside the BMP header, where a TGA keeps its width
  put(bytes, 14, 2, 200);
  bytes[16] = 24;
  const Sniffed result = sniff("both.bmp.tga", bytes);
  expectLayout(result.layout, {18, 26, 300, 200, 24}, "both");
  EXPECT_EQ(0, std::memcmp(result.records.bmp.bytes, bytes.data(), 54));
  EXPECT_EQ(0, std::memcmp(result.records.tga.bytes, bytes.data(), 18));
}

// The quarter turn writes the run's height and width into the header.
struct RewriteCase {
  const char* name;
  std::vector<std::string> geometry;  // x y bpp header trailer, as far as given
  bool bmpRewritten;
  bool tgaRewritten;
};

TEST(QuarterTurnHeaderTest, RewritesTheNamedHeaders) {
  const int32_t w = 6;
  const int32_t h = 4;
  const RewriteCase kCases[] = {
      {"in.bmp", {}, true, false},
      {"IN.BMP", {}, true, false},
      {"in.tga", {}, false, true},
      {"in.bmp.tga", {"6", "4", "16", "54", "0"}, true, true},
      {"in.raw", {"6", "4", "16", "54", "0"}, false, false},
  };
  for (const auto& item : kCases) {
    const std::string lowered = [&] {
      std::string s = item.name;
      lowerCaseInPlace(s.data());
      return s;
    }();
    const bool tga = namesTga(lowered.c_str());
    const int32_t header = tga && item.geometry.empty() ? 18 : 54;
    const int32_t trailer = tga && item.geometry.empty() ? 26 : 0;
    Bytes input = test::seededBytes(static_cast<size_t>(header + w * h * 2 + trailer), 9);
    put(input, 10, 4, 54);
    put(input, 14, 4, 40);  // an info header without compression
    put(input, 18, 4, w);
    put(input, 22, 4, h);
    put(input, 28, 2, 16);
    put(input, 30, 4, 0);
    if (tga && item.geometry.empty()) {
      // No image ID, no colour map, uncompressed, and the footer.
      input[0] = 0;
      input[1] = 0;
      input[2] = 2;
      put(input, 12, 2, w);
      put(input, 14, 2, h);
      input[16] = 16;
      static const char kSignature[] = "TRUEVISION-XFILE.";
      std::memcpy(input.data() + input.size() - 18, kSignature, sizeof kSignature);
    }
    test::TempDir dir;
    test::writeFile(dir.file(item.name), input);
    std::vector<std::string> arguments{dir.file(item.name), dir.file("out"), "2"};
    arguments.insert(arguments.end(), item.geometry.begin(), item.geometry.end());
    ASSERT_EQ(test::runInProcess(arguments), 0) << item.name;

    Bytes expected = test::referenceOutput(2, test::Geometry{w, h, 2, header, trailer}, input);
    if (item.bmpRewritten) {
      std::memcpy(expected.data(), input.data(), 54);
      put(expected, 18, 4, h);
      put(expected, 22, 4, w);
    }
    if (item.tgaRewritten) {
      std::memcpy(expected.data(), input.data(), 18);
      put(expected, 12, 2, h);
      put(expected, 14, 2, w);
    }
    EXPECT_EQ(test::readFile(dir.file("out")), expected) << item.name;
  }
}

// A header shorter than the record, from the command line: only the
// record's first bytes are written, the header's, and the turned pixels
// after them stay as they are. A top-down BMP (negative height) given x
// and y, with a header of 10 bytes; a 30-byte file whose BMP record would
// reach byte 54; a raw file in a folder whose name holds ".tga", with no
// header at all.
TEST(QuarterTurnHeaderTest, ShortHeaderGetsTheRecordsFirstBytesOnly) {
  struct Case {
    const char* what;
    const char* name;
    test::Geometry geometry;
  };
  const Case kCases[] = {
      {"a 10-byte header", "t.bmp", {8, 5, 4, 10, 0}},
      {"a 30-byte file", "t.bmp", {5, 2, 2, 10, 0}},
      {"no header", "exports.tga/t.raw", {6, 4, 2, 0, 0}},
      {"both names, an 18-byte header", "t.bmp.tga", {6, 4, 2, 18, 0}},
  };
  for (const Case& item : kCases) {
    const test::Geometry& g = item.geometry;
    Bytes input = test::seededBytes(static_cast<size_t>(g.header + g.width * g.height * g.bytesPerPixel), 4);
    if (input.size() >= 30) {
      put(input, 10, 4, 54);
      put(input, 18, 4, 99);
      put(input, 22, 4, static_cast<uint32_t>(-99));
      put(input, 28, 2, 32);
    }
    test::TempDir dir;
    std::filesystem::create_directories(test::nativePath(dir.file("exports.tga")));
    test::writeFile(dir.file(item.name), input);
    ASSERT_EQ(test::runInProcess({dir.file(item.name), dir.file("o.raw"), "2", std::to_string(g.width),
                                  std::to_string(g.height), std::to_string(g.bytesPerPixel * 8),
                                  std::to_string(g.header), "0"}),
              0)
        << item.what;
    Bytes expected = test::referenceOutput(2, g, input);
    const std::string name = item.name;
    // The .tga record's width and height, at bytes 12 to 15, fall inside an
    // 18-byte header.
    if (g.header >= 18 && name.find(".tga") != std::string::npos) {
      put(expected, 12, 2, static_cast<uint32_t>(g.height));
      put(expected, 14, 2, static_cast<uint32_t>(g.width));
    }
    EXPECT_EQ(test::readFile(dir.file("o.raw")), expected) << item.what;
  }
}

// A top-down .bmp (negative height) comes out of mode 2 top-down too: with
// its rows in file order turned, the picture shows turned, not transposed.
TEST(QuarterTurnHeaderTest, TopDownBmpStaysTopDown) {
  const Bytes input = test::bmpFile(6, -4, 16);
  test::TempDir dir;
  test::writeFile(dir.file("top.bmp"), input);
  ASSERT_EQ(test::runInProcess({dir.file("top.bmp"), dir.file("out.bmp"), "2", "6", "4"}), 0);
  const Bytes output = test::readFile(dir.file("out.bmp"));
  Bytes expected = test::referenceOutput(2, test::Geometry{6, 4, 2, 54, 0}, input);
  put(expected, 18, 4, 4);
  put(expected, 22, 4, static_cast<uint32_t>(-6));
  EXPECT_EQ(output, expected);
}

// A V5 .bmp of 5 x 3 pixels of 24 bits, whose rows of 15 bytes are padded to
// 16, and whose turned rows of 9 are padded to 12: the file grows by 12
// bytes. Its colour profile, after the pixels or between the header and
// the pixels, is pointed to from the info header.
struct ProfileCase {
  const char* what;
  uint32_t csType;
  bool profileAfterPixels;
  int64_t expectedOffsetShift;  // of bV5ProfileData
};

TEST(QuarterTurnHeaderTest, V5ProfileAfterThePixelsMovesWithThem) {
  constexpr uint32_t kEmbedded = 0x4D424544;  // 'MBED'
  constexpr uint32_t kLinked = 0x4C494E4B;    // 'LINK'
  constexpr uint32_t kSrgb = 0x73524742;      // 'sRGB': no profile
  const ProfileCase kCases[] = {
      {"embedded after the pixels", kEmbedded, true, 12},
      {"linked after the pixels", kLinked, true, 12},
      {"embedded before the pixels", kEmbedded, false, 0},
      {"none", kSrgb, true, 0},
  };
  constexpr size_t kProfile = 40;
  constexpr size_t kStride = 16;
  for (const ProfileCase& item : kCases) {
    const size_t header = item.profileAfterPixels ? 138 : 138 + kProfile;
    const size_t profileAt = item.profileAfterPixels ? header + 3 * kStride : 138;
    Bytes input = test::seededBytes(header + 3 * kStride + (item.profileAfterPixels ? kProfile : 0), 51);
    std::fill(input.begin(), input.begin() + 138, uint8_t{0});
    input[0] = 'B';
    input[1] = 'M';
    put(input, 2, 4, static_cast<uint32_t>(input.size()));
    test::putBmpFields(input, static_cast<uint32_t>(header), 5, 3, 24);
    put(input, 14, 4, 124);
    put(input, 26, 2, 1);
    put(input, 34, 4, 3 * kStride);
    put(input, 70, 4, item.csType);
    put(input, 126, 4, static_cast<uint32_t>(profileAt - 14));
    put(input, 130, 4, kProfile);
    const Bytes profile(input.begin() + static_cast<std::ptrdiff_t>(profileAt),
                        input.begin() + static_cast<std::ptrdiff_t>(profileAt + kProfile));
    test::TempDir dir;
    test::writeFile(dir.file("v5.bmp"), input);
    const std::string trailer = item.profileAfterPixels ? std::to_string(kProfile) : "0";
    ASSERT_EQ(test::runInProcess(
                  {dir.file("v5.bmp"), dir.file("out.bmp"), "2", "5", "3", "24", std::to_string(header), trailer}),
              0)
        << item.what;
    const Bytes output = test::readFile(dir.file("out.bmp"));
    ASSERT_EQ(output.size(), input.size() + 12) << item.what;
    uint32_t offset = 0;
    for (int i = 3; i >= 0; --i) offset = (offset << 8) | output[126 + static_cast<size_t>(i)];
    EXPECT_EQ(int64_t{offset}, static_cast<int64_t>(profileAt - 14) + item.expectedOffsetShift) << item.what;
    const size_t movedTo = item.profileAfterPixels ? header + 5 * 12 : profileAt;
    EXPECT_EQ(Bytes(output.begin() + static_cast<std::ptrdiff_t>(movedTo),
                    output.begin() + static_cast<std::ptrdiff_t>(movedTo + kProfile)),
              profile)
        << item.what << ": the profile is not where it was";
  }
}

}  // namespace
}  // namespace kestrix
