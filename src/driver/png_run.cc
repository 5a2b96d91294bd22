#include "driver/png_run.h"

#include <cerrno>
#include <cstring>

#include "driver/arguments.h"
#include "driver/console.h"
#include "driver/modes.h"
#include "engine/engine.h"
#include "platform/platform.h"
#include "raster/headers.h"
#include "raster/png_chunks.h"
#include "raster/png_format.h"
#include "raster/png_pixels.h"
#include "transforms/png_turn.h"

namespace kestrix {
namespace {

constexpr Refusal kNoRefusal{};

// The layout the summary shows: the header and trailer are the bytes
// before the first image data chunk and after the last one.
RasterLayout summaryLayout(const PngLayout& png, int64_t length) {
  RasterLayout layout;
  layout.fileSize = length;
  layout.width = static_cast<int32_t>(png.header.width);
  layout.height = static_cast<int32_t>(png.header.height);
  layout.bytesPerPixel = pngBytesPerPixel(png.header);
  layout.bitsPerPixel = layout.bytesPerPixel * 8;
  layout.headerLength = static_cast<int32_t>(png.imageDataStart);
  layout.trailerLength = static_cast<int32_t>(length - png.imageDataEnd);
  return layout;
}

// Every number after the mode is 0 or the file's own: the file says what
// it is, and a number that says otherwise is a mistake of the command.
bool givenNumbersAgree(int argc, char** argv, const RasterLayout& layout) {
  const int64_t own[] = {layout.width, layout.height, layout.bitsPerPixel, layout.headerLength, layout.trailerLength};
  for (int k = 4; k < argc && k < 9; ++k) {
    const int32_t given = parseLenientInt(argv[k]);
    if (given != 0 && given != own[k - 4]) return false;
  }
  return true;
}

// The walked file's kind, its numbers, the summary, the size limit; then
// the turn with every buffer obtained before its progress line.
Refusal turnWalkedPng(Engine& engine, const uint8_t* file, int64_t length, const PngLayout& png, int32_t mode, int argc,
                      char** argv) {
  if (pngBytesPerPixel(png.header) == 0) return refusalOf(RefusalKind::kBadBitsPerPixel);
  const RasterLayout layout = summaryLayout(png, length);
  if (!givenNumbersAgree(argc, argv, layout)) return refusalOf(RefusalKind::kPngNumbersGiven);
  printSummary(argv[1], argv[2], layout, mode);
  if (png.header.width > kMaxDimension || png.header.height > kMaxDimension) {
    return refusalOf(RefusalKind::kSizeTooLarge);
  }
  const ModeRow& row = modeRow(mode);
  PngTurn turn;
  if (!startPngTurn(turn, engine, *row.mode, file, length, png)) return refusalOf(RefusalKind::kNotEnoughMemory);
  consoleLine(row.progress);
  const PngTurnResult result = runPngTurn(turn, engine);
  endPngTurn(turn);
  // A mapped input cut short gives zeros, which may not decode.
  if (!heldInputIntact(engine)) return transferRefusal(engine.failure);
  if (result == PngTurnResult::kBadPixels) return pngRefusal(turn.fault);
  if (result == PngTurnResult::kFailed) return transferRefusal(engine.failure);
  return kNoRefusal;
}

}  // namespace

Failure sniffPng(int input, bool& isPng) {
  // A pipe or a device is not read here, where its bytes would be lost:
  // the run refuses it next.
  isPng = false;
  if (isRegularFile(input) == 0) return Failure{};
  uint8_t start[png::kSignatureLength] = {};
  const int64_t got = readAt(input, start, png::kSignatureLength, 0);
  if (got < 0) return inputFailure(FailureCause::kSystem, errno);
  isPng = got == png::kSignatureLength && std::memcmp(start, png::kSignature, png::kSignatureLength) == 0;
  return Failure{};
}

Refusal checkAndTurnPng(int input, int output, int argc, char** argv) {
  // The summary shows the input's name as for every other file.
  lowerCaseInPlace(argv[1]);
  const int32_t mode = parseLenientInt(argv[3]);
  if (mode < 1 || mode > kModeCount) return refusalOf(RefusalKind::kBadMode);
  int64_t length = 0;
  if (const Failure failure = readInputLength(input, length); failed(failure)) return transferRefusal(failure);
  // The whole file is held: its chunks are walked before anything is said
  // of it, and the pixels decoded from it.
  const bool cold = pageCacheHolds(input, 0, length) == 0;
  const EnginePlan plan = planEngine(EngineUse::kHeldInput, processorsForThreads(), cold, keepsHoles(output));
  BufferSizes sizes;
  sizes.held = length;
  Engine engine;
  if (!startEngine(engine, input, output, plan, sizes)) return refusalOf(RefusalKind::kNotEnoughMemory);
  const uint8_t* file = heldInput(engine);
  PngLayout png;
  const PngFault fault = file == nullptr ? PngFault::kNone : walkPng(file, length, png);
  const bool read = file != nullptr && heldInputIntact(engine);
  const Refusal refusal = !read                      ? transferRefusal(engine.failure)
                          : fault != PngFault::kNone ? pngRefusal(fault)
                                                     : turnWalkedPng(engine, file, length, png, mode, argc, argv);
  stopEngine(engine);
  return refusal;
}

}  // namespace kestrix
