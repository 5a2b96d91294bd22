#include "transforms/pixel_kernels.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrix {
namespace {

template <int B>
void reverseScalar(const uint8_t* source, uint8_t* destination, int64_t count) {
  const uint8_t* from = source + (count - 1) * B;
  for (int64_t j = 0; j < count; ++j, from -= B) std::memcpy(destination + j * B, from, B);
}

#if defined(__SSE2__)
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

template <int B>
void reverseFor(const uint8_t* source, uint8_t* destination, int64_t count) {
#if defined(__SSE2__)
  if constexpr (B != 3) {
    reverseVector<B>(source, destination, count);
    return;
  }
#endif
  reverseScalar<B>(source, destination, count);
}

template <int B>
void transposeFor(const uint8_t* tile, int64_t tileStride, int32_t rows, int32_t columns, uint8_t* output,
                  int64_t outputStride) {
  constexpr int32_t kBlock = 8;
  for (int32_t k0 = 0; k0 < columns; k0 += kBlock) {
    const int32_t k1 = k0 + kBlock < columns ? k0 + kBlock : columns;
    for (int32_t r0 = 0; r0 < rows; r0 += kBlock) {
      const int32_t r1 = r0 + kBlock < rows ? r0 + kBlock : rows;
      for (int32_t k = k0; k < k1; ++k) {
        uint8_t* to = output + k * outputStride;
        const uint8_t* from = tile + static_cast<int64_t>(columns - 1 - k) * B;
        for (int32_t r = r0; r < r1; ++r) std::memcpy(to + r * B, from + r * tileStride, B);
      }
    }
  }
}

}  // namespace

void reversePixels(const uint8_t* source, uint8_t* destination, int64_t count, int32_t bytesPerPixel) {
  switch (bytesPerPixel) {
    case 1: reverseFor<1>(source, destination, count); break;
    case 2: reverseFor<2>(source, destination, count); break;
    case 3: reverseFor<3>(source, destination, count); break;
    default: reverseFor<4>(source, destination, count); break;
  }
}

void transposeTileReversed(const uint8_t* tile, int64_t tileStride, int32_t rows, int32_t columns,
                           uint8_t* output, int64_t outputStride, int32_t bytesPerPixel) {
  switch (bytesPerPixel) {
    case 1: transposeFor<1>(tile, tileStride, rows, columns, output, outputStride); break;
    case 2: transposeFor<2>(tile, tileStride, rows, columns, output, outputStride); break;
    case 3: transposeFor<3>(tile, tileStride, rows, columns, output, outputStride); break;
    default: transposeFor<4>(tile, tileStride, rows, columns, output, outputStride); break;
  }
}

}  // namespace kestrix
