// DrawDots' plotting loop with AVX2: eight dots' clip tests and addresses at once, sixteen
// dots' pixel values.
//
// As in motion_avx2.cpp, every function here carries its instruction set in a target attribute
// and the unit defines only its own functions; codepath/x86.cpp calls it where the processor
// has AVX2. The pixel of a dot is composed with shifts in
// 16-bit lanes, which is the 16-bit composition: bits moved past bit 15 are lost. The stores
// go one by one, in row-major order, so that the later dot on a pixel wins; in a group with a
// dot outside, that dot stores into a scratch pixel.
#include <immintrin.h>

#include <cstdint>

#include "raster/plot.h"
#include "scene/scene.h"

#define DM_AVX2 gnu::target("avx2,bmi2")

namespace {

[[DM_AVX2]] inline __m256i Splat(uint32_t V) {
  return _mm256_set1_epi32(static_cast<int32_t>(V));
}

// Sixteen bytes as sixteen 16-bit lanes.
[[DM_AVX2]] inline __m256i LoadBytes16(const uint8_t* P) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(P)));
}

// Lanes where V <= Limit, unsigned, as all-ones.
[[DM_AVX2]] inline __m256i AtMost(__m256i V, __m256i Limit) {
  return _mm256_cmpeq_epi32(_mm256_min_epu32(V, Limit), V);
}

// One 16-bit store of the low half of V at address At.
[[DM_AVX2]] inline void Put(int64_t At, int V) {
  const uint16_t v = static_cast<uint16_t>(V);
  __builtin_memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(At)), &v, sizeof v);
}

[[DM_AVX2]] inline void Put(uint8_t* At, int V) {
  const uint16_t v = static_cast<uint16_t>(V);
  __builtin_memcpy(At, &v, sizeof v);
}

}  // namespace

