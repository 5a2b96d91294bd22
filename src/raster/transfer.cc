/*
 * Moves bytes between input and output at given offsets and turns what goes wrong into a false
 * return. Reports go through reportFailure, which prints two console lines or, on a thread that
 * has called keepFailuresIn, stores the first failure so that another thread can print it through
 * reportKeptFailure. Writes, plain or inside the kernel, first wait for awaitEmptying. Region
 * copies try the kernel and go on through readBuffer when that fails.
 */
#include "raster/transfer.h"

#include <algorithm>
#include <cerrno>

#include "platform/platform.h"
#include "raster/buffers.h"
#include "raster/emptying.h"

namespace kestrix {
namespace {

// Where this thread's failures go: nullptr, the console.
thread_local KeptFailure* keptFailures = nullptr;

bool reportFailure(const char* what, const char* reason, int errorNumber) {
  if (keptFailures != nullptr) {
    // Later failures on this thread leave the first in place. Only the pointers are stored, so
    // what and reason must outlive the record, as the constants in texts do.
    if (!keptFailures->failed) *keptFailures = KeptFailure{what, reason, errorNumber, true};
    return false;
  }
  consoleLine(what);
  consoleLine(reason != nullptr ? reason : errorDescription(errorNumber));
  return false;
}

bool reportFailureText(const char* what, const char* reason) { return reportFailure(what, reason, 0); }

bool reportUnexpectedEnd() { return reportFailureText(texts::kReadError, texts::kUnexpectedEnd); }

bool copyThroughBuffer(int input, int output, int64_t offset, int64_t count) {
  while (count > 0) {
    const int64_t block = std::min(count, kBandTarget);
    uint8_t* bytes = placedFor(readBuffer, offset);
    if (!readInput(input, bytes, block, offset)) return false;
    if (!writeOutput(output, bytes, block, offset)) return false;
    offset += block;
    count -= block;
  }
  return true;
}

}  // namespace

bool reportReadFailure(int errorNumber) { return reportFailure(texts::kReadError, nullptr, errorNumber); }
bool reportWriteFailure(int errorNumber) { return reportFailure(texts::kWriteError, nullptr, errorNumber); }

void keepFailuresIn(KeptFailure* kept) { keptFailures = kept; }

bool readInputLength(int input, int64_t& length) {
  if (isRegularFile(input) == 0) return reportFailureText(texts::kReadError, texts::kNotRegularFile);
  length = fileLength(input);
  if (length < 0) return reportReadFailure(errno);
  // The system's own files (/proc) call themselves regular and empty, yet
  // have bytes to read: their length is unknown.
  if (length == 0) {
    uint8_t probe = 0;
    const int64_t got = readAt(input, &probe, 1, 0);
    if (got < 0) return reportReadFailure(errno);
    // A probe that gets no byte confirms an empty file, which succeeds with length 0.
    if (got > 0) return reportFailureText(texts::kReadError, texts::kNotRegularFile);
  }
  return true;
}

// A short read is a failure too: 7 bytes got of 10 wanted is kept as kUnexpectedEnd with
// errorNumber 0, while a negative result keeps errno and no reason.
bool readQuietly(int input, uint8_t* buffer, int64_t count, int64_t offset, KeptFailure& failure) {
  const int64_t got = readAt(input, buffer, count, offset);
  if (got == count) return true;
  if (!failure.failed)
    failure = KeptFailure{texts::kReadError, got >= 0 ? texts::kUnexpectedEnd : nullptr, got < 0 ? errno : 0, true};
  return false;
}

bool reportKeptFailure(const KeptFailure& failure) {
  return reportFailure(failure.what, failure.reason, failure.errorNumber);
}

bool readInput(int input, uint8_t* buffer, int64_t count, int64_t offset) {
  KeptFailure failure;
  return readQuietly(input, buffer, count, offset, failure) || reportKeptFailure(failure);
}

bool writeOutput(int output, const uint8_t* buffer, int64_t count, int64_t offset) {
  if (const int errorNumber = awaitEmptying(output); errorNumber != 0) return reportWriteFailure(errorNumber);
  if (writeAt(output, buffer, count, offset) != count) return reportWriteFailure(errno);
  return true;
}

bool copyRegion(int input, int output, int64_t offset, int64_t count) {
  // The kernel copy bypasses writeOutput, so the wait for the emptying is needed here as well.
  if (const int errorNumber = awaitEmptying(output); errorNumber != 0) return reportWriteFailure(errorNumber);
  while (count > 0) {
    const int64_t copied = copyInKernel(input, offset, output, offset, count);
    // Without this return, an input that ends early would keep the loop running, as count would no
    // longer shrink.
    if (copied == 0) return reportUnexpectedEnd();
    // Any failure of the kernel copy, whether it cannot copy between these
    // files or a transfer failed, goes on through plain reads and writes,
    // which tell which of the two files is at fault.
    if (copied < 0) return copyThroughBuffer(input, output, offset, count);
    // The kernel may copy less than asked: 60 of 100 bytes at offset 54 leave 40 at offset 114,
    // and a failure then hands only those to copyThroughBuffer.
    offset += copied;
    count -= copied;
  }
  return true;
}

bool copyHeader(int input, int output, const RasterLayout& layout) {
  return copyRegion(input, output, 0, layout.headerLength);
}

bool copyTrailer(int input, int output, const RasterLayout& layout) {
  // With fileSize 1000 and trailerLength 26, bytes 974 to 999 are copied; a trailerLength of 0
  // copies nothing.
  return copyRegion(input, output, layout.fileSize - layout.trailerLength, layout.trailerLength);
}

bool closeInput(int input) {
  if (closeFile(input) != 0) return reportReadFailure(errno);
  return true;
}

bool closeOutput(int output) {
  if (closeFile(output) != 0) return reportWriteFailure(errno);
  return true;
}

}  // namespace kestrix
