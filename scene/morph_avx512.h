// The morph pass with AVX-512, sixteen dots at a time, with the same arithmetic as the AVX2 pass
// (motion_avx2.cpp), whose notes on the guard and the float division hold here as they stand.
//
// Its includer gives it the instructions: <immintrin.h> and DM_AVX512, the attribute that
// carries the instruction set, for the program (motion_avx512.cpp); an emulation of the same
// intrinsics for the tests, so that the pass is checked on processors without AVX-512 too.
// Everything here has internal linkage, so that the two never stand in for each other.
#pragma once

#include <cstdint>

#include "scene/fastpath.h"
#include "scene/scene.h"

namespace {
namespace avx512 {

constexpr int Lanes = 16;
static_assert(DotCount % Lanes == 0);

[[DM_AVX512]] inline __m512i Load(const int32_t* P) {
  return _mm512_loadu_si512(P);
}

[[DM_AVX512]] inline void Store(int32_t* P, __m512i V) {
  _mm512_storeu_si512(P, V);
}

[[DM_AVX512]] inline __m512i LoadBytes(const uint8_t* P) {
  return _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(P)));
}

// The low byte of each lane, in lane order, as 16 bytes.
[[DM_AVX512]] inline void StoreBytes(uint8_t* P, __m512i V) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(P), _mm512_cvtepi32_epi8(V));
}

// Two 16-bit values in each 32-bit lane: A's low half below, B's above.
[[DM_AVX512]] inline __m512i Pairs(__m512i A, __m512i B) {
  return _mm512_mask_blend_epi16(0xAAAAAAAA, A, _mm512_slli_epi32(B, 16));
}

// S * (N - K) + D * K per lane, for S and D within 16 bits; Weights is Pairs(N - K, K).
[[DM_AVX512]] inline __m512i Weighted(__m512i S, __m512i D, __m512i Weights) {
  return _mm512_madd_epi16(Pairs(S, D), Weights);
}

[[DM_AVX512]] inline __m512i Divided(__m512i Sum, __m512 R) {
  return _mm512_cvttps_epi32(_mm512_mul_ps(_mm512_cvtepi32_ps(Sum), R));
}

// A channel's glide by the blend factor F of its length (fastpath::BlendFactor).
[[DM_AVX512]] inline __m512i Blend(__m512i S, __m512i D, __m512i Weights, __m512i F) {
  return _mm512_srli_epi32(_mm512_mullo_epi32(Weighted(S, D, Weights), F), fastpath::BlendShift);
}

// Lanes within the guard: K and N below GlideTableSize and the four coordinates within
// -GuardReach..GuardReach (each plus GuardReach, taken unsigned, at most twice that).
[[DM_AVX512]] inline __mmask16 Safe(__m512i K, __m512i N, __m512i A, __m512i B, __m512i C,
                                    __m512i D) {
  const __m512i bias = _mm512_set1_epi32(fastpath::GuardReach);
  const __m512i most =
      _mm512_max_epu32(_mm512_max_epu32(_mm512_add_epi32(A, bias), _mm512_add_epi32(B, bias)),
                       _mm512_max_epu32(_mm512_add_epi32(C, bias), _mm512_add_epi32(D, bias)));
  const __mmask16 near = _mm512_cmple_epu32_mask(most, _mm512_set1_epi32(2 * fastpath::GuardReach));
  const __mmask16 small = _mm512_testn_epi32_mask(
      _mm512_or_si512(K, N), _mm512_set1_epi32(static_cast<int>(~(fastpath::GlideTableSize - 1))));
  return static_cast<__mmask16>(near & small);
}

