// The built program, run as a user runs it: in its own session, with no
// terminal and standard input from the null device, so that no key wait
// can hold a test up.
#include "end_to_end.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "reference.h"
#include "test_files.h"

namespace kestrix::test {
namespace {

TEST(EndToEndTest, TypicalRunPrintsEveryLineInOrder) {
  TempDir dir;
  writeFile(dir.file("TERRAIN.BMP"), terrainBmp());
  const RunResult result = run(dir, {"TERRAIN.BMP", "out.bmp", "6"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.lines, kBanner + summary("terrain.bmp", "out.bmp", 566, 16, 16, 16, 6, 54, 0) +
                              Lines{"Mirroring across center horizontal."} + kComplete);
  EXPECT_EQ(result.standardError, "");
  EXPECT_EQ(readFile(dir.file("out.bmp")).size(), 566u);
}

TEST(EndToEndTest, EveryModePrintsItsProgressLine) {
  TempDir dir;
  writeFile(dir.file("t.bmp"), terrainBmp());
  for (int mode = 1; mode <= 7; ++mode) {
    const RunResult result = run(dir, {"t.bmp", "o.bmp", std::to_string(mode), "16", "16", "16", "54", "0", "ninth"});
    EXPECT_EQ(result.exitStatus, 0) << mode;
    EXPECT_EQ(result.lines, kBanner + summary("t.bmp", "o.bmp", 566, 16, 16, 16, mode, 54, 0) +
                                Lines{kProgressLines[mode - 1]} + kComplete);
  }
}

// Standard output redirected into the file that is also named as the
// output: truncating it would lose the console text, writing it would mix
// console text into the pixels.
TEST(EndToEndTest, OutputThatTakesTheConsoleTextIsRefused) {
  TempDir dir;
  writeFile(dir.file("in.raw"), seededBytes(4 * 4, 11));
  RunOptions toFile;
  toFile.standardOutputFile = dir.file("log.raw");
  for (const char* mode : {"1", "2", "7"}) {
    const RunResult result = runProgram(KESTRIX_BINARY, {"in.raw", "log.raw", mode, "4", "4", "8"}, dir.path(), toFile);
    EXPECT_EQ(result.exitStatus, 1) << mode;
    EXPECT_EQ(result.lines, kBanner + Lines{kConsoleIsOutputText}) << mode;
  }
}

TEST(EndToEndTest, HelpScreenForFewerThanThreeArguments) {
  const Lines help = kBanner + kHelpScreen;
  TempDir dir;
  for (const auto& arguments : std::vector<std::vector<std::string>>{{}, {"in.bmp"}, {"in.bmp", "out.bmp"}}) {
    const RunResult result = run(dir, arguments);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.lines, help);
    EXPECT_EQ(result.standardError, "");
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// What a refusal leaves of an output file that held data before the run.
enum class Output { kUntouched, kEmpty, kWritten };

struct RefusalCase {
  const char* what;
  std::vector<std::string> arguments;
  Lines printed;  // below the banner
  Output output;  // of the file out.raw, which holds data beforehand
};

// The summary of a run on the 1000-byte in.raw of the table below.
Lines rawSummary(int bits, int x, int y, int mode, int header, int trailer) {
  return summary("in.raw", "out.raw", 1000, bits, x, y, mode, header, trailer);
}

const RefusalCase kRefusals[] = {
    {"names differing in case", {"in.raw", "IN.RAW", "1"}, {kSameNameText}, Output::kUntouched},
    {"input missing", {"missing.raw", "out.raw", "1"}, {"File open error: 2", kNotFoundText}, Output::kUntouched},
    {"output directory missing",
     {"in.raw", "no/such/dir/out.raw", "1"},
     {"File open error: 2", kNotFoundText},
     Output::kUntouched},
#if defined(_WIN32)
    // Windows refuses to open a directory as a file with EACCES.
    {"output is a directory", {"in.raw", "subdir", "1"}, {"File open error: 13", kPermissionText}, Output::kUntouched},
#else
    {"output is a directory", {"in.raw", "subdir", "1"}, {"File open error: 21", ""}, Output::kUntouched},
#endif
    {"mode 0", {"in.raw", "out.raw", "0", "10", "10", "8"}, {kBadModeText}, Output::kEmpty},
    {"mode 8", {"in.raw", "out.raw", "8", "10", "10", "8"}, {kBadModeText}, Output::kEmpty},
    {"mode -1", {"in.raw", "out.raw", "-1", "10", "10", "8"}, {kBadModeText}, Output::kEmpty},
    {"mode a word", {"in.raw", "out.raw", "half", "10", "10", "8"}, {kBadModeText}, Output::kEmpty},
    {"a wrong mode wins over wrong bits", {"in.raw", "out.raw", "9", "10", "10", "7"}, {kBadModeText}, Output::kEmpty},
    {"raw input without geometry", {"in.raw", "out.raw", "1"}, {kBadBitsText}, Output::kEmpty},
    {"bits 12", {"in.raw", "out.raw", "1", "10", "10", "12"}, {kBadBitsText}, Output::kEmpty},
    {"mode 2 with x 0", {"in.raw", "out.raw", "2", "0", "10", "8"}, {kSizeTooSmallText}, Output::kEmpty},
    {"mode 7 with y -3", {"in.raw", "out.raw", "7", "100", "-3", "8"}, {kSizeTooSmallText}, Output::kEmpty},
    {"width 8193",
     {"in.raw", "out.raw", "1", "8193", "1", "8"},
     rawSummary(8, 8193, 1, 1, 0, 0) + Lines{kSizeTooLargeText},
     Output::kEmpty},
    {"height 2147483647 from 30 digits",
     {"in.raw", "out.raw", "3", "10", "999999999999999999999999999999", "8"},
     rawSummary(8, 10, 2147483647, 3, 0, 0) + Lines{kSizeTooLargeText},
     Output::kEmpty},
    {"one byte too few for the geometry",
     {"in.raw", "out.raw", "5", "10", "10", "8", "1", "0"},
     rawSummary(8, 10, 10, 5, 1, 0) + Lines{std::string("Error: x * y * bytesperpixel + header + trailer (") + "101)",
                                            std::string(" must equal input filesize (") + "1000)."},
     Output::kEmpty},
    {"lengths that a 32-bit sum would wrap to the file's size",
     {"in.raw", "out.raw", "6", "8192", "8192", "32", "2147483647", "1879049193"},
     rawSummary(32, 8192, 8192, 6, 2147483647, 1879049193) +
         Lines{std::string("Error: x * y * bytesperpixel + header + trailer (") + "4294968296)",
               std::string(" must equal input filesize (") + "1000)."},
     Output::kEmpty},
    {"width 2147483647",
     {"in.raw", "out.raw", "1", "2147483647", "1", "8"},
     rawSummary(8, 2147483647, 1, 1, 0, 0) + Lines{kSizeTooLargeText},
     Output::kEmpty},
    {"width -2147483648 from 30 digits in mode 4",
     {"in.raw", "out.raw", "4", "-999999999999999999999999999999", "1", "8"},
     {kSizeTooSmallText},
     Output::kEmpty},
    {"zero height in mode 3", {"in.raw", "out.raw", "3", "10", "0", "8"}, {kSizeTooSmallText}, Output::kEmpty},
    {"mode 1 with a geometry that does not describe the file",
     {"in.raw", "out.raw", "1", "10", "10", "8"},
     rawSummary(8, 10, 10, 1, 0, 0) +
         Lines{"Error: x * y * bytesperpixel + header + trailer (100)", " must equal input filesize (1000)."},
     Output::kEmpty},
    {"mode 1 with the most negative width and height",
     {"in.raw", "out.raw", "1", "-2147483648", "-2147483648", "32"},
     rawSummary(32, -2147483647 - 1, -2147483647 - 1, 1, 0, 0) +
         Lines{"Error: x * y * bytesperpixel + header + trailer (9223372036854775807)",
               " must equal input filesize (1000)."},
     Output::kEmpty},
    {"a 30-digit bits per pixel",
     {"in.raw", "out.raw", "1", "500", "1", "000000000000000000000000000016"},
     rawSummary(16, 500, 1, 1, 0, 0),
     Output::kWritten},
    {"negative header",
     {"in.raw", "out.raw", "4", "10", "10", "8", "-100", "100"},
     rawSummary(8, 10, 10, 4, -100, 100) + Lines{kNegativeLengthsText},
     Output::kEmpty},
    {"negative trailer in mode 1",
     {"in.raw", "out.raw", "1", "0", "0", "8", "0", "-1"},
     rawSummary(8, 0, 0, 1, 0, -1) + Lines{kNegativeLengthsText},
     Output::kEmpty},
    {"mode 1 with header and trailer longer than the file",
     {"in.raw", "out.raw", "1", "0", "0", "8", "600", "401"},
     rawSummary(8, 0, 0, 1, 600, 401) + Lines{kLengthsBeyondFileText},
     Output::kEmpty},
};

TEST(EndToEndTest, RefusalsPrintTheirMessageAndLeaveTheOutputAsPromised) {
  const Bytes input = seededBytes(1000, 1);
  const Bytes previous = seededBytes(77, 2);
  for (const auto& item : kRefusals) {
    TempDir dir;
    writeFile(dir.file("in.raw"), input);
    writeFile(dir.file("out.raw"), previous);
    std::filesystem::create_directory(dir.file("subdir"));
    const RunResult result = run(dir, item.arguments);
    const bool completes = item.output == Output::kWritten;
    EXPECT_EQ(result.exitStatus, completes ? 0 : 1) << item.what;
    const Lines ending = completes ? Lines{"Rotating 180 degrees."} + kComplete : Lines{};
    EXPECT_EQ(result.lines, kBanner + item.printed + ending) << item.what;
    EXPECT_EQ(result.standardError, "") << item.what;
    EXPECT_EQ(readFile(dir.file("in.raw")), input) << item.what;
    const std::string outputName = item.arguments[1] == "out.raw" ? "out.raw" : "";
    if (item.output == Output::kWritten) continue;  // a run that goes through, in the same table
    if (item.output == Output::kEmpty) {
      EXPECT_TRUE(fileExists(dir.file(outputName))) << item.what;
      EXPECT_EQ(readFile(dir.file(outputName)).size(), 0u) << item.what;
    } else {
      EXPECT_EQ(readFile(dir.file("out.raw")), previous) << item.what;
    }
  }
}

TEST(EndToEndTest, ModeArgumentReadLeniently) {
  TempDir dir;
  writeFile(dir.file("t.bmp"), terrainBmp());
  const RunResult result = run(dir, {"t.bmp", "o.bmp", "3x"});
  EXPECT_EQ(result.exitStatus, 0);
  ASSERT_GE(result.lines.size(), 18u);
  EXPECT_EQ(result.lines[13], "mode: 3");
  EXPECT_EQ(result.lines[17], "Rotating across diagonal (top left to bottom right).");
}

TEST(EndToEndTest, ModeOneTakesAnyWidthAndHeight) {
  TempDir dir;
  writeFile(dir.file("in.raw"), seededBytes(1000, 3));
  const RunResult result = run(dir, {"in.raw", "out.raw", "1", "-5", "0", "8"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.lines, kBanner + summary("in.raw", "out.raw", 1000, 8, -5, 0, 1, 0, 0) +
                              Lines{"Rotating 180 degrees."} + kComplete);
}

TEST(EndToEndTest, LargestAdmittedSizePasses) {
  TempDir dir;
  writeFile(dir.file("in.raw"), seededBytes(8192 * 2, 4));
  const RunResult result = run(dir, {"in.raw", "out.raw", "7", "8192", "2", "8"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.lines.back(), "Rotation complete.");
}

// Names are UTF-8 on the command line and in the summary; on Windows they
// reach the file system as UTF-16, whatever the ANSI code page.
TEST(EndToEndTest, NamesOutsideAsciiKeepTheirLetters) {
  TempDir dir;
  const Bytes input = terrainBmp();
  writeFile(dir.file("Höhenkarte_ü.bmp"), input);
  const RunResult result = run(dir, {"Höhenkarte_ü.bmp", "Gedrehte_Karte_Ö.bmp", "1"});
  EXPECT_EQ(result.exitStatus, 0);
  // Only A to Z are lower-cased.
  EXPECT_EQ(result.lines, kBanner + summary("höhenkarte_ü.bmp", "Gedrehte_Karte_Ö.bmp", 566, 16, 16, 16, 1, 54, 0) +
                              Lines{"Rotating 180 degrees."} + kComplete);
  EXPECT_EQ(readFile(dir.file("Höhenkarte_ü.bmp")), input);
  const Bytes output = readFile(dir.file("Gedrehte_Karte_Ö.bmp"));
  ASSERT_EQ(output.size(), input.size());
  EXPECT_EQ(output[54], input[input.size() - 2]);  // the last 16-bit pixel comes first
  EXPECT_EQ(output[55], input[input.size() - 1]);
  EXPECT_FALSE(fileExists(dir.file("gedrehte_karte_Ö.bmp")) && !fileExists(dir.file("Gedrehte_Karte_Ö.bmp")));
}

// Another name of the input must be refused before the output is opened,
// or its truncation would destroy the input.
TEST(EndToEndTest, SameFileUnderAnotherNameIsRefused) {
  TempDir dir;
  const Bytes input = terrainBmp();
  writeFile(dir.file("a.bmp"), input);
  std::filesystem::create_hard_link(nativePath(dir.file("a.bmp")), nativePath(dir.file("hard.bmp")));
  std::filesystem::create_directory(nativePath(dir.file("sub")));
  const std::vector<std::vector<std::string>> kNames = {
      {"a.bmp", "hard.bmp"},
      {"a.bmp", "./a.bmp"},
      {"a.bmp", dir.file("a.bmp")},
      {dir.file("a.bmp"), "sub/../a.bmp"},
  };
  expectEveryPairRefusedAsTheSameFile(dir, kNames, input);
}

// A file over 2 GiB (sparse, so that it costs no space) shows its real
// length in the summary and in the size message.
TEST(EndToEndTest, FileOverTwoGibibytesShowsItsRealLength) {
  TempDir dir;
  const int64_t length = (int64_t{1} << 31) + 5;
  writeFile(dir.file("in.raw"), Bytes{});
  std::filesystem::resize_file(nativePath(dir.file("in.raw")), static_cast<uintmax_t>(length));
  const RunResult result = run(dir, {"in.raw", "out.raw", "2", "10", "10", "8"});
  EXPECT_EQ(result.exitStatus, 1);
  const Lines sizeMessage = {std::string("Error: x * y * bytesperpixel + header + trailer (") + "100)",
                             std::string(" must equal input filesize (") + "2147483653)."};
  EXPECT_EQ(result.lines, kBanner + summary("in.raw", "out.raw", length, 8, 10, 10, 2, 0, 0) + sizeMessage);
}

// Headers that claim more than the file holds, or nothing at all.
TEST(EndToEndTest, HeadersThatDoNotFitTheFileAreRefused) {
  TempDir dir;
  Bytes truncated = terrainBmp();
  truncated.resize(300);
  writeFile(dir.file("short.bmp"), truncated);
  writeFile(dir.file("empty.bmp"), Bytes{});
  Bytes huge = terrainBmp();
  huge[10] = 0xff;  // bfOffBits 0x7fffff.. : a header longer than any file
  huge[11] = 0xff;
  huge[12] = 0xff;
  huge[13] = 0x7f;
  writeFile(dir.file("huge.bmp"), huge);

  RunResult result = run(dir, {"short.bmp", "o.bmp", "2"});
  EXPECT_EQ(result.exitStatus, 1);
  const Lines sizeMessage = {std::string("Error: x * y * bytesperpixel + header + trailer (") + "566)",
                             std::string(" must equal input filesize (") + "300)."};
  EXPECT_EQ(result.lines, kBanner + summary("short.bmp", "o.bmp", 300, 16, 16, 16, 2, 54, 0) + sizeMessage);
  result = run(dir, {"empty.bmp", "o.bmp", "1"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.lines, kBanner + Lines{kBadBitsText});
  result = run(dir, {"huge.bmp", "o.bmp", "1"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.lines.back(), kLengthsBeyondFileText);
  result = run(dir, {"huge.bmp", "o.bmp", "6"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.lines.back(), std::string(" must equal input filesize (") + "566).");
  EXPECT_EQ(readFile(dir.file("short.bmp")), truncated);
  EXPECT_EQ(readFile(dir.file("huge.bmp")), huge);
}

// Files whose bytes are not laid out as their name says, though their
// length fits that layout: a .tga whose image ID or colour map fills the
// 26 bytes the footer would, or that has no footer; run-length encoded
// files. Without a header length each is refused in every mode, after the
// summary, and the output is left empty; with kestrix-inspect's numbers,
// the .tga with an image ID is turned.
struct NamedLayoutCase {
  const char* what;
  const char* name;
  Bytes bytes;
  int bits;
  int header;
  int trailer;
  const char* refusal;  // nullptr: turned
};

const char* const kNeedsLengths =
    "A .tga with an image ID, a colour map or no footer needs its header and trailer lengths: kestrix-inspect gives "
    "them.";

std::vector<NamedLayoutCase> namedLayoutCases() {
  std::vector<NamedLayoutCase> cases;
  // 8 x 8 pixels of 16 bits, 128 bytes, after an 18-byte header and 26
  // bytes that are not the footer.
  Bytes withId = tgaFile(8, 8, 16, false);
  withId[0] = 26;  // the image ID: the 26-character name netpbm writes
  const std::string name = "terrain-heightmap-final-v2";
  withId.insert(withId.begin() + 18, name.begin(), name.end());
  cases.push_back({"an image ID of 26 bytes", "id.tga", withId, 16, 18, 26, kNeedsLengths});

  Bytes colourMap = tgaFile(8, 8, 8, false);
  colourMap[1] = 1;  // a colour map of 13 entries of 16 bits: 26 bytes
  colourMap[2] = 1;
  colourMap[5] = 13;
  colourMap[7] = 16;
  colourMap.insert(colourMap.begin() + 18, 26, uint8_t{7});
  cases.push_back({"a colour map of 26 bytes", "map.tga", colourMap, 8, 18, 26, kNeedsLengths});

  Bytes noFooter = tgaFile(8, 8, 16, true);
  std::fill(noFooter.end() - 26, noFooter.end(), uint8_t{0});  // 26 bytes, but not the footer
  cases.push_back({"no footer", "plain.tga", noFooter, 16, 18, 26, kNeedsLengths});

  Bytes rleTga = tgaFile(8, 8, 16, true);
  rleTga[2] = 10;  // run-length encoded true colour
  cases.push_back({"a run-length encoded .tga", "rle.tga", rleTga, 16, 18, 26, kCompressedText});

  Bytes rleBmp = bmpFile(8, 8, 8);
  putLittleEndian(rleBmp, 30, 4, 1);  // BI_RLE8
  cases.push_back({"a run-length encoded .bmp", "rle.bmp", rleBmp, 8, 54, 0, kCompressedText});

  Bytes bitFields = bmpFile(8, 8, 16);
  putLittleEndian(bitFields, 30, 4, 3);  // BI_BITFIELDS: where a pixel's bits lie, not compression
  cases.push_back({"a .bmp with bit fields", "fields.bmp", bitFields, 16, 54, 0, nullptr});
  return cases;
}

TEST(EndToEndTest, LayoutTheNameGivesMustBeTheFiles) {
  for (const NamedLayoutCase& item : namedLayoutCases()) {
    TempDir dir;
    writeFile(dir.file(item.name), item.bytes);
    for (int mode = 1; mode <= 7; ++mode) {
      const std::string what = std::string(item.what) + ", mode " + std::to_string(mode);
      const RunResult result = run(dir, {item.name, "out.raw", std::to_string(mode)});
      const Lines head = kBanner + summary(item.name, "out.raw", static_cast<int64_t>(item.bytes.size()), item.bits, 8,
                                           8, mode, item.header, item.trailer);
      if (item.refusal == nullptr) {
        EXPECT_EQ(result.exitStatus, 0) << what;
        EXPECT_EQ(result.lines, head + Lines{kProgressLines[mode - 1]} + kComplete) << what;
        continue;
      }
      EXPECT_EQ(result.exitStatus, 1) << what;
      EXPECT_EQ(result.lines, head + Lines{item.refusal}) << what;
      EXPECT_TRUE(readFile(dir.file("out.raw")).empty()) << what;
    }
  }
}

// With the lengths kestrix-inspect gives (the header with its image ID, no
// footer), the .tga with an image ID turns like any raster of that layout.
TEST(EndToEndTest, TgaWithAnImageIdTurnsWithItsLengths) {
  const NamedLayoutCase item = namedLayoutCases().front();
  TempDir dir;
  writeFile(dir.file(item.name), item.bytes);
  for (int mode = 1; mode <= 7; ++mode) {
    const RunResult result = run(dir, {item.name, "out.raw", std::to_string(mode), "8", "8", "16", "44", "0"});
    ASSERT_EQ(result.exitStatus, 0) << mode;
    Bytes expected = referenceRun(mode, Geometry{8, 8, 2, 44, 0}, item.bytes, false, true);
    EXPECT_EQ(readFile(dir.file("out.raw")), expected) << mode;
  }
}

}  // namespace
}  // namespace kestrix::test
