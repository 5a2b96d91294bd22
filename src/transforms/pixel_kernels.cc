#include "transforms/pixel_kernels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// SSE2 is part of every x86-64 processor; GCC and Clang say so with
// __SSE2__, MSVC with _M_X64 or _M_AMD64.
#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#define KESTRIX_SSE2 1
#include <emmintrin.h>
#endif
// SSSE3's byte shuffle turns five three-byte pixels at once; most x86-64
// processors have it, so GCC and Clang code asks the processor at run time.
// AVX2 turns blocks of 8 x 8 three- and four-byte pixels in 256-bit lanes;
// asked at run time too.
#if defined(__GNUC__) && defined(__x86_64__)
#define KESTRIX_SSSE3 1
#define KESTRIX_AVX2 1
#include <immintrin.h>
#include <tmmintrin.h>
#endif

namespace kestrix {
namespace {

// What the processor has, asked once.
VectorLevel processorLevel() {
  static const VectorLevel level = [] {
#if defined(KESTRIX_AVX2)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return VectorLevel::kAvx2;
    if (__builtin_cpu_supports("ssse3")) return VectorLevel::kSsse3;
#endif
#if defined(KESTRIX_SSE2)
    return VectorLevel::kSse2;
#else
    return VectorLevel::kScalar;
#endif
  }();
  return level;
}

// Set by tests and benchmarks before they run the kernels; the kernels run
// on the run's thread alone.
VectorLevel levelCap = VectorLevel::kAvx2;

bool have(VectorLevel level) { return vectorLevel() >= level; }

// No pointer is formed outside the pixels: with no pixels, none at all.
template <int B>
void reverseScalar(const uint8_t* source, uint8_t* destination, int64_t count) {
  for (int64_t j = 0; j < count; ++j) std::memcpy(destination + j * B, source + (count - 1 - j) * B, B);
}

#if defined(KESTRIX_SSE2)
// Reverses the 16-bit lanes of a 16-byte block.
inline __m128i reverseWords(__m128i block) {
  block = _mm_shufflelo_epi16(block, _MM_SHUFFLE(0, 1, 2, 3));
  block = _mm_shufflehi_epi16(block, _MM_SHUFFLE(0, 1, 2, 3));
  return _mm_shuffle_epi32(block, _MM_SHUFFLE(1, 0, 3, 2));
}

template <int B>
inline __m128i reverseBlock(__m128i block) {
  if constexpr (B == 4) return _mm_shuffle_epi32(block, _MM_SHUFFLE(0, 1, 2, 3));
  if constexpr (B == 2) return reverseWords(block);
  // Single bytes: swap the two bytes of every word, then reverse the words.
  return reverseWords(_mm_or_si128(_mm_slli_epi16(block, 8), _mm_srli_epi16(block, 8)));
}

// Whole 16-byte blocks from the far end of the source to the near end of
// the destination; the scalar loop takes what is left over in the middle.
template <int B>
void reverseVector(const uint8_t* source, uint8_t* destination, int64_t count) {
  constexpr int64_t kPerBlock = 16 / B;
  const int64_t blocks = count / kPerBlock;
  for (int64_t k = 0; k < blocks; ++k) {
    const uint8_t* from = source + (count - (k + 1) * kPerBlock) * B;
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + k * 16), reverseBlock<B>(block));
  }
  const int64_t left = count - blocks * kPerBlock;
  reverseScalar<B>(source, destination + blocks * 16, left);
}
#endif

// Three-byte pixels in one four-byte load and store each: the load starts a
// byte early so that it never reads past the pixel, and the store's extra
// byte is overwritten by the next pixel. The last pixel goes on its own.
void reverseThreeBytes(const uint8_t* source, uint8_t* destination, int64_t count) {
  if (count <= 0) return;
  for (int64_t j = 0; j + 1 < count; ++j) {
    uint32_t word = 0;
    std::memcpy(&word, source + (count - 1 - j) * 3 - 1, 4);
    word >>= 8;  // little-endian: the pixel's bytes are the upper three
    std::memcpy(destination + j * 3, &word, 4);
  }
  std::memcpy(destination + (count - 1) * 3, source, 3);
}

