// The whole run on an arbitrary command line and an arbitrary small input
// file, both held in memory; see driver_case.h for the layout of the input
// and what is checked. An input of odd length runs on eight processors,
// with the engine's threads; one of even length on one.
#include <cstddef>
#include <cstdint>

#include "driver_case.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  runDriverCase(data, size, kestrix::memory::Fault{}, size % 2 == 1 ? 8 : 1);
  return 0;
}
