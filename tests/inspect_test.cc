// kestrix-inspect on files made here, for the cases that the third-party
// fixtures do not reach: the usage, unreadable files, a raw name, a name
// with both marks, data after a BMP's pixels, a 15-bit TGA, a truncated file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "end_to_end.h"
#include "test_files.h"

namespace kestrix::test {
namespace {

RunResult inspect(const TempDir& dir, const std::vector<std::string>& arguments) {
  return runProgram(KESTRIX_INSPECT, arguments, dir.path());
}

TEST(InspectTest, UsageAndUnreadableFilesEndWithStatus2) {
  TempDir dir;
  for (const auto& arguments : std::vector<std::vector<std::string>>{{}, {"a.bmp", "b.bmp"}}) {
    const RunResult result = inspect(dir, arguments);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.lines, Lines{"Usage: kestrix-inspect FILE"});
  }
  const RunResult missing = inspect(dir, {"missing.bmp"});
  EXPECT_EQ(missing.exitStatus, 2);
  EXPECT_EQ(missing.lines, Lines{"kestrix-inspect: cannot read missing.bmp: No such file or directory"});
}

TEST(InspectTest, RawNameListsTheSquaresItsLengthAllows) {
  TempDir dir;
  writeFile(dir.file("map.r16"), seededBytes(128 * 128, 1));
  const RunResult result = inspect(dir, {"map.r16"});
  EXPECT_EQ(result.exitStatus, 3);
  const Lines expected = {"File: map.r16, 16384 bytes",
                          "The name holds neither .bmp nor .tga, so kestrix reads the file as raw pixels: give it "
                          "x y bpp, and",
                          "header and trailer when the file has them.",
                          "Square rasters with no header or trailer that this length allows:",
                          "  128 x 128 at 8 bits: kestrix map.r16 OUT MODE 128 128 8",
                          "  64 x 64 at 32 bits: kestrix map.r16 OUT MODE 64 64 32"};
  EXPECT_EQ(result.lines, expected);
}

// Every line of three verdicts, typed out: a file kestrix reads as it is,
// whose rows are padded, a top-down one that needs its numbers, and a file
// it cannot turn.
TEST(InspectTest, WholeVerdictsAsPrinted) {
  TempDir dir;
  writeFile(dir.file("odd.bmp"), paddedBmpFile(1025, 3, 16));
  RunResult result = inspect(dir, {"odd.bmp"});
  EXPECT_EQ(result.exitStatus, 0);
  const Lines asIs = {
      "File: odd.bmp, 6210 bytes",
      "Format: BMP, info header of 40 bytes, Windows 3 (BITMAPINFOHEADER)",
      "Size: 1025 x 3 pixels, 16 bits per pixel",
      "Rows: stored bottom row first",
      "Compression: none",
      "Pixels start at byte 54",
      "Row padding: each row of 2050 bytes is stored in 2052",
      "After the pixels: 0 bytes",
      "kestrix reads it correctly as it is:",
      "kestrix odd.bmp OUT MODE",
  };
  EXPECT_EQ(result.lines, asIs);
  for (int mode = 1; mode <= 7; ++mode) EXPECT_EQ(run(dir, {"odd.bmp", "out.bmp", std::to_string(mode)}).exitStatus, 0);

  writeFile(dir.file("top.bmp"), paddedBmpFile(13, -5, 8));
  result = inspect(dir, {"top.bmp"});
  EXPECT_EQ(result.exitStatus, 0);
  const Lines topDown = {
      "File: top.bmp, 134 bytes",
      "Format: BMP, info header of 40 bytes, Windows 3 (BITMAPINFOHEADER)",
      "Size: 13 x 5 pixels, 8 bits per pixel",
      "Rows: stored top row first (negative height)",
      "Compression: none",
      "Colour table: 256 entries",
      "Pixels start at byte 54",
      "Row padding: each row of 13 bytes is stored in 16",
      "After the pixels: 0 bytes",
      "Mode 2 keeps its rows top row first: the picture shows turned",
      "counter-clockwise (a file stored bottom row first shows it clockwise).",
      "kestrix reads it correctly with these numbers (x y bpp header trailer):",
      "kestrix top.bmp OUT MODE 13 5 8 54 0",
  };
  EXPECT_EQ(result.lines, topDown);

  Bytes packed = tgaFile(8, 4, 24);
  packed[2] = 10;  // run-length encoded
  writeFile(dir.file("packed.tga"), packed);
  result = inspect(dir, {"packed.tga"});
  EXPECT_EQ(result.exitStatus, 1);
  const Lines cannot = {
      "File: packed.tga, 140 bytes",
      "Format: TGA, image type 10 (true colour, run-length encoded)",
      "Size: 8 x 4 pixels, 24 bits per pixel",
      "Origin: bottom left (rows stored bottom row first)",
      "Image ID: 0 bytes; colour map: none",
      "TGA 2.0 footer: yes",
      "kestrix cannot turn this file correctly: the pixels are compressed (run-length encoded).",
      "Fix: save it as an uncompressed TGA: in ImageMagick `convert IN -compress None OUT.tga`, in GIMP File > "
      "Export As, .tga, without \"RLE compression\".",
  };
  EXPECT_EQ(result.lines, cannot);
}

// A .tga without the footer whose last 26 bytes are something else: its
// numbers are those the name implies, but kestrix refuses it without them,
// so they are given, and with them it turns.
TEST(InspectTest, FooterlessTgaGetsItsNumbersAlthoughTheyAreTheNamesOwn) {
  TempDir dir;
  Bytes file = tgaFile(8, 4, 16, true);
  std::fill(file.end() - 26, file.end(), uint8_t{0});  // 26 bytes, but no footer
  writeFile(dir.file("plain.tga"), file);
  const RunResult result = inspect(dir, {"plain.tga"});
  EXPECT_EQ(result.exitStatus, 0);
  const Lines expected = {
      "File: plain.tga, 108 bytes",
      "Format: TGA, image type 2 (true colour, uncompressed)",
      "Size: 8 x 4 pixels, 16 bits per pixel",
      "Origin: bottom left (rows stored bottom row first)",
      "Image ID: 0 bytes; colour map: none",
      "TGA 2.0 footer: no",
      "Pixels: from byte 18; after them 26 bytes",
      "Without these numbers kestrix refuses it, as a .tga read by its name",
      "alone must have no image ID, no colour map and the TGA 2.0 footer.",
      "kestrix reads it correctly with these numbers (x y bpp header trailer):",
      "kestrix plain.tga OUT MODE 8 4 16 18 26",
  };
  EXPECT_EQ(result.lines, expected);
  const RunResult turned = run(dir, {"plain.tga", "out.tga", "7", "8", "4", "16", "18", "26"});
  EXPECT_EQ(turned.exitStatus, 0);
}

TEST(InspectTest, NameWithBothMarksCannotBeTurned) {
  TempDir dir;
  writeFile(dir.file("map.bmp.tga"), bmpFile());
  const RunResult result = inspect(dir, {"map.bmp.tga"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.lines.back(), "Fix: rename it so that its name holds only the one it is.");
}

// Verdicts on BMP and TGA files made here, each a case that the tools at
// hand do not write.
struct Case {
  const char* name;
  Bytes bytes;
  int status;
  const char* lastLine;
};

Bytes bmpWithTrailer() {
  Bytes bytes = bmpFile(16, 8, 16);
  bytes.resize(bytes.size() + 100, 7);  // an ICC profile, say
  return bytes;
}

Bytes tga15() {
  Bytes bytes = tgaFile(8, 4, 16);
  bytes[16] = 15;
  return bytes;
}

Bytes truncatedBmp() {
  Bytes bytes = bmpFile(16, 8, 16);
  bytes.resize(bytes.size() - 1);
  return bytes;
}

Bytes tgaWithExtensionArea() {
  Bytes bytes = tgaFile(8, 4, 24, false);
  Bytes extension(495 + 26, 0);
  const char kSignature[] = "TRUEVISION-XFILE.";
  std::copy(kSignature, kSignature + sizeof kSignature, extension.end() - 18);
  bytes.insert(bytes.end(), extension.begin(), extension.end());
  return bytes;
}

TEST(InspectTest, VerdictsOnFilesMadeHere) {
  const Case kCases[] = {
      {"trailer.bmp", bmpWithTrailer(), 0, "kestrix trailer.bmp OUT MODE 16 8 16 54 100"},
      {"fifteen.tga", tga15(), 0, "kestrix fifteen.tga OUT MODE 8 4 16 18 26"},
      {"extension.tga", tgaWithExtensionArea(), 0, "kestrix extension.tga OUT MODE 8 4 24 18 521"},
      {"short.bmp", truncatedBmp(), 1, "Fix: save the image again."},
      {"empty.tga", Bytes{}, 1, "Fix: save the image again as a .tga."},
      {"text.bmp", Bytes{'h', 'e', 'l', 'l', 'o'}, 1,
       "Fix: if it is raw pixels, rename it without .bmp in its name and give x y bpp."},
  };
  for (const Case& item : kCases) {
    TempDir dir;
    writeFile(dir.file(item.name), item.bytes);
    const RunResult result = inspect(dir, {item.name});
    EXPECT_EQ(result.exitStatus, item.status) << item.name;
    ASSERT_FALSE(result.lines.empty()) << item.name;
    EXPECT_EQ(result.lines.back(), item.lastLine) << item.name;
    if (item.status != 0) continue;
    // The numbers work: mode 2 turns the file and keeps every other byte.
    std::vector<std::string> arguments = {item.name, "out", "2"};
    const std::string numbers = std::string(item.lastLine).substr(std::string(item.lastLine).find("MODE ") + 5);
    for (size_t at = 0; at < numbers.size();) {
      const size_t end = numbers.find(' ', at);
      arguments.push_back(numbers.substr(at, end - at));
      at = end == std::string::npos ? numbers.size() : end + 1;
    }
    const RunResult turned = run(dir, arguments);
    EXPECT_EQ(turned.exitStatus, 0) << item.name;
  }
}

}  // namespace
}  // namespace kestrix::test
