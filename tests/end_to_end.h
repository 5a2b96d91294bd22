// What the end-to-end tests share: the program's lines as the tests expect
// them, a run of the built binary, and a typical BMP heightmap.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_files.h"

namespace kestrix::test {

using Lines = std::vector<std::string>;

inline Lines operator+(Lines first, const Lines& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// The program's fixed lines, typed out here so that a change to any of them
// fails a test.
inline const Lines kBanner = {
    "",
    "Kestrix beta 0.80.",
    "",
    "DISCALIMER: The author is not responsible for any damage or losses of any kind",
    "caused by the use of this program. Usage of this program indicates acceptance",
    "of these terms.",
    "",
};

inline const Lines kHelpScreen = {
    "This utility rotates and mirrors UnrealEd 3.0 heightmaps and alpha layers.",
    "",
    "NOTE: This program does not rotate or mirror \"visibility\".",
    "",
    "Kestrix supports uncompressed .bmp and .tga files as exported by the UnrealEd",
    "3.0 texture browser. Finished .bmp and .tga files can be imported directly",
    "into the texture browser.",
    "",
    "Hit a key to continue.",
    "",
    "Usage:",
    "",
    "kestrix file_in file_out mode# [x] [y] [bpp] [header] [trailer]",
    "",
    " Mode:",
    "  1 rotates the entire terrain 180 degrees.",
    "  2 rotates the entire terrain 90 degrees.",
    "  3 copies and rotates terrain across a top left to bottom right diagonal.",
    "  4 copies and rotates terrain across a top right to bottom left diagonal.",
    "  5 copies and rotates terrain across a central horizontal line.",
    "  6 mirrors terrain across a central horizontal line.",
    "  7 mirrors entire terrain horizontally.",
    " x and y are the width and height in pixels (optional).",
    " bpp is bits per pixel (optional).",
    " header is the length in bytes of the header (optional).",
    " trailer is length in bytes of the trailer (optional).",
    "",
    "See the included .txt file for additional info and permissions.",
    "",
    "Written by the Kestrix developers. Please report problems on the issue tracker.",
    "",
    "Hit a key to exit.",
    "",
};

// The program's messages, typed out once here for every test that expects
// them, so that a change to any of them fails a test.
inline constexpr const char* kSameNameText = "Input filename and output filename cannot be the same.";
inline constexpr const char* kConsoleIsOutputText = "Output file and console output cannot be the same.";
inline constexpr const char* kBadModeText = "Mode must be 1 through 7.";
inline constexpr const char* kBadBitsText = "Bits per pixel must be 8, 16, 24 or 32.";
inline constexpr const char* kSizeTooSmallText = "If mode is greater than 1, x and y cannot be less than 1.";
inline constexpr const char* kSizeTooLargeText = "x and y cannot be greater than 8,192.";
inline constexpr const char* kNegativeLengthsText = "Header and trailer lengths cannot be negative.";
inline constexpr const char* kLengthsBeyondFileText = "Header and trailer cannot be longer than the input file.";
inline constexpr const char* kCompressedText = "Compressed images cannot be turned.";
inline constexpr const char* kNotEnoughMemoryText = "Not enough memory.";
inline constexpr const char* kReadErrorText = "Error reading input file.";
inline constexpr const char* kWriteErrorText = "Error writing output file.";
inline constexpr const char* kNotRegularText = "Not a regular file.";
inline constexpr const char* kNotFoundText = "File or path not found.";
inline constexpr const char* kPermissionText = "Permission denied.";
inline constexpr const char* kTooManyFilesText = "No more file handles available (Too many open files).";

inline const Lines kComplete = {"", "Rotation complete."};

// The progress line of modes 1 to 7.
inline const char* const kProgressLines[] = {"Rotating 180 degrees.",
                                             "Rotating 90 degrees.",
                                             "Rotating across diagonal (top left to bottom right).",
                                             "Rotating across diagonal (top right to bottom left).",
                                             "Rotating across center horizontal.",
                                             "Mirroring across center horizontal.",
                                             "Mirroring entire terrain horizontally."};

inline Lines summary(const std::string& input, const std::string& output, int64_t size, int bits, int x, int y,
                     int mode, int header, int trailer) {
  return {"Input file: " + input,
          "Output file: " + output,
          "Filesize: " + std::to_string(size),
          "bits per pixel: " + std::to_string(bits),
          "x: " + std::to_string(x),
          "y: " + std::to_string(y),
          "mode: " + std::to_string(mode),
          "header length: " + std::to_string(header),
          "trailer length: " + std::to_string(trailer),
          ""};
}

inline RunResult run(const TempDir& dir, const std::vector<std::string>& arguments) {
  return runProgram(KESTRIX_BINARY, arguments, dir.path());
}

// A 16 x 16 BMP of 16-bit pixels, 566 bytes, as a terrain editor exports it.
inline Bytes terrainBmp(int width = 16, int height = 16, int bits = 16) { return bmpFile(width, height, bits); }

// Each pair of names, in modes 1, 2 and 7, names one file twice: the run is
// refused with the same-name message, and a.bmp keeps its bytes.
inline void expectEveryPairRefusedAsTheSameFile(const TempDir& dir, const std::vector<std::vector<std::string>>& pairs,
                                                const Bytes& input) {
  for (const auto& names : pairs) {
    for (const char* mode : {"1", "2", "7"}) {
      const RunResult result = run(dir, {names[0], names[1], mode});
      EXPECT_EQ(result.exitStatus, 1) << names[0] << " " << names[1];
      EXPECT_EQ(result.lines, kBanner + Lines{"Input filename and output filename cannot be the same."})
          << names[0] << " " << names[1];
      EXPECT_EQ(readFile(dir.file("a.bmp")), input) << names[0] << " " << names[1];
    }
  }
}

}  // namespace kestrix::test
