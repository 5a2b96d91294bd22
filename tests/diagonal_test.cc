// Where the diagonal of modes 3 and 4 falls on the pixel grid.
#include <gtest/gtest.h>

#include <vector>

#include "transforms/diagonal_geometry.h"

namespace kestrix {
namespace {

TEST(RoundHalfAwayTest, HalvesGoAwayFromZero) {
  const struct {
    double x;
    int32_t rounded;
  } kCases[] = {{2.5, 3}, {2.4999999, 2}, {3.0, 3}, {0.0, 0}, {-0.4, 0}, {-2.5, -3}, {1.5, 2}, {-1.49, -1}};
  for (const auto& item : kCases) EXPECT_EQ(roundHalfAway(item.x), item.rounded) << item.x;
}

TEST(DiagonalSlopeTest, IsHeldInSinglePrecision) {
  // 5/6 in single precision is a little below 5/6, so row 3 of a 6 x 7
  // raster lies just below 3.5.
  const float slope = computeDiagonalSlope(6, 7);
  EXPECT_EQ(slope, static_cast<float>(5.0 / 6.0));
  EXPECT_LT(static_cast<double>(slope), 5.0 / 6.0);
  EXPECT_EQ(computeDiagonalSlope(5, 1), 5.0f);
  EXPECT_EQ(computeDiagonalSlope(1, 4), 0.0f);
}

struct PositionCase {
  int32_t width;
  int32_t height;
  std::vector<int32_t> topLeft;   // p(r) of mode 3, every row
  std::vector<int32_t> topRight;  // p(r) of mode 4, every row but the last
};

const PositionCase kPositions[] = {
    {6, 7, {1, 2, 3, 3, 4, 5, 6}, {1, 1, 2, 3, 4, 5}},
    {3, 5, {1, 2, 2, 3, 3}, {1, 1, 2, 2}},
    {5, 3, {1, 3, 5}, {1, 3}},
    {4, 4, {1, 2, 3, 4}, {1, 2, 3}},
};

TEST(DiagonalPositionTest, MatchesTheWorkedExamples) {
  for (const auto& item : kPositions) {
    const float slope = computeDiagonalSlope(item.width, item.height);
    for (int32_t r = 0; r < item.height; ++r) {
      EXPECT_EQ(diagonalPositionTopLeft(slope, r), item.topLeft[static_cast<size_t>(r)])
          << item.width << " x " << item.height << " row " << r;
    }
    for (int32_t r = 0; r + 1 < item.height; ++r) {
      EXPECT_EQ(diagonalPositionTopRight(slope, r), item.topRight[static_cast<size_t>(r)])
          << item.width << " x " << item.height << " row " << r;
    }
  }
}

TEST(DiagonalPositionTest, LastRowOfModeThreeIsAlwaysTheWidth) {
  for (int32_t w : {1, 2, 3, 7, 100, 4097, 8191, 8192}) {
    for (int32_t h : {2, 3, 7, 100, 4095, 8191, 8192}) {
      EXPECT_EQ(diagonalPositionTopLeft(computeDiagonalSlope(w, h), h - 1), w) << w << " x " << h;
    }
  }
}

}  // namespace
}  // namespace kestrix
