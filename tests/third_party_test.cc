// Rasters that ordinary image tools wrote (tests/third_party/manifest.tsv
// says which tool and how): kestrix in every mode with no geometry must
// turn each file by its true layout or refuse it, and kestrix-inspect must
// give its verdict, with numbers that make kestrix turn the file right.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "end_to_end.h"
#include "png_reading.h"
#include "reference.h"
#include "test_files.h"

namespace kestrix::test {
namespace {

// One row of the manifest, and the parameter both tests below are run with. The first test holds
// the program to the verdict and the geometry, the second holds kestrix-inspect to its status and
// numbers.
struct Fixture {
  std::string name;
  std::string writer;
  std::string geometry;  // "x y bpp header trailer", or "-"
  // Either "turns" or one of the words refusalLine knows; "top-down" is mixed, since mode 1 still
  // turns such a file.
  std::string verdict;   // what kestrix does with no geometry
  int inspectStatus = 0;
  std::string numbers;  // what kestrix-inspect gives, or "-"
};

// gtest finds this by argument-dependent lookup and so names a failing parameter by its file
// instead of dumping the struct's bytes.
void PrintTo(const Fixture& fixture, std::ostream* out) { *out << fixture.name; }

std::vector<Fixture> readManifest() {
  std::ifstream manifest(std::string(KESTRIX_THIRD_PARTY) + "/manifest.tsv");
  std::vector<Fixture> fixtures;
  std::string line;
  while (std::getline(manifest, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::istringstream columns(line);
    std::string field;
    while (std::getline(columns, field, '\t')) fields.push_back(field);
    // getline yields no field after a final tab, so a row whose last column is left empty counts
    // six fields and fails here. That is why a column with nothing to say holds "-".
    if (fields.size() != 7) ADD_FAILURE() << "manifest line with " << fields.size() << " fields: " << line;
    if (fields.size() != 7) continue;
    // The third column, fields[2], is not used by the tests.
    fixtures.push_back({fields[0], fields[1], fields[3], fields[4], std::stoi(fields[5]), fields[6]});
  }
  return fixtures;
}

// Bits become whole bytes, so "64 48 24 54 0" gives 3 bytes per pixel, a header of 54 and no
// trailer. A "-" fails the first extraction and leaves all five numbers zero.
Geometry geometryOf(const std::string& text) {
  std::istringstream numbers(text);
  int32_t width = 0, height = 0, bits = 0, header = 0, trailer = 0;
  numbers >> width >> height >> bits >> header >> trailer;
  return Geometry{width, height, bits / 8, header, trailer};
}

std::vector<std::string> words(const std::string& text) {
  std::istringstream stream(text);
  std::vector<std::string> result;
  for (std::string word; stream >> word;) result.push_back(word);
  return result;
}

// The size test must come first: for a text shorter than the end, the unsigned subtraction would
// wrap round and compare would throw.
bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The refusal's last line for each verdict that refuses every mode.
std::string refusalLine(const std::string& verdict, size_t fileLength) {
  // Only the end of the line is given, because expectRun matches with endsWith and the line's
  // start varies.
  if (verdict == "size") return " must equal input filesize (" + std::to_string(fileLength) + ").";
  if (verdict == "bits") return kBadBitsText;
  // Asked for in modes 2 to 7 only; expectRun counts mode 1 as a turn before it gets here.
  if (verdict == "top-down") return kSizeTooSmallText;
  if (verdict == "compressed") return kCompressedText;
  if (verdict == "tga-lengths") {
    return "A .tga with an image ID, a colour map or no footer needs its header and trailer lengths: "
           "kestrix-inspect gives them.";
  }
  // Not an empty text, since endsWith would accept that for any line and an unknown verdict would
  // pass.
  return "(no refusal for " + verdict + ")";
}

// A PNG's output is a PNG of the same kind, not interlaced, whose pixels
// are those of the mode's turn of a .bmp of the input's picture.
void expectPngTurned(const Bytes& input, const Bytes& output, int mode, const std::string& where) {
  const ReadPng before = readPngWithSpng(input);
  const ReadPng after = readPngWithSpng(output);
  ASSERT_TRUE(before.read && after.read) << where;
  EXPECT_EQ(after.header.bit_depth, before.header.bit_depth) << where;
  EXPECT_EQ(after.header.color_type, before.header.color_type) << where;
  EXPECT_EQ(after.header.interlace_method, 0) << where;
  const auto width = static_cast<int32_t>(before.header.width);
  const auto height = static_cast<int32_t>(before.header.height);
  // The decoded pixels have no header or trailer, hence the two zeros.
  const Geometry geometry{width, height, before.bytesPerPixel, 0, 0};
  const Bytes stored = referenceRun(
      mode, geometry, rowsInOtherOrder(before.pixels, int64_t{width} * before.bytesPerPixel), false, false);
  // Mode 2 swaps the sides. A picture 6 wide and 4 high at 3 bytes per pixel has rows of 18 bytes,
  // but its turn is 4 wide with rows of 12. Putting the rows back in order with the old length
  // would cut them in the wrong places.
  const int64_t turnedRowBytes = int64_t{mode == 2 ? height : width} * before.bytesPerPixel;
  EXPECT_EQ(after.header.width, static_cast<uint32_t>(mode == 2 ? height : width)) << where;
  EXPECT_TRUE(after.pixels == rowsInOtherOrder(stored, turnedRowBytes)) << where << ": the pixels differ from the turn";
}

// What a run in `mode` must give: the reference turn, or a refusal that
// leaves the output empty.
void expectRun(const TempDir& dir, const Fixture& fixture, int mode, const std::vector<std::string>& numbers,
               const std::string& verdict) {
  const Bytes input = readFile(std::string(KESTRIX_THIRD_PARTY) + "/files/" + fixture.name);
  writeFile(dir.file(fixture.name), input);
  std::vector<std::string> arguments = {fixture.name, "out", std::to_string(mode)};
  arguments.insert(arguments.end(), numbers.begin(), numbers.end());
  const RunResult result = run(dir, arguments);
  const std::string where = fixture.name + " (" + fixture.writer + "), mode " + std::to_string(mode) +
                            (numbers.empty() ? "" : " with the numbers");
  // lines.back() below needs at least one line. The assertion leaves only this function, so the
  // caller's loop goes on to the next mode.
  ASSERT_FALSE(result.lines.empty()) << where;
  const bool turns = verdict == "turns" || (verdict == "top-down" && mode == 1);
  if (!turns) {
    const std::string refusal = refusalLine(verdict, input.size());
    EXPECT_EQ(result.exitStatus, 1) << where;
    EXPECT_TRUE(endsWith(result.lines.back(), refusal)) << where << ": " << result.lines.back();
    // The modes of one test share this file. With "top-down", mode 1 has just filled it, so the
    // check at mode 2 also shows that a refusal doesn't leave an earlier result behind.
    EXPECT_TRUE(readFile(dir.file("out")).empty()) << where;
    return;
  }
  EXPECT_EQ(result.exitStatus, 0) << where;
  EXPECT_EQ(result.lines.back(), "Rotation complete.") << where;
  // Must come before geometryOf: a PNG is judged by its decoded pixels, and its geometry column is
  // never read.
  if (endsWith(fixture.name, ".png")) return expectPngTurned(input, readFile(dir.file("out")), mode, where);
  const bool bmp = endsWith(fixture.name, ".bmp");
  const Bytes expected = referenceRun(mode, geometryOf(fixture.geometry), input, bmp, !bmp);
  EXPECT_TRUE(readFile(dir.file("out")) == expected) << where << ": output differs from the turn of its true layout";
}

class ThirdPartyTest : public ::testing::TestWithParam<Fixture> {};

TEST_P(ThirdPartyTest, KestrixTurnsByTheTrueLayoutOrRefuses) {
  const Fixture& fixture = GetParam();
  TempDir dir;
  for (int mode = 1; mode <= 7; ++mode) expectRun(dir, fixture, mode, {}, fixture.verdict);
}

TEST_P(ThirdPartyTest, InspectGivesItsVerdictAndNumbersThatWork) {
  const Fixture& fixture = GetParam();
  TempDir dir;
  writeFile(dir.file(fixture.name), readFile(std::string(KESTRIX_THIRD_PARTY) + "/files/" + fixture.name));
  const RunResult result = runProgram(KESTRIX_INSPECT, {fixture.name}, dir.path());
  EXPECT_EQ(result.exitStatus, fixture.inspectStatus) << fixture.name;
  ASSERT_FALSE(result.lines.empty());
  // For a file that kestrix-inspect turns down, the exit status and the presence of some output
  // are all that is checked.
  if (fixture.inspectStatus != 0) return;
  const std::string command = "kestrix " + fixture.name + " OUT MODE";
  if (fixture.numbers == "-") {
    EXPECT_EQ(result.lines.back(), command) << fixture.name;
    return;
  }
  EXPECT_EQ(result.lines.back(), command + " " + fixture.numbers) << fixture.name;
  // The numbers make every mode turn the file by its true layout.
  for (int mode = 1; mode <= 7; ++mode) expectRun(dir, fixture, mode, words(fixture.numbers), "turns");
}

INSTANTIATE_TEST_SUITE_P(Manifest, ThirdPartyTest, ::testing::ValuesIn(readManifest()),
                         [](const ::testing::TestParamInfo<Fixture>& parameter) {
                           // gtest takes only letters, digits and underscores here, and each name
                           // once. "a-1.bmp" becomes "a_1_bmp", so a fixture called "a_1.bmp"
                           // beside it would clash.
                           std::string name = parameter.param.name;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace kestrix::test
