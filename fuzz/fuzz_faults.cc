// The whole run, as in fuzz_driver, with one read, write or close of the
// run made to fail or come back short. Input layout: one byte choosing the
// fault (its low six bits the operation, counted from 1, 0 for none; its top
// bit a short transfer instead of a failure; the bit below it eight
// processors instead of one, so that the engine's threads make reads too),
// then a case as driver_case.h reads it.
//
// Besides everything runDriverCase checks: a run one of whose operations
// failed must end with status 1, and a failed read or write with the message
// of the file that failed.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "driver_case.h"

namespace {

bool printed(const char* line) {
  const auto& lines = kestrix::memory::consoleLines();
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int64_t operation = data[0] & 0x3f;
  const bool shortTransfer = (data[0] & 0x80) != 0;
  const auto kind = operation == 0  ? kestrix::memory::FaultKind::kNone
                    : shortTransfer ? kestrix::memory::FaultKind::kShort
                                    : kestrix::memory::FaultKind::kFail;
  const int processors = (data[0] & 0x40) != 0 ? 8 : 1;
  const int status = runDriverCase(data + 1, size - 1, kestrix::memory::Fault{kind, operation, EIO}, processors);

  // With threads the n-th operation is not always the same one: the run is
  // judged by the one the fault fell on.
  const kestrix::memory::Operation failed = kestrix::memory::faultedOperation();
  if (kind == kestrix::memory::FaultKind::kFail && failed.kind != '-') {
    if (status != 1) __builtin_trap();
    // A close that fails after a refusal has nothing left to lose and is not
    // reported; a failed transfer always is.
    const char* message = failed.onWritable ? "Error writing output file." : "Error reading input file.";
    if (failed.kind != 'c' && !printed(message)) __builtin_trap();
  }
  return 0;
}