#if defined(KESTRIX_SSSE3)
// Five pixels a load and a store: each load starts a byte before its five
// pixels and each store writes a byte past them, which the next store
// overwrites; the last six pixels or more go through reverseThreeBytes.
__attribute__((target("ssse3"))) void reverseThreeBytesVector(const uint8_t* source, uint8_t* destination,
                                                              int64_t count) {
  const __m128i kFiveReversed = _mm_setr_epi8(13, 14, 15, 10, 11, 12, 7, 8, 9, 4, 5, 6, 1, 2, 3, 0);
  int64_t done = 0;  // destination pixels written
  for (; done + 6 <= count; done += 5) {
    const uint8_t* from = source + (count - done - 5) * 3 - 1;
    const __m128i five = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + done * 3), _mm_shuffle_epi8(five, kFiveReversed));
  }
  reverseThreeBytes(source, destination + done * 3, count - done);
}
#endif

template <int B>
void reverseFor(const uint8_t* source, uint8_t* destination, int64_t count) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  if constexpr (B == 3) {
#if defined(KESTRIX_SSSE3)
    if (have(VectorLevel::kSsse3)) {
      reverseThreeBytesVector(source, destination, count);
      return;
    }
#endif
    reverseThreeBytes(source, destination, count);
    return;
  }
#endif
#if defined(KESTRIX_SSE2)
  if constexpr (B != 3) {
    if (have(VectorLevel::kSse2)) {
      reverseVector<B>(source, destination, count);
      return;
    }
  }
#endif
  reverseScalar<B>(source, destination, count);
}

// One block of the transpose, pixel by pixel: output row k, pixel r = tile
// row r, pixel columns - 1 - k, for k in [k0, k1) and r in [r0, r1).
template <int B>
void transposeBlockScalar(const uint8_t* tile, int64_t tileStride, int32_t columns, uint8_t* output,
                          int64_t outputStride, int32_t k0, int32_t k1, int32_t r0, int32_t r1) {
  for (int32_t k = k0; k < k1; ++k) {
    uint8_t* to = output + k * outputStride;
    const uint8_t* from = tile + static_cast<int64_t>(columns - 1 - k) * B;
    for (int64_t r = r0; r < r1; ++r) std::memcpy(to + r * B, from + r * tileStride, B);
  }
}

#if defined(KESTRIX_SSE2)
// Pixels per side of a block that the vector transpose turns at once.
template <int B>
constexpr int32_t kVectorBlock = B == 4 ? 4 : 8;

inline __m128i load(const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }
inline void store(uint8_t* at, __m128i value) { _mm_storeu_si128(reinterpret_cast<__m128i*>(at), value); }
inline __m128i loadLow(const uint8_t* at) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)); }
inline void storeLow(uint8_t* at, __m128i value) { _mm_storel_epi64(reinterpret_cast<__m128i*>(at), value); }

// A whole block: tile rows r0.., tile columns c0.. (the block's lowest
// column), each tile column q stored as output row `last - q`.
template <int B>
void transposeBlockVector(const uint8_t* tile, int64_t tileStride, uint8_t* output, int64_t outputStride, int32_t c0,
                          int32_t r0, int32_t last) {
  const uint8_t* from = tile + r0 * tileStride + static_cast<int64_t>(c0) * B;
  uint8_t* to = output + static_cast<int64_t>(r0) * B;
  const auto row = [&](int q) { return to + (last - q) * outputStride; };
  if constexpr (B == 1) {
    __m128i a[8];
    for (int i = 0; i < 8; ++i) a[i] = loadLow(from + i * tileStride);
    const __m128i t0 = _mm_unpacklo_epi8(a[0], a[1]), t1 = _mm_unpacklo_epi8(a[2], a[3]);
    const __m128i t2 = _mm_unpacklo_epi8(a[4], a[5]), t3 = _mm_unpacklo_epi8(a[6], a[7]);
    const __m128i u0 = _mm_unpacklo_epi16(t0, t1), u1 = _mm_unpackhi_epi16(t0, t1);
    const __m128i u2 = _mm_unpacklo_epi16(t2, t3), u3 = _mm_unpackhi_epi16(t2, t3);
    const __m128i v[4] = {_mm_unpacklo_epi32(u0, u2), _mm_unpackhi_epi32(u0, u2), _mm_unpacklo_epi32(u1, u3),
                          _mm_unpackhi_epi32(u1, u3)};
    for (int i = 0; i < 4; ++i) {
      storeLow(row(2 * i), v[i]);
      storeLow(row(2 * i + 1), _mm_unpackhi_epi64(v[i], v[i]));
    }
  } else if constexpr (B == 2) {
    __m128i a[8];
    for (int i = 0; i < 8; ++i) a[i] = load(from + i * tileStride);
    __m128i t[8];
    for (size_t i = 0; i < 4; ++i) {
      t[2 * i] = _mm_unpacklo_epi16(a[2 * i], a[2 * i + 1]);
      t[2 * i + 1] = _mm_unpackhi_epi16(a[2 * i], a[2 * i + 1]);
    }
    const __m128i u0 = _mm_unpacklo_epi32(t[0], t[2]), u1 = _mm_unpackhi_epi32(t[0], t[2]);
    const __m128i u2 = _mm_unpacklo_epi32(t[1], t[3]), u3 = _mm_unpackhi_epi32(t[1], t[3]);
    const __m128i u4 = _mm_unpacklo_epi32(t[4], t[6]), u5 = _mm_unpackhi_epi32(t[4], t[6]);
    const __m128i u6 = _mm_unpacklo_epi32(t[5], t[7]), u7 = _mm_unpackhi_epi32(t[5], t[7]);
    store(row(0), _mm_unpacklo_epi64(u0, u4));
    store(row(1), _mm_unpackhi_epi64(u0, u4));
    store(row(2), _mm_unpacklo_epi64(u1, u5));
    store(row(3), _mm_unpackhi_epi64(u1, u5));
    store(row(4), _mm_unpacklo_epi64(u2, u6));
    store(row(5), _mm_unpackhi_epi64(u2, u6));
    store(row(6), _mm_unpacklo_epi64(u3, u7));
    store(row(7), _mm_unpackhi_epi64(u3, u7));
  } else {
    const __m128i a0 = load(from), a1 = load(from + tileStride);
    const __m128i a2 = load(from + 2 * tileStride), a3 = load(from + 3 * tileStride);
    const __m128i t0 = _mm_unpacklo_epi32(a0, a1), t1 = _mm_unpackhi_epi32(a0, a1);
    const __m128i t2 = _mm_unpacklo_epi32(a2, a3), t3 = _mm_unpackhi_epi32(a2, a3);
    store(row(0), _mm_unpacklo_epi64(t0, t2));
    store(row(1), _mm_unpackhi_epi64(t0, t2));
    store(row(2), _mm_unpacklo_epi64(t1, t3));
    store(row(3), _mm_unpackhi_epi64(t1, t3));
  }
}
#endif

