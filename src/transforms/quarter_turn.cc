#include <algorithm>

#include "platform/platform.h"
#include "raster/buffers.h"
#include "raster/transfer.h"
#include "transforms/pixel_kernels.h"
#include "transforms/transforms.h"

namespace kestrix {
namespace {

// Readers beside the writing thread, where there are at least
// kFewestProcessors for them. Filling a band takes its readers longer than
// writing it takes the writer: with four readers the writer waited 25 of
// the turn's 60 ms for them (8192 x 8192, 16-bit, ext4), with eight about
// none, and eight were the fastest on four, six, ten and fifteen processors.
// On two they gain nothing over one thread.
constexpr int kMostReaders = 8;
constexpr int kFewestProcessors = 4;

// Writes the layout's height and width, exchanged, into copies of the header
// records that the input's name marked, and those back to the start of the
// output. They never reach past the end of the file.
bool swapHeaderDimensions(int output, const RasterLayout& layout, HeaderRecords records) {
  if (records.markedBmp) {
    setBmpDimensions(records.bmp, layout.height, layout.width);
    const int64_t count = std::min<int64_t>(kBmpHeaderLength, layout.fileSize);
    if (!writeOutput(output, records.bmp.bytes, count, 0)) return false;
  }
  if (records.markedTga) {
    setTgaDimensions(records.tga, layout.height, layout.width);
    const int64_t count = std::min<int64_t>(kTgaHeaderLength, layout.fileSize);
    if (!writeOutput(output, records.tga.bytes, count, 0)) return false;
  }
  return true;
}

// How the quarter turn cuts the raster: bands of whole output rows, each
// gathered from tiles of input rows. Readers on other threads fill the next
// band while this thread writes the one before; each has a band buffer of
// its own, as each reader has a tile buffer.
struct BandPlan {
  int64_t bandColumns = 0;  // input columns, that is output rows, per band
  int64_t bands = 0;
  int64_t stride = 0;  // bytes between tile rows
  int64_t tileRows = 0;
  int64_t tiles = 0;  // per band
  int readers = 1;    // 1: everything on this thread, one band buffer
};

// Input columns per band, each an output row: as many as make a tile row
// about one page, as long as the band fits its share of the work capacity.
int64_t outputRowsPerBand(const RasterLayout& layout, int64_t bandCapacity) {
  const int64_t outputRowBytes = static_cast<int64_t>(layout.height) * layout.bytesPerPixel;
  const int64_t columns = std::min(
      {static_cast<int64_t>(layout.width), bandCapacity / outputRowBytes, kTilePieceBytes / layout.bytesPerPixel});
  return std::max<int64_t>(columns, 1);
}

// Readers pay only when there are bands to overlap and enough to read.
constexpr int64_t kFewestBytesForReaders = int64_t{4} * 1024 * 1024;

BandPlan planBands(const RasterLayout& layout) {
  BandPlan plan;
  const int readers = processorsForThreads() >= kFewestProcessors ? kMostReaders : 1;
  plan.readers = readers > 1 && pixelBytes(layout) >= kFewestBytesForReaders ? readers : 1;
  plan.bandColumns = outputRowsPerBand(layout, plan.readers > 1 ? kWorkCapacity / 4 : kWorkCapacity);
  plan.bands = (layout.width + plan.bandColumns - 1) / plan.bandColumns;
  if (plan.bands < 2) plan.readers = 1;
  const int32_t bytes = layout.bytesPerPixel;
  const bool wholeRows = plan.bandColumns == layout.width && rowBytes(layout) < kShortestPiece;
  plan.stride = wholeRows ? rowBytes(layout) : (plan.bandColumns * bytes + 63) / 64 * 64 + kTileRowPadding;
  plan.tileRows = std::min<int64_t>(layout.height, (kBandCapacity - kPageSize) / plan.stride);
  plan.tiles = (layout.height + plan.tileRows - 1) / plan.tileRows;
  return plan;
}

int64_t bandBytes(const RasterLayout& layout, const BandPlan& plan) {
  return plan.bandColumns * layout.height * layout.bytesPerPixel;
}

// Reads input rows [firstRow, firstRow + rows), columns [firstColumn,
// firstColumn + columns), into `tile` with rows `stride` bytes apart: whole
// rows, which lie one after the other in the file, with one read; pieces of
// rows with a read each. The padding of the stride keeps each piece's
// address clear of the few bytes behind its file offset that slow the
// kernel's copy down.
bool readTile(int input, const RasterLayout& layout, uint8_t* tile, int64_t firstRow, int64_t rows, int64_t firstColumn,
              int64_t columns, int64_t stride, KeptFailure& failure) {
  const int64_t pieceBytes = columns * layout.bytesPerPixel;
  const int64_t start = pixelOffset(layout, layout.width, firstRow, firstColumn);
  if (stride == pieceBytes) return readQuietly(input, tile, rows * pieceBytes, start, failure);
  for (int64_t r = 0; r < rows; ++r) {
    if (!readQuietly(input, tile + r * stride, pieceBytes, start + r * rowBytes(layout), failure)) return false;
  }
  return true;
}

// One band: output rows [firstOutputRow, + bandColumns), at `band`.
struct Band {
  int64_t firstOutputRow = 0;
  int64_t columns = 0;
  int64_t start = 0;  // its offset in the output
  uint8_t* bytes = nullptr;
};

Band bandOf(const RasterLayout& layout, const BandPlan& plan, int64_t index, uint8_t* buffer) {
  Band band;
  band.firstOutputRow = index * plan.bandColumns;
  band.columns = std::min(plan.bandColumns, layout.width - band.firstOutputRow);
  band.start = layout.headerLength + band.firstOutputRow * layout.height * layout.bytesPerPixel;
  band.bytes = placedFor(buffer, band.start);
  return band;
}

// Tiles first, first + step, ... of a band: read through `tileBuffer`,
// turned into the band. Tiles fill disjoint parts of every output row, so
// readers with different `first` never touch the same bytes.
bool fillTiles(int input, const RasterLayout& layout, const BandPlan& plan, const Band& band, uint8_t* tileBuffer,
               int64_t first, int64_t step, KeptFailure& failure) {
  const int64_t firstColumn = layout.width - band.firstOutputRow - band.columns;
  for (int64_t t = first; t < plan.tiles; t += step) {
    const int64_t firstRow = t * plan.tileRows;
    const int64_t rows = std::min(plan.tileRows, static_cast<int64_t>(layout.height) - firstRow);
    uint8_t* tile = placedFor(tileBuffer, pixelOffset(layout, layout.width, firstRow, firstColumn));
    if (!readTile(input, layout, tile, firstRow, rows, firstColumn, band.columns, plan.stride, failure)) return false;
    transposeTileReversed(tile, plan.stride, static_cast<int32_t>(rows), static_cast<int32_t>(band.columns),
                          band.bytes + firstRow * layout.bytesPerPixel,
                          static_cast<int64_t>(layout.height) * layout.bytesPerPixel, layout.bytesPerPixel);
  }
  return true;
}

// A band goes out in writes of kBandTarget: ext4 gives one large write
// large pages, and clearing them took half the quarter turn's time here (a
// band in one write: 1.41 times cp on ext4; in half-megabyte writes: 1.18).
// The pieces end on multiples of kBandTarget in the file, so that no page
// is split between two writes.
bool writeBand(int output, const RasterLayout& layout, const Band& band) {
  const int64_t end = band.start + band.columns * layout.height * layout.bytesPerPixel;
  for (int64_t at = band.start; at < end;) {
    const int64_t next = std::min(end, (at / kBandTarget + 1) * kBandTarget);
    if (!writeOutput(output, band.bytes + (at - band.start), next - at, at)) return false;
    at = next;
  }
  return true;
}

// All on this thread: each band filled, then written.
bool turnOnThisThread(int input, int output, const RasterLayout& layout, const BandPlan& plan) {
  for (int64_t index = 0; index < plan.bands; ++index) {
    const Band band = bandOf(layout, plan, index, workBuffer);
    KeptFailure failure;
    if (!fillTiles(input, layout, plan, band, readBuffer, 0, 1, failure)) return reportKeptFailure(failure);
    if (!writeBand(output, layout, band)) return false;
  }
  return true;
}

// One reader's share of a band: tiles first, first + step, ... through its
// own tile buffer; what it met is kept until it has been joined.
struct ReaderJob {
  const RasterLayout* layout = nullptr;
  const BandPlan* plan = nullptr;
  uint8_t* tileBuffer = nullptr;
  int64_t first = 0;
  Thread thread;
  Band band;
  KeptFailure failure;
  int input = -1;
  bool onThread = false;
};

void readShare(void* argument) {
  auto* job = static_cast<ReaderJob*>(argument);
  fillTiles(job->input, *job->layout, *job->plan, job->band, job->tileBuffer, job->first, job->plan->readers,
            job->failure);
}

// Starts the readers of `band`; a reader the system gives no thread for
// does its share here and now.
void startReaders(ReaderJob (&jobs)[kMostReaders], const int (&inputs)[kMostReaders], int input,
                  const RasterLayout& layout, const BandPlan& plan, const Band& band) {
  for (int r = 0; r < plan.readers; ++r) {
    ReaderJob& job = jobs[r];
    job.input = inputs[r] >= 0 ? inputs[r] : input;
    job.layout = &layout;
    job.plan = &plan;
    job.band = band;
    job.tileBuffer = mirrorBuffer + r * kBandCapacity;
    job.first = r;
    job.failure = KeptFailure{};
    job.onThread = startThread(job.thread, readShare, &job);
    if (!job.onThread) readShare(&job);
  }
}

// Joins them; the first failure one of them kept, or nullptr.
const KeptFailure* joinReaders(ReaderJob (&jobs)[kMostReaders], const BandPlan& plan) {
  for (int r = 0; r < plan.readers; ++r) {
    if (jobs[r].onThread) joinThread(jobs[r].thread);
    jobs[r].onThread = false;
  }
  for (int r = 0; r < plan.readers; ++r) {
    if (jobs[r].failure.failed) return &jobs[r].failure;
  }
  return nullptr;
}

// Readers fill band k + 1 into one buffer while this thread writes band k
// from the other.
bool turnWithReaders(int input, int output, const RasterLayout& layout, const BandPlan& plan) {
  uint8_t* buffers[2] = {workBuffer, workBuffer + bandBytes(layout, plan) + kPageSize};
  // Each reader reads through a descriptor of its own where it can.
  int inputs[kMostReaders];
  for (int r = 0; r < plan.readers; ++r) inputs[r] = reopenForReading(input);
  ReaderJob jobs[kMostReaders];
  startReaders(jobs, inputs, input, layout, plan, bandOf(layout, plan, 0, buffers[0]));
  const KeptFailure* failure = joinReaders(jobs, plan);
  bool turned = failure == nullptr || reportKeptFailure(*failure);
  for (int64_t index = 0; turned && index < plan.bands; ++index) {
    const Band current = bandOf(layout, plan, index, buffers[index % 2]);
    const bool more = index + 1 < plan.bands;
    if (more)
      startReaders(jobs, inputs, input, layout, plan, bandOf(layout, plan, index + 1, buffers[(index + 1) % 2]));
    turned = writeBand(output, layout, current);
    // The readers are joined whatever the write did; after a failed write,
    // which is reported, what they met is not.
    failure = more ? joinReaders(jobs, plan) : nullptr;
    if (turned && failure != nullptr) turned = reportKeptFailure(*failure);
  }
  for (int r = 0; r < plan.readers; ++r) {
    if (inputs[r] >= 0) closeFile(inputs[r]);
  }
  return turned;
}

}  // namespace

// Each band reads every row, from the first to the last: the area is read
// as many times as there are bands, from the disk at most once, and all of
// it before the first band is done.
ReadOrder quarterTurnReads(const RasterLayout& layout) {
  return {{layout.headerLength, pixelOffset(layout, layout.width, layout.height, 0)}, {}, true};
}

BufferSizes quarterTurnBuffers(const RasterLayout& layout) {
  const BandPlan plan = planBands(layout);
  if (plan.readers == 1) return {0, bandBytes(layout, plan), true};
  return {plan.readers * kBandCapacity, 2 * (bandBytes(layout, plan) + kPageSize), true};
}

// Output row i is input column W - 1 - i. The output is built in bands of
// whole output rows: a band gathers a group of input columns, tile by tile
// down the input, and goes out with one write. The header follows the
// pixels, so that the first band is read while the output is emptied.
bool quarterTurn(int input, int output, const RasterLayout& layout, const HeaderRecords& records) {
  const BandPlan plan = planBands(layout);
  const bool turned =
      plan.readers == 1 ? turnOnThisThread(input, output, layout, plan) : turnWithReaders(input, output, layout, plan);
  if (!turned) return false;
  if (!copyHeader(input, output, layout)) return false;
  if (!copyTrailer(input, output, layout)) return false;
  return swapHeaderDimensions(output, layout, records);
}

}  // namespace kestrix
