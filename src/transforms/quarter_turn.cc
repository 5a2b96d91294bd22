#include <algorithm>
#include <cstring>

#include "engine/buffers.h"
#include "engine/engine.h"
#include "transforms/pixel_kernels.h"
#include "transforms/transforms.h"

namespace kestrix {
namespace {

// A band gathers input columns whose pieces of a row make about 512 bytes,
// a whole number of the vector transposes' blocks, and at most 256 of
// them: each step turns 8 input rows into 8 pixels of every output row of
// the band, whose lines stay in the first-level cache from one step to the
// next. A band is at most an eighth of the output, as the pages of a band
// taken for a small raster cost more than they save. The band's rows lie
// 64 bytes further apart than the output's, so that rows a power of two
// apart do not all fall into the same cache sets, and the address of each
// agrees with its file offset modulo 64, as the kernel copies fastest.
constexpr int64_t kBandPieceBytes = 512;
constexpr int64_t kMostBandRows = 256;
constexpr int64_t kBandsAtLeast = 8;

// An output row: the input's height in pixels, padded where the output is a
// .bmp.
int64_t turnedRowBytes(const RasterLayout& layout) {
  const int64_t pixels = static_cast<int64_t>(layout.height) * layout.bytesPerPixel;
  return layout.padsTurnedRows ? bmpRowBytes(pixels) : pixels;
}

// A V5 header's colour profile that lies after the pixels moves with the
// trailer, by as much as the file's length changed: its offset, kept in
// the header, moves with it. One between the header and the pixels stays.
bool moveBmpProfile(Engine& engine, const RasterLayout& layout, const HeaderRecords& records, int64_t shift) {
  constexpr int64_t kFieldsEnd = bmp::kV5ProfileDataAt + 4;
  if (bmpInfoHeaderSize(records.bmp) < static_cast<uint32_t>(bmp::kV5InfoSize) || layout.headerLength < kFieldsEnd) {
    return true;
  }
  uint8_t fields[kFieldsEnd - bmp::kV5CsTypeAt];
  const Failure failure = readExactly(engine.input, fields, sizeof fields, bmp::kV5CsTypeAt);
  if (failed(failure)) {
    engine.failure = failure;
    return false;
  }
  uint8_t* offsetField = fields + (bmp::kV5ProfileDataAt - bmp::kV5CsTypeAt);
  if (!bmpHasProfile(fields)) return true;
  const int64_t profile = bmp::kInfoHeaderAt + int64_t{littleEndianAt(offsetField)};
  const int64_t pixelsEnd = layout.fileSize - layout.trailerLength;
  if (profile < pixelsEnd) return true;
  putLittleEndianAt(offsetField, static_cast<uint32_t>(profile + shift - bmp::kInfoHeaderAt));
  return writeOutput(engine, offsetField, 4, bmp::kV5ProfileDataAt);
}

// Writes the layout's height and width, exchanged, into copies of the header
// records that the input's name marked, and those back to the start of the
// output. They never reach past the header: a header shorter than a record
// (given on the command line, for a raw file whose path holds ".tga") gets
// the record's first bytes, and the pixels after it stay as turned.
bool swapHeaderDimensions(Engine& engine, const RasterLayout& layout, HeaderRecords records) {
  if (records.markedBmp) {
    // A top-down file (negative height) stays top-down, so that it shows
    // turned, as a top-origin .tga does, not transposed.
    setBmpDimensions(records.bmp, layout.height, isTopDownBmp(records.bmp) ? -layout.width : layout.width);
    // Rows padded otherwise than the input's make a file of another length,
    // which the record says, and the pixel bytes with it.
    const int64_t pixels = layout.width * turnedRowBytes(layout);
    const int64_t length = layout.headerLength + pixels + layout.trailerLength;
    if (length != layout.fileSize) setBmpLengths(records.bmp, length, pixels);
    const int64_t count = std::min<int64_t>(kBmpHeaderLength, layout.headerLength);
    if (count > 0 && !writeOutput(engine, records.bmp.bytes, count, 0)) return false;
    if (length != layout.fileSize && !moveBmpProfile(engine, layout, records, length - layout.fileSize)) return false;
  }
  if (records.markedTga) {
    setTgaDimensions(records.tga, layout.height, layout.width);
    const int64_t count = std::min<int64_t>(kTgaHeaderLength, layout.headerLength);
    if (count > 0 && !writeOutput(engine, records.tga.bytes, count, 0)) return false;
  }
  return true;
}

// A function of the layout alone, so that the buffer obtained for a plan
// and the turn made with it agree.
BandPlan planBands(const RasterLayout& layout) {
  BandPlan plan;
  plan.outputRowBytes = turnedRowBytes(layout);
  plan.bandStride = plan.outputRowBytes + kQuarterBandRowPadding;
  plan.bandColumns = quarterTurnBandRows(layout, plan.bandStride);
  plan.bands = (layout.width + plan.bandColumns - 1) / plan.bandColumns;
  return plan;
}

int64_t bandBytes(const BandPlan& plan) { return plan.bandColumns * plan.bandStride; }

// One band: output rows [firstOutputRow, + columns), at `bytes`, filled
// from the input's pixels at `input` (row 0, column 0).
struct Band {
  const RasterLayout* layout = nullptr;
  const BandPlan* plan = nullptr;
  const uint8_t* input = nullptr;
  int64_t firstOutputRow = 0;
  int64_t columns = 0;
  int64_t start = 0;  // its offset in the output
  uint8_t* bytes = nullptr;
};

Band bandOf(const RasterLayout& layout, const BandPlan& plan, const uint8_t* input, int64_t index, uint8_t* buffer) {
  Band band;
  band.layout = &layout;
  band.plan = &plan;
  band.input = input;
  band.firstOutputRow = index * plan.bandColumns;
  band.columns = std::min(plan.bandColumns, layout.width - band.firstOutputRow);
  band.start = layout.headerLength + band.firstOutputRow * plan.outputRowBytes;
  band.bytes = placedFor(buffer, band.start);
  return band;
}

// The input's rows, a step of 8 at a time, each into the next pixels of
// every output row of the band; the padding of a .bmp's output rows is zero
// bytes, put in for each band, as each lies at its own place in the buffer
// (placedFor).
void fillBand(const Band& band) {
  const RasterLayout& layout = *band.layout;
  const BandPlan& plan = *band.plan;
  const int64_t pixels = static_cast<int64_t>(layout.height) * layout.bytesPerPixel;
  for (int64_t row = 0; plan.outputRowBytes > pixels && row < band.columns; ++row) {
    std::memset(band.bytes + row * plan.bandStride + pixels, 0, static_cast<size_t>(plan.outputRowBytes - pixels));
  }
  const int64_t firstColumn = layout.width - band.firstOutputRow - band.columns;
  transposeColumns(band.input, storedRowBytes(layout), layout.height, firstColumn, band.columns, band.bytes,
                   plan.bandStride, layout.bytesPerPixel);
}

// A band goes out in writes of about kBandTarget, whole rows each.
bool writeBand(Engine& engine, const Band& band) {
  const BandPlan& plan = *band.plan;
  const int64_t rowsPerWrite = rowsPerBand(plan.outputRowBytes);
  for (int64_t row = 0; row < band.columns; row += rowsPerWrite) {
    const int64_t rows = std::min(rowsPerWrite, band.columns - row);
    if (!writeRows(engine, band.bytes + row * plan.bandStride, plan.outputRowBytes, plan.bandStride, rows,
                   band.start + row * plan.outputRowBytes)) {
      return false;
    }
  }
  return true;
}

// Each band is filled, then written, while the input held is intact.
bool turnBands(Engine& engine, const RasterLayout& layout, const BandPlan& plan, const uint8_t* input) {
  for (int64_t index = 0; index < plan.bands; ++index) {
    const Band band = bandOf(layout, plan, input, index, engine.work);
    fillBand(band);
    if (!heldInputIntact(engine) || !writeBand(engine, band)) return false;
  }
  return true;
}

// The bands, made once, the buffer for them, and the input's pixels held.
ModePlan quarterTurnPlan(const RasterLayout& layout, const EnginePlan& /*plan*/) {
  ModePlan modePlan;
  modePlan.bands = planBands(layout);
  modePlan.buffers = {bandBytes(modePlan.bands), true, layout.headerLength, layout.height * storedRowBytes(layout)};
  return modePlan;
}

// Output row i is input column W - 1 - i. The input's pixels are held in
// memory, mapped where the system can; the output is built in bands of
// whole output rows, a band a group of input columns, and goes out in
// large writes. The header follows the pixels, and the trailer follows the
// turned rows, which a .bmp pads.
bool quarterTurn(Engine& engine, const RasterLayout& layout, const HeaderRecords& records, const ModePlan& plan) {
  const uint8_t* input = heldInput(engine);
  if (input == nullptr) return false;
  if (!turnBands(engine, layout, plan.bands, input)) return false;
  if (!copyHeader(engine, layout)) return false;
  const int64_t turnedEnd = layout.headerLength + layout.width * turnedRowBytes(layout);
  if (!copyRegionTo(engine, layout.fileSize - layout.trailerLength, layout.trailerLength, turnedEnd)) return false;
  return swapHeaderDimensions(engine, layout, records);
}

}  // namespace

// Input columns per band, each an output row, in whole blocks of 8 where
// there are more than 8.
int64_t quarterTurnBandRows(const RasterLayout& layout, int64_t bandStride) {
  const int64_t output = layout.width * turnedRowBytes(layout);
  const int64_t columns =
      std::min({kBandPieceBytes / layout.bytesPerPixel, kMostBandRows, output / kBandsAtLeast / bandStride});
  return std::min<int64_t>(layout.width, std::max<int64_t>(columns / 8 * 8, 8));
}

const ModeDescription kQuarterTurn = {quarterTurn, quarterTurnPlan, EngineUse::kHeldInput};

}  // namespace kestrix
