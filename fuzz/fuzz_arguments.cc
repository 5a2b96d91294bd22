// The command-line reading and the header sniffing over arbitrary bytes.
// The first bytes up to a zero byte are one argument; the rest is the
// input file, sniffed under a name that marks it as .bmp, .tga or both.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "driver/arguments.h"
#include "platform/platform-memory.h"
#include "platform/platform.h"
#include "raster/headers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto* end = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const size_t argumentLength = end == nullptr ? size : static_cast<size_t>(end - data);
  const std::string argument(reinterpret_cast<const char*>(data), argumentLength);
  const int32_t value = kestrix::parseLenientInt(argument.c_str());
  // Reading the text back must give the same number when it is in range.
  if (value > -100000 && value < 100000) {
    if (kestrix::parseLenientInt(std::to_string(value).c_str()) != value) __builtin_trap();
  }
  std::string folded = argument;
  kestrix::lowerCaseInPlace(folded.data());
  if (!kestrix::namesEqualIgnoringCase(argument.c_str(), folded.c_str())) __builtin_trap();

  const size_t rest = argumentLength < size ? argumentLength + 1 : size;
  const std::vector<uint8_t> file(data + rest, data + size);
  static const char* const kNames[] = {"IN.BMP", "in.tga", "In.Bmp.Tga", "in.raw"};
  const char* name = kNames[size % 4];
  kestrix::memory::reset();
  kestrix::memory::putFile(name, file);
  const int fd = kestrix::openForReading(name);
  std::string lowered = name;
  kestrix::RasterLayout layout;
  kestrix::HeaderRecords records;
  if (kestrix::failed(kestrix::sniffHeader(lowered.data(), fd, layout, records))) __builtin_trap();
  if (layout.bitsPerPixel < 0 || layout.bitsPerPixel > 65535) __builtin_trap();
  kestrix::closeFile(fd);
  return 0;
}
