// kestrix-inspect on an arbitrary file held in memory, named as a .bmp when
// it begins with "BM" and as a .tga otherwise. It must end with one of its
// statuses, having said something and closed the file; and when it gives a
// command, that command must make kestrix turn the file.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "driver.h"
#include "inspect/inspect.h"
#include "platform/platform-memory.h"

namespace {

// The arguments after "OUT MODE" on the last line, or false when the line is
// no command for this file.
bool adviceOf(const std::string& line, const std::string& name, std::vector<std::string>& numbers) {
  const std::string command = "kestrix " + name + " OUT MODE";
  if (line.compare(0, command.size(), command) != 0) return false;
  std::istringstream rest(line.substr(command.size()));
  for (std::string number; rest >> number;) numbers.push_back(number);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace memory = kestrix::memory;
  const std::string name = size >= 2 && data[0] == 'B' && data[1] == 'M' ? "f.bmp" : "f.tga";
  const std::vector<uint8_t> file(data, data + size);
  memory::reset();
  memory::putFile(name, file);
  const int status = kestrix::inspect::inspectFile(name.c_str());
  if (status < kestrix::inspect::kReadsAsIs || status > kestrix::inspect::kGeometryIsYours) __builtin_trap();
  if (memory::consoleLines().empty() || memory::openDescriptorCount() != 0) __builtin_trap();
  if (status != kestrix::inspect::kReadsAsIs) return 0;
  std::vector<std::string> numbers;
  if (!adviceOf(memory::consoleLines().back(), name, numbers)) __builtin_trap();
  // The mirror of the whole file: a mode that reads and writes every row.
  std::vector<std::string> arguments = {name, "out", "7"};
  arguments.insert(arguments.end(), numbers.begin(), numbers.end());
  memory::reset();
  memory::putFile(name, file);
  if (kestrix::test::runDriver(arguments) != 0) __builtin_trap();
  return 0;
}
