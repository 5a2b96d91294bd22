#include "transforms/png_turn.h"

#include <algorithm>
#include <cerrno>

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

Failure makePiece(void* context, int worker, int64_t index, PieceBytes& bytes) {
  auto& turn = *static_cast<PngTurn*>(context);
  PngPiece piece;
  // zlib fails a piece only where its memory is spoiled: the run ends as
  // where memory is short.
  if (!encodePngPiece(turn.encoders[worker], {rowOfTurn, &turn.turns[worker]}, index, piece)) {
    return outputFailure(ENOMEM);
  }
  turn.checks[index] = {piece.adler, piece.filteredBytes};
  bytes = {piece.chunk, piece.length};
  return Failure{};
}

bool inflateGroup(void* context, int64_t group) {
  return inflatePngRows(static_cast<PngTurn*>(context)->decoder, group);
}
bool unfilterGroup(void* context, int64_t group) {
  return unfilterPngRows(static_cast<PngTurn*>(context)->decoder, group);
}

// The pixels decoded: an image not interlaced in the two stages of the
// row decoder, on the engine's pipeline; an interlaced one a row of a pass
// at a time.
PngFault decodePicture(PngTurn& turn, const Engine& engine) {
  if (turn.layout.header.interlace != png::kNoInterlace) {
    return readPngRows(turn.file, turn.layout, turn.pixels.bytes, turn.decoderMemory.bytes);
  }
  if (startPngRowDecoder(turn.decoder, turn.file, turn.layout, turn.pixels.bytes, turn.decoderMemory.bytes)) {
    const PipelineJob job{turn.decoder.groups, kPngRowSlots, inflateGroup, unfilterGroup, &turn};
    (void)runPipeline(engine, job);
  }
  return endPngRowDecoder(turn.decoder);
}

void releaseAll(PngTurn& turn) {
  for (int w = 0; w < kMostWorkers; ++w) {
    endPngEncoder(turn.encoders[w]);
    endHeldTurn(turn.turns[w]);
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
  if (!obtainBuffer(turn.pixels, pictureBytes, false) ||
      !obtainBuffer(turn.decoderMemory, std::max(pngRowDecoderBytes(layout), pngRowReaderBytes(layout)), false) ||
      !obtainBuffer(turn.encoderMemory, encoderBytes * turn.workers, false) ||
      !obtainBuffer(turn.checkMemory, turn.pieces.count * static_cast<int64_t>(sizeof(PieceCheck)), false)) {
    releaseAll(turn);
    return false;
  }
  turn.checks = reinterpret_cast<PieceCheck*>(turn.checkMemory.bytes);
  turn.picture = {turn.pixels.bytes, width, height, bytesPerPixel};
  // A worker's band holds a piece and the rows that prime it, which it
  // asks for in one run.
  const int64_t bandRows = turn.pieces.rowsPerPiece + turn.pieces.contextRows + 1;
  for (int w = 0; w < turn.workers; ++w) {
    if (!startHeldTurn(turn.turns[w], mode, turn.picture, bandRows) ||
        !startPngEncoder(turn.encoders[w], turn.rows, turn.pieces, turn.compression,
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
  // zlib fails here only where its memory is spoiled: the run ends as where
  // memory is short.
  const int64_t inputCompressed = turn.layout.imageDataEnd - turn.layout.imageDataStart;
  bool chosen = choosePngCompression(turn.encoders[0], {rowOfTurn, &turn.turns[0]}, inputCompressed, turn.compression);
  for (int w = 1; w < turn.workers && chosen; ++w) chosen = setPngCompression(turn.encoders[w], turn.compression);
  if (!chosen) {
    engine.failure = outputFailure(ENOMEM);
    return PngTurnResult::kFailed;
  }
  const bool exchangeSides = turn.mode->rowRule == nullptr;
  OutputSink out{&engine, 0};
  const PngSink sink{putAtEnd, &out};
  uint8_t framing[kPngStreamEndBytes];
  putPngStreamStart(turn.compression.level, framing);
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
