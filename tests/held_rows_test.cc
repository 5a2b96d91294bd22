// A picture held whole in memory, rows top first, turned by every mode: its
// turned rows, top first, are those of the reference turn of the same
// picture stored as a .bmp stores it, bottom row first, read from the top.
#include "transforms/held_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "reference.h"
#include "test_files.h"

namespace kestrix {
namespace {

using test::Bytes;

// The rows of a raster in the other order.
Bytes rowsReversed(const Bytes& pixels, int64_t rowBytes) {
  Bytes reversed(pixels.size());
  const int64_t rows = static_cast<int64_t>(pixels.size()) / rowBytes;
  for (int64_t r = 0; r < rows; ++r) {
    std::copy(pixels.begin() + (rows - 1 - r) * rowBytes, pixels.begin() + (rows - r) * rowBytes,
              reversed.begin() + r * rowBytes);
  }
  return reversed;
}

TEST(HeldRowsTest, EveryModeTurnsThePictureAsItTurnsABmpOfIt) {
  const ModeDescription* kModes[] = {&kHalfTurn,           &kQuarterTurn,        &kDiagonalTopLeft, &kDiagonalTopRight,
                                     &kRotateAcrossCenter, &kMirrorAcrossCenter, &kMirrorEntire};
  const int32_t kSizes[][2] = {{1, 1}, {3, 5}, {8, 8}, {9, 7}, {17, 5}, {2, 19}, {300, 7}, {7, 300}, {520, 33}};
  for (int mode = 1; mode <= 7; ++mode) {
    for (const auto& size : kSizes) {
      for (int32_t bytes = 1; bytes <= 4; ++bytes) {
        const std::string what = "mode " + std::to_string(mode) + ", " + std::to_string(size[0]) + " x " +
                                 std::to_string(size[1]) + ", " + std::to_string(bytes) + " bytes";
        const int32_t width = size[0];
        const int32_t height = size[1];
        const Bytes pixels = test::seededBytes(static_cast<size_t>(width) * height * bytes, width * 7 + height);
        const test::Geometry geometry{width, height, bytes, 0, 0};
        // The reference turns the picture as a .bmp stores it, bottom row
        // first, and gives the turned rows stored so too.
        const int64_t rowBytes = int64_t{width} * bytes;
        const Bytes stored = test::referenceRun(mode, geometry, rowsReversed(pixels, rowBytes), false, false);
        const int64_t turnedRowBytes = (mode == 2 ? height : width) * int64_t{bytes};
        const Bytes expected = rowsReversed(stored, turnedRowBytes);
        // Rows packed, and rows a byte apart more (as a PNG's rows lie
        // after their filter types), the byte between them one no turned
        // row may hold.
        for (const int64_t gap : {0, 1}) {
          const int64_t stride = rowBytes + gap;
          Bytes held(static_cast<size_t>(stride * height), 0xEE);
          for (int64_t r = 0; r < height; ++r) {
            std::copy(pixels.begin() + r * rowBytes, pixels.begin() + (r + 1) * rowBytes, held.begin() + r * stride);
          }
          HeldTurn turn;
          ASSERT_TRUE(startHeldTurn(turn, *kModes[mode - 1], {held.data(), width, height, bytes, stride})) << what;
          ASSERT_EQ(turn.rowBytes, turnedRowBytes) << what;
          Bytes got;
          for (int64_t row = 0; row < turn.height; ++row) {
            const uint8_t* bytesOfRow = turnedRow(turn, row);
            got.insert(got.end(), bytesOfRow, bytesOfRow + turn.rowBytes);
          }
          endHeldTurn(turn);
          EXPECT_EQ(got, expected) << what << ", rows " << stride << " bytes apart";
        }
      }
    }
  }
}

// The quarter turn's rows asked for as an encoder of pieces asks for them:
// a few rows before each piece again, then the piece, with a band of a few
// rows: each row is the reference's, whatever row came before it.
TEST(HeldRowsTest, QuarterTurnRowsAskedFromAnyRowWithASmallBand) {
  const int32_t width = 45;
  const int32_t height = 7;
  for (int32_t bytes = 1; bytes <= 4; ++bytes) {
    const Bytes pixels = test::seededBytes(static_cast<size_t>(width) * height * bytes, 90u + bytes);
    const Bytes stored = test::referenceRun(2, test::Geometry{width, height, bytes, 0, 0},
                                            rowsReversed(pixels, int64_t{width} * bytes), false, false);
    const int64_t rowBytes = int64_t{height} * bytes;
    const Bytes expected = rowsReversed(stored, rowBytes);
    HeldTurn turn;
    ASSERT_TRUE(startHeldTurn(turn, kQuarterTurn, {pixels.data(), width, height, bytes, int64_t{width} * bytes}, 5));
    for (int64_t first = 0; first < width; first += 9) {
      for (int64_t row = std::max<int64_t>(0, first - 3); row < std::min<int64_t>(width, first + 9); ++row) {
        const uint8_t* got = turnedRow(turn, row);
        EXPECT_TRUE(std::equal(got, got + rowBytes, expected.begin() + row * rowBytes))
            << bytes << " bytes, row " << row << " of the piece from " << first;
      }
    }
    endHeldTurn(turn);
  }
}

}  // namespace
}  // namespace kestrix
