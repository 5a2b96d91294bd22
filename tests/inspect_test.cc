// kestrix-inspect on files made here, for the cases that the third-party
// fixtures do not reach: the usage, unreadable files, a raw name, a name
// with both marks, data after a BMP's pixels, a 15-bit TGA, a truncated file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "end_to_end.h"
#include "png_builder.h"
#include "test_files.h"

namespace kestrix::test {
namespace {

// Runs kestrix-inspect on small files built in a temporary folder and compares its exit status and
// printed lines with typed-out expectations. This helper is the way the tests start the inspector;
// names are given relative to the folder, so printed commands hold no path. In these tests status
// 0 goes with a file that kestrix can turn, 1 with one it cannot, 2 with missing arguments or an
// unreadable file, and 3 with a name that marks the file as raw pixels. Some tests then run
// kestrix with the printed numbers, so that the advice is checked as well as its wording.
RunResult inspect(const TempDir& dir, const std::vector<std::string>& arguments) {
  return runProgram(KESTRIX_INSPECT, arguments, dir.path());
}

// Shared by two cases that differ in status alone: no arguments ends with 2, a call for --help
// with 0.
const Lines kUsage = {"Usage: kestrix-inspect FILE...",
                      "Reads each file's header as its format defines it, says what it found, and prints the",
                      "kestrix command that turns the file correctly, or why none can."};

TEST(InspectTest, UsageAndUnreadableFilesEndWithStatus2) {
  TempDir dir;
  RunResult result = inspect(dir, {});
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.lines, kUsage);
  // An unreadable file gives a single line: no verdict follows, and the name appears just as it
  // was given, without the folder.
  const RunResult missing = inspect(dir, {"missing.bmp"});
  EXPECT_EQ(missing.exitStatus, 2);
  EXPECT_EQ(missing.lines, Lines{"kestrix-inspect: cannot read missing.bmp: No such file or directory"});
}

TEST(InspectTest, HelpAndVersion) {
  TempDir dir;
  RunResult result = inspect(dir, {"--help"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.lines, kUsage);
  result = inspect(dir, {"--version"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.lines, Lines{"kestrix-inspect 0.80"});
}

// Several files, each in a block of its own; the status is the worst.
TEST(InspectTest, SeveralFilesGiveTheWorstStatus) {
  TempDir dir;
  writeFile(dir.file("a.bmp"), bmpFile());
  // A length of 100 bytes allows square rasters, 10 x 10 at 8 bits for one, but the verdict stays
  // at status 3, since a raw name leaves the choice to the user.
  writeFile(dir.file("b.raw"), seededBytes(100, 1));
  Bytes packed = tgaFile(8, 4, 24);
  // Byte 2 of a TGA header is the image type, and 10 means run-length encoded true colour. The
  // pixel bytes stay as tgaFile made them: the verdict comes from the header.
  packed[2] = 10;
  writeFile(dir.file("c.tga"), packed);
  struct Case {
    std::vector<std::string> names;
    int status;
  };
  // Worst is not the highest number. The rows fix the order 0, 3, 1, 2 from best to worst: 3 beats
  // 0 in the second, 1 beats 3 in the third, and 2 beats 1 in the last. The worst file stands
  // last, first and in the middle in turn, so a status taken from a fixed position would fail.
  const Case kCases[] = {{{"a.bmp", "a.bmp"}, 0},
                         {{"a.bmp", "b.raw"}, 3},
                         {{"b.raw", "c.tga", "a.bmp"}, 1},
                         {{"c.tga", "missing.bmp", "a.bmp"}, 2}};
  for (const Case& item : kCases) {
    const RunResult result = inspect(dir, item.names);
    EXPECT_EQ(result.exitStatus, item.status) << item.names[0] << " and more";
    // Blank lines stand between blocks only, so three files give two. This holds for the
    // unreadable file too, whose block is its error message, and it means that no verdict may hold
    // a blank line of its own.
    EXPECT_EQ(std::count(result.lines.begin(), result.lines.end(), ""), static_cast<long>(item.names.size() - 1));
  }
  // The same file twice has to give the same block twice, so nothing carries over from one file to
  // the next.
  const RunResult two = inspect(dir, {"a.bmp", "a.bmp"});
  const auto blank = std::find(two.lines.begin(), two.lines.end(), "");
  EXPECT_EQ(Lines(two.lines.begin(), blank), Lines(blank + 1, two.lines.end()));
}

#if defined(_WIN32)
// The Windows command prompt hands * and ? over as they are: the program
// expands them itself, and a pattern that matches nothing stays a name.
TEST(InspectTest, WildcardsAreExpandedOnWindows) {
  TempDir dir;
  writeFile(dir.file("a.bmp"), bmpFile());
  writeFile(dir.file("b.bmp"), bmpFile());
  writeFile(dir.file("c.tga"), tgaFile(8, 4, 24));
  RunResult result = inspect(dir, {"*.bmp"});
  EXPECT_EQ(result.exitStatus, 0);
  // A count of exactly 1 shows that each match is inspected once, and under its own name rather
  // than the pattern.
  EXPECT_EQ(std::count(result.lines.begin(), result.lines.end(), "kestrix a.bmp OUT MODE"), 1);
  EXPECT_EQ(std::count(result.lines.begin(), result.lines.end(), "kestrix b.bmp OUT MODE"), 1);
  // Nothing here ends in .png, so the pattern itself is taken as a file name, which cannot be
  // read: status 2.
  result = inspect(dir, {"*.png"});
  EXPECT_EQ(result.exitStatus, 2);
}
#endif

// A name with a space, or with the shell's own characters, is quoted in
// every command, so that the command runs as pasted.
TEST(InspectTest, NamesAreQuotedForTheShell) {
  TempDir dir;
  writeFile(dir.file("my grass.bmp"), bmpFile());
  // The last argument leaves out the TGA footer, so the command has to carry its numbers: 8 4 24,
  // a header of 18 bytes and a trailer of 0. The apostrophe is the one character that single
  // quotes cannot hold.
  writeFile(dir.file("it's.tga"), tgaFile(8, 4, 24, false));
  RunResult result = inspect(dir, {"my grass.bmp"});
#if defined(_WIN32)
  EXPECT_EQ(result.lines.back(), "kestrix \"my grass.bmp\" OUT MODE");
  result = inspect(dir, {"it's.tga"});
  EXPECT_EQ(result.lines.back(), "kestrix \"it's.tga\" OUT MODE 8 4 24 18 0");
#else
  EXPECT_EQ(result.lines.back(), "kestrix 'my grass.bmp' OUT MODE");
  result = inspect(dir, {"it's.tga"});
  // The shell has no escape inside single quotes, so the quoted part is closed, an escaped
  // apostrophe follows, and a new quoted part opens. The backslash is doubled only for C++.
  EXPECT_EQ(result.lines.back(), "kestrix 'it'\\''s.tga' OUT MODE 8 4 24 18 0");
  // As pasted into a shell, with OUT and MODE filled in.
  const std::string line = "\"" KESTRIX_BINARY "\"" + result.lines.back().substr(7);
  // The substr(7) above drops the word kestrix, 7 letters, and keeps the space after it. Here the
  // 9 characters of " OUT MODE" give way to " out.tga 7", and the numbers behind them stay, so the
  // line ends in "out.tga 7 8 4 24 18 0".
  std::string pasted = line.substr(0, line.find(" OUT MODE")) + " out.tga 7" + line.substr(line.find(" OUT MODE") + 9);
  // The printed names are relative, so the shell has to be in the folder first. Only standard
  // output is dropped; error messages still reach the test's log.
  pasted = "cd '" + dir.path() + "' && " + pasted + " > /dev/null";
  EXPECT_EQ(std::system(pasted.c_str()), 0) << pasted;
#endif
}

// Every line within 79 characters but commands, and no Markdown.
TEST(InspectTest, LinesFitAConsoleAndHoldNoMarkdown) {
  TempDir dir;
  Bytes packed = tgaFile(8, 4, 24);
  packed[2] = 10;
  writeFile(dir.file("c.tga"), packed);
  writeFile(dir.file("m.raw"), seededBytes(128 * 128, 1));
  writeFile(dir.file("both.bmp.tga"), bmpFile());
  // One name for each kind of verdict with long explanations: a compressed file, a raw name, and a
  // name with both marks.
  for (const char* name : {"c.tga", "m.raw", "both.bmp.tga"}) {
    for (const std::string& line : inspect(dir, {name}).lines) {
      // A search backwards from position 0 can match only at the start, so these two test for a
      // prefix. The kestrix command is looked for anywhere in the line, because the raw listing
      // indents it. Commands are exempt because breaking them would spoil pasting.
      const bool command = line.rfind("  convert ", 0) == 0 || line.rfind("  magick ", 0) == 0 ||
                           line.find("kestrix " + std::string(name)) != std::string::npos;
      if (!command) {
        EXPECT_LE(line.size(), 79u) << line;
      }
      // Backticks are looked for in the commands as well, which are exempt from the length limit
      // only.
      EXPECT_EQ(line.find('`'), std::string::npos) << line;
    }
  }
}

// A PNG, whatever its name: what it is, and ImageMagick's way to raw
// pixels and back, with its own size and depth, stored bottom row first so
// that mode 2 turns it clockwise as seen.
// A PNG of a kind kestrix turns gets the plain command, whatever its name;
// a damaged one, what kestrix would find wrong with it.
TEST(InspectTest, PngThatKestrixTurnsGetsTheCommand) {
  const Bytes png = simplePng(1025, 513, 16, 0, Bytes(size_t{1025} * 513 * 2, 7), 2);
  Bytes damaged = png;
  damaged[8 + 25 + 8 + 2] ^= 1;  // a byte of the image data
  TempDir dir;
  for (const char* name : {"height map.png", "height map.bmp"}) {
#if defined(_WIN32)
    const std::string open = "\"";
#else
    const std::string open = "'";
#endif
    writeFile(dir.file(name), png);
    RunResult result = inspect(dir, {name});
    EXPECT_EQ(result.exitStatus, 0);
    const Lines start = {"File: " + std::string(name) + ", " + std::to_string(png.size()) + " bytes",
                         "Format: PNG, whatever its name says", "Size: 1025 x 513 pixels, 16 bits a channel, grey"};
    const Lines turns = {"kestrix turns this PNG itself, every value kept; only the compression is",
                         "  made again:", "kestrix " + open + name + open + " OUT MODE"};
    EXPECT_EQ(result.lines, start + turns);
    writeFile(dir.file(name), damaged);
    result = inspect(dir, {name});
    EXPECT_EQ(result.exitStatus, 1);
    const Lines refused = {"kestrix cannot turn this file correctly: it is damaged. A PNG chunk's CRC",
                           "  does not match its data: the file is damaged.",
                           "Fix: get the file again, or save the image again from the program that", "  made it."};
    EXPECT_EQ(result.lines, start + refused);
  }
}

// The lines of a verdict as one text, a line's continuation joined to it.
std::string joined(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += (line.rfind("  ", 0) == 0 ? line.substr(1) : "\n" + line);
  return text;
}

// A PNG that goes on past its image, names a palette entry its palette
// lacks, has its transparency out of place, or has lost its stream's check
// value (interlaced or not): kestrix refuses it, and kestrix-inspect says
// why instead of giving the command.
TEST(InspectTest, PngThatBreaksTheFormatsRulesIsDamaged) {
  const Bytes pixels = seededBytes(40 * 30 * 2, 6);
  PngBytes noCheck = pngImageData(pixels, 80);
  noCheck.resize(noCheck.size() - 4);
  Bytes indices(40 * 30, 1);
  indices[555] = 2;
  struct Case {
    const char* what;
    PngBytes file;
    const char* why;
  };
  const Case kCases[] = {
      {"a header one row short",
       pngFile({pngChunk("IHDR", pngHeaderData(40, 29, 16, 0)), pngChunk("IDAT", pngImageData(pixels, 80)),
                pngChunk("IEND", {})}),
       "The PNG image data (IDAT) go on past the image its header (IHDR) describes."},
      {"a palette index past the palette",
       pngFile({pngChunk("IHDR", pngHeaderData(40, 30, 8, 3)), pngChunk("PLTE", Bytes(6, 200)),
                pngChunk("IDAT", pngImageData(indices, 40)), pngChunk("IEND", {})}),
       "A PNG pixel names an entry that its palette (PLTE) does not have."},
      {"transparency after the image data",
       pngFile({pngChunk("IHDR", pngHeaderData(40, 30, 16, 0)), pngChunk("IDAT", pngImageData(pixels, 80)),
                pngChunk("tRNS", {0, 1}), pngChunk("IEND", {})}),
       "The PNG transparency (tRNS) is misplaced or longer than its palette."},
      {"no check value",
       pngFile({pngChunk("IHDR", pngHeaderData(40, 30, 16, 0)), pngChunk("IDAT", noCheck), pngChunk("IEND", {})}),
       "The PNG's compressed pixels do not decode to the image its header describes."},
  };
  TempDir dir;
  for (const Case& c : kCases) {
    writeFile(dir.file("in.png"), c.file);
    const RunResult result = inspect(dir, {"in.png"});
    EXPECT_EQ(result.exitStatus, 1) << c.what;
    EXPECT_NE(joined(result.lines).find(std::string("it is damaged. ") + c.why), std::string::npos)
        << c.what << ":\n"
        << joined(result.lines);
  }
}

// An interlaced map of 8192 x 8192 pixels, 64 KiB of file that decode to
// 64 MiB, checked in less address space than its pixels take: a row at a
// time is all the check holds.
TEST(InspectTest, LargeInterlacedPngIsCheckedInLittleMemory) {
#if defined(_WIN32)
  GTEST_SKIP() << "an address-space limit is POSIX's";
#endif
  if (kSanitized) GTEST_SKIP() << "a sanitizer's runtime cannot run under an address-space limit";
  constexpr uint32_t kSide = 8192;
  size_t rawBytes = 0;
  const uint32_t kPasses[][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                 {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  for (const auto& pass : kPasses) {
    rawBytes += size_t{(kSide - pass[1] + pass[3] - 1) / pass[3]} * ((kSide - pass[0] + pass[2] - 1) / pass[2] + 1);
  }
  // All zeros, filter bytes and pixels alike: one "row" of them, with its own
  // zero filter byte.
  const PngBytes data = pngImageData(Bytes(rawBytes - 1, 0), rawBytes - 1);
  TempDir dir;
  writeFile(dir.file("big.png"), pngFile({pngChunk("IHDR", pngHeaderData(kSide, kSide, 8, 0, 1)),
                                          pngChunk("IDAT", data), pngChunk("IEND", {})}));
  RunOptions limited;
  limited.addressSpaceLimit = int64_t{60} * 1024 * 1024;
  const RunResult result = runProgram(KESTRIX_INSPECT, {"big.png"}, dir.path(), limited);
  EXPECT_EQ(result.exitStatus, 0) << joined(result.lines) << result.standardError;
  EXPECT_EQ(result.lines.back(), "kestrix big.png OUT MODE");
}

// One of a kind it does not turn (grey of 4 bits) gets the way through raw
// pixels.
TEST(InspectTest, PngOfAnotherKindGetsTheWayThroughRawPixels) {
  // The signature, then the IHDR chunk: 1025 x 513, 4 bits, grey.
  static const uint8_t kStart[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D',
                                   'R',  0,   0,   4,   1,    0,    0,    2,    1, 4, 0, 0,  0,   0};
  Bytes png(64, 0);
  std::copy(std::begin(kStart), std::end(kStart), png.begin());
  TempDir dir;
  for (const char* name : {"height map.png", "height map.bmp"}) {
    writeFile(dir.file(name), png);
    const RunResult result = inspect(dir, {name});
    EXPECT_EQ(result.exitStatus, 1);
#if defined(_WIN32)
    const std::string open = "\"";
#else
    const std::string open = "'";
#endif
    const std::string quoted = open + name + open;
    const auto q = [&](const std::string& word) { return open + word + open; };
    const Lines expected = {
        "File: " + std::string(name) + ", 64 bytes",
        "Format: PNG, whatever its name says",
        "Size: 1025 x 513 pixels, 4 bits a channel, grey",
        "kestrix turns no PNG of this kind. ImageMagick makes raw pixels of it,",
        "  stored bottom row first as in a .bmp, so that mode 2 turns it clockwise",
        "  as seen; kestrix turns them; ImageMagick makes a PNG of them again.",
        "  Every grey level is kept, but not the depth: the PNG made again has 8",
        "  bits a channel.",
        "To raw pixels, in ImageMagick 6, then 7:",
        "  convert " + quoted + " -flip -depth 8 gray:" + q("height map.raw"),
        "  magick " + quoted + " -flip -depth 8 gray:" + q("height map.raw"),
        "Turned:",
        "  kestrix " + q("height map.raw") + " " + q("height map-turned.raw") + " MODE 1025 513 8",
        "Back to a PNG after mode 2, which makes it 513 x 1025:",
        "  convert -size 513x1025 -depth 8 gray:" + q("height map-turned.raw") + " -flip " + q("height map-turned.png"),
        "  magick -size 513x1025 -depth 8 gray:" + q("height map-turned.raw") + " -flip " + q("height map-turned.png"),
        "or after the other modes:",
        "  convert -size 1025x513 -depth 8 gray:" + q("height map-turned.raw") + " -flip " + q("height map-turned.png"),
        "  magick -size 1025x513 -depth 8 gray:" + q("height map-turned.raw") + " -flip " + q("height map-turned.png"),
    };
    EXPECT_EQ(result.lines, expected);
  }
  // Other formats are named.
  writeFile(dir.file("photo.tga"), Bytes{0xff, 0xd8, 0xff, 0xe0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  const RunResult jpeg = inspect(dir, {"photo.tga"});
  EXPECT_EQ(jpeg.exitStatus, 1);
  const Lines jpegExpected = {
      "File: photo.tga, 18 bytes",
      "Format: JPEG, whatever its name says",
      "kestrix cannot turn this file correctly: it reads uncompressed .bmp and",
      "  .tga files and raw pixels.",
      "Fix: save it as an uncompressed BMP, then run kestrix-inspect on that. In",
      "  ImageMagick 6, then 7:",
      "  convert photo.tga -type TrueColor -compress None BMP3:photo-fixed.bmp",
      "  magick photo.tga -type TrueColor -compress None BMP3:photo-fixed.bmp",
      "Or in GIMP: File > Export As, .bmp. Heights of 16 bits keep only 8 in a",
      "  BMP: save those as a 16-bit PNG and run kestrix-inspect on that.",
  };
  EXPECT_EQ(jpeg.lines, jpegExpected);
}

// A palette of 4-bit indices with a transparency chunk: the way through
// raw pixels keeps every colour and its alpha, and says what it does not
// keep, and what does.
TEST(InspectTest, PaletteBelowEightBitsSaysWhatTheWayLoses) {
  TempDir dir;
  writeFile(dir.file("alpha.png"),
            pngFile({pngChunk("IHDR", pngHeaderData(13, 5, 4, 3)), pngChunk("PLTE", Bytes(48, 0)),
                     pngChunk("tRNS", {0, 128}), pngChunk("IDAT", zlibStream(Bytes(5 * 8, 0))), pngChunk("IEND", {})}));
  const RunResult result = inspect(dir, {"alpha.png"});
  EXPECT_EQ(result.exitStatus, 1);
  const Lines expected = {
      "File: alpha.png, " + std::to_string(readFile(dir.file("alpha.png")).size()) + " bytes",
      "Format: PNG, whatever its name says",
      "Size: 13 x 5 pixels, 4-bit indices into a palette of colours",
      "kestrix turns no PNG of this kind. ImageMagick makes raw pixels of it,",
      "  stored bottom row first as in a .bmp, so that mode 2 turns it clockwise",
      "  as seen; kestrix turns them; ImageMagick makes a PNG of them again.",
      "  Every colour and its transparency is kept, but not the palette, its",
      "  indices or the depth: the PNG made again is of 8-bit colour and alpha.",
      "  PIL (Python's imaging library) keeps them all: saved with bits=8, it is",
      "  an 8-bit palette PNG that kestrix turns itself, every index kept, and",
      "  the turned one saved with bits=4 is of 4 bits again.",
      "To raw pixels, in ImageMagick 6, then 7:",
      "  convert alpha.png -flip -depth 8 rgba:alpha.raw",
      "  magick alpha.png -flip -depth 8 rgba:alpha.raw",
      "Turned:",
      "  kestrix alpha.raw alpha-turned.raw MODE 13 5 32",
      "Back to a PNG after mode 2, which makes it 5 x 13:",
      "  convert -size 5x13 -depth 8 rgba:alpha-turned.raw -flip PNG32:alpha-turned.png",
      "  magick -size 5x13 -depth 8 rgba:alpha-turned.raw -flip PNG32:alpha-turned.png",
      "or after the other modes:",
      "  convert -size 13x5 -depth 8 rgba:alpha-turned.raw -flip PNG32:alpha-turned.png",
      "  magick -size 13x5 -depth 8 rgba:alpha-turned.raw -flip PNG32:alpha-turned.png",
  };
  EXPECT_EQ(result.lines, expected);
}

// Headers of other formats, made here, read as far as their pixels'
// depth and channels, and the way through that keeps them.
Bytes psdHeader(uint16_t channels, uint16_t depth, uint16_t colourMode) {
  Bytes psd = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
  const auto put = [&psd](uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) psd.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  put(channels, 2);
  put(5, 4);   // height
  put(13, 4);  // width
  put(depth, 2);
  put(colourMode, 2);
  psd.resize(64, 0);
  return psd;
}

// An OpenEXR header with one channel of the pixel type given and a data
// window of 13 x 5.
Bytes exrHeader(uint32_t pixelType) {
  Bytes exr = {0x76, 0x2f, 0x31, 0x01, 2, 0, 0, 0};
  const auto text = [&exr](const std::string& word) {
    exr.insert(exr.end(), word.begin(), word.end());
    exr.push_back(0);
  };
  const auto number = [&exr](uint32_t value) {
    for (int i = 0; i < 4; ++i) exr.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  text("channels");
  text("chlist");
  number(19);  // one entry of 18 bytes and the zero byte that ends the list
  text("Y");
  number(pixelType);
  for (const uint32_t value : {0u, 1u, 1u}) number(value);
  exr.push_back(0);
  text("dataWindow");
  text("box2i");
  number(16);
  for (const uint32_t value : {0u, 0u, 12u, 4u}) number(value);
  exr.push_back(0);
  return exr;
}

// A little-endian TIFF of 13 x 5 16-bit grey pixels whose directory lies
// after 70000 bytes of pixels, beyond the bytes read first.
Bytes tiffWithDirectoryAtTheEnd() {
  constexpr uint32_t kDirectory = 70008;
  // Made at its length first: GCC 12 for MinGW misreads a short vector grown
  // by resize as written out of bounds.
  Bytes tiff(kDirectory, 0);
  tiff[0] = 'I';
  tiff[1] = 'I';
  tiff[2] = 42;
  test::putLittleEndian(tiff, 4, 4, kDirectory);
  const auto put = [&tiff](uint32_t value, int count) {
    for (int i = 0; i < count; ++i) tiff.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  put(4, 2);
  const uint32_t kEntries[][2] = {{256, 13}, {257, 5}, {258, 16}, {277, 1}};
  for (const auto& entry : kEntries) {
    put(entry[0], 2);
    put(3, 2);  // SHORT
    put(1, 4);
    put(entry[1], 4);
  }
  put(0, 4);
  return tiff;
}

// A directory whose depth is no depth (a fuzzer found one that overflowed
// the bits of a pixel): the kind is not known, and the plain advice holds.
TEST(InspectTest, TiffOfNoDepthGetsThePlainAdvice) {
  Bytes tiff = tiffWithDirectoryAtTheEnd();
  const size_t depthEntry = 70008 + 2 + 2 * 12;
  test::putLittleEndian(tiff, depthEntry + 2, 2, 4);  // a LONG
  test::putLittleEndian(tiff, depthEntry + 8, 4, 822752592);
  TempDir dir;
  writeFile(dir.file("odd.tif"), tiff);
  const RunResult result = inspect(dir, {"odd.tif"});
  EXPECT_EQ(result.exitStatus, 1);
  ASSERT_GE(result.lines.size(), 3u);
  EXPECT_EQ(result.lines[2], "kestrix cannot turn this file correctly: it reads uncompressed .bmp and");
}

TEST(InspectTest, OtherFormatsGetTheWayThatKeepsTheirDepthAndChannels) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::vector<std::string> lines;  // each must be among the lines printed
  };
  const Case kCases[] = {
      {"heights.psd",
       psdHeader(1, 16, 1),
       {"Size: 13 x 5 pixels, 16 bits a channel, grey",
        "  convert heights.psd -flip -depth 16 -endian LSB gray:heights.raw",
        "  kestrix heights.raw heights-turned.raw MODE 13 5 16", "Back to a PNG after mode 2, which makes it 5 x 13:"}},
      {"splat.psd",
       psdHeader(4, 8, 3),
       {"Size: 13 x 5 pixels, 8 bits a channel, colour and alpha",
        "  kestrix splat.raw splat-turned.raw MODE 13 5 32"}},
      {"deep.psd",
       psdHeader(3, 16, 3),
       {"  convert deep.psd -rotate 90 deep-turned.psd", "  convert deep.psd -rotate 180 deep-turned.psd",
        "  convert deep.psd -flip deep-turned.psd"}},
      {"float.psd", psdHeader(1, 32, 1), {"kestrix float.r32 OUT MODE 13 5 32"}},
      {"heights.exr",
       exrHeader(2),
       {"Size: 13 x 5 pixels, 32 bits a channel (floating point), grey", "kestrix heights.r32 OUT MODE 13 5 32"}},
      {"heights.pgm",
       Bytes{'P', '5', '\n', '1', '3', ' ', '5', '\n', '6', '5', '5', '3', '5', '\n'},
       {"Size: 13 x 5 pixels, 16 bits a channel, grey", "Back to a PNM after mode 2, which makes it 5 x 13:",
        "  convert -size 5x13 -depth 16 -endian LSB gray:heights-turned.raw -flip heights-turned.pgm"}},
      {"heights.tif",
       tiffWithDirectoryAtTheEnd(),
       {"Size: 13 x 5 pixels, 16 bits a channel, grey", "  kestrix heights.raw heights-turned.raw MODE 13 5 16",
        "  convert -size 13x5 -depth 16 -endian LSB gray:heights-turned.raw -flip heights-turned.tif"}},
  };
  for (const Case& item : kCases) {
    TempDir dir;
    writeFile(dir.file(item.name), item.bytes);
    const RunResult result = inspect(dir, {item.name});
    EXPECT_EQ(result.exitStatus, 1) << item.name;
    for (const std::string& line : item.lines) {
      EXPECT_NE(std::find(result.lines.begin(), result.lines.end(), line), result.lines.end())
          << item.name << ": no line \"" << line << "\" in\n"
          << testing::PrintToString(result.lines);
    }
    // No line that keeps less: an 8-bit BMP of them.
    for (const std::string& line : result.lines) EXPECT_EQ(line.find("BMP3:"), std::string::npos) << item.name;
  }
}

TEST(InspectTest, RawNameListsTheSquaresItsLengthAllows) {
  TempDir dir;
  // 128 * 128 = 16384 bytes make a square of side 128 at one byte a pixel and of side 64 at four.
  // Two bytes leave 8192 pixels, which is no square, and three do not divide the length, so
  // exactly two rasters are listed.
  writeFile(dir.file("map.r16"), seededBytes(128 * 128, 1));
  const RunResult result = inspect(dir, {"map.r16"});
  EXPECT_EQ(result.exitStatus, 3);
  const Lines expected = {"File: map.r16, 16384 bytes",
                          "The name holds neither .bmp nor .tga, so kestrix reads the file as raw",
                          "  pixels: give it x y bpp, and header and trailer when the file has them.",
                          "Square rasters with no header or trailer that this length allows:",
                          "  128 x 128 at 8 bits:",
                          "    kestrix map.r16 OUT MODE 128 128 8",
                          "  64 x 64 at 32 bits:",
                          "    kestrix map.r16 OUT MODE 64 64 32"};
  EXPECT_EQ(result.lines, expected);
}

// A raster just past the limit, as a terrain of 2^13 + 1 pixels a side is:
// its size and the limit, and the lines that cut it into parts kestrix
// turns. A raw file is sparse here; a PNG's header says its size. Past
// twice the limit there is no such cut.
TEST(InspectTest, RasterPastTheLimitGetsItsSizeAndTheCut) {
  // The Command Prompt's quotes around a name with a percent sign.
#if defined(_WIN32)
  const std::string q = "\"";
#else
  const std::string q;
#endif
  TempDir dir;
  writeFile(dir.file("terrain.r16"), {});
  std::filesystem::resize_file(dir.file("terrain.r16"), uintmax_t{8193} * 8193 * 2);
  RunResult result = inspect(dir, {"terrain.r16"});
  EXPECT_EQ(result.exitStatus, 3);
  Lines expected = {
      "File: terrain.r16, 134250498 bytes",
      "The name holds neither .bmp nor .tga, so kestrix reads the file as raw",
      "  pixels: give it x y bpp, and header and trailer when the file has them.",
      "A square raster of 8193 x 8193 at 16 bits with no header or trailer has",
      "  this length.",
      "This raster is 8193 x 8193 pixels, and kestrix turns rasters of up to 8192",
      "  x 8192. Cut it into 4 parts of 4097 x 4097, neighbours sharing their",
      "  edge, turn each, and lay the turned parts as the mode lays the whole. To",
      "  the parts (numbered from 0, row by row), in ImageMagick 6, then 7:",
      "  convert -size 8193x8193 -depth 16 -endian LSB gray:terrain.r16 -crop 2x2+1+1@ +repage -depth 16 -endian "
      "LSB gray:" +
          q + "terrain-part-%d.raw" + q,
      "  magick -size 8193x8193 -depth 16 -endian LSB gray:terrain.r16 -crop 2x2+1+1@ +repage -depth 16 -endian "
      "LSB gray:" +
          q + "terrain-part-%d.raw" + q,
      "Each part, the first here:",
      "  kestrix terrain-part-0.raw terrain-part-0-turned.raw MODE 4097 4097 16"};
  EXPECT_EQ(result.lines, expected);

  // 12000 x 3 pixels of 8-bit grey: two parts across, none shared.
  writeFile(dir.file("wide.png"), simplePng(12000, 3, 8, 0, Bytes(size_t{12000} * 3, 7), 1));
  result = inspect(dir, {"wide.png"});
  EXPECT_EQ(result.exitStatus, 1);
  expected = {"File: wide.png, " + std::to_string(readFile(dir.file("wide.png")).size()) + " bytes",
              "Format: PNG, whatever its name says",
              "Size: 12000 x 3 pixels, 8 bits a channel, grey",
              "This raster is 12000 x 3 pixels, and kestrix turns rasters of up to 8192 x",
              "  8192. Cut it into 2 parts of 6000 x 3, turn each, and lay the turned",
              "  parts as the mode lays the whole. To the parts (numbered from 0, row by",
              "  row), in ImageMagick 6, then 7:",
              "  convert wide.png -crop 2x1+0+0@ +repage -define png:bit-depth=8 -define png:color-type=0 " + q +
                  "wide-part-%d.png" + q,
              "  magick wide.png -crop 2x1+0+0@ +repage -define png:bit-depth=8 -define png:color-type=0 " + q +
                  "wide-part-%d.png" + q,
              "Each part, the first here:",
              "  kestrix wide-part-0.png wide-part-0-turned.png MODE"};
  EXPECT_EQ(result.lines, expected);

  writeFile(dir.file("wider.png"), simplePng(16385, 1, 8, 0, Bytes(16385, 7), 1));
  result = inspect(dir, {"wider.png"});
  ASSERT_FALSE(result.lines.empty());
  EXPECT_EQ(result.lines.back(), "  parts.");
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
      "  counter-clockwise (a file stored bottom row first shows it clockwise).",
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
      "kestrix cannot turn this file correctly: the pixels are compressed",
      "  (run-length encoded).",
      "Fix: save it as an uncompressed TGA. In ImageMagick 6, then 7:",
      "  convert packed.tga -compress None packed-fixed.tga",
      "  magick packed.tga -compress None packed-fixed.tga",
      "The fixed file has no TGA 2.0 footer: kestrix turns it with these numbers",
      "  (x y bpp header trailer):",
      "kestrix packed-fixed.tga OUT MODE 8 4 24 18 0",
      "Or in GIMP: File > Export As, .tga, without \"RLE compression\".",
  };
  EXPECT_EQ(result.lines, cannot);
}

// A .tga without the footer whose last 26 bytes are something else: its
// numbers are those the name implies, but kestrix refuses it without them,
// so they are given, and with them it turns.
TEST(InspectTest, FooterlessTgaGetsItsNumbersAlthoughTheyAreTheNamesOwn) {
  TempDir dir;
  Bytes file = tgaFile(8, 4, 16, true);
  // The pixels end at byte 18 + 8 * 4 * 2 = 82 of 108, so this clears the footer and no pixel. The
  // length stays, and with it the header of 18 and the trailer of 26.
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
      "Without these numbers kestrix refuses it, as a .tga read by its name alone",
      "  must have no image ID, no colour map and the TGA 2.0 footer.",
      "kestrix reads it correctly with these numbers (x y bpp header trailer):",
      "kestrix plain.tga OUT MODE 8 4 16 18 26",
  };
  EXPECT_EQ(result.lines, expected);
  // The numbers are those of the last expected line, in its order. They have to be enough for
  // kestrix to accept the file despite the missing footer.
  const RunResult turned = run(dir, {"plain.tga", "out.tga", "7", "8", "4", "16", "18", "26"});
  EXPECT_EQ(turned.exitStatus, 0);
}

TEST(InspectTest, NameWithBothMarksCannotBeTurned) {
  TempDir dir;
  // The contents are a plain BMP that would pass under a name with .bmp alone, so the name is the
  // only reason for the refusal.
  writeFile(dir.file("map.bmp.tga"), bmpFile());
  const RunResult result = inspect(dir, {"map.bmp.tga"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.lines.back(), "Fix: rename it so that its name holds only the one it is.");
}

// Verdicts on BMP and TGA files made here, each a case that the tools at
// hand do not write.
struct Case {
  const char* name;
  // The whole file as written to disk; it may be empty, which is a file that cannot be turned and
  // not an unreadable one.
  Bytes bytes;
  int status;
  // For status 0 this is the kestrix command, and the test takes the numbers after MODE from it to
  // run kestrix. Otherwise it is the advice that closes the verdict.
  const char* lastLine;
};

// The pixels end at 54 + 16 * 8 * 2 = 310, and the file at 410. The 100 bytes between have to come
// out as the trailer in the command.
Bytes bmpWithTrailer() {
  Bytes bytes = bmpFile(16, 8, 16);
  bytes.resize(bytes.size() + 100, 7);  // an ICC profile, say
  return bytes;
}

Bytes tga15() {
  Bytes bytes = tgaFile(8, 4, 16);
  // Byte 16 holds the bits per pixel. A 15-bit pixel still fills two bytes, so the command has to
  // say 16, the depth at which kestrix steps through the file.
  bytes[16] = 15;
  return bytes;
}

// One byte short is enough: 309 bytes where the header calls for 310.
Bytes truncatedBmp() {
  Bytes bytes = bmpFile(16, 8, 16);
  bytes.resize(bytes.size() - 1);
  return bytes;
}

// Appends 495 zero bytes and a 26-byte footer to a file made without one. All 521 bytes lie behind
// the pixels, which end at 18 + 8 * 4 * 3 = 114, so the trailer is 521 and not the usual 26.
Bytes tgaWithExtensionArea() {
  Bytes bytes = tgaFile(8, 4, 24, false);
  Bytes extension(495 + 26, 0);
  const char kSignature[] = "TRUEVISION-XFILE.";
  // The signature has 17 characters, and sizeof counts the closing zero byte too, which makes the
  // 18 bytes that end a TGA 2.0 footer. The footer's first 8 bytes, its two offsets, stay zero.
  std::copy(kSignature, kSignature + sizeof kSignature, extension.end() - 18);
  bytes.insert(bytes.end(), extension.begin(), extension.end());
  return bytes;
}

// A trailer longer than the longest length kestrix takes (a sparse file
// here): no command line reads it, and the verdict says so instead of
// giving numbers that kestrix refuses.
TEST(InspectTest, TrailerBeyondTheLongestLengthIsNoCommand) {
  TempDir dir;
  writeFile(dir.file("t.bmp"), terrainBmp(64, 64));
  std::filesystem::resize_file(dir.file("t.bmp"), 54 + 64 * 64 * 2 + uintmax_t{3} * 1024 * 1024 * 1024);
  const RunResult result = inspect(dir, {"t.bmp"});
  EXPECT_EQ(result.exitStatus, 1);
  const Lines last(result.lines.end() - 4, result.lines.end());
  const Lines expected = {
      "After the pixels: 3221225472 bytes (such as a colour profile)",
      "kestrix cannot turn this file correctly: its trailer of 3221225472 bytes",
      "  is longer than any that kestrix takes, 2147483647 bytes at most.",
      "Fix: save the image again without what lies around its pixels.",
  };
  EXPECT_EQ(last, expected);
}

// A run-length encoded .tga whose colour map holds an alpha gets no line
// that would write it as true colour without that alpha.
TEST(InspectTest, ColourMapWithAlphaGetsNoLossyLine) {
  Bytes tga = tgaFile(8, 4, 8);
  tga[1] = 1;   // a colour map
  tga[2] = 9;   // colour-mapped, run-length encoded
  tga[5] = 16;  // of 16 entries
  tga[7] = 32;  // of 32 bits each
  TempDir dir;
  writeFile(dir.file("map.tga"), tga);
  const RunResult result = inspect(dir, {"map.tga"});
  EXPECT_EQ(result.exitStatus, 1);
  for (const std::string& line : result.lines) {
    EXPECT_EQ(line.find("convert "), std::string::npos) << line;
    EXPECT_EQ(line.find("kestrix map-fixed"), std::string::npos) << line;
  }
  ASSERT_FALSE(result.lines.empty());
  EXPECT_EQ(result.lines.back(), "  compression\"), which keeps the alpha, and run kestrix-inspect on that.");
}

TEST(InspectTest, VerdictsOnFilesMadeHere) {
  const Case kCases[] = {
      {"trailer.bmp", bmpWithTrailer(), 0, "kestrix trailer.bmp OUT MODE 16 8 16 54 100"},
      {"fifteen.tga", tga15(), 0, "kestrix fifteen.tga OUT MODE 8 4 16 18 26"},
      {"extension.tga", tgaWithExtensionArea(), 0, "kestrix extension.tga OUT MODE 8 4 24 18 521"},
      {"short.bmp", truncatedBmp(), 1, "Fix: save the image again."},
      {"empty.tga", Bytes{}, 1, "Fix: save the image again as a .tga."},
      {"text.bmp", Bytes{'h', 'e', 'l', 'l', 'o'}, 1,
       "Fix: if it is raw pixels, rename it without .bmp and give x y bpp."},
  };
  for (const Case& item : kCases) {
    // A new folder for each case, so that the output of one run cannot be met by the next.
    TempDir dir;
    writeFile(dir.file(item.name), item.bytes);
    const RunResult result = inspect(dir, {item.name});
    EXPECT_EQ(result.exitStatus, item.status) << item.name;
    // Stops the test here, since back() on an empty list is undefined.
    ASSERT_FALSE(result.lines.empty()) << item.name;
    EXPECT_EQ(result.lines.back(), item.lastLine) << item.name;
    if (item.status != 0) continue;
    // The numbers work: mode 2 turns the file and keeps every other byte.
    std::vector<std::string> arguments = {item.name, "out", "2"};
    // Skips "MODE " with its 5 characters. For trailer.bmp this leaves "16 8 16 54 100".
    const std::string numbers = std::string(item.lastLine).substr(std::string(item.lastLine).find("MODE ") + 5);
    // Splits at single spaces. At the last number find gives npos; substr then stops at the end of
    // the text by itself, and setting the position to the full length ends the loop.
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
