#include "transforms/row_pairs.h"

#include <algorithm>
#include <cstring>

namespace kestrix {
namespace {

// Output rows are made in pairs from one band of input rows near the top
// and its mirror band near the bottom, so that the input is read once and
// the output written once. With an odd height the middle row is in both
// bands; it is made twice, the same, and written once. Band k holds the
// pairs from its top row `k * bandRows` on.
struct PairBands {
  const RasterLayout* layout = nullptr;
  int32_t pairs = 0;
  int64_t bandRows = 0;
};

int64_t bandsOf(const PairBands& bands) { return (bands.pairs + bands.bandRows - 1) / bands.bandRows; }
int32_t topOf(const PairBands& bands, int64_t band) { return static_cast<int32_t>(band * bands.bandRows); }
int32_t topEndOf(const PairBands& bands, int64_t band) {
  return static_cast<int32_t>(std::min<int64_t>(topOf(bands, band) + bands.bandRows, bands.pairs));
}

// Step 2k is band k's top rows, step 2k + 1 their mirror rows.
ReadStep pairStep(const void* context, int64_t index) {
  const auto& bands = *static_cast<const PairBands*>(context);
  const RasterLayout& layout = *bands.layout;
  const int64_t band = index / 2;
  const int32_t top = topOf(bands, band);
  const int32_t topEnd = topEndOf(bands, band);
  const int32_t first = index % 2 == 0 ? top : layout.height - topEnd;
  return {pixelOffset(layout, first, 0), (topEnd - top) * storedRowBytes(layout)};
}

void makeRow(PairRow build, const void* rule, const RasterLayout& layout, int32_t row, const uint8_t* own,
             const uint8_t* source, uint8_t* out) {
  build(rule, layout, row, own, source, out);
  const int64_t pixels = rowBytes(layout);
  std::memcpy(out + pixels, own + pixels, static_cast<size_t>(layout.rowPadding));
}

}  // namespace

bool movePairs(Engine& engine, const RasterLayout& layout, const PairRowRule& rule) {
  const int32_t height = layout.height;
  const int64_t rowLength = storedRowBytes(layout);
  const PairBands bands{&layout, (height + 1) / 2, rowsPerBand(rowLength)};
  beginSteps(engine, stepsOf(2 * bandsOf(bands), pairStep, bands, 2));
  if (!copyHeader(engine, layout)) return false;
  for (int64_t band = 0; band < bandsOf(bands); ++band) {
    const int32_t top = topOf(bands, band);
    const int32_t topEnd = topEndOf(bands, band);
    const int32_t bottom = height - topEnd;  // first row of the mirror band
    const int64_t rows = topEnd - top;
    const int64_t topOffset = pixelOffset(layout, top, 0);
    const int64_t bottomOffset = pixelOffset(layout, bottom, 0);
    const uint8_t* topBand = nextStep(engine);
    if (topBand == nullptr) return false;
    const uint8_t* bottomBand = nextStep(engine);
    if (bottomBand == nullptr) return false;
    uint8_t* topOut = placedFor(engine.work, topOffset);
    uint8_t* bottomOut = placedFor(engine.work + kBandCapacity, bottomOffset);
    for (int32_t k = 0; k < rows; ++k) {
      const uint8_t* topIn = topBand + k * rowLength;
      const uint8_t* bottomIn = bottomBand + (rows - 1 - k) * rowLength;
      makeRow(rule.build, &rule, layout, top + k, topIn, bottomIn, topOut + k * rowLength);
      makeRow(rule.build, &rule, layout, height - 1 - top - k, bottomIn, topIn, bottomOut + (rows - 1 - k) * rowLength);
    }
    if (!writeOutput(engine, topOut, rows * rowLength, topOffset)) return false;
    const int64_t skipped = std::max(bottom, topEnd) - bottom;
    const int64_t skippedBytes = skipped * rowLength;
    if (!writeOutput(engine, bottomOut + skippedBytes, rows * rowLength - skippedBytes, bottomOffset + skippedBytes)) {
      return false;
    }
  }
  return copyTrailer(engine, layout);
}

}  // namespace kestrix
