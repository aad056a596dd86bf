// Helpers of the per-frame loops: jump-ahead maps of the generator, exact glide and colour
// division.
#pragma once

#include <cstdint>

#include "scene/scene.h"

namespace fastpath {

// The tables indexed by a glide's length or step hold 0..LongestGlide and a little more: a
// power of two, so that a mask keeps an index within them.
constexpr uint32_t GlideTableSize = 32;
static_assert(LongestGlide < static_cast<int32_t>(GlideTableSize) &&
              (GlideTableSize & (GlideTableSize - 1)) == 0);

// One or more steps of the generator as a map s -> A * s + C (mod 2^32).
struct TAffine {
  uint32_t A = 1;
  uint32_t C = 0;
};

constexpr TAffine OneStep{134775813u, 1u};

// First F, then G.
constexpr TAffine Then(TAffine F, TAffine G) {
  return TAffine{G.A * F.A, G.A * F.C + G.C};
}

// Count steps of the generator at once, by squaring.
constexpr TAffine Jump(uint64_t Count) {
  TAffine result;
  TAffine power = OneStep;
  while (Count) {
    if (Count & 1) result = Then(result, power);
    power = Then(power, power);
    Count >>= 1;
  }
  return result;
}

constexpr uint32_t Advance(uint32_t Seed, TAffine F) {
  return F.A * Seed + F.C;
}

// The draws that a seed gives, exactly as Random(n) gives them from its new seed.
constexpr uint32_t Draw(uint32_t Seed, uint32_t N) {
  return static_cast<uint32_t>((static_cast<uint64_t>(Seed) * N) >> 32);
}

// Exact truncating division by a glide length without a divide instruction. For n in 1..31,
// with l = ceil(log2 n), Shift = 31 + l and Mul = floor(2^Shift / n) + 1, the error
// e = Mul * n - 2^Shift lies in 1..n and Mul < 2^32. Then x * Mul / 2^Shift lies above x / n by
// less than 1/n for every x with |x| * e < 2^Shift, so its floor is floor(x / n) for x >= 0 and
// trunc(x / n) - 1 for x < 0, which adding 1 for negative x corrects. That holds for every
// 32-bit x except -2^31 when n is a power of two (e = n), and no glide sum comes near that.
// Other lengths use the divide.
struct TReciprocal {
  int64_t Mul = 0;
  uint32_t Shift = 0;
};

constexpr TReciprocal ReciprocalOf(uint32_t N) {
  uint32_t l = 0;
  while ((1u << l) < N) l++;
  const uint32_t shift = 31 + l;
  return TReciprocal{static_cast<int64_t>((uint64_t{1} << shift) / N + 1), shift};
}

struct TReciprocals {
  TReciprocal Of[GlideTableSize];
  constexpr TReciprocals() {
    for (uint32_t n = 1; n < GlideTableSize; n++) Of[n] = ReciprocalOf(n);
  }
};

inline constexpr TReciprocals Reciprocals{};

inline int32_t Divide(int32_t X, int32_t N) {
  if (static_cast<uint32_t>(N - 1) < GlideTableSize - 1) {
    const TReciprocal r = Reciprocals.Of[N];
    return static_cast<int32_t>((int64_t{X} * r.Mul) >> r.Shift) - (X >> 31);
  }
  return X / N;
}

// One coordinate of a glide, (S * (N - K) + D * K) / N truncated toward zero, for 0 <= K < N.
// The sum is formed in wrapping 32-bit arithmetic, which is the signed sum wherever that fits.
inline int32_t Glide(int32_t S, int32_t D, int32_t K, int32_t N) {
  const uint32_t sum = static_cast<uint32_t>(S) * static_cast<uint32_t>(N - K) +
                       static_cast<uint32_t>(D) * static_cast<uint32_t>(K);
  return Divide(static_cast<int32_t>(sum), N);
}

// The guard of the wide paths' glides: coordinates within +-GuardReach are worked out with 16-bit
// multiply-adds and divided in floats, which is exact within +-ExactReach (motion_avx2.cpp says
// why). A scattered destination lies within ScatterReach of the pointer (SignedRandom(Random(16))).
constexpr int32_t ExactReach = 65535;
constexpr int32_t GuardReach = 32767;
static_assert(GuardReach <= ExactReach);
constexpr int32_t ScatterReach = 15;

// A colour channel's glide divided by a multiply and a shift: for a length n in 1..31 and
// F = floor(2^BlendShift / n) + 1, F * n exceeds 2^BlendShift by e in 1..n, and a channel sum
// s = S * (n - k) + D * k of bytes is at most 255 * n, so s * e <= 255 * 31 * 31 < 2^BlendShift
// and (s * F) >> BlendShift is s / n truncated.
constexpr uint32_t BlendShift = 18;

constexpr uint32_t BlendFactor(uint32_t N) {
  return (1u << BlendShift) / N + 1;
}

}  // namespace fastpath