[[DM_AVX2]] TPlotRows PlotDotsAVX2(const TPlotArea& A) {
  const int32_t* const xs = &Dots.X[0][0];
  const int32_t* const ys = &Dots.Y[0][0];
  const uint8_t* const rs = &Dots.Color.R[0][0];
  const uint8_t* const gs = &Dots.Color.G[0][0];
  const uint8_t* const bs = &Dots.Color.B[0][0];
  const __m256i left = Splat(A.Left), top = Splat(A.Top);
  const __m256i lastX = Splat(A.Width - 1), lastY = Splat(A.Height - 1);
  const __m256i pitch = Splat(A.Pitch), bytes = Splat(A.BytesPerPixel);
  const __m128i rShift = _mm_cvtsi32_si128(RShift), gShift = _mm_cvtsi32_si128(GShift);
  const __m128i bShift = _mm_cvtsi32_si128(BShift);
  uint16_t scratch[1];
  uint8_t* const bits = A.Bits;
  const __m256i base =
      _mm256_set1_epi64x(static_cast<int64_t>(reinterpret_cast<uintptr_t>(A.Bits)));
  const __m256i spare =
      _mm256_set1_epi64x(static_cast<int64_t>(reinterpret_cast<uintptr_t>(scratch)));
  __m256i lowest = Splat(UINT32_MAX), highest = _mm256_setzero_si256();
  static_assert(DotCount % 16 == 0);
  for (int j = 0; j < DotCount; j += 16) {
    // Sixteen pixels at once in 16-bit lanes, where a 16-bit shift loses the bits past bit 15
    // as the composition does.
    const __m256i pixels16 =
        _mm256_or_si256(_mm256_or_si256(_mm256_sll_epi16(LoadBytes16(rs + j), rShift),
                                        _mm256_sll_epi16(LoadBytes16(gs + j), gShift)),
                        _mm256_sll_epi16(LoadBytes16(bs + j), bShift));
#pragma GCC unroll 2
    for (int h = 0; h < 2; h++) {
      const int i = j + 8 * h;
      const __m128i pixels =
          h == 0 ? _mm256_castsi256_si128(pixels16) : _mm256_extracti128_si256(pixels16, 1);
      const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(xs + i));
      const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ys + i));
      const __m256i inside = _mm256_and_si256(AtMost(_mm256_sub_epi32(x, left), lastX),
                                              AtMost(_mm256_sub_epi32(y, top), lastY));
      const __m256i offset =
          _mm256_add_epi32(_mm256_mullo_epi32(x, bytes), _mm256_mullo_epi32(y, pitch));
      if (_mm256_testc_si256(inside, Splat(~0u))) {
        // All eight inside, as in most groups: 32-bit offsets from the buffer's start, and the
        // rows without a mask (highest keeps the largest row; one is added at the end).
        lowest = _mm256_min_epu32(lowest, y);
        highest = _mm256_max_epu32(highest, y);
        const __m128i o03 = _mm256_castsi256_si128(offset),
                      o47 = _mm256_extracti128_si256(offset, 1);
        Put(bits + static_cast<uint32_t>(_mm_cvtsi128_si32(o03)), _mm_extract_epi16(pixels, 0));
        Put(bits + static_cast<uint32_t>(_mm_extract_epi32(o03, 1)), _mm_extract_epi16(pixels, 1));
        Put(bits + static_cast<uint32_t>(_mm_extract_epi32(o03, 2)), _mm_extract_epi16(pixels, 2));
        Put(bits + static_cast<uint32_t>(_mm_extract_epi32(o03, 3)), _mm_extract_epi16(pixels, 3));
        Put(bits + static_cast<uint32_t>(_mm_cvtsi128_si32(o47)), _mm_extract_epi16(pixels, 4));
        Put(bits + static_cast<uint32_t>(_mm_extract_epi32(o47, 1)), _mm_extract_epi16(pixels, 5));
        Put(bits + static_cast<uint32_t>(_mm_extract_epi32(o47, 2)), _mm_extract_epi16(pixels, 6));
        Put(bits + static_cast<uint32_t>(_mm_extract_epi32(o47, 3)), _mm_extract_epi16(pixels, 7));
        continue;
      }
      // Some outside: 64-bit addresses, the scratch pixel for those outside, and the rows of
      // those inside only (an outside one counts as row 0 for the highest, which changes
      // nothing).
      lowest =
          _mm256_min_epu32(lowest, _mm256_or_si256(y, _mm256_andnot_si256(inside, Splat(~0u))));
      highest = _mm256_max_epu32(highest, _mm256_and_si256(y, inside));
      const __m256i at0 =
          _mm256_add_epi64(base, _mm256_cvtepu32_epi64(_mm256_castsi256_si128(offset)));
      const __m256i at1 =
          _mm256_add_epi64(base, _mm256_cvtepu32_epi64(_mm256_extracti128_si256(offset, 1)));
      const __m256i in0 = _mm256_cvtepi32_epi64(_mm256_castsi256_si128(inside));
      const __m256i in1 = _mm256_cvtepi32_epi64(_mm256_extracti128_si256(inside, 1));
      const __m256i to0 = _mm256_blendv_epi8(spare, at0, in0);
      const __m256i to1 = _mm256_blendv_epi8(spare, at1, in1);
      // Addresses and values go from the registers straight to the stores: read back from
      // memory after a vector store, they waited for it at every dot.
      const __m128i to01 = _mm256_castsi256_si128(to0), to23 = _mm256_extracti128_si256(to0, 1);
      const __m128i to45 = _mm256_castsi256_si128(to1), to67 = _mm256_extracti128_si256(to1, 1);
      Put(_mm_cvtsi128_si64(to01), _mm_extract_epi16(pixels, 0));
      Put(_mm_extract_epi64(to01, 1), _mm_extract_epi16(pixels, 1));
      Put(_mm_cvtsi128_si64(to23), _mm_extract_epi16(pixels, 2));
      Put(_mm_extract_epi64(to23, 1), _mm_extract_epi16(pixels, 3));
      Put(_mm_cvtsi128_si64(to45), _mm_extract_epi16(pixels, 4));
      Put(_mm_extract_epi64(to45, 1), _mm_extract_epi16(pixels, 5));
      Put(_mm_cvtsi128_si64(to67), _mm_extract_epi16(pixels, 6));
      Put(_mm_extract_epi64(to67, 1), _mm_extract_epi16(pixels, 7));
    }
  }
  alignas(32) uint32_t lo[8], hi[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lo), lowest);
  _mm256_store_si256(reinterpret_cast<__m256i*>(hi), highest);
  TPlotRows rows{UINT32_MAX, 0};
  for (int l = 0; l < 8; l++) {
    rows.Lowest = lo[l] < rows.Lowest ? lo[l] : rows.Lowest;
    rows.Highest = hi[l] > rows.Highest ? hi[l] : rows.Highest;
  }
  // With a dot inside, the highest row of one is at least the lowest; with none, no rows.
  rows.Highest = rows.Lowest == UINT32_MAX ? 0 : rows.Highest + 1;
  return rows;
}
