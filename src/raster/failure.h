// What went wrong in a transfer, as a value: which file, and why. Nothing
// that moves bytes prints; the driver words a failure, once.
#pragma once

#include <cstdint>

namespace kestrix {

enum class FailedFile : uint8_t { kNone, kInput, kOutput };

enum class FailureCause : uint8_t {
  kSystem,          // the system's error number says why
  kUnexpectedEnd,   // the input ended before the bytes its layout promised
  kNotRegularFile,  // a pipe, a device, or a file of the system's that has no length
  kChanged,         // another process changed the input while the run read it
};

struct Failure {
  FailedFile file = FailedFile::kNone;
  FailureCause cause = FailureCause::kSystem;
  int errorNumber = 0;  // of a kSystem cause
};

inline bool failed(const Failure& failure) { return failure.file != FailedFile::kNone; }

inline Failure inputFailure(FailureCause cause, int errorNumber = 0) {
  return Failure{FailedFile::kInput, cause, errorNumber};
}

inline Failure outputFailure(int errorNumber) {
  return Failure{FailedFile::kOutput, FailureCause::kSystem, errorNumber};
}

}  // namespace kestrix
