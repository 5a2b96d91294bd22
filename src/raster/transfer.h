// Transfers between the two files that report their own failures: each
// returns true on success, and on failure prints "Error reading input file."
// or "Error writing output file." with the reason, and returns false.
#pragma once

#include <cstdint>

#include "raster/layout.h"

namespace kestrix {

namespace texts {
inline constexpr const char* kReadError = "Error reading input file.";
inline constexpr const char* kWriteError = "Error writing output file.";
inline constexpr const char* kUnexpectedEnd = "Unexpected end of file.";
inline constexpr const char* kNotRegularFile = "Not a regular file.";
}  // namespace texts

// Prints "Error reading input file." and the system's description of
// `errorNumber`; returns false.
bool reportReadFailure(int errorNumber);
// Prints "Error writing output file." and the description; returns false.
bool reportWriteFailure(int errorNumber);

// The input's length. A pipe or a device has none to read, nor has a file
// of the system's that says it is empty but is not, and their bytes would
// be lost: each is reported as "Not a regular file.".
bool readInputLength(int input, int64_t& length);

bool readInput(int input, uint8_t* buffer, int64_t count, int64_t offset);

// A failure kept for later: work on another thread prints nothing, and the
// run's own thread reports what it met.
struct KeptFailure {
  const char* what = nullptr;    // texts::kReadError or texts::kWriteError
  const char* reason = nullptr;  // a reason of the program's own, or nullptr:
  int errorNumber = 0;           // then the system's description of this
  bool failed = false;
};
// From now on, until called with nullptr, the transfers on this thread keep
// their first failure in `kept` instead of printing it.
void keepFailuresIn(KeptFailure* kept);
// As readInput, but a failure is kept in `failure` instead of printed.
bool readQuietly(int input, uint8_t* buffer, int64_t count, int64_t offset, KeptFailure& failure);
// Prints a kept failure as the transfer would have; returns false.
bool reportKeptFailure(const KeptFailure& failure);

// Writes to the output wait until it has been emptied, and fail as a write
// fails when it could not be.
bool writeOutput(int output, const uint8_t* buffer, int64_t count, int64_t offset);
// Copies bytes [offset, offset + count) of the input to the same place in
// the output: inside the kernel where it can, else through readBuffer.
bool copyRegion(int input, int output, int64_t offset, int64_t count);
// The header and the trailer, which every mode keeps as they are.
bool copyHeader(int input, int output, const RasterLayout& layout);
bool copyTrailer(int input, int output, const RasterLayout& layout);
bool closeInput(int input);
bool closeOutput(int output);

}  // namespace kestrix
