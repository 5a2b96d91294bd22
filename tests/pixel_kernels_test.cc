// The pixel kernels against the plainest loops, over every count and shape
// around their vector blocks' edges.
#include "transforms/pixel_kernels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "test_files.h"

namespace kestrix {
namespace {

// Every kernel this processor has, from the plainest on.
std::vector<VectorLevel> levelsHere() {
  std::vector<VectorLevel> levels;
  for (const VectorLevel level : {VectorLevel::kScalar, VectorLevel::kSse2, VectorLevel::kSsse3, VectorLevel::kAvx2}) {
    capVectorLevel(level);
    if (vectorLevel() == level) levels.push_back(level);
  }
  capVectorLevel(VectorLevel::kAvx2);
  return levels;
}

// Caps the kernels for one scope, and lifts the cap after it.
struct LevelCap {
  explicit LevelCap(VectorLevel level) { capVectorLevel(level); }
  ~LevelCap() { capVectorLevel(VectorLevel::kAvx2); }
  LevelCap(const LevelCap&) = delete;
  LevelCap& operator=(const LevelCap&) = delete;
};

TEST(ReversePixelsTest, MatchesPixelByPixelReversal) {
  for (const VectorLevel level : levelsHere()) {
    const LevelCap cap(level);
    for (int32_t bytes = 1; bytes <= 4; ++bytes) {
      for (int64_t count = 0; count <= 70; ++count) {
        const auto size = static_cast<size_t>(count * bytes);
        const test::Bytes source = test::seededBytes(size, static_cast<uint32_t>(count * 4 + bytes));
        test::Bytes expected(size);
        for (int64_t j = 0; j < count; ++j) {
          std::memcpy(expected.data() + j * bytes, source.data() + (count - 1 - j) * bytes, static_cast<size_t>(bytes));
        }
        test::Bytes destination(size + 8, 0xee);  // the bytes after the end must stay as they are
        reversePixels(source.data(), destination.data(), count, bytes);
        EXPECT_EQ(test::Bytes(destination.begin(), destination.begin() + static_cast<long>(size)), expected)
            << count << " pixels of " << bytes << " bytes, level " << static_cast<int>(level);
        EXPECT_EQ(test::Bytes(destination.begin() + static_cast<long>(size), destination.end()), test::Bytes(8, 0xee));
      }
    }
  }
}

TEST(TransposeTileReversedTest, MatchesPixelByPixelTranspose) {
  for (const VectorLevel level : levelsHere()) {
    const LevelCap cap(level);
    for (int32_t bytes = 1; bytes <= 4; ++bytes) {
      for (int32_t rows = 1; rows <= 19; ++rows) {
        for (int32_t columns = 1; columns <= 19; ++columns) {
          const int64_t tileStride = columns * bytes + 5;
          const int64_t outputStride = rows * bytes + 3;
          const test::Bytes tile = test::seededBytes(static_cast<size_t>(tileStride * rows), 77);
          test::Bytes expected(static_cast<size_t>(outputStride * columns), 0xee);
          for (int32_t k = 0; k < columns; ++k) {
            for (int32_t r = 0; r < rows; ++r) {
              std::memcpy(expected.data() + k * outputStride + r * bytes,
                          tile.data() + r * tileStride + (columns - 1 - k) * bytes, static_cast<size_t>(bytes));
            }
          }
          test::Bytes output(expected.size(), 0xee);
          transposeTileReversed(tile.data(), tileStride, rows, columns, output.data(), outputStride, bytes);
          EXPECT_EQ(output, expected) << rows << " x " << columns << " pixels of " << bytes << " bytes, level "
                                      << static_cast<int>(level);
        }
      }
    }
  }
}

// A pixel size the kernels do not know is a fault of the program: it ends
// the process at once rather than moving pixels of 4 bytes. (Not under
// Wine, whose processes a death test cannot start as Windows does.)
#if !defined(_WIN32)
TEST(PixelKernelsDeathTest, UnknownPixelSizeEndsTheProcess) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  test::Bytes source(40, 1);
  test::Bytes destination(40, 0);
  for (const int32_t bytes : {0, 5, 8}) {
    EXPECT_DEATH(reversePixels(source.data(), destination.data(), 4, bytes), "") << bytes;
    EXPECT_DEATH(transposeTileReversed(source.data(), 8, 2, 2, destination.data(), 8, bytes), "") << bytes;
  }
}
#endif

}  // namespace
}  // namespace kestrix
