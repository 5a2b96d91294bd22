/*
 * Turns what a run reports, its layout numbers, refusals and failures, into console lines. The
 * code picks texts, joins values to them and fixes the order of the lines, which go out through
 * consoleLine. printRefusal passes the longer cases on: a failed open to reportOpenFailure, a size
 * mismatch to printSizeMismatch, a failed read or write to printFailure. Nothing is kept between
 * calls, and errno is not read here: error numbers arrive as arguments or inside a Refusal or
 * Failure, so printing one line cannot disturb the number for the next.
 */
#include "driver/console.h"

#include <cerrno>
#include <string>

#include "driver/texts.h"
#include "platform/platform.h"

namespace kestrix {
namespace {

// N is deduced from the array, so a text table can gain or lose lines with no count to keep in
// step.
template <size_t N>
void printLines(const char* const (&lines)[N]) {
  for (const char* line : lines) consoleLine(line);
}

// The joined string is a temporary that lives until consoleLine returns, so its c_str() must not
// be kept beyond the call.
void printWithNumber(const char* text, int64_t value, const char* after = "") {
  consoleLine((std::string(text) + std::to_string(value) + after).c_str());
}

void printWithText(const char* text, const char* value) { consoleLine((std::string(text) + value).c_str()); }

// An unlisted number gives an empty string, not null, so reportOpenFailure can print the result
// unchecked: its second line is then blank.
const char* explainOpenFailure(int errorNumber) {
  if (errorNumber == ENOENT) return texts::kOpenNotFound;
  if (errorNumber == EMFILE) return texts::kOpenTooManyFiles;
  if (errorNumber == EACCES) return texts::kOpenPermission;
  if (errorNumber == EEXIST) return texts::kOpenExists;
  if (errorNumber == EINVAL) return texts::kOpenInvalid;
  return "";
}

}  // namespace

void printBanner() { printLines(texts::kBanner); }

const char* pngFaultText(PngFault fault) {
  switch (fault) {
    case PngFault::kNone:
    case PngFault::kNoSignature: return "";
    case PngFault::kCutShort: return texts::kUnexpectedEnd;
    case PngFault::kBadCrc: return texts::kPngBadCrc;
    case PngFault::kBadChunkType: return texts::kPngBadChunkType;
    case PngFault::kUnknownCriticalChunk: return texts::kPngUnknownCriticalChunk;
    case PngFault::kBadHeader: return texts::kPngBadHeader;
    case PngFault::kBadPalette: return texts::kPngBadPalette;
    case PngFault::kBadImageData: return texts::kPngBadImageData;
    case PngFault::kNoEnd: return texts::kPngNoEnd;
    case PngFault::kBadPixels: return texts::kPngBadPixels;
    case PngFault::kBadTransparency: return texts::kPngBadTransparency;
    case PngFault::kDataPastImage: return texts::kPngDataPastImage;
    case PngFault::kBadPaletteIndex: return texts::kPngBadPaletteIndex;
  }
  // Reached only by a value that is no enumerator. The switch has no default, so a compiler that
  // warns about unhandled enumerators can point out a new fault without a text.
  return "";
}

void showHelpScreen() {
  printLines(texts::kHelpIntroduction);
  waitForKey();
  printLines(texts::kHelpUsage);
  waitForKey();
}

void reportOpenFailure(int errorNumber) {
  printWithNumber(texts::kOpenError, errorNumber);
  consoleLine(explainOpenFailure(errorNumber));
}

// run.cc and png_run.cc call this before they check the size limit, so the width and height shown
// may be refused right after; a negative size given for mode 1 appears with its sign.
void printSummary(const char* inputName, const char* outputName, const RasterLayout& layout, int32_t mode) {
  printWithText(texts::kSummaryInput, inputName);
  printWithText(texts::kSummaryOutput, outputName);
  printWithNumber(texts::kSummaryFileSize, layout.fileSize);
  printWithNumber(texts::kSummaryBitsPerPixel, layout.bitsPerPixel);
  printWithNumber(texts::kSummaryWidth, layout.width);
  printWithNumber(texts::kSummaryHeight, layout.height);
  printWithNumber(texts::kSummaryMode, mode);
  printWithNumber(texts::kSummaryHeader, layout.headerLength);
  printWithNumber(texts::kSummaryTrailer, layout.trailerLength);
  consoleLine("");
}

void printSizeMismatch(int64_t expected, int64_t fileSize) {
  printWithNumber(texts::kSizeEquationStart, expected, texts::kSizeEquationMiddle);
  printWithNumber(texts::kSizeEquationSecond, fileSize, texts::kSizeEquationEnd);
}

void printRefusal(const Refusal& refusal) {
  switch (refusal.kind) {
    case RefusalKind::kNone: return;
    case RefusalKind::kSameName: return consoleLine(texts::kSameName);
    case RefusalKind::kConsoleIsOutput: return consoleLine(texts::kConsoleIsOutput);
    case RefusalKind::kOpenFailed: return reportOpenFailure(refusal.errorNumber);
    case RefusalKind::kBadMode: return consoleLine(texts::kBadMode);
    case RefusalKind::kBadBitsPerPixel: return consoleLine(texts::kBadBitsPerPixel);
    case RefusalKind::kSizeTooSmall: return consoleLine(texts::kSizeTooSmall);
    case RefusalKind::kSizeTooLarge: return consoleLine(texts::kSizeTooLarge);
    case RefusalKind::kNegativeLengths: return consoleLine(texts::kNegativeLengths);
    case RefusalKind::kLengthsBeyondFile: return consoleLine(texts::kLengthsBeyondFile);
    case RefusalKind::kSizeMismatch: return printSizeMismatch(refusal.expected, refusal.fileSize);
    case RefusalKind::kCompressed: return consoleLine(texts::kCompressed);
    case RefusalKind::kTgaNeedsLengths: return consoleLine(texts::kTgaNeedsLengths);
    case RefusalKind::kNotEnoughMemory: return consoleLine(texts::kNotEnoughMemory);
    case RefusalKind::kTransferFailed: return printFailure(refusal.failure);
    case RefusalKind::kPngNumbersGiven: return consoleLine(texts::kPngNumbersGiven);
    // Two lines, the general read error and then the fault, in the same order as printFailure.
    case RefusalKind::kPngDamaged: consoleLine(texts::kReadError); return consoleLine(pngFaultText(refusal.pngFault));
  }
}

// The error number is consulted only when the cause is none of the three named below, since those
// have their own texts.
void printFailure(const Failure& failure) {
  consoleLine(failure.file == FailedFile::kOutput ? texts::kWriteError : texts::kReadError);
  if (failure.cause == FailureCause::kUnexpectedEnd) return consoleLine(texts::kUnexpectedEnd);
  if (failure.cause == FailureCause::kNotRegularFile) return consoleLine(texts::kNotRegularFile);
  if (failure.cause == FailureCause::kChanged) return consoleLine(texts::kInputChanged);
  consoleLine(errorDescription(failure.errorNumber));
}

}  // namespace kestrix