#if defined(KESTRIX_SSSE3)
// Four tile rows of four three-byte pixels: each row's 12 bytes widened to
// four-byte lanes, the 4 x 4 lanes transposed as four-byte pixels are, and
// each output row packed back to 12 bytes. No byte is read or written
// outside the block's pixels.
__attribute__((target("ssse3"))) void transposeThreeBytesBlock(const uint8_t* tile, int64_t tileStride, uint8_t* output,
                                                               int64_t outputStride, int32_t c0, int32_t r0,
                                                               int32_t last) {
  const __m128i kWiden = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i kPack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const uint8_t* from = tile + r0 * tileStride + static_cast<int64_t>(c0) * 3;
  uint8_t* to = output + static_cast<int64_t>(r0) * 3;
  __m128i a[4];
  for (int i = 0; i < 4; ++i) {
    const uint8_t* row = from + i * tileStride;
    int32_t high = 0;
    std::memcpy(&high, row + 8, 4);
    a[i] = _mm_shuffle_epi8(_mm_unpacklo_epi64(loadLow(row), _mm_cvtsi32_si128(high)), kWiden);
  }
  const __m128i t0 = _mm_unpacklo_epi32(a[0], a[1]), t1 = _mm_unpackhi_epi32(a[0], a[1]);
  const __m128i t2 = _mm_unpacklo_epi32(a[2], a[3]), t3 = _mm_unpackhi_epi32(a[2], a[3]);
  const __m128i columns[4] = {_mm_unpacklo_epi64(t0, t2), _mm_unpackhi_epi64(t0, t2), _mm_unpacklo_epi64(t1, t3),
                              _mm_unpackhi_epi64(t1, t3)};
  for (int q = 0; q < 4; ++q) {
    const __m128i packed = _mm_shuffle_epi8(columns[q], kPack);
    uint8_t* at = to + (last - q) * outputStride;
    storeLow(at, packed);
    const int32_t tail = _mm_cvtsi128_si32(_mm_srli_si128(packed, 8));
    std::memcpy(at + 8, &tail, 4);
  }
}
#endif