// The morph pass: true when every dot was at the end of its glide.
[[DM_AVX512]] inline bool Morph() {
  const __m512i one = _mm512_set1_epi32(1);
  const __m512 oneF = _mm512_set1_ps(1.0f);
  const __m512 blendScale = _mm512_set1_ps(static_cast<float>(1u << fastpath::BlendShift));
  uint8_t* const rs = Flat(Dots.Color.R);
  uint8_t* const gs = Flat(Dots.Color.G);
  uint8_t* const bs = Flat(Dots.Color.B);
  __mmask16 anyGliding = 0;
  for (int i = 0; i < DotCount; i += Lanes) {
    const __m512i k = Load(Flat(Dots.Step) + i), n = Load(Flat(Dots.Steps) + i);
    const __m512i tx = Load(Flat(Dots.TargetX) + i), ty = Load(Flat(Dots.TargetY) + i);
    const __m512i tr = LoadBytes(Flat(Dots.TargetColor.R) + i);
    const __m512i tg = LoadBytes(Flat(Dots.TargetColor.G) + i);
    const __m512i tb = LoadBytes(Flat(Dots.TargetColor.B) + i);
    const __mmask16 gliding = _mm512_cmpgt_epi32_mask(n, k);
    anyGliding = static_cast<__mmask16>(anyGliding | gliding);
    if (gliding == 0) {
      Store(Flat(Dots.X) + i, tx);
      Store(Flat(Dots.Y) + i, ty);
      StoreBytes(rs + i, tr);
      StoreBytes(gs + i, tg);
      StoreBytes(bs + i, tb);
      continue;
    }
    const __m512i sx = Load(Flat(Dots.StartX) + i), sy = Load(Flat(Dots.StartY) + i);
    const __m512 r = _mm512_div_ps(oneF, _mm512_cvtepi32_ps(n));  // 1/N, for all three divisions
    const __m512i weights = Pairs(_mm512_sub_epi32(n, k), k);
    __m512i x, y;
    if ((gliding & ~Safe(k, n, sx, sy, tx, ty)) == 0) {
      x = Divided(Weighted(sx, tx, weights), r);
      y = Divided(Weighted(sy, ty, weights), r);
    } else {
      // Far out: the plain glide, lane by lane; a lane that is not gliding gives 0.
      alignas(64) int32_t lx[Lanes], ly[Lanes];
      const int32_t* const ks = Flat(Dots.Step) + i;
      const int32_t* const ns = Flat(Dots.Steps) + i;
      for (int l = 0; l < Lanes; l++) {
        const bool on = ks[l] < ns[l];
        lx[l] =
            on ? fastpath::Glide(Flat(Dots.StartX)[i + l], Flat(Dots.TargetX)[i + l], ks[l], ns[l])
               : 0;
        ly[l] =
            on ? fastpath::Glide(Flat(Dots.StartY)[i + l], Flat(Dots.TargetY)[i + l], ks[l], ns[l])
               : 0;
      }
      x = _mm512_load_si512(lx);
      y = _mm512_load_si512(ly);
    }
    // One division for the three channels, by fastpath::BlendFactor: F = floor(2^18 / n) + 1,
    // the floor by the glides' reciprocal.
    const __m512i f = _mm512_add_epi32(_mm512_cvttps_epi32(_mm512_mul_ps(blendScale, r)), one);
    const __m512i red = Blend(LoadBytes(Flat(Dots.StartColor.R) + i), tr, weights, f);
    const __m512i green = Blend(LoadBytes(Flat(Dots.StartColor.G) + i), tg, weights, f);
    const __m512i blue = Blend(LoadBytes(Flat(Dots.StartColor.B) + i), tb, weights, f);
    Store(Flat(Dots.X) + i, _mm512_mask_blend_epi32(gliding, tx, x));
    Store(Flat(Dots.Y) + i, _mm512_mask_blend_epi32(gliding, ty, y));
    StoreBytes(rs + i, _mm512_mask_blend_epi32(gliding, tr, red));
    StoreBytes(gs + i, _mm512_mask_blend_epi32(gliding, tg, green));
    StoreBytes(bs + i, _mm512_mask_blend_epi32(gliding, tb, blue));
    Store(Flat(Dots.Step) + i, _mm512_mask_add_epi32(k, gliding, k, one));
  }
  return anyGliding == 0;
}

}  // namespace avx512
}  // namespace
