// AVX-512 for processors without it: SIMDe's emulation of the intrinsics under their own names,
// and, lane by lane as Intel's manual states them, the few that this version of SIMDe lacks.
// The tests build the program's AVX-512 passes over it, so that they are checked on every
// processor, not only on those that could run them.
#pragma once

#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx512.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#define DM_AVX512 maybe_unused

namespace emulated512 {

template <typename T, typename V>
inline void Lanes(const V& Vector, T (&Out)[64 / sizeof(T)]) {
  std::memcpy(Out, &Vector, sizeof Out);
}

template <typename V, typename T>
inline V FromLanes(const T (&In)[64 / sizeof(T)]) {
  V v;
  std::memcpy(&v, In, sizeof v);
  return v;
}

// VPTESTNMD: a lane's bit is set where A and B have no bit in common.
inline simde__mmask16 TestnEpi32Mask(simde__m512i A, simde__m512i B) {
  uint32_t a[16], b[16];
  Lanes(A, a);
  Lanes(B, b);
  unsigned mask = 0;
  for (int l = 0; l < 16; l++) mask |= ((a[l] & b[l]) == 0 ? 1u : 0u) << l;
  return static_cast<simde__mmask16>(mask);
}

// VPMOVDB: each lane's low byte.
inline simde__m128i Cvtepi32Epi8(simde__m512i A) {
  uint32_t a[16];
  Lanes(A, a);
  uint8_t r[16];
  for (int l = 0; l < 16; l++) r[l] = static_cast<uint8_t>(a[l]);
  simde__m128i v;
  std::memcpy(&v, r, sizeof v);
  return v;
}

// VPMOVZXBD: sixteen bytes widened to lanes.
inline simde__m512i Cvtepu8Epi32(simde__m128i A) {
  uint8_t a[16];
  std::memcpy(a, &A, sizeof a);
  int32_t r[16];
  for (int l = 0; l < 16; l++) r[l] = a[l];
  return FromLanes<simde__m512i>(r);
}

// VCVTTPS2DQ: truncated toward zero; NaN and what does not fit give 0x80000000.
inline simde__m512i CvttpsEpi32(simde__m512 A) {
  float a[16];
  Lanes(A, a);
  int32_t r[16];
  for (int l = 0; l < 16; l++) {
    const bool fits = a[l] > -2147483904.0f && a[l] < 2147483648.0f;
    r[l] = fits ? static_cast<int32_t>(a[l]) : INT32_MIN;
  }
  return FromLanes<simde__m512i>(r);
}

// VCVTDQ2PS: to the nearest float, ties to even (the default rounding).
inline simde__m512 Cvtepi32Ps(simde__m512i A) {
  int32_t a[16];
  Lanes(A, a);
  float r[16];
  for (int l = 0; l < 16; l++) r[l] = static_cast<float>(a[l]);
  return FromLanes<simde__m512>(r);
}

}  // namespace emulated512

// This version's alias of the multiply-add takes the masked form's arguments, and it names no
// mask type.
#undef _mm512_madd_epi16
#define _mm512_madd_epi16(a, b) simde_mm512_madd_epi16((a), (b))
using __mmask16 = simde__mmask16;

#define _mm512_testn_epi32_mask(a, b) emulated512::TestnEpi32Mask((a), (b))
#define _mm512_cvtepi32_epi8(a) emulated512::Cvtepi32Epi8(a)
#define _mm512_cvtepu8_epi32(a) emulated512::Cvtepu8Epi32(a)
#define _mm512_cvttps_epi32(a) emulated512::CvttpsEpi32(a)
#define _mm512_cvtepi32_ps(a) emulated512::Cvtepi32Ps(a)