#if defined(KESTRIX_AVX2)
// Eight rows of eight four-byte lanes, transposed in place: row i, lane j
// becomes row j, lane i.
__attribute__((target("avx2"))) inline void transposeEightByEight(__m256i (&a)[8]) {
  __m256i t[8];
  for (int i = 0; i < 8; i += 2) {
    t[i] = _mm256_unpacklo_epi32(a[i], a[i + 1]);
    t[i + 1] = _mm256_unpackhi_epi32(a[i], a[i + 1]);
  }
  // u[k]: lanes k (low half) and k + 4 (high half) of rows 0-3, then 4-7.
  __m256i u[8];
  for (int half = 0; half < 8; half += 4) {
    u[half] = _mm256_unpacklo_epi64(t[half], t[half + 2]);
    u[half + 1] = _mm256_unpackhi_epi64(t[half], t[half + 2]);
    u[half + 2] = _mm256_unpacklo_epi64(t[half + 1], t[half + 3]);
    u[half + 3] = _mm256_unpackhi_epi64(t[half + 1], t[half + 3]);
  }
  for (int k = 0; k < 4; ++k) {
    a[k] = _mm256_permute2x128_si256(u[k], u[k + 4], 0x20);
    a[k + 4] = _mm256_permute2x128_si256(u[k], u[k + 4], 0x31);
  }
}

// Eight tile rows of eight pixels of `B` (3 or 4) bytes, each output row
// `last - q` made of tile column c0 + q. Three-byte pixels are widened to
// four-byte lanes (each half of a row from a load inside the row's 24
// bytes) and packed back to 24 bytes: no byte outside the block's pixels is
// read or written.
template <int B>
__attribute__((target("avx2"))) void transposeBlockWide(const uint8_t* tile, int64_t tileStride, uint8_t* output,
                                                        int64_t outputStride, int32_t c0, int32_t r0, int32_t last) {
  const uint8_t* from = tile + r0 * tileStride + static_cast<int64_t>(c0) * B;
  uint8_t* to = output + static_cast<int64_t>(r0) * B;
  __m256i a[8];
  if constexpr (B == 4) {
    for (int i = 0; i < 8; ++i) a[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i * tileStride));
    transposeEightByEight(a);
    for (int q = 0; q < 8; ++q) _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + (last - q) * outputStride), a[q]);
  } else {
    // Bytes 0-15 in the low half, bytes 8-23 in the high half: pixels 0-3
    // start at byte 0 of the one, pixels 4-7 at byte 4 of the other.
    const __m256i kWiden = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                            4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
    const __m256i kPack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                           0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    // The three packed words of each half, one after the other.
    const __m256i kJoin = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    for (int i = 0; i < 8; ++i) {
      const uint8_t* row = from + i * tileStride;
      const __m256i both = _mm256_inserti128_si256(_mm256_castsi128_si256(load(row)), load(row + 8), 1);
      a[i] = _mm256_shuffle_epi8(both, kWiden);
    }
    transposeEightByEight(a);
    for (int q = 0; q < 8; ++q) {
      const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(a[q], kPack), kJoin);
      uint8_t* at = to + (last - q) * outputStride;
      store(at, _mm256_castsi256_si128(packed));
      storeLow(at + 16, _mm256_extracti128_si256(packed, 1));
    }
  }
}

#endif

// A transpose by whole blocks of kBlock x kBlock pixels, each turned by
// kKernel, and pixel by pixel at the edges. Blocks of output rows in the
// outer loop, so that each output row piece is filled while it is in the
// cache.
template <int B, int32_t kBlock, auto kKernel>
void transposeInBlocks(const uint8_t* tile, int64_t tileStride, int32_t rows, int32_t columns, uint8_t* output,
                       int64_t outputStride) {
  const int32_t fullColumns = columns / kBlock * kBlock;
  const int32_t fullRows = rows / kBlock * kBlock;
  for (int32_t k0 = 0; k0 < fullColumns; k0 += kBlock) {
    for (int32_t r0 = 0; r0 < fullRows; r0 += kBlock) {
      kKernel(tile, tileStride, output, outputStride, columns - kBlock - k0, r0, k0 + kBlock - 1);
    }
    transposeBlockScalar<B>(tile, tileStride, columns, output, outputStride, k0, k0 + kBlock, fullRows, rows);
  }
  transposeBlockScalar<B>(tile, tileStride, columns, output, outputStride, fullColumns, columns, 0, rows);
}

