// A PNG turned by a mode: its pixels decoded whole into memory (inflating
// on one of the engine's workers ahead of the filters undone on the run's
// thread, where the plan has two), turned as
// the mode turns a .bmp of the same picture, and written as a PNG of the
// same kind through the engine: the input's chunks kept as png_output
// says, the image data deflated again in pieces on the engine's workers,
// each with the compression that trials of its own rows chose, and written
// by the run's thread. Only the compression is made anew; every pixel
// keeps its value.
#pragma once

#include <cstdint>

#include "engine/buffers.h"
#include "engine/engine.h"
#include "raster/png_chunks.h"
#include "raster/png_encoder.h"
#include "raster/png_pixels.h"
#include "transforms/held_rows.h"
#include "transforms/transforms.h"

namespace kestrix {

// One piece's check value and length, for the stream's end.
struct PieceCheck {
  uint32_t adler = 1;
  int64_t filteredBytes = 0;
};

struct PngTurn {
  const ModeDescription* mode = nullptr;
  const uint8_t* file = nullptr;  // the input, held whole by the engine
  int64_t length = 0;
  PngLayout layout;
  HeldPicture picture;
  bool streamWhole = false;  // the stream fits the memory held for it whole
  PngImageRows rows;         // the turned picture's
  PngPieces pieces;
  int workers = 0;
  Buffer pixels;
  Buffer decoderMemory;
  PngRowDecoder decoder;
  PngFault fault = PngFault::kNone;  // what is wrong with the compressed pixels
  Buffer encoderMemory;
  Buffer checkMemory;
  PieceCheck* checks = nullptr;
  PieceTrial* trials = nullptr;  // each piece's, in checkMemory too
  uint8_t* choices = nullptr;    // each piece's candidate
  int trialEnd = 0;              // the candidates a trial job tries stop here
  HeldTurn turns[kMostWorkers];
  // A trial asks for a row or two in a piece: a band of a few rows turns
  // them, not a piece's worth.
  HeldTurn trialTurns[kMostWorkers];
  PngEncoder encoders[kMostWorkers];
};

// Obtains every buffer of the turn of the PNG in `file` (walked into
// `layout`, of a kind pngBytesPerPixel turns) by `mode`, on the engine's
// workers; false, with nothing held, where the memory could not be had.
bool startPngTurn(PngTurn& turn, const Engine& engine, const ModeDescription& mode, const uint8_t* file, int64_t length,
                  const PngLayout& layout);
// Decodes and turns the picture and writes the whole output: kDone; or
// kBadPixels where the compressed pixels do not decode, with the fault in
// `turn.fault`; or kFailed, a transfer failed, with its failure kept in
// the engine.
enum class PngTurnResult : uint8_t { kDone, kBadPixels, kFailed };
PngTurnResult runPngTurn(PngTurn& turn, Engine& engine);
void endPngTurn(PngTurn& turn);

}  // namespace kestrix
