#include <algorithm>
#include <cstring>

#include "engine/buffers.h"
#include "engine/engine.h"
#include "transforms/pixel_kernels.h"
#include "transforms/transforms.h"

namespace kestrix {
namespace {

// Input columns are gathered into output bands: as many columns as make a
// tile row about one page, the tile's rows padded so that they do not all
// fall into the same cache sets. Narrower rasters are read whole rows at a
// time, many rows to a read; their rows are too short to collide.
constexpr int64_t kTilePieceBytes = 4096;
constexpr int64_t kTileRowPadding = 64;
constexpr int64_t kShortestPiece = 512;
static_assert(kTilePieceBytes + 63 + kTileRowPadding + kPageSize <= kBandCapacity,
              "a tile row fits a worker's scratch");
static_assert(kLongestRow <= kWorkCapacity, "one output row fits the work buffer");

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

// Input columns per band, each an output row: as many as make a tile row
// about one page, as long as the band fits its share of the work capacity.
int64_t outputRowsPerBand(const RasterLayout& layout, int64_t bandCapacity) {
  const int64_t columns = std::min({static_cast<int64_t>(layout.width), bandCapacity / turnedRowBytes(layout),
                                    kTilePieceBytes / layout.bytesPerPixel});
  return std::max<int64_t>(columns, 1);
}

// Tiles of a whole number of the vector transpose's blocks of 8 rows, but
// where the raster has fewer rows than one tile holds.
int64_t rowsPerTile(const RasterLayout& layout, int64_t stride) {
  const int64_t fit = (kBandCapacity - kPageSize) / stride;
  const int64_t rows = fit >= 8 ? fit / 8 * 8 : fit;
  return std::min<int64_t>(layout.height, rows);
}

// One band, without workers; two halves, with one worker, so that its
// reads stay 2 KiB; two quarters with more, whose 1 KiB reads the workers
// share (docs/performance.md).
int64_t bandsInTheWorkCapacity(int workers) { return workers == 0 ? 1 : workers == 1 ? 2 : 4; }

// A function of the layout and the plan's workers alone, so that the
// buffers obtained for a plan and the turn made with it agree.
BandPlan planBands(const RasterLayout& layout, int workers) {
  BandPlan plan;
  plan.twoBands = workers > 0;
  plan.outputRowBytes = turnedRowBytes(layout);
  plan.bandColumns = outputRowsPerBand(layout, kWorkCapacity / bandsInTheWorkCapacity(workers));
  plan.bands = (layout.width + plan.bandColumns - 1) / plan.bandColumns;
  const int32_t bytes = layout.bytesPerPixel;
  const bool wholeRows = plan.bandColumns == layout.width && rowBytes(layout) < kShortestPiece;
  plan.stride = wholeRows ? storedRowBytes(layout) : (plan.bandColumns * bytes + 63) / 64 * 64 + kTileRowPadding;
  plan.tileRows = rowsPerTile(layout, plan.stride);
  plan.tiles = (layout.height + plan.tileRows - 1) / plan.tileRows;
  return plan;
}

int64_t bandBytes(const BandPlan& plan) { return plan.bandColumns * plan.outputRowBytes; }

// One band: output rows [firstOutputRow, + columns), at `bytes`.
struct Band {
  const RasterLayout* layout = nullptr;
  const BandPlan* plan = nullptr;
  int64_t firstOutputRow = 0;
  int64_t columns = 0;
  int64_t start = 0;  // its offset in the output
  uint8_t* bytes = nullptr;
};

Band bandOf(const RasterLayout& layout, const BandPlan& plan, int64_t index, uint8_t* buffer) {
  Band band;
  band.layout = &layout;
  band.plan = &plan;
  band.firstOutputRow = index * plan.bandColumns;
  band.columns = std::min(plan.bandColumns, layout.width - band.firstOutputRow);
  band.start = layout.headerLength + band.firstOutputRow * plan.outputRowBytes;
  band.bytes = placedFor(buffer, band.start);
  return band;
}

// Reads input rows [firstRow, firstRow + rows), columns [firstColumn,
// firstColumn + columns), into `tile` with rows `stride` bytes apart: whole
// rows, which lie one after the other in the file as the tile holds them,
// with one read; pieces of rows with a read each. The padding of the stride
// keeps each piece's address clear of the few bytes behind its file offset
// that slow the kernel's copy down.
bool readTile(Worker& worker, const RasterLayout& layout, uint8_t* tile, int64_t firstRow, int64_t rows,
              int64_t firstColumn, int64_t columns, int64_t stride) {
  const int64_t pieceBytes = columns * layout.bytesPerPixel;
  const int64_t start = pixelOffset(layout, firstRow, firstColumn);
  const int64_t rowStride = storedRowBytes(layout);
  if (stride == rowStride) return readForWorker(worker, tile, (rows - 1) * rowStride + pieceBytes, start);
  for (int64_t r = 0; r < rows; ++r) {
    if (!readForWorker(worker, tile + r * stride, pieceBytes, start + r * rowStride)) return false;
  }
  return true;
}

// Tile `t` of a band: read through the worker's scratch, turned into the
// band. Tiles fill disjoint parts of every output row.
bool fillTile(const void* context, Worker& worker, int64_t t) {
  const auto& band = *static_cast<const Band*>(context);
  const RasterLayout& layout = *band.layout;
  const BandPlan& plan = *band.plan;
  const int64_t firstColumn = layout.width - band.firstOutputRow - band.columns;
  const int64_t firstRow = t * plan.tileRows;
  const int64_t rows = std::min(plan.tileRows, static_cast<int64_t>(layout.height) - firstRow);
  uint8_t* tile = placedFor(worker.scratch, pixelOffset(layout, firstRow, firstColumn));
  if (!readTile(worker, layout, tile, firstRow, rows, firstColumn, band.columns, plan.stride)) return false;
  transposeTileReversed(tile, plan.stride, static_cast<int32_t>(rows), static_cast<int32_t>(band.columns),
                        band.bytes + firstRow * layout.bytesPerPixel, plan.outputRowBytes, layout.bytesPerPixel);
  return true;
}

// The tiles fill the pixels of each output row; its padding is zero bytes,
// put in just before the round that fills the band, as with one band
// buffer the band before may still be going out from the same buffer.
void startBand(Engine& engine, const Band& band) {
  const RasterLayout& layout = *band.layout;
  const int64_t stride = band.plan->outputRowBytes;
  const int64_t pixels = static_cast<int64_t>(layout.height) * layout.bytesPerPixel;
  for (int64_t row = 0; stride > pixels && row < band.columns; ++row) {
    std::memset(band.bytes + row * stride + pixels, 0, static_cast<size_t>(stride - pixels));
  }
  startParts(engine, {band.plan->tiles, fillTile, &band});
}

// A band goes out in writes of kBandTarget: ext4 gives one large write
// large pages, and clearing them costs more than the writes save
// (docs/performance.md). The pieces end on multiples of kBandTarget in the
// file, so that no page is split between two writes.
bool writeBand(Engine& engine, const Band& band) {
  const int64_t end = band.start + band.columns * band.plan->outputRowBytes;
  for (int64_t at = band.start; at < end;) {
    const int64_t next = std::min(end, (at / kBandTarget + 1) * kBandTarget);
    if (!writeOutput(engine, band.bytes + (at - band.start), next - at, at)) return false;
    at = next;
  }
  return true;
}

// With one band buffer each band is filled, then written. With two, band
// k + 1 is handed to the workers before band k is written, and its round
// is finished after the write, whatever the write did.
bool turnBands(Engine& engine, const RasterLayout& layout, const BandPlan& plan) {
  uint8_t* buffers[2] = {engine.work, engine.work + bandBytes(plan) + kPageSize};
  const int used = plan.twoBands ? 2 : 1;
  Band next = bandOf(layout, plan, 0, buffers[0]);
  startBand(engine, next);
  if (!finishParts(engine)) return false;
  for (int64_t index = 0; index < plan.bands; ++index) {
    const Band current = next;
    const bool more = index + 1 < plan.bands;
    if (more) next = bandOf(layout, plan, index + 1, buffers[(index + 1) % used]);
    if (more && used == 2) startBand(engine, next);
    const bool written = writeBand(engine, current);
    if (more && used == 2 && !finishParts(engine)) return false;
    if (!written) return false;
    if (more && used == 1) {
      startBand(engine, next);
      if (!finishParts(engine)) return false;
    }
  }
  return true;
}

bool quarterTurnWorthWorkers(const RasterLayout& layout) { return planBands(layout, 1).bands >= 2; }

// The bands, made once for the run's workers, and the buffers for them.
ModePlan quarterTurnPlan(const RasterLayout& layout, const EnginePlan& plan) {
  ModePlan modePlan;
  modePlan.bands = planBands(layout, plan.workers);
  const int64_t band = bandBytes(modePlan.bands);
  modePlan.buffers = {modePlan.bands.twoBands ? 2 * (band + kPageSize) : band, kBandCapacity, true};
  return modePlan;
}

// Output row i is input column W - 1 - i. The output is built in bands of
// whole output rows: a band gathers a group of input columns, tile by tile
// down the input, and goes out in large writes. The header follows the
// pixels, and the trailer follows the turned rows, which a .bmp pads.
bool quarterTurn(Engine& engine, const RasterLayout& layout, const HeaderRecords& records, const ModePlan& plan) {
  willRead(engine, layout.headerLength, layout.height * storedRowBytes(layout));
  if (!turnBands(engine, layout, plan.bands)) return false;
  if (!copyHeader(engine, layout)) return false;
  const int64_t turnedEnd = layout.headerLength + layout.width * turnedRowBytes(layout);
  if (!copyRegionTo(engine, layout.fileSize - layout.trailerLength, layout.trailerLength, turnedEnd)) return false;
  return swapHeaderDimensions(engine, layout, records);
}

}  // namespace

const ModeDescription kQuarterTurn = {quarterTurn, quarterTurnPlan, EngineUse::kParts, quarterTurnWorthWorkers};

}  // namespace kestrix