// The widest kernel the processor has for the size: AVX2 for three-byte
// pixels, SSSE3 below it; SSE2 for the others, where AVX2's wider blocks
// gain nothing (docs/performance.md).
template <int B>
void transposeFor(const uint8_t* tile, int64_t tileStride, int32_t rows, int32_t columns, uint8_t* output,
                  int64_t outputStride) {
  if constexpr (B == 3) {
#if defined(KESTRIX_AVX2)
    if (have(VectorLevel::kAvx2)) {
      transposeInBlocks<3, 8, transposeBlockWide<3>>(tile, tileStride, rows, columns, output, outputStride);
      return;
    }
#endif
#if defined(KESTRIX_SSSE3)
    if (have(VectorLevel::kSsse3)) {
      transposeInBlocks<3, 4, transposeThreeBytesBlock>(tile, tileStride, rows, columns, output, outputStride);
      return;
    }
#endif
  } else {
#if defined(KESTRIX_SSE2)
    if (have(VectorLevel::kSse2)) {
      transposeInBlocks<B, kVectorBlock<B>, transposeBlockVector<B>>(tile, tileStride, rows, columns, output,
                                                                     outputStride);
      return;
    }
#endif
  }
  constexpr int32_t kBlock = 8;
  for (int32_t k0 = 0; k0 < columns; k0 += kBlock) {
    const int32_t k1 = k0 + kBlock < columns ? k0 + kBlock : columns;
    for (int32_t r0 = 0; r0 < rows; r0 += kBlock) {
      const int32_t r1 = r0 + kBlock < rows ? r0 + kBlock : rows;
      transposeBlockScalar<B>(tile, tileStride, columns, output, outputStride, k0, k1, r0, r1);
    }
  }
}

// The run checks the depth before any mode starts: another size here is a
// fault of the program, which must not pass for a pixel of 4 bytes.
[[noreturn]] void unknownPixelSize() { std::abort(); }

}  // namespace

namespace {

// A hint to the processor; nothing where the compiler has none.
inline void prefetchLine(const uint8_t* at) {
#if defined(KESTRIX_SSE2)
  _mm_prefetch(reinterpret_cast<const char*>(at), _MM_HINT_T0);
#elif defined(__GNUC__)
  __builtin_prefetch(at);
#else
  (void)at;
#endif
}

}  // namespace

VectorLevel vectorLevel() { return std::min(processorLevel(), levelCap); }

void capVectorLevel(VectorLevel cap) { levelCap = cap; }

void reversePixels(const uint8_t* source, uint8_t* destination, int64_t count, int32_t bytesPerPixel) {
  switch (bytesPerPixel) {
    case 1: reverseFor<1>(source, destination, count); break;
    case 2: reverseFor<2>(source, destination, count); break;
    case 3: reverseFor<3>(source, destination, count); break;
    case 4: reverseFor<4>(source, destination, count); break;
    default: unknownPixelSize();
  }
}

void prefetchRows(const uint8_t* first, int64_t stride, int64_t rows, int64_t bytes) {
  constexpr int64_t kLine = 64;
  for (int64_t r = 0; r < rows; ++r) {
    for (int64_t at = 0; at < bytes; at += kLine) prefetchLine(first + r * stride + at);
  }
}

void transposeColumns(const uint8_t* first, int64_t stride, int64_t rows, int64_t firstColumn, int64_t columns,
                      uint8_t* output, int64_t outputStride, int32_t bytesPerPixel) {
  // Each step reads 8 rows a page or more apart, which the processor's own
  // prefetcher does not foresee (docs/performance.md).
  constexpr int64_t kRowsPerStep = 8;
  constexpr int64_t kPrefetchRows = 16;
  const int64_t pieceBytes = columns * bytesPerPixel;
  for (int64_t row = 0; row < rows; row += kRowsPerStep) {
    const int64_t step = std::min(kRowsPerStep, rows - row);
    const uint8_t* from = first + row * stride + firstColumn * bytesPerPixel;
    const int64_t ahead = std::min(kRowsPerStep, rows - row - kPrefetchRows);
    if (ahead > 0) prefetchRows(from + kPrefetchRows * stride, stride, ahead, pieceBytes);
    transposeTileReversed(from, stride, static_cast<int32_t>(step), static_cast<int32_t>(columns),
                          output + row * bytesPerPixel, outputStride, bytesPerPixel);
  }
}

void transposeTileReversed(const uint8_t* tile, int64_t tileStride, int32_t rows, int32_t columns, uint8_t* output,
                           int64_t outputStride, int32_t bytesPerPixel) {
  switch (bytesPerPixel) {
    case 1: transposeFor<1>(tile, tileStride, rows, columns, output, outputStride); break;
    case 2: transposeFor<2>(tile, tileStride, rows, columns, output, outputStride); break;
    case 3: transposeFor<3>(tile, tileStride, rows, columns, output, outputStride); break;
    case 4: transposeFor<4>(tile, tileStride, rows, columns, output, outputStride); break;
    default: unknownPixelSize();
  }
}

}  // namespace kestrix
