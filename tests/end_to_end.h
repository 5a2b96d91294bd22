// What the end-to-end tests share: the program's lines as the tests expect
// them, a run of the built binary, and a typical BMP heightmap.
#pragma once

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "driver/texts.h"
#include "test_files.h"

namespace kestrix::test {

using Lines = std::vector<std::string>;

inline Lines operator+(Lines first, const Lines& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

template <size_t N>
Lines linesOf(const char* const (&texts)[N]) {
  return Lines(std::begin(texts), std::end(texts));
}

inline const Lines kBanner = linesOf(texts::kBanner);
inline const Lines kComplete = {"", texts::kComplete};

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
      EXPECT_EQ(result.lines, kBanner + Lines{texts::kSameName}) << names[0] << " " << names[1];
      EXPECT_EQ(readFile(dir.file("a.bmp")), input) << names[0] << " " << names[1];
    }
  }
}

}  // namespace kestrix::test
