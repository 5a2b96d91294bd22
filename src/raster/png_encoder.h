// A PNG's image data written anew, in pieces of whole rows that can be made
// on several processors at once, as pigz does: each piece deflated on its
// own, primed with the 32 KiB of filtered rows before it, ended on a byte
// boundary, and put in an image data chunk of its own; the zlib stream's
// header and its check value in a small chunk each, before and after. Each
// piece has a compression of its own, chosen by trial on its own rows.
// Each row is filtered with the compression's filter, or with the one that
// makes its bytes smallest in sum (the PNG book's heuristic, which libpng
// uses too). A piece's bytes depend on its rows, the rows before it and
// the trials only, so that the file is the same byte for byte whatever the
// number of processors.
#pragma once

#include <zlib.h>

#include <cstdint>

namespace kestrix {

// The rows of the picture to encode, top first: `count` rows of `rowBytes`
// bytes of pixels of `bytesPerPixel` bytes.
struct PngImageRows {
  int64_t count = 0;
  int64_t rowBytes = 0;
  int32_t bytesPerPixel = 0;
};

// Where one encoder gets its rows: asked in increasing order within a
// piece, from a row or so before it; the bytes stay until the next call.
struct PngRowSource {
  const uint8_t* (*rowAt)(void* context, int64_t row) = nullptr;
  void* context = nullptr;
};

// Who deflates a piece: zlib, or kestrix's own coder (raster/deflate_coder.h)
// one of its two ways.
enum class PngCoder : uint8_t { kZlib, kBytesAlone, kMatches };

// zlib's level and strategy, and the rows' filter: one for every row, or
// kFilterChosenPerRow, the one that makes each row's bytes smallest in sum;
// and the coder (zlib's level and strategy are its alone).
constexpr int kFilterChosenPerRow = -1;
struct PngCompression {
  int level = 6;
  int strategy = Z_DEFAULT_STRATEGY;
  int filter = kFilterChosenPerRow;
  PngCoder coder = PngCoder::kZlib;
};

// Filter `type` of `row` (`bytes` bytes, pixels of `step`) against
// `previous` (zeros above the first row) into `out`, its type byte first;
// the sum of its bytes taken as signed, which the choice per row goes by.
uint32_t filterPngRow(int type, const uint8_t* row, const uint8_t* previous, int64_t bytes, int64_t step, uint8_t* out);

// How the rows are cut: `rowsPerPiece` rows a piece (the last may have
// fewer), `count` pieces; `contextRows` rows before a piece are filtered
// again to prime its deflate, and `chunkCapacity` bytes hold any piece's
// chunk.
struct PngPieces {
  int64_t rowsPerPiece = 0;
  int64_t count = 0;
  int64_t contextRows = 0;
  int64_t chunkCapacity = 0;
};
PngPieces planPngPieces(const PngImageRows& rows);

// One encoder's state and buffers, for one thread; zlib's own memory is
// obtained when it starts, once. A piece's filtered rows follow those of
// the rows before it that prime it, so that matches reach back into them.
struct PngEncoder {
  z_stream zlib{};
  bool started = false;
  PngCompression compression;
  PngImageRows rows;
  PngPieces pieces;
  uint8_t* memory = nullptr;  // pngEncoderBytes, the caller's, aligned for 32-bit values
  uint8_t* previous = nullptr;
  uint8_t* candidates = nullptr;
  uint8_t* context = nullptr;
  uint8_t* pieceRows = nullptr;
  uint8_t* coder = nullptr;
  uint8_t* chunk = nullptr;
  uint8_t* samples = nullptr;  // a trial's rows, as the source gave them
};
// The bytes of the buffers an encoder is started with.
int64_t pngEncoderBytes(const PngImageRows& rows, const PngPieces& pieces);
// False where zlib could not have its memory. The compression can change
// before the first piece (choosePngCompression, setPngCompression).
bool setPngCompression(PngEncoder& encoder, const PngCompression& compression);
bool startPngEncoder(PngEncoder& encoder, const PngImageRows& rows, const PngPieces& pieces,
                     const PngCompression& compression, uint8_t* memory);
void endPngEncoder(PngEncoder& encoder);

// The compressions a piece's is chosen from, the fastest first: its bytes
// coded alone by kestrix's coder with each row's filter chosen (heights
// with detail down to the last bit leave deflate few matches: as small in
// a fraction of zlib's time), or by zlib with runs of one byte found (flat
// ground, coasts and terraces, whose filtered rows are runs of zeros); the
// coder's matches with each row's filter chosen, or with Sub, Up or None on
// every row (smooth heights make long matches where every row has the same
// filter, which the choice per row breaks; a palette's indices compress
// best unfiltered, and so do heights that some other writer left so);
// zlib's levels 4 and 6 with the best of those filters and the strategy
// for filtered bytes (fewer short matches, as libpng and PIL write), and
// level 6 unfiltered (docs/performance.md has the figures).
constexpr int kPieceCandidates = 9;
// The candidates tried first, on every piece; those after them only where
// these cannot keep the output within its budget.
constexpr int kQuickCandidates = 6;

// What a piece's rows are estimated to deflate to with each candidate,
// from a sample of them deflated on its own; -1 where it was not tried.
struct PieceTrial {
  int64_t bytes[kPieceCandidates] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
  int64_t filteredBytes = 0;  // the piece's rows'
};
// Candidate `candidate` for a piece with `trial`: those of levels 4 and 6
// for filtered bytes take the filter whose matches did best.
PngCompression pieceCandidate(const PieceTrial& trial, int candidate);
// Tries candidates [first, end) on a sample of piece `index`'s own rows in
// the middle of it, and where they make little, at more places spread over
// it, coded together. Where matches with each row's filter chosen do no
// better than the bytes coded alone, matches do not pay on these rows, and
// the other candidates with matches are not tried. False where zlib
// failed.
bool tryPieceCandidates(PngEncoder& encoder, const PngRowSource& source, int64_t index, int first, int end,
                        PieceTrial& trial);
// Each piece's candidate, from the trials alone, so that the file is the
// same on any number of processors: every piece starts with the one
// estimated fastest for its rows, and the piece whose move to another
// candidate saves the most bytes for the time it adds makes it, until the
// estimated whole fits `budget` bytes or no candidate saves more. True
// where the budget was met.
bool choosePieceCandidates(const PieceTrial* trials, int64_t count, int64_t budget, uint8_t* choices);

// A piece encoded: its chunk, in the encoder's buffer until the next
// piece; and the check value and length of its filtered bytes.
struct PngPiece {
  const uint8_t* chunk = nullptr;
  int64_t length = 0;
  uint32_t adler = 1;
  int64_t filteredBytes = 0;
};
// With the encoder's compression (setPngCompression); the rows before the
// piece, which prime its deflate, filtered with `contextFilter`, the filter
// of the piece before, as it filtered them.
bool encodePngPiece(PngEncoder& encoder, const PngRowSource& source, int64_t index, int contextFilter, PngPiece& piece);

// The chunk that starts the zlib stream (its 2-byte header) at `level`, and
// the one that ends it (the check value of all the filtered bytes, the
// pieces' combined in order).
constexpr int64_t kPngStreamStartBytes = 14;
constexpr int64_t kPngStreamEndBytes = 16;
void putPngStreamStart(int level, uint8_t* chunk);
uint32_t combineAdler(uint32_t before, uint32_t piece, int64_t pieceBytes);
void putPngStreamEnd(uint32_t adler, uint8_t* chunk);

// Takes `count` bytes of the output, in order; false when it could not.
struct PngSink {
  bool (*put)(void* context, const uint8_t* bytes, int64_t count) = nullptr;
  void* context = nullptr;
};

// kNoMemory: the encoder's memory could not be had.
enum class PngEncodeResult : uint8_t { kDone, kNoMemory, kSinkFailed };

// Every piece in order on the caller's thread, through `sink`.
PngEncodeResult encodePngImageData(const PngImageRows& rows, const PngRowSource& source,
                                   const PngCompression& compression, const PngSink& sink);

}  // namespace kestrix
