#include "raster/png_encoder.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "raster/deflate_coder.h"
#include "raster/png_chunks.h"
#include "raster/png_format.h"

namespace kestrix {
namespace {

constexpr int kFilters = png::kFilters;
// deflate's window: what a piece is primed with.
constexpr int64_t kWindow = 32768;
// A piece is about a megabyte of filtered rows: enough pieces for eight
// processors on a map of a few megabytes, each long enough that priming it
// with the rows before costs a few percent.
constexpr int64_t kPieceTarget = int64_t{1024} * 1024;
constexpr int64_t kChunkDataAt = png::kChunkLengthBytes + png::kChunkTypeBytes;

// A piece's trial deflates about this share of its rows, at least one
// row, filtered against the row above it.
constexpr int64_t kSampleShare = 64;
constexpr int64_t kLeastSampleRows = 1;
// Matches with the filters chosen per row that make no fewer than this
// share of the bytes coded alone tell that matches do not pay here.
constexpr int64_t kMatchesPayPercent = 97;
// The rows a trial codes of a piece of `rows` rows.
int64_t sampleRowsOf(int64_t rows) { return std::min(rows, std::max(kLeastSampleRows, rows / kSampleShare)); }
// A piece estimated to compress to under this share of its rows is
// sampled again at this many places of this many times the rows, coded
// together: a few rows alone fit a Huffman code better than the whole
// piece does, and give the matches less to reach back to (on flat ground
// with noise, zlib's level 4 made of 8 rows an estimate 27 % over what the
// piece made, of 64 rows 5 %; kestrix's coder of one row 23 % under, of 56
// rows 1 % under).
constexpr int64_t kFewBytesShare = 16;
constexpr int64_t kContenderPercent = 140;
constexpr int64_t kSpreadSamples = 2;
constexpr int64_t kSpreadRows = 4;
// No filter's rows are in the piece's buffer yet.
constexpr int kNoFilterHeld = -2;
// What kestrix's coder puts in a block, about: 64 KiB of bytes coded
// alone, 32768 symbols with matches (about as many bytes).
constexpr int64_t kBlockBytes = 65536;
// A whole estimated within this share of the budget meets it: a piece
// comes out a little smaller than its sample, primed with the rows before.
constexpr int64_t kBudgetPercent = 102;

inline uint32_t magnitude(uint8_t value) {
  return static_cast<uint32_t>(std::abs(static_cast<int32_t>(static_cast<int8_t>(value))));
}

int64_t filteredRowBytes(const PngImageRows& rows) { return rows.rowBytes + 1; }

// Filters `row` against the encoder's previous row, keeps it as the next
// one's previous, and returns the filtered row: by the compression's
// filter, or by each of the five and the one whose bytes sum smallest.
const uint8_t* filterRow(PngEncoder& encoder, const uint8_t* row) {
  const int64_t filtered = filteredRowBytes(encoder.rows);
  const int64_t bytes = encoder.rows.rowBytes;
  const int64_t step = encoder.rows.bytesPerPixel;
  int best = encoder.compression.filter;
  if (best == kFilterChosenPerRow) {
    uint32_t smallest = UINT32_MAX;
    for (int type = 0; type < kFilters; ++type) {
      const uint32_t sum = filterPngRow(type, row, encoder.previous, bytes, step, encoder.candidates + type * filtered);
      if (sum < smallest) {
        smallest = sum;
        best = type;
      }
    }
  } else {
    filterPngRow(best, row, encoder.previous, bytes, step, encoder.candidates + best * filtered);
  }
  std::memcpy(encoder.previous, row, static_cast<size_t>(bytes));
  return encoder.candidates + best * filtered;
}

void frameChunk(uint8_t* chunk, int64_t dataBytes) {
  png::putBigEndianAt(chunk, static_cast<uint32_t>(dataBytes));
  png::putBigEndianAt(chunk + png::kChunkLengthBytes, png::kImageData);
  putChunkCrc(chunk, static_cast<uint32_t>(dataBytes));
}

// Deflates `count` filtered bytes at `bytes`, after the `behind` bytes
// before them, into the chunk's data, with the encoder's coder; the bytes
// made, or -1 where zlib failed (the chunk's capacity holds any piece).
// With `framing`, how many of the bytes are the blocks' framing, where the
// coder is kestrix's (0 for zlib's).
int64_t deflatePiece(PngEncoder& encoder, const uint8_t* bytes, int64_t behind, int64_t count, bool last,
                     int64_t* framing = nullptr) {
  uint8_t* out = encoder.chunk + kChunkDataAt;
  const PngCoder coder = encoder.compression.coder;
  if (framing != nullptr) *framing = 0;
  if (coder != PngCoder::kZlib) {
    const DeflateWay way = coder == PngCoder::kMatches ? DeflateWay::kMatches : DeflateWay::kBytesAlone;
    return writeDeflateBlocks(way, bytes, behind, count, last, encoder.coder, out, framing);
  }
  if (deflateReset(&encoder.zlib) != Z_OK) return -1;
  const int64_t primed = std::min(behind, kWindow);
  if (primed > 0 && deflateSetDictionary(&encoder.zlib, bytes - primed, static_cast<uInt>(primed)) != Z_OK) return -1;
  encoder.zlib.next_in = const_cast<Bytef*>(bytes);
  encoder.zlib.avail_in = static_cast<uInt>(count);
  encoder.zlib.next_out = out;
  encoder.zlib.avail_out = static_cast<uInt>(encoder.pieces.chunkCapacity - png::kChunkFraming);
  // A piece before the last ends on a byte boundary, without ending the
  // stream, so that the next follows it as if deflated after it.
  const int status = deflate(&encoder.zlib, last ? Z_FINISH : Z_SYNC_FLUSH);
  const bool ended = last ? status == Z_STREAM_END : status == Z_OK;
  if (!ended || encoder.zlib.avail_in != 0 || encoder.zlib.avail_out == 0) return -1;
  return static_cast<int64_t>(encoder.zlib.total_out);
}

}  // namespace

// Filter `type` of `row` against `previous` (zeros above the first row)
// into `out`, its type byte first; returns the sum of its bytes taken as
// signed, which the choice per row goes by (a row of 8192 x 4 bytes sums
// within 32 bits). A loop of its own for each filter, which the compiler
// makes vector code of. The first pixel has nothing to its left: sub is
// none there, average halves the row above, Paeth is up.
uint32_t filterPngRow(int type, const uint8_t* row, const uint8_t* previous, int64_t bytes, int64_t step,
                      uint8_t* out) {
  out[0] = static_cast<uint8_t>(type);
  uint8_t* to = out + 1;
  const int64_t first = std::min(step, bytes);
  switch (type) {
    case png::kFilterNone:
      for (int64_t i = 0; i < bytes; ++i) to[i] = row[i];
      break;
    case png::kFilterSub:
      for (int64_t i = 0; i < first; ++i) to[i] = row[i];
      for (int64_t i = first; i < bytes; ++i) to[i] = static_cast<uint8_t>(row[i] - row[i - step]);
      break;
    case png::kFilterUp:
      for (int64_t i = 0; i < bytes; ++i) to[i] = static_cast<uint8_t>(row[i] - previous[i]);
      break;
    case png::kFilterAverage:
      for (int64_t i = 0; i < first; ++i) to[i] = static_cast<uint8_t>(row[i] - (previous[i] >> 1));
      for (int64_t i = first; i < bytes; ++i) {
        to[i] = static_cast<uint8_t>(row[i] - ((static_cast<uint32_t>(row[i - step]) + previous[i]) >> 1));
      }
      break;
    default:
      for (int64_t i = 0; i < first; ++i) to[i] = static_cast<uint8_t>(row[i] - previous[i]);
      // Paeth's predictor in 16-bit values, which the compiler makes vector
      // code of (eight pixels' bytes at once; in int it did not).
      for (int64_t i = first; i < bytes; ++i) {
        const int16_t left = row[i - step];
        const int16_t up = previous[i];
        const int16_t upLeft = previous[i - step];
        const auto toLeft = static_cast<int16_t>(std::abs(up - upLeft));
        const auto toUp = static_cast<int16_t>(std::abs(left - upLeft));
        const auto toUpLeft = static_cast<int16_t>(std::abs(left + up - 2 * upLeft));
        const int16_t predictor = toLeft <= toUp && toLeft <= toUpLeft ? left : toUp <= toUpLeft ? up : upLeft;
        to[i] = static_cast<uint8_t>(row[i] - predictor);
      }
      break;
  }
  uint32_t sum = 0;
  for (int64_t i = 0; i < bytes; ++i) sum += magnitude(to[i]);
  return sum;
}

PngPieces planPngPieces(const PngImageRows& rows) {
  PngPieces pieces;
  const int64_t filtered = filteredRowBytes(rows);
  pieces.rowsPerPiece = std::max<int64_t>(1, kPieceTarget / filtered);
  pieces.count = rows.count == 0 ? 0 : (rows.count + pieces.rowsPerPiece - 1) / pieces.rowsPerPiece;
  pieces.contextRows = (kWindow + filtered - 1) / filtered;
  // deflate grows bytes that do not compress by 5 bytes a stored block of
  // up to 64 KiB at most, and ends a piece with at most a few more.
  const int64_t data = pieces.rowsPerPiece * filtered;
  pieces.chunkCapacity = png::kChunkFraming + std::max(data + data / 1024 + 1024, deflateBlocksBound(data));
  return pieces;
}

int64_t pngEncoderBytes(const PngImageRows& rows, const PngPieces& pieces) {
  const int64_t filtered = filteredRowBytes(rows);
  // The coder's tables of 32-bit places come first, and each encoder's
  // memory follows another's at a multiple of 64 bytes.
  const int64_t bytes = deflateCoderBytes() + rows.rowBytes + kFilters * filtered +
                        (pieces.contextRows + pieces.rowsPerPiece) * filtered + pieces.chunkCapacity +
                        kSpreadSamples * (kSpreadRows * sampleRowsOf(pieces.rowsPerPiece) + 2) * rows.rowBytes;
  return (bytes + 63) / 64 * 64;
}

bool startPngEncoder(PngEncoder& encoder, const PngImageRows& rows, const PngPieces& pieces,
                     const PngCompression& compression, uint8_t* memory) {
  encoder = PngEncoder{};
  encoder.rows = rows;
  encoder.pieces = pieces;
  encoder.memory = memory;
  const int64_t filtered = filteredRowBytes(rows);
  encoder.coder = memory;
  encoder.previous = encoder.coder + deflateCoderBytes();
  encoder.candidates = encoder.previous + rows.rowBytes;
  encoder.context = encoder.candidates + kFilters * filtered;
  encoder.pieceRows = encoder.context + pieces.contextRows * filtered;
  encoder.chunk = encoder.pieceRows + pieces.rowsPerPiece * filtered;
  encoder.samples = encoder.chunk + pieces.chunkCapacity;
  // Raw deflate: the pieces make one stream, whose header and check value
  // are put around them.
  constexpr int kRawWindowBits = -15;
  constexpr int kMemoryLevel = 8;
  encoder.compression = compression;
  encoder.started = deflateInit2(&encoder.zlib, compression.level, Z_DEFLATED, kRawWindowBits, kMemoryLevel,
                                 compression.strategy) == Z_OK;
  return encoder.started;
}

bool setPngCompression(PngEncoder& encoder, const PngCompression& compression) {
  encoder.compression = compression;
  return compression.coder != PngCoder::kZlib ||
         (deflateReset(&encoder.zlib) == Z_OK &&
          deflateParams(&encoder.zlib, compression.level, compression.strategy) == Z_OK);
}

namespace {

// What `count` rows from `first` deflate to, primed with the row before
// them as in their piece, with the encoder's compression: their bytes, and
// how many of those are the blocks' framing; false where zlib failed.
// `held`: the rows are in the piece's buffer already, filtered by the
// same filter for a candidate before.
bool sampleBytes(PngEncoder& encoder, const PngRowSource& source, int64_t first, int64_t count, bool held,
                 int64_t& bytes, int64_t& framing) {
  const int64_t filtered = filteredRowBytes(encoder.rows);
  const int64_t primer = first > 0 ? 1 : 0;
  if (!held) {
    std::memset(encoder.previous, 0, static_cast<size_t>(encoder.rows.rowBytes));
    if (first > 1) {
      std::memcpy(encoder.previous, source.rowAt(source.context, first - 2),
                  static_cast<size_t>(encoder.rows.rowBytes));
    }
    for (int64_t r = -primer; r < count; ++r) {
      std::memcpy(encoder.pieceRows + r * filtered, filterRow(encoder, source.rowAt(source.context, first + r)),
                  static_cast<size_t>(filtered));
    }
  }
  bytes = deflatePiece(encoder, encoder.pieceRows, primer * filtered, count * filtered, true, &framing);
  return bytes >= 0;
}

}  // namespace

namespace {

constexpr PngCompression kCandidates[kPieceCandidates] = {
    {1, Z_DEFAULT_STRATEGY, kFilterChosenPerRow, PngCoder::kBytesAlone},
    {1, Z_RLE, kFilterChosenPerRow},
    {1, Z_DEFAULT_STRATEGY, kFilterChosenPerRow, PngCoder::kMatches},
    {1, Z_DEFAULT_STRATEGY, png::kFilterSub, PngCoder::kMatches},
    {1, Z_DEFAULT_STRATEGY, png::kFilterUp, PngCoder::kMatches},
    {1, Z_DEFAULT_STRATEGY, png::kFilterNone, PngCoder::kMatches},
    {4, Z_FILTERED, kFilterChosenPerRow},
    {6, Z_FILTERED, kFilterChosenPerRow},
    {6, Z_DEFAULT_STRATEGY, png::kFilterNone}};
// What each takes in time, in hundredths of a nanosecond per byte of the
// piece's filtered rows and per byte it makes, turning and filtering its
// rows included: coding bytes alone costs the same whatever they are, and
// choosing each row's filter costs about twice one filter; matches cost
// the more the less they find, zlib's the more so at higher levels. Fitted
// to one processor's times on the maps of docs/performance.md (fractal,
// smooth, islands, terraced, flat; bench/png_pipeline.cc's "candidate").
struct CandidateCost {
  int64_t perInput;
  int64_t perOutput;
};
constexpr CandidateCost kCandidateCost[kPieceCandidates] = {
    {285, 0}, {190, 900}, {185, 1150}, {90, 1150}, {90, 1150}, {90, 1150}, {300, 4500}, {310, 18000}, {250, 2000}};
constexpr int kFirstMatches = 2;
constexpr int kLastMatches = 5;
constexpr int kFirstStronger = kQuickCandidates;
constexpr int kLastStronger = 7;

}  // namespace

PngCompression pieceCandidate(const PieceTrial& trial, int candidate) {
  PngCompression compression = kCandidates[candidate];
  if (candidate >= kFirstStronger && candidate <= kLastStronger) {
    int best = kFirstMatches;
    for (int c = kFirstMatches; c <= kLastMatches; ++c) {
      if (trial.bytes[c] >= 0 && trial.bytes[c] < trial.bytes[best]) best = c;
    }
    compression.filter = kCandidates[best].filter;
  }
  return compression;
}

namespace {

// Where sample `k` of `samples` spread evenly over a piece's `rows` rows
// from `firstRow` starts.
int64_t sampleStart(int64_t firstRow, int64_t rows, int64_t sampleRows, int64_t k, int64_t samples) {
  const int64_t middle = firstRow + (2 * k + 1) * rows / (2 * samples);
  return std::clamp(middle - sampleRows / 2, firstRow, firstRow + rows - sampleRows);
}

// A piece's bytes from what its samples made: the blocks' framing once for
// each block of the piece, the rest in proportion. Bytes coded alone make a
// block of each 64 KiB of rows; matches one of each 32768 symbols, about
// as many bytes.
int64_t estimateFrom(const PngEncoder& encoder, int64_t rows, int64_t sampledRows, int64_t payload, int64_t framing) {
  const int64_t rest = payload * rows / sampledRows;
  const int64_t blocks = encoder.compression.coder == PngCoder::kBytesAlone
                             ? 1 + rows * filteredRowBytes(encoder.rows) / kBlockBytes
                             : 1 + rest / (kBlockBytes / 2);
  return rest + framing * blocks;
}

// The places of a trial's samples spread over a piece: the rows from
// `from` kept, those from `first` to `end` coded.
struct SpreadSamples {
  int64_t from[kSpreadSamples] = {};
  int64_t first[kSpreadSamples] = {};
  int64_t end[kSpreadSamples] = {};
};

// The rows of every place, each filtered against the row above it (zeros
// above the picture's first), one after the other and coded together,
// with the encoder's compression: how many rows, their bytes, and how many
// of those frame the blocks; false where zlib failed.
bool spreadSampleBytes(PngEncoder& encoder, const SpreadSamples& places, bool held, int64_t& coded, int64_t& bytes,
                       int64_t& framing) {
  const int64_t rowBytes = encoder.rows.rowBytes;
  const int64_t filtered = filteredRowBytes(encoder.rows);
  const uint8_t* stored = encoder.samples;
  coded = 0;
  for (int64_t k = 0; k < kSpreadSamples; ++k) {
    if (held) {
      coded += places.end[k] - places.first[k];
      continue;
    }
    std::memset(encoder.previous, 0, static_cast<size_t>(rowBytes));
    if (places.first[k] > places.from[k]) std::memcpy(encoder.previous, stored, static_cast<size_t>(rowBytes));
    for (int64_t r = places.first[k]; r < places.end[k]; ++r, ++coded) {
      const uint8_t* row = stored + (r - places.from[k]) * rowBytes;
      std::memcpy(encoder.pieceRows + coded * filtered, filterRow(encoder, row), static_cast<size_t>(filtered));
    }
    stored += (places.end[k] - places.from[k]) * rowBytes;
  }
  bytes = deflatePiece(encoder, encoder.pieceRows, 0, coded * filtered, true, &framing);
  if (bytes < 0 || encoder.compression.coder != PngCoder::kZlib) return bytes >= 0;
  // zlib does not say how many of its bytes frame its blocks: what the
  // first half of the rows make, twice, less what all of them make.
  int64_t unused = 0;
  const int64_t half = deflatePiece(encoder, encoder.pieceRows, 0, coded / 2 * filtered, true, &unused);
  if (half < 0) return false;
  framing = std::clamp<int64_t>(2 * half - bytes, 0, bytes);
  return true;
}

}  // namespace

bool tryPieceCandidates(PngEncoder& encoder, const PngRowSource& source, int64_t index, int first, int end,
                        PieceTrial& trial) {
  const int64_t firstRow = index * encoder.pieces.rowsPerPiece;
  const int64_t rows = std::min(encoder.pieces.rowsPerPiece, encoder.rows.count - firstRow);
  const int64_t sampleRows = sampleRowsOf(rows);
  trial.filteredBytes = rows * filteredRowBytes(encoder.rows);
  bool spread[kPieceCandidates] = {};
  bool anySpread = false;
  // Candidates one after the other with the same filter (each row's
  // chosen, which tries every filter) code the same filtered rows: they
  // are filtered once.
  int heldFilter = kNoFilterHeld;
  for (int c = first; c < end; ++c) {
    const int64_t perRow = trial.bytes[kFirstMatches];
    const bool matchesPay = perRow < 0 || perRow * 100 < trial.bytes[0] * kMatchesPayPercent;
    if (c > kFirstMatches && c <= kLastMatches && !matchesPay) continue;
    const PngCompression compression = pieceCandidate(trial, c);
    if (!setPngCompression(encoder, compression)) return false;
    int64_t bytes = 0;
    int64_t framing = 0;
    if (!sampleBytes(encoder, source, sampleStart(firstRow, rows, sampleRows, 0, 1), sampleRows,
                     compression.filter == heldFilter, bytes, framing)) {
      return false;
    }
    heldFilter = compression.filter;
    trial.bytes[c] = estimateFrom(encoder, rows, sampleRows, bytes - framing, framing);
  }
  // Rows that compress to little say little of the rest, and cost little
  // to try: more of them, spread over the piece, for the candidates near
  // the smallest.
  int64_t smallest = -1;
  for (int c = first; c < end; ++c) {
    if (trial.bytes[c] >= 0 && (smallest < 0 || trial.bytes[c] < smallest)) smallest = trial.bytes[c];
  }
  for (int c = first; c < end; ++c) {
    spread[c] = trial.bytes[c] >= 0 && trial.bytes[c] * kFewBytesShare < trial.filteredBytes &&
                trial.bytes[c] * 100 <= smallest * kContenderPercent &&
                kSpreadSamples * (kSpreadRows * sampleRows + 1) <= rows;
    anySpread = anySpread || spread[c];
  }
  if (!anySpread) return true;
  // Each place's rows, with the row above them and the one above that
  // (which their filters go by), turned once for all the candidates.
  const int64_t rowBytes = encoder.rows.rowBytes;
  SpreadSamples places;
  uint8_t* stored = encoder.samples;
  for (int64_t k = 0; k < kSpreadSamples; ++k) {
    const int64_t at = sampleStart(firstRow, rows, kSpreadRows * sampleRows, k, kSpreadSamples);
    places.from[k] = std::max<int64_t>(0, at - 2);
    places.first[k] = std::max<int64_t>(0, at - 1);
    places.end[k] = at + kSpreadRows * sampleRows;
    for (int64_t r = places.from[k]; r < places.end[k]; ++r, stored += rowBytes) {
      std::memcpy(stored, source.rowAt(source.context, r), static_cast<size_t>(rowBytes));
    }
  }
  heldFilter = kNoFilterHeld;
  for (int c = first; c < end; ++c) {
    if (!spread[c]) continue;
    const PngCompression compression = pieceCandidate(trial, c);
    if (!setPngCompression(encoder, compression)) return false;
    int64_t coded = 0;
    int64_t bytes = 0;
    int64_t framing = 0;
    if (!spreadSampleBytes(encoder, places, compression.filter == heldFilter, coded, bytes, framing)) return false;
    heldFilter = compression.filter;
    trial.bytes[c] = estimateFrom(encoder, rows, coded, bytes - framing, framing);
  }
  return true;
}

namespace {

int64_t costOf(const PieceTrial& trial, int candidate) {
  const CandidateCost& cost = kCandidateCost[candidate];
  return (cost.perInput * trial.filteredBytes + cost.perOutput * trial.bytes[candidate]) / 100;
}

}  // namespace

bool choosePieceCandidates(const PieceTrial* trials, int64_t count, int64_t budget, uint8_t* choices) {
  int64_t total = 0;
  for (int64_t k = 0; k < count; ++k) {
    const PieceTrial& trial = trials[k];
    int cheapest = 0;
    for (int c = 1; c < kPieceCandidates; ++c) {
      if (trial.bytes[c] >= 0 && costOf(trial, c) < costOf(trial, cheapest)) cheapest = c;
    }
    choices[k] = static_cast<uint8_t>(cheapest);
    total += trial.bytes[cheapest];
  }
  const int64_t limit = budget * kBudgetPercent / 100;
  while (total > limit) {
    // The move that saves the most bytes for the time it adds; one that
    // saves bytes and adds no time at once.
    int64_t bestPiece = -1;
    int bestCandidate = 0;
    int64_t bestSaved = 0;
    int64_t bestAdded = 1;
    for (int64_t k = 0; k < count; ++k) {
      const PieceTrial& trial = trials[k];
      const int now = choices[k];
      for (int c = 0; c < kPieceCandidates; ++c) {
        if (trial.bytes[c] < 0 || trial.bytes[c] >= trial.bytes[now]) continue;
        const int64_t saved = trial.bytes[now] - trial.bytes[c];
        const int64_t added = std::max<int64_t>(1, costOf(trial, c) - costOf(trial, now));
        // saved / added > bestSaved / bestAdded, without division.
        if (bestPiece < 0 || static_cast<double>(saved) * static_cast<double>(bestAdded) >
                                 static_cast<double>(bestSaved) * static_cast<double>(added)) {
          bestPiece = k;
          bestCandidate = c;
          bestSaved = saved;
          bestAdded = added;
        }
      }
    }
    if (bestPiece < 0) return false;
    choices[bestPiece] = static_cast<uint8_t>(bestCandidate);
    total -= bestSaved;
  }
  return true;
}

void endPngEncoder(PngEncoder& encoder) {
  if (encoder.started) deflateEnd(&encoder.zlib);
  encoder.started = false;
}

bool encodePngPiece(PngEncoder& encoder, const PngRowSource& source, int64_t index, int contextFilter,
                    PngPiece& piece) {
  const PngImageRows& rows = encoder.rows;
  const PngPieces& pieces = encoder.pieces;
  const int64_t filtered = filteredRowBytes(rows);
  const int64_t first = index * pieces.rowsPerPiece;
  const int64_t end = std::min(rows.count, first + pieces.rowsPerPiece);
  const int64_t contextFirst = std::max<int64_t>(0, first - pieces.contextRows);
  std::memset(encoder.previous, 0, static_cast<size_t>(rows.rowBytes));
  if (contextFirst > 0) {
    std::memcpy(encoder.previous, source.rowAt(source.context, contextFirst - 1), static_cast<size_t>(rows.rowBytes));
  }
  // The rows before the piece, filtered as the piece before filtered them,
  // just before its own: their last 32 KiB prime the deflate.
  const int ownFilter = encoder.compression.filter;
  encoder.compression.filter = contextFilter;
  const int64_t contextBytes = (first - contextFirst) * filtered;
  for (int64_t r = contextFirst; r < first; ++r) {
    std::memcpy(encoder.pieceRows - (first - r) * filtered, filterRow(encoder, source.rowAt(source.context, r)),
                static_cast<size_t>(filtered));
  }
  encoder.compression.filter = ownFilter;
  for (int64_t r = first; r < end; ++r) {
    std::memcpy(encoder.pieceRows + (r - first) * filtered, filterRow(encoder, source.rowAt(source.context, r)),
                static_cast<size_t>(filtered));
  }
  const int64_t pieceBytes = (end - first) * filtered;
  const int64_t data = deflatePiece(encoder, encoder.pieceRows, contextBytes, pieceBytes, end == rows.count);
  if (data < 0) return false;
  frameChunk(encoder.chunk, data);
  piece.chunk = encoder.chunk;
  piece.length = png::kChunkFraming + data;
  piece.adler = libdeflate_adler32(1, encoder.pieceRows, static_cast<size_t>(pieceBytes));
  piece.filteredBytes = pieceBytes;
  return true;
}

void putPngStreamStart(int level, uint8_t* chunk) {
  // Deflate with a 32 KiB window; the level's two bits as zlib sets them;
  // a check that makes the pair a multiple of 31.
  constexpr uint32_t kMethodAndWindow = 0x78;
  constexpr int kFastest = 2;
  constexpr int kDefault = 6;
  const uint32_t levelBits = level < kFastest ? 0 : level < kDefault ? 1 : level == kDefault ? 2 : 3;
  uint32_t flags = levelBits << 6;
  flags += 31 - ((kMethodAndWindow << 8) + flags) % 31;
  chunk[kChunkDataAt] = static_cast<uint8_t>(kMethodAndWindow);
  chunk[kChunkDataAt + 1] = static_cast<uint8_t>(flags);
  frameChunk(chunk, 2);
}

uint32_t combineAdler(uint32_t before, uint32_t piece, int64_t pieceBytes) {
  // A piece is about a megabyte: its length fits z_off_t, 32 bits on Windows.
  return static_cast<uint32_t>(adler32_combine(before, piece, static_cast<z_off_t>(pieceBytes)));
}

void putPngStreamEnd(uint32_t adler, uint8_t* chunk) {
  png::putBigEndianAt(chunk + kChunkDataAt, adler);
  frameChunk(chunk, 4);
}

PngEncodeResult encodePngImageData(const PngImageRows& rows, const PngRowSource& source,
                                   const PngCompression& compression, const PngSink& sink) {
  const PngPieces pieces = planPngPieces(rows);
  auto* memory = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(pngEncoderBytes(rows, pieces))));
  PngEncoder encoder;
  if (memory == nullptr || !startPngEncoder(encoder, rows, pieces, compression, memory)) {
    std::free(memory);
    return PngEncodeResult::kNoMemory;
  }
  uint8_t framing[kPngStreamEndBytes];
  putPngStreamStart(compression.level, framing);
  PngEncodeResult result =
      sink.put(sink.context, framing, kPngStreamStartBytes) ? PngEncodeResult::kDone : PngEncodeResult::kSinkFailed;
  uint32_t adler = 1;
  for (int64_t k = 0; k < pieces.count && result == PngEncodeResult::kDone; ++k) {
    PngPiece piece;
    if (!encodePngPiece(encoder, source, k, compression.filter, piece)) {
      result = PngEncodeResult::kNoMemory;
    } else if (!sink.put(sink.context, piece.chunk, piece.length)) {
      result = PngEncodeResult::kSinkFailed;
    }
    adler = combineAdler(adler, piece.adler, piece.filteredBytes);
  }
  putPngStreamEnd(adler, framing);
  if (result == PngEncodeResult::kDone && !sink.put(sink.context, framing, kPngStreamEndBytes)) {
    result = PngEncodeResult::kSinkFailed;
  }
  endPngEncoder(encoder);
  std::free(memory);
  return result;
}

}  // namespace kestrix
