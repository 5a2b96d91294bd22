// A whole run of the program from fuzzer bytes: one byte giving the number
// of arguments after the program name (modulo 10), then that many
// arguments, each ended by a zero byte, then the bytes of the input file,
// which is stored in memory under the first argument's name.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "driver.h"
#include "platform/platform-memory.h"
#include "raster/headers.h"
#include "reference.h"

// The number after `label` on the summary line that starts with it, or
// false when there is none.
inline bool summaryValue(const char* label, int64_t& value) {
  const std::string prefix = label;
  for (const std::string& line : kestrix::memory::consoleLines()) {
    if (line.compare(0, prefix.size(), prefix) == 0) {
      value = std::stoll(line.substr(prefix.size()));
      return true;
    }
  }
  return false;
}

// The output a completed run must have written, from the geometry that its
// summary shows.
inline std::vector<uint8_t> expectedOutput(const std::string& inputName, const std::vector<uint8_t>& input) {
  int64_t mode = 0, width = 0, height = 0, bits = 0, header = 0, trailer = 0;
  if (!summaryValue("mode: ", mode) || !summaryValue("x: ", width) || !summaryValue("y: ", height) ||
      !summaryValue("bits per pixel: ", bits) || !summaryValue("header length: ", header) ||
      !summaryValue("trailer length: ", trailer)) {
    __builtin_trap();
  }
  std::string lowered = inputName;
  kestrix::lowerCaseInPlace(lowered.data());
  const kestrix::test::Geometry geometry{static_cast<int32_t>(width), static_cast<int32_t>(height),
                                         static_cast<int32_t>(bits / 8), static_cast<int32_t>(header),
                                         static_cast<int32_t>(trailer)};
  return kestrix::test::referenceRun(static_cast<int>(mode), geometry, input, kestrix::namesBmp(lowered.c_str()),
                                     kestrix::namesTga(lowered.c_str()));
}

// Runs the case with `fault` armed, on `processors` processors (so that with
// more than one the reader thread and the quarter turn's workers make reads
// too), and returns its exit status, after
// checking what must hold whatever the input: status 0 or 1, every file
// closed, the input unchanged, "Rotation complete." exactly when the status
// is 0, and then an output with exactly the bytes of the reference. A run
// that completed although the fault struck cannot be held to the reference:
// only a header read comes back short without a word, which is a file that
// shrank while it was read, and then the file has no one right output.
inline int runDriverCase(const uint8_t* data, size_t size, const kestrix::memory::Fault& fault, int processors) {
  if (size == 0) return 1;
  const size_t count = data[0] % 10;
  size_t at = 1;
  std::vector<std::string> arguments;
  for (size_t i = 0; i < count && at <= size; ++i) {
    const auto* end = static_cast<const uint8_t*>(std::memchr(data + at, 0, size - at));
    const size_t length = end == nullptr ? size - at : static_cast<size_t>(end - (data + at));
    arguments.emplace_back(reinterpret_cast<const char*>(data + at), length);
    at += length + 1;
  }
  const std::vector<uint8_t> input(data + std::min(at, size), data + size);

  kestrix::memory::reset();
  kestrix::memory::setProcessorCounts({processors});
  if (!arguments.empty()) kestrix::memory::putFile(arguments[0], input);
  kestrix::memory::setFault(fault);
  const int status = kestrix::test::runDriver(arguments);

  if (status != 0 && status != 1) __builtin_trap();
  if (kestrix::memory::openDescriptorCount() != 0) __builtin_trap();
  if (!arguments.empty()) {
    const std::vector<uint8_t>* kept = kestrix::memory::findFile(arguments[0]);
    if (kept == nullptr || *kept != input) __builtin_trap();
  }
  const auto& lines = kestrix::memory::consoleLines();
  const bool claimsSuccess = !lines.empty() && lines.back() == "Rotation complete.";
  if (claimsSuccess != (status == 0)) __builtin_trap();
  const bool faultStruck = kestrix::memory::faultedOperation().kind != '-';
  if (status == 0 && !faultStruck) {
    const std::vector<uint8_t>* output = kestrix::memory::findFile(arguments[1]);
    if (output == nullptr || *output != expectedOutput(arguments[0], input)) __builtin_trap();
  }
  return status;
}
