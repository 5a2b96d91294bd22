#include "transforms/png_turn.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include "raster/png_format.h"
#include "raster/png_output.h"
#include "raster/png_pixels.h"

namespace kestrix {
namespace {

const uint8_t* rowOfTurn(void* context, int64_t row) { return turnedRow(*static_cast<HeldTurn*>(context), row); }

// The output written in order from the start, for the chunks around the
// image data.
struct OutputSink {
  Engine* engine = nullptr;
  int64_t offset = 0;
};

bool putAtEnd(void* context, const uint8_t* bytes, int64_t count) {
  auto& sink = *static_cast<OutputSink*>(context);
  if (!writeOutput(*sink.engine, bytes, count, sink.offset)) return false;
  sink.offset += count;
  return true;
}

// The rows a trial's band holds: the quarter turn's transposes take eight
// at a time.
constexpr int64_t kTrialBandRows = 8;

// The most compressed stream held whole for libdeflate: the run's memory
// stays within the picture and 64 MiB. The workers' buffers take their
// pages only as the pieces are made, after the stream is let go, so that
// it is the same on any number of processors.
constexpr int64_t kMostWholeStream = int64_t{48} << 20;

// A piece that comes out under this share of its estimate was misjudged.
constexpr int64_t kMisjudgedShare = 2;

// zlib fails a trial or a piece only where its memory is spoiled: the run
// ends as where memory is short.
Failure tryPiece(void* context, int worker, int64_t index, PieceBytes& bytes) {
  auto& turn = *static_cast<PngTurn*>(context);
  PieceTrial& trial = turn.trials[index];
  const int first = turn.trialEnd == kPieceCandidates ? kQuickCandidates : 0;
  bytes = {};
  if (!tryPieceCandidates(turn.encoders[worker], {rowOfTurn, &turn.trialTurns[worker]}, index, first, turn.trialEnd,
                          trial)) {
    return outputFailure(ENOMEM);
  }
  return Failure{};
}

Failure makePiece(void* context, int worker, int64_t index, PieceBytes& bytes) {
  auto& turn = *static_cast<PngTurn*>(context);
  PngEncoder& encoder = turn.encoders[worker];
  const PngCompression own = pieceCandidate(turn.trials[index], turn.choices[index]);
  const int contextFilter =
      index == 0 ? own.filter : pieceCandidate(turn.trials[index - 1], turn.choices[index - 1]).filter;
  const PngRowSource source{rowOfTurn, &turn.turns[worker]};
  PngPiece piece;
  if (!setPngCompression(encoder, own) || !encodePngPiece(encoder, source, index, contextFilter, piece)) {
    return outputFailure(ENOMEM);
  }
  // Bytes coded alone that came out under half their estimate: the sample
  // spoke for rows unlike the rest (flat ground but for the rows sampled),
  // where matches would have found much. The piece is made again with
  // zlib's level 6, its filters kept, as the next piece's priming takes
  // them.
  const int64_t estimate = turn.trials[index].bytes[turn.choices[index]];
  if (own.coder == PngCoder::kBytesAlone && piece.length < estimate / kMisjudgedShare) {
    const PngCompression matches{6, Z_FILTERED, own.filter};
    if (!setPngCompression(encoder, matches) || !encodePngPiece(encoder, source, index, contextFilter, piece)) {
      return outputFailure(ENOMEM);
    }
  }
  turn.checks[index].adler = piece.adler;
  turn.checks[index].filteredBytes = piece.filteredBytes;
  bytes = {piece.chunk, piece.length};
  return Failure{};
}

// Each piece's compression, from trials of its own rows on the workers:
// the quick candidates on every piece, the others only where those cannot
// keep the output within the input's size.
bool choosePieceCompressions(PngTurn& turn, Engine& engine) {
  const int64_t budget = turn.layout.imageDataEnd - turn.layout.imageDataStart;
  const PieceJob job{turn.pieces.count, tryPiece, &turn};
  int64_t end = 0;
  turn.trialEnd = kQuickCandidates;
  if (!writePieces(engine, job, 0, end)) return false;
  if (choosePieceCandidates(turn.trials, turn.pieces.count, budget, turn.choices)) return true;
  turn.trialEnd = kPieceCandidates;
  if (!writePieces(engine, job, 0, end)) return false;
  (void)choosePieceCandidates(turn.trials, turn.pieces.count, budget, turn.choices);
  return true;
}

bool inflateGroup(void* context, int64_t group) {
  return inflatePngRows(static_cast<PngTurn*>(context)->decoder, group);
}
bool unfilterGroup(void* context, int64_t group) {
  return unfilterPngRows(static_cast<PngTurn*>(context)->decoder, group);
}

// Whether the stream fits the memory held for it, whole.
bool streamFitsWhole(int64_t streamBytes) { return streamBytes > 0 && streamBytes <= kMostWholeStream; }

// The filters of an image inflated whole undone in strips of columns, one
// a worker, each strip a group of rows at a time after the strip to its
// left. A strip takes at least kLeastStripBytes of a row, and a picture
// under kLeastStripsPicture bytes takes one: a thread costs more than it
// saves there. A group of a strip is about kStripGroupBytes: the strips to
// the right start a group later each, and each group costs a hand-over.
constexpr int64_t kLeastStripBytes = 1024;
constexpr int64_t kLeastStripsPicture = int64_t{4} << 20;
constexpr int64_t kStripGroupBytes = int64_t{32} * 1024;

struct InflatedStrips {
  const PngInflated* image = nullptr;
  int strips = 1;
  int64_t stripBytes = 0;  // a whole number of pixels; the last strip takes the rest of the row
  int64_t rowsPerGroup = 0;
};

void unfilterStrip(void* context, int strip, int64_t group) {
  const auto& plan = *static_cast<const InflatedStrips*>(context);
  const int64_t from = strip * plan.stripBytes;
  const int64_t to = strip == plan.strips - 1 ? plan.image->rowBytes : from + plan.stripBytes;
  const int64_t first = group * plan.rowsPerGroup;
  unfilterPngColumns(*plan.image, first, first + plan.rowsPerGroup, from, to);
}

void unfilterInStrips(const PngInflated& image, const Engine& engine) {
  InflatedStrips plan;
  plan.image = &image;
  if (image.rowBytes * image.rows >= kLeastStripsPicture) {
    plan.strips = static_cast<int>(std::clamp<int64_t>(image.rowBytes / kLeastStripBytes, 1, engine.plan.workers));
  }
  plan.stripBytes = image.rowBytes / plan.strips / image.bytesPerPixel * image.bytesPerPixel;
  plan.rowsPerGroup = plan.strips == 1 ? image.rows : std::max<int64_t>(1, kStripGroupBytes / plan.stripBytes);
  const StripJob job{(image.rows + plan.rowsPerGroup - 1) / plan.rowsPerGroup, plan.strips, unfilterStrip, &plan};
  runStrips(engine, job);
}

// Where the picture's first row lies in the pixels' buffer: after the
// first filter type where the stream is inflated whole.
uint8_t* pictureRows(const PngTurn& turn) { return turn.pixels.bytes + (turn.streamWhole ? 1 : 0); }

// The pixels decoded: an image not interlaced in the two stages of the
// row decoder, on the engine's pipeline, or inflated whole; an interlaced
// one a row of a pass at a time. Each puts the rows where the picture says.
PngFault decodePicture(PngTurn& turn, const Engine& engine) {
  uint8_t* pixels = pictureRows(turn);
  if (turn.layout.header.interlace != png::kNoInterlace) {
    return readPngRows(turn.file, turn.layout, pixels, turn.picture.stride, turn.decoderMemory.bytes);
  }
  // Where the compressed stream fits the memory held for it, it is put
  // together and inflated whole by libdeflate, in about half zlib's time;
  // the filters undone after it on the same processor take less than
  // zlib's inflating alone on another, which the row decoder's stages
  // wait on (the smooth map: 0.23 and 0.18 s against 0.43 s), and on more
  // processors take a part of the time. The stream's memory goes before
  // the pieces are made.
  Buffer stream;
  if (turn.streamWhole && obtainBuffer(stream, pngImageDataBytes(turn.file, turn.layout), false)) {
    PngInflated image;
    const bool inflated =
        inflatePngWhole(turn.file, turn.layout, stream.bytes, turn.pixels.bytes, turn.decoderMemory.bytes, image);
    releaseBuffer(stream);
    if (inflated) {
      unfilterInStrips(image, engine);
      return checkPngInflated(image, turn.layout);
    }
  }
  if (startPngRowDecoder(turn.decoder, turn.file, turn.layout, pixels, turn.picture.stride, turn.decoderMemory.bytes)) {
    const PipelineJob job{turn.decoder.groups, kPngRowSlots, inflateGroup, unfilterGroup, &turn};
    (void)runPipeline(engine, job);
  }
  return endPngRowDecoder(turn.decoder);
}

// What a turn keeps of each piece: its check value, its trial, its choice.
constexpr int64_t kPieceStateBytes = sizeof(PieceCheck) + sizeof(PieceTrial) + 1;
static_assert(sizeof(PieceCheck) % alignof(PieceTrial) == 0, "the trials follow the checks");

void releaseAll(PngTurn& turn) {
  for (int w = 0; w < kMostWorkers; ++w) {
    endPngEncoder(turn.encoders[w]);
    endHeldTurn(turn.turns[w]);
    endHeldTurn(turn.trialTurns[w]);
  }
  releaseBuffer(turn.pixels);
  releaseBuffer(turn.decoderMemory);
  releaseBuffer(turn.encoderMemory);
  releaseBuffer(turn.checkMemory);
}

}  // namespace

bool startPngTurn(PngTurn& turn, const Engine& engine, const ModeDescription& mode, const uint8_t* file, int64_t length,
                  const PngLayout& layout) {
  turn.mode = &mode;
  turn.file = file;
  turn.length = length;
  turn.layout = layout;
  const int32_t bytesPerPixel = pngBytesPerPixel(layout.header);
  const auto width = static_cast<int32_t>(layout.header.width);
  const auto height = static_cast<int32_t>(layout.header.height);
  const bool quarter = mode.rowRule == nullptr;
  turn.rows = {quarter ? width : height, int64_t{quarter ? height : width} * bytesPerPixel, bytesPerPixel};
  turn.pieces = planPngPieces(turn.rows);
  turn.workers = pieceWorkers(engine, turn.pieces.count);
  const int64_t pictureBytes = int64_t{width} * height * bytesPerPixel;
  const int64_t encoderBytes = pngEncoderBytes(turn.rows, turn.pieces);
  // The pixels' buffer holds the filtered rows, a byte a row more.
  if (!obtainBuffer(turn.pixels, pictureBytes + height, false) ||
      !obtainBuffer(turn.decoderMemory,
                    std::max({pngRowDecoderBytes(layout), pngRowReaderBytes(layout), pngWholeScratchBytes(layout)}),
                    false) ||
      !obtainBuffer(turn.encoderMemory, encoderBytes * turn.workers, false) ||
      !obtainBuffer(turn.checkMemory, turn.pieces.count * kPieceStateBytes, false)) {
    releaseAll(turn);
    return false;
  }
  const auto count = static_cast<size_t>(turn.pieces.count);
  turn.checks = new (turn.checkMemory.bytes) PieceCheck[count];
  turn.trials = new (turn.checks + count) PieceTrial[count];
  turn.choices = reinterpret_cast<uint8_t*>(turn.trials + count);
  // Where the stream is to be inflated whole, the rows lie where it leaves
  // them, each after its filter type; else packed, as the quarter turn's
  // transposes read rows that start on a cache line faster (rows of 16
  // KiB, the fractal map: 2 % of the run).
  turn.streamWhole = layout.header.interlace == png::kNoInterlace && streamFitsWhole(pngImageDataBytes(file, layout));
  const int64_t pictureRowBytes = int64_t{width} * bytesPerPixel;
  turn.picture = {pictureRows(turn), width, height, bytesPerPixel, pictureRowBytes + (turn.streamWhole ? 1 : 0)};
  // A worker's band holds a piece and the rows that prime it, which it
  // asks for in one run.
  const int64_t bandRows = turn.pieces.rowsPerPiece + turn.pieces.contextRows + 1;
  for (int w = 0; w < turn.workers; ++w) {
    if (!startHeldTurn(turn.turns[w], mode, turn.picture, bandRows) ||
        !startHeldTurn(turn.trialTurns[w], mode, turn.picture, kTrialBandRows) ||
        !startPngEncoder(turn.encoders[w], turn.rows, turn.pieces, PngCompression{},
                         turn.encoderMemory.bytes + encoderBytes * w)) {
      releaseAll(turn);
      return false;
    }
  }
  return true;
}

PngTurnResult runPngTurn(PngTurn& turn, Engine& engine) {
  turn.fault = decodePicture(turn, engine);
  if (turn.fault != PngFault::kNone) return PngTurnResult::kBadPixels;
  if (!choosePieceCompressions(turn, engine)) return PngTurnResult::kFailed;
  const bool exchangeSides = turn.mode->rowRule == nullptr;
  OutputSink out{&engine, 0};
  const PngSink sink{putAtEnd, &out};
  uint8_t framing[kPngStreamEndBytes];
  // The header's level is a hint to readers only: the first piece's.
  putPngStreamStart(turn.pieces.count > 0 ? pieceCandidate(turn.trials[0], turn.choices[0]).level : 1, framing);
  if (!putPngChunksBefore(turn.file, turn.layout, exchangeSides, sink) ||
      !sink.put(sink.context, framing, kPngStreamStartBytes)) {
    return PngTurnResult::kFailed;
  }
  const PieceJob job{turn.pieces.count, makePiece, &turn};
  if (!writePieces(engine, job, out.offset, out.offset)) return PngTurnResult::kFailed;
  uint32_t adler = 1;
  for (int64_t k = 0; k < turn.pieces.count; ++k)
    adler = combineAdler(adler, turn.checks[k].adler, turn.checks[k].filteredBytes);
  putPngStreamEnd(adler, framing);
  if (!sink.put(sink.context, framing, kPngStreamEndBytes) ||
      !putPngChunksAfter(turn.file, turn.length, turn.layout, exchangeSides, sink)) {
    return PngTurnResult::kFailed;
  }
  return PngTurnResult::kDone;
}

void endPngTurn(PngTurn& turn) { releaseAll(turn); }

}  // namespace kestrix
