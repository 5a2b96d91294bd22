#include <algorithm>

#include "raster/buffers.h"
#include "raster/transfer.h"
#include "transforms/pixel_kernels.h"
#include "transforms/transforms.h"

namespace kestrix {
namespace {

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

// Reads input rows [firstRow, firstRow + rows), columns [firstColumn,
// firstColumn + columns), into `tile` with rows `stride` bytes apart: whole
// rows, which lie one after the other in the file, with one read; pieces of
// rows with a read each. The padding of the stride keeps each piece's
// address clear of the few bytes behind its file offset that slow the
// kernel's copy down.
bool readTile(int input, const RasterLayout& layout, uint8_t* tile, int64_t firstRow, int64_t rows, int64_t firstColumn,
              int64_t columns, int64_t stride) {
  const int64_t pieceBytes = columns * layout.bytesPerPixel;
  const int64_t start = pixelOffset(layout, layout.width, firstRow, firstColumn);
  if (stride == pieceBytes) return readInput(input, tile, rows * pieceBytes, start);
  for (int64_t r = 0; r < rows; ++r) {
    if (!readInput(input, tile + r * stride, pieceBytes, start + r * rowBytes(layout))) return false;
  }
  return true;
}

// Input columns per band, each an output row: as many as make a tile row
// about one page, as long as the band fits the work capacity.
int64_t outputRowsPerBand(const RasterLayout& layout) {
  const int64_t outputRowBytes = static_cast<int64_t>(layout.height) * layout.bytesPerPixel;
  const int64_t columns = std::min(
      {static_cast<int64_t>(layout.width), kWorkCapacity / outputRowBytes, kTilePieceBytes / layout.bytesPerPixel});
  return std::max<int64_t>(columns, 1);
}

}  // namespace

BufferSizes quarterTurnBuffers(const RasterLayout& layout) {
  return {0, outputRowsPerBand(layout) * layout.height * layout.bytesPerPixel};
}

// Output row i is input column W - 1 - i. The output is built in bands of
// whole output rows in workBuffer: a band gathers a group of input columns,
// tile by tile down the input, and goes out with one write.
bool quarterTurn(int input, int output, const RasterLayout& layout, const HeaderRecords& records) {
  const int64_t width = layout.width;
  const int64_t height = layout.height;
  const int32_t bytes = layout.bytesPerPixel;
  const int64_t outputRowBytes = height * bytes;

  const int64_t bandColumns = outputRowsPerBand(layout);
  const bool wholeRows = bandColumns == width && rowBytes(layout) < kShortestPiece;
  const int64_t stride = wholeRows ? rowBytes(layout) : (bandColumns * bytes + 63) / 64 * 64 + kTileRowPadding;
  const int64_t tileRows = std::min(height, (kBandCapacity - kPageSize) / stride);

  if (!copyHeader(input, output, layout)) return false;
  for (int64_t firstOutputRow = 0; firstOutputRow < width; firstOutputRow += bandColumns) {
    const int64_t columns = std::min(bandColumns, width - firstOutputRow);
    const int64_t firstColumn = width - firstOutputRow - columns;
    const int64_t start = layout.headerLength + firstOutputRow * outputRowBytes;
    uint8_t* band = placedFor(workBuffer, start);
    ReadAhead hinted;  // each band reads every row, top to bottom
    for (int64_t firstRow = 0; firstRow < height; firstRow += tileRows) {
      readAheadUpwards(input, hinted, pixelOffset(layout, width, firstRow, 0), pixelOffset(layout, width, height, 0));
      const int64_t rows = std::min(tileRows, height - firstRow);
      uint8_t* tile = placedFor(readBuffer, pixelOffset(layout, width, firstRow, firstColumn));
      if (!readTile(input, layout, tile, firstRow, rows, firstColumn, columns, stride)) return false;
      transposeTileReversed(tile, stride, static_cast<int32_t>(rows), static_cast<int32_t>(columns),
                            band + firstRow * bytes, outputRowBytes, bytes);
    }
    if (!writeOutput(output, band, columns * outputRowBytes, start)) return false;
  }
  if (!copyTrailer(input, output, layout)) return false;
  return swapHeaderDimensions(output, layout, records);
}

}  // namespace kestrix
