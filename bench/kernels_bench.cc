// Microbenchmarks of the pixel kernels:
//   cmake --workflow --preset bench && build/bench/bench/kestrix_kernels_bench
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "transforms/pixel_kernels.h"

namespace {

// Reversal of 8 MiB, as mode 1 and mode 5 do it chunk by chunk.
void reverse(benchmark::State& state) {
  const auto bytes = static_cast<int32_t>(state.range(0));
  constexpr int64_t kBytes = 8 * 1024 * 1024 / 12 * 12;
  std::vector<uint8_t> source(kBytes, 7);
  std::vector<uint8_t> destination(kBytes);
  for (auto _ : state) {
    kestrix::reversePixels(source.data(), destination.data(), kBytes / bytes, bytes);
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(reverse)->DenseRange(1, 4)->ArgName("bytesPerPixel");

// One band of the quarter turn, as it fills it: input rows of 8192 pixels,
// 512 bytes of columns from each, 8 rows a call, into output rows 64 bytes
// longer than their pixels. Each iteration takes the next group of columns,
// so that the input comes from memory, as the turn's does.
// The second argument caps the vector level (0 scalar, 1 SSE2, 2 SSSE3,
// 3 AVX2), so that the kernels can be compared on one machine.
void transpose(benchmark::State& state) {
  const auto bytes = static_cast<int32_t>(state.range(0));
  kestrix::capVectorLevel(static_cast<kestrix::VectorLevel>(state.range(1)));
  constexpr int32_t kRows = 1024;
  const int64_t inputStride = int64_t{8192} * bytes;
  const int32_t columns = 512 / bytes / 8 * 8;
  const int64_t outputStride = int64_t{kRows} * bytes + 64;
  std::vector<uint8_t> input(static_cast<size_t>(inputStride * kRows), 3);
  std::vector<uint8_t> output(static_cast<size_t>(outputStride * columns));
  const int64_t groups = 8192 / columns;
  int64_t group = 0;
  for (auto _ : state) {
    const uint8_t* from = input.data() + group * columns * bytes;
    for (int32_t row = 0; row < kRows; row += 8) {
      if (row + 16 < kRows) kestrix::prefetchRows(from + (row + 16) * inputStride, inputStride, 8, columns * bytes);
      kestrix::transposeTileReversed(from + row * inputStride, inputStride, 8, columns, output.data() + row * bytes,
                                     outputStride, bytes);
    }
    group = (group + 1) % groups;
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kRows} * columns * bytes);
  kestrix::capVectorLevel(kestrix::VectorLevel::kAvx2);
}
BENCHMARK(transpose)->ArgsProduct({{1, 2, 3, 4}, {0, 1, 2, 3}})->ArgNames({"bytesPerPixel", "level"});

}  // namespace

BENCHMARK_MAIN();
