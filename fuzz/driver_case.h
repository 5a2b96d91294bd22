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

#include "driver/run.h"
#include "driver/texts.h"
#include "raster/transfer.h"
#include "platform/platform-memory.h"

// Runs the case with `fault` armed and returns its exit status, after
// checking what must hold whatever the input: status 0 or 1, every file
// closed, the input unchanged, "Rotation complete." exactly when the status
// is 0, and then an output exactly as long as the input.
inline int runDriverCase(const uint8_t* data, size_t size, const kestrix::memory::Fault& fault) {
  if (size == 0) return 1;
  const size_t count = data[0] % 10;
  size_t at = 1;
  std::vector<std::string> arguments{"kestrix"};
  for (size_t i = 0; i < count && at <= size; ++i) {
    const auto* end = static_cast<const uint8_t*>(std::memchr(data + at, 0, size - at));
    const size_t length = end == nullptr ? size - at : static_cast<size_t>(end - (data + at));
    arguments.emplace_back(reinterpret_cast<const char*>(data + at), length);
    at += length + 1;
  }
  const std::vector<uint8_t> input(data + std::min(at, size), data + size);

  kestrix::memory::reset();
  if (arguments.size() > 1) kestrix::memory::putFile(arguments[1], input);
  kestrix::memory::setFault(fault);
  const std::vector<std::string> names = arguments;  // the run lowers argv[1] in place
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const int status = kestrix::runKestrix(static_cast<int>(arguments.size()), argv.data());

  if (status != 0 && status != 1) __builtin_trap();
  if (kestrix::memory::openDescriptorCount() != 0) __builtin_trap();
  if (names.size() > 1) {
    const std::vector<uint8_t>* kept = kestrix::memory::findFile(names[1]);
    if (kept == nullptr || *kept != input) __builtin_trap();
  }
  const auto& lines = kestrix::memory::consoleLines();
  const bool claimsSuccess = !lines.empty() && lines.back() == kestrix::texts::kComplete;
  if (claimsSuccess != (status == 0)) __builtin_trap();
  if (status == 0) {
    const std::vector<uint8_t>* output = kestrix::memory::findFile(names[2]);
    if (output == nullptr || output->size() != input.size()) __builtin_trap();
  }
  return status;
}
