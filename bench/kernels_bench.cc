// Microbenchmarks of the pixel kernels and of PNG's row filters:
//   cmake --workflow --preset bench && build/bench/bench/kestrix_kernels_bench
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "raster/png_encoder.h"
#include "raster/png_pixels.h"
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

// `count` bytes of a fixed sequence, each under `bound`.
std::vector<uint8_t> seededBytes(int64_t count, uint32_t bound) {
  std::vector<uint8_t> bytes(static_cast<size_t>(count));
  uint32_t seed = 1;
  for (uint8_t& byte : bytes) {
    seed = seed * 1103515245U + 12345U;
    byte = static_cast<uint8_t>((seed >> 16) % bound);
  }
  return bytes;
}

// A PNG filter undone on rows of 8192 16-bit pixels, each against the one
// before it, as the decoder undoes them: 2048 rows, small differences (the
// bytes of filtered heights). Type 1 Sub, 2 Up, 3 Average, 4 Paeth.
void unfilter(benchmark::State& state) {
  const auto type = static_cast<uint8_t>(state.range(0));
  constexpr int64_t kRowBytes = 8192 * 2;
  constexpr int64_t kRows = 2048;
  const std::vector<uint8_t> filtered = seededBytes(kRowBytes * kRows, 7);
  std::vector<uint8_t> rows(filtered.size());
  const std::vector<uint8_t> zeros(static_cast<size_t>(kRowBytes), 0);
  for (auto _ : state) {
    for (int64_t r = 0; r < kRows; ++r) {
      const uint8_t* above = r == 0 ? zeros.data() : rows.data() + (r - 1) * kRowBytes;
      kestrix::unfilterPngRow(type, filtered.data() + r * kRowBytes, above, kRowBytes, 2, rows.data() + r * kRowBytes);
    }
    benchmark::DoNotOptimize(rows.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kRowBytes * kRows);
}
BENCHMARK(unfilter)->DenseRange(1, 4)->ArgName("type");

// A PNG filter worked out for rows of 8192 16-bit pixels of noise, as the
// encoder does for each of the five where it chooses each row's.
void filter(benchmark::State& state) {
  const auto type = static_cast<int>(state.range(0));
  constexpr int64_t kRowBytes = 8192 * 2;
  constexpr int64_t kRows = 256;
  const std::vector<uint8_t> rows = seededBytes(kRowBytes * kRows, 256);
  std::vector<uint8_t> out(static_cast<size_t>(kRowBytes + 1));
  for (auto _ : state) {
    uint32_t sum = 0;
    for (int64_t r = 1; r < kRows; ++r) {
      sum += kestrix::filterPngRow(type, rows.data() + r * kRowBytes, rows.data() + (r - 1) * kRowBytes, kRowBytes, 2,
                                   out.data());
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * kRowBytes * (kRows - 1));
}
BENCHMARK(filter)->DenseRange(0, 4)->ArgName("type");

}  // namespace

BENCHMARK_MAIN();
