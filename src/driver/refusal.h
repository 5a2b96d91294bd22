// Why a run ends without its output, as a value: the checks and the run
// return it and print nothing; printRefusal words it, once, as the console
// texts have it.
#pragma once

#include <cstdint>

#include "raster/failure.h"
#include "raster/png_chunks.h"

namespace kestrix {

enum class RefusalKind : uint8_t {
  kNone,
  kSameName,         // the output is the input, or another name of it
  kConsoleIsOutput,  // the output is the file standard output goes to
  kOpenFailed,       // an open failed: errorNumber
  kBadMode,
  kBadBitsPerPixel,
  kSizeTooSmall,  // x or y below 1 in a mode above 1
  kSizeTooLarge,  // x or y above the limit
  kNegativeLengths,
  kLengthsBeyondFile,  // mode 1: header and trailer longer than the file
  kSizeMismatch,       // the size equation: expected against fileSize
  kCompressed,
  kTgaNeedsLengths,
  kNotEnoughMemory,
  kTransferFailed,   // a read or a write: failure
  kPngNumbersGiven,  // a number on the command line that is not 0 nor the PNG's own
  kPngDamaged,       // a PNG that cannot be read as the format says: pngFault
};

struct Refusal {
  RefusalKind kind = RefusalKind::kNone;
  Failure failure;                      // kTransferFailed
  int errorNumber = 0;                  // kOpenFailed
  int64_t expected = 0;                 // kSizeMismatch
  int64_t fileSize = 0;                 // kSizeMismatch
  PngFault pngFault = PngFault::kNone;  // kPngDamaged
};

inline bool refused(const Refusal& refusal) { return refusal.kind != RefusalKind::kNone; }
inline Refusal refusalOf(RefusalKind kind) {
  Refusal refusal;
  refusal.kind = kind;
  return refusal;
}
inline Refusal pngRefusal(PngFault fault) {
  Refusal refusal = refusalOf(RefusalKind::kPngDamaged);
  refusal.pngFault = fault;
  return refusal;
}
inline Refusal transferRefusal(const Failure& failure) {
  Refusal refusal = refusalOf(RefusalKind::kTransferFailed);
  refusal.failure = failure;
  return refusal;
}

}  // namespace kestrix
