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

// One tile of the quarter turn at 8192 x 8192: 4096 bytes of columns by as
// many whole blocks of 8 rows as fit the tile buffer, into output rows of
// 8192 pixels.
void transpose(benchmark::State& state) {
  const auto bytes = static_cast<int32_t>(state.range(0));
  const int32_t columns = 4096 / bytes;
  const int64_t stride = 4096 + 64;
  const auto rows = static_cast<int32_t>((1024 * 1024 - 4096) / stride / 8 * 8);
  const int64_t outputStride = 8192LL * bytes;
  std::vector<uint8_t> tile(static_cast<size_t>(stride * rows), 3);
  std::vector<uint8_t> output(static_cast<size_t>(outputStride * columns));
  for (auto _ : state) {
    kestrix::transposeTileReversed(tile.data(), stride, rows, columns, output.data(), outputStride, bytes);
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(rows) * columns * bytes);
}
BENCHMARK(transpose)->DenseRange(1, 4)->ArgName("bytesPerPixel");

}  // namespace

BENCHMARK_MAIN();
