// A PNG's image data written anew, in pieces of whole rows that can be made
// on several processors at once, as pigz does: each piece deflated on its
// own, primed with the 32 KiB of filtered rows before it, ended on a byte
// boundary, and put in an image data chunk of its own; the zlib stream's
// header and its check value in a small chunk each, before and after. Each
// row is filtered with the compression's filter, or with the one that makes
// its bytes smallest in sum (the PNG book's heuristic, which libpng uses
// too). A row's filtered bytes depend on it and the row above only, so that
// the file is the same byte for byte whatever the number of processors.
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

// zlib's level and strategy, and the rows' filter: one for every row, or
// kFilterChosenPerRow, the one that makes each row's bytes smallest in sum.
constexpr int kFilterChosenPerRow = -1;
struct PngCompression {
  int level = 6;
  int strategy = Z_DEFAULT_STRATEGY;
  int filter = kFilterChosenPerRow;
};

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
// obtained when it starts, once.
struct PngEncoder {
  z_stream zlib{};
  bool started = false;
  PngCompression compression;
  PngImageRows rows;
  PngPieces pieces;
  uint8_t* memory = nullptr;  // pngEncoderBytes, the caller's
  uint8_t* previous = nullptr;
  uint8_t* candidates = nullptr;
  uint8_t* context = nullptr;
  uint8_t* chunk = nullptr;
};
// The bytes of the buffers an encoder is started with.
int64_t pngEncoderBytes(const PngImageRows& rows, const PngPieces& pieces);
// False where zlib could not have its memory. The compression can change
// before the first piece (choosePngCompression, setPngCompression).
bool setPngCompression(PngEncoder& encoder, const PngCompression& compression);
bool startPngEncoder(PngEncoder& encoder, const PngImageRows& rows, const PngPieces& pieces,
                     const PngCompression& compression, uint8_t* memory);
void endPngEncoder(PngEncoder& encoder);

// The compression for the picture, chosen by trial on a few samples of its
// rows spread over it, each deflated by every candidate with `encoder`'s
// stream and buffers: the fastest candidate whose samples come within the
// share of their bytes that the input's image data take of its filtered
// rows (`inputCompressed` bytes), or else the one that makes them
// smallest. Heights with detail down to the last bit leave deflate few
// matches: each row's filter chosen and its bytes coded alone makes them
// as small in a third of the time. Smooth heights make long matches
// where every row has the same filter, Sub or Up, which the choice per
// row loses (docs/performance.md has the figures). False where zlib
// failed.
bool choosePngCompression(PngEncoder& encoder, const PngRowSource& source, int64_t inputCompressed,
                          PngCompression& chosen);

// A piece encoded: its chunk, in the encoder's buffer until the next
// piece; and the check value and length of its filtered bytes.
struct PngPiece {
  const uint8_t* chunk = nullptr;
  int64_t length = 0;
  uint32_t adler = 1;
  int64_t filteredBytes = 0;
};
bool encodePngPiece(PngEncoder& encoder, const PngRowSource& source, int64_t index, PngPiece& piece);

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
