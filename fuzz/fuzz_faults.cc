// The whole run, as in fuzz_driver, with one read, write or close of the
// run made to fail or come back short. Input layout: one byte choosing the
// fault (its low six bits the operation, counted from 1, 0 for none; its top
// bit a short transfer instead of a failure), then the layout of
// fuzz_driver: the argument count, the arguments, the input file.
//
// Besides everything fuzz_driver checks: a run one of whose operations
// failed must end with status 1, and a failed read or write with the message
// of the file that failed.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "driver/run.h"
#include "driver/texts.h"
#include "platform/platform-memory.h"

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
  const size_t count = data[1] % 10;
  size_t at = 2;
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
  const auto kind = operation == 0  ? kestrix::memory::FaultKind::kNone
                    : shortTransfer ? kestrix::memory::FaultKind::kShort
                                    : kestrix::memory::FaultKind::kFail;
  kestrix::memory::setFault(kestrix::memory::Fault{kind, operation, EIO});
  const std::vector<std::string> names(arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const int status = kestrix::runKestrix(static_cast<int>(arguments.size()), argv.data());

  if (status != 0 && status != 1) __builtin_trap();
  if (kestrix::memory::openDescriptorCount() != 0) __builtin_trap();
  if (arguments.size() > 1) {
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
  const auto& log = kestrix::memory::operationLog();
  if (kind == kestrix::memory::FaultKind::kFail && operation <= static_cast<int64_t>(log.size())) {
    const kestrix::memory::Operation& failed = log[static_cast<size_t>(operation - 1)];
    if (status != 1) __builtin_trap();
    // A close that fails after a refusal has nothing left to lose and is not
    // reported; a failed transfer always is.
    const char* message = failed.onWritable ? kestrix::texts::kWriteError : kestrix::texts::kReadError;
    if (failed.kind != 'c' && !printed(message)) __builtin_trap();
  }
  return 0;
}
