// MoveDots' passes with AVX2, eight dots at a time, with the same dots and draws as the plain
// rules.
//
// Every function here carries the instruction set in its own target attribute, and the unit
// defines only its own functions, so nothing built for AVX2 can stand in for a shared inline
// function of another unit. codepath/x86.cpp calls it where the processor has AVX2 and
// BMI2.
//
// Swarm mode. The seeds of the generator do not depend on the values drawn, so they are made
// ahead, eight lanes at a time. What is serial is where each dot's draws start: a dot draws one
// number (its destination is the pointer) or five (scattered around it), plus one when its
// glide has ended and it starts a new one. Random(100) >= 50 is bit 31 of the new seed, so the
// seeds' top bits, gathered by packs and one movemask per 32 seeds, give every coin toss of the
// frame. A short scalar chain then walks the dots over a 64-bit window of these bits and notes
// the seed where each dot's draws start; the advance of a dot whose glide has ended is worked out
// before the chain from what does not depend on its draws (its destination is the pointer:
// it starts a new glide unless it stands on the pointer; scattered: it is taken to start one).
// With every start known, the motion is data-parallel: each dot's seeds are its start seed
// stepped on by jump-ahead maps, and the truncating divisions by the glide length are float
// multiplies, exact in the range that the guard below allows. A scattered dot that has ended
// its glide and stands exactly on its destination draws no new length; when the motion pass
// finds one, the chain is walked again over that dot's segment.
//
// The pass goes by segments of 64 dots. While the motion runs over one segment, the next one is
// prepared (phase A's new lengths when the pointer moved, how far each dot's draws reach, the
// range of its coordinates) and its chain is walked, eight dots at a time between the groups of
// motion, so that the serial chain and the busy motion run at once, and a walk again covers one
// segment only.
#include <immintrin.h>

#include <bit>
#include <cstdint>
#include <cstring>

#include "scene/fastpath.h"
#include "scene/motion_passes.h"
#include "scene/scene.h"

#define DM_AVX2 gnu::target("avx2,bmi2")

namespace {

using fastpath::Jump;
using fastpath::TAffine;

constexpr TAffine Step1 = Jump(1), Step8 = Jump(8), PhaseA = Jump(DotCount);

// The guard of the glides (see Glides), shared with the other wide paths.
using fastpath::ExactReach;
using fastpath::GuardReach;
using fastpath::ScatterReach;

// The seeds of phase B: Seeds[p] is the seed after p draws from its start, and bit p of Coins
// is the top bit of Seeds[p]. A frame draws at most DrawsPerDot numbers a dot; the chain of
// eight dots reads seeds and coin bits up to ChainReach past their start (48 draws and the
// 64-bit window of coin bits); MakeSeeds runs MakeAhead past what the chain needs, so that it is
// called once in a while, not at every group.
constexpr int DrawsPerDot = 6;
constexpr int ChainReach = 80;
constexpr int MakeAhead = 2048;
constexpr int SeedBlock = 64;  // seeds made at once: eight blocks of eight
constexpr int SeedCapacity =
    (DrawsPerDot * DotCount + ChainReach + SeedBlock - 1) / SeedBlock * SeedBlock;
alignas(32) uint32_t Seeds[SeedCapacity];
alignas(32) uint8_t Coins[SeedCapacity / 8 + 8];  // the window's load may read 8 bytes past
int Made = 0;  // seeds made so far this frame, a multiple of SeedBlock

// The segments: the one in motion and the next one, prepared and chained beside it, each in a
// half of these rings (index: dot & (Ring - 1)). Per dot: the seed where its draws start
// (written by the chain), how far its draws reach when its destination is the pointer (Ahead1)
// and when it is scattered (Ahead0), its new length included, and phase A's new length.
constexpr int Segment = 64;
constexpr int Ring = 2 * Segment;
static_assert(DotCount % Segment == 0);
alignas(32) uint32_t StartSeed[Ring];
alignas(32) int32_t Ahead1[Ring];
alignas(32) int32_t Ahead0[Ring];
alignas(32) int32_t NewLength[Ring];
bool SegmentSafe[2];  // whether every glide of a segment may divide in floats

[[DM_AVX2]] inline __m256i Splat(uint32_t V) {
  return _mm256_set1_epi32(static_cast<int32_t>(V));
}

[[DM_AVX2]] inline __m256i Load(const int32_t* P) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(P));
}

[[DM_AVX2]] inline void Store(int32_t* P, __m256i V) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(P), V);
}

[[DM_AVX2]] inline __m256i LoadBytes(const uint8_t* P) {
  return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(P)));
}

// The low byte of each lane, in lane order, as 8 bytes.
[[DM_AVX2]] inline void StoreBytes(uint8_t* P, __m256i V) {
  const __m256i pick =
      _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4, 8, 12, -1,
                       -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(V, pick),
                                                     _mm256_setr_epi32(0, 4, 0, 0, 0, 0, 0, 0));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(P), _mm256_castsi256_si128(packed));
}

// floor(Seed * N / 2^32) per lane: the draw that a seed gives.
[[DM_AVX2]] inline __m256i Draw(__m256i Seed, __m256i N) {
  const __m256i even = _mm256_mul_epu32(Seed, N);
  const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(Seed, 32), _mm256_srli_epi64(N, 32));
  return _mm256_blend_epi32(_mm256_srli_epi64(even, 32), odd, 0xAA);
}

// A constant vector that the compiler keeps (in a register, or on the stack across a call)
// instead of building it again from an immediate at each use: GCC makes every splat of a
// constant with a move, a vmovd and a broadcast, and in a loop short of registers it did so
// in every iteration, about a third of the swarm pass's instructions.
[[DM_AVX2]] inline __m256i Kept(uint32_t V) {
  __m256i v = Splat(V);
  asm("" : "+x"(v));
  return v;
}

// The constants of a pass, made once per call.
struct TConstants {
  __m256i A[7], C[7];  // the maps of 0 to 6 generator steps
  __m256i A8, C8;      // of 8 steps
  __m256i One, Five, Six, Shortest, Lengths, AllOnes, Bias, Limit, NotSmall;
  __m256 OneF, BlendScale;
};

[[DM_AVX2]] void MakeConstants(TConstants& K) {
  for (uint64_t n = 0; n <= 6; n++) {
    K.A[n] = Kept(Jump(n).A);
    K.C[n] = Kept(Jump(n).C);
  }
  K.A8 = Kept(Step8.A);
  K.C8 = Kept(Step8.C);
  K.One = Kept(1);
  K.Five = Kept(5);
  K.Six = Kept(6);
  K.Shortest = Kept(ShortestGlide);
  K.Lengths = Kept(GlideLengths);
  K.AllOnes = Kept(~0u);
  K.Bias = Kept(GuardReach);
  K.Limit = Kept(2 * GuardReach);
  K.NotSmall = Kept(~(fastpath::GlideTableSize - 1));
  K.OneF = _mm256_castsi256_ps(Kept(std::bit_cast<uint32_t>(1.0f)));
  K.BlendScale = _mm256_castsi256_ps(
      Kept(std::bit_cast<uint32_t>(static_cast<float>(1u << fastpath::BlendShift))));
}

// The glides of both coordinates of eight dots, (S * (N - K) + D * K) / N truncated, for lanes
// with 0 <= K < N.
//
// In floats: with R the float nearest 1/N (one division for both coordinates), the float
// product sum * R truncates to sum / N wherever |S|, |D| <= ExactReach and 0 <= K < N <= 31.
// The sum is then below 2^21 in size and so a float, and the quotient lies between S and D.
// Where the quotient is not a whole number it is at least 1/N >= 1/31 from the next one, far
// more than the product's errors (each at most 2^-8 at 65,535); where it is one, the product
// rounds to it. That was checked for every sum -ExactReach * N..ExactReach * N of every length
// 1..31, 65,010,751 cases, none off (the first wrong one lies past a quotient of 300,000). Lanes
// outside that range, which Safe finds, go lane by lane to the plain division.
//
// The sums: within +-GuardReach each coordinate is a signed 16-bit number, and so are N - K and
// K, so one 16-bit multiply-add of the pairs (S, D) and (N - K, K) gives S * (N - K) + D * K.
struct TGlides {
  __m256i X, Y;
  __m256 R;         // 1/N per lane
  __m256i Weights;  // Pairs(N - K, K)
};

// Lanes within the guard, as all-ones: K and N below GlideTableSize and the four coordinates within
// -GuardReach..GuardReach (each plus GuardReach, taken unsigned, at most twice that).
[[DM_AVX2]] inline __m256i Safe(__m256i K, __m256i N, __m256i A, __m256i B, __m256i C, __m256i D,
                                const TConstants& P) {
  const __m256i bias = P.Bias;
  const __m256i most =
      _mm256_max_epu32(_mm256_max_epu32(_mm256_add_epi32(A, bias), _mm256_add_epi32(B, bias)),
                       _mm256_max_epu32(_mm256_add_epi32(C, bias), _mm256_add_epi32(D, bias)));
  const __m256i near = _mm256_cmpeq_epi32(_mm256_min_epu32(most, P.Limit), most);
  const __m256i small = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_or_si256(K, N), P.NotSmall),
                                           _mm256_setzero_si256());
  return _mm256_and_si256(near, small);
}

[[DM_AVX2]] inline __m256i Divided(__m256i Sum, __m256 R) {
  return _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(Sum), R));
}

// Two 16-bit values in each 32-bit lane: A's low half below, B's above.
[[DM_AVX2]] inline __m256i Pairs(__m256i A, __m256i B) {
  return _mm256_blend_epi16(A, _mm256_slli_epi32(B, 16), 0xAA);
}

// S * (N - K) + D * K per lane, for S and D within 16 bits; Weights is Pairs(N - K, K).
[[DM_AVX2]] inline __m256i Weighted(__m256i S, __m256i D, __m256i Weights) {
  return _mm256_madd_epi16(Pairs(S, D), Weights);
}

// A channel's glide by the blend factor F of its length (fastpath::BlendFactor).
[[DM_AVX2]] inline __m256i Blend(__m256i S, __m256i D, __m256i Weights, __m256i F) {
  return _mm256_srli_epi32(_mm256_mullo_epi32(Weighted(S, D, Weights), F), fastpath::BlendShift);
}

// Safe says whether every gliding lane is within range: unless the caller knows so already
// (SafeKnown), the guard is checked here.
[[DM_AVX2, gnu::always_inline]] inline TGlides Glides(__m256i SX, __m256i SY, __m256i TX,
                                                      __m256i TY, __m256i K, __m256i N,
                                                      __m256i Gliding, bool SafeKnown,
                                                      const TConstants& P) {
  TGlides g;
  g.R = _mm256_div_ps(P.OneF, _mm256_cvtepi32_ps(N));
  g.Weights = Pairs(_mm256_sub_epi32(N, K), K);
  if (SafeKnown || _mm256_testc_si256(Safe(K, N, SX, SY, TX, TY, P), Gliding)) {
    g.X = Divided(Weighted(SX, TX, g.Weights), g.R);
    g.Y = Divided(Weighted(SY, TY, g.Weights), g.R);
    return g;
  }
  // Far out: the plain glide, lane by lane; a lane that is not gliding gives 0.
  alignas(32) int32_t sx[8], sy[8], tx[8], ty[8], k[8], n[8], x[8], y[8];
  Store(sx, SX);
  Store(sy, SY);
  Store(tx, TX);
  Store(ty, TY);
  Store(k, K);
  Store(n, N);
  for (int l = 0; l < 8; l++) {
    const bool gliding = k[l] < n[l];
    x[l] = gliding ? fastpath::Glide(sx[l], tx[l], k[l], n[l]) : 0;
    y[l] = gliding ? fastpath::Glide(sy[l], ty[l], k[l], n[l]) : 0;
  }
  g.X = Load(x);
  g.Y = Load(y);
  return g;
}

// Makes phase B's seeds and coin bits up to at least Limit, eight blocks of eight at a time:
// each block is 64 steps on from the block eight before it, so that the eight multiplies do
// not wait for each other.
[[DM_AVX2]] void MakeSeeds(int Limit) {
  if (Limit > SeedCapacity) Limit = SeedCapacity;
  constexpr TAffine Step64 = Jump(SeedBlock);
  const __m256i a = Splat(Step64.A), c = Splat(Step64.C);
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  // Made is a multiple of SeedBlock from the start on, and SeedCapacity too.
  __m256i b[8];
#pragma GCC unroll 8
  for (int j = 0; j < 8; j++) {
    b[j] = _mm256_load_si256(reinterpret_cast<const __m256i*>(Seeds + Made - SeedBlock) + j);
  }
  for (; Made < Limit; Made += SeedBlock) {
    __m256i* const to = reinterpret_cast<__m256i*>(Seeds + Made);
#pragma GCC unroll 8
    for (int j = 0; j < 8; j++) {
      b[j] = _mm256_add_epi32(_mm256_mullo_epi32(b[j], a), c);
      _mm256_store_si256(to + j, b[j]);
    }
    // The top bits of each 32 seeds in order: packing with signed saturation keeps each sign,
    // the packs interleave the 128-bit halves, and one permute puts them back in order.
#pragma GCC unroll 2
    for (int h = 0; h < 2; h++) {
      const __m256i* const q = b + 4 * h;
      const __m256i packed =
          _mm256_packs_epi16(_mm256_packs_epi32(q[0], q[1]), _mm256_packs_epi32(q[2], q[3]));
      const uint32_t coins =
          static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_permutevar8x32_epi32(packed, order)));
      std::memcpy(Coins + Made / 8 + 4 * h, &coins, sizeof coins);
    }
  }
}

// Starts phase B's seeds at Seed: the first block one step at a time.
[[DM_AVX2]] void StartSeeds(uint32_t Seed) {
  for (int i = 0; i < SeedBlock; i++) {
    Seeds[i] = Seed;
    Seed = Seed * Step1.A + Step1.C;
  }
  for (int b = 0; b < SeedBlock / 8; b++) {
    const __m256i block = _mm256_load_si256(reinterpret_cast<const __m256i*>(Seeds + 8 * b));
    Coins[b] = static_cast<uint8_t>(_mm256_movemask_ps(_mm256_castsi256_ps(block)));
  }
  Made = SeedBlock;
}

// The chain for the eight dots from i (a multiple of 8), whose draws start at At; returns where
// the draws after them start. Positions are 64-bit, so that indexing needs no widening.
[[DM_AVX2, gnu::always_inline]] inline uint64_t ChainEight(int i, uint64_t At) {
  if (At + ChainReach > static_cast<uint64_t>(Made)) {
    MakeSeeds(static_cast<int>(At) + ChainReach + MakeAhead);
  }
  // Eight dots draw at most 48 numbers: a 64-bit load from the coin bits' byte leaves at
  // least 57 bits ahead.
  uint64_t window;
  std::memcpy(&window, Coins + ((At + 1) >> 3), sizeof window);
  window >>= (At + 1) & 7;
  const int r = i & (Ring - 1);
  const int32_t* const ahead0 = Ahead0 + r;
  const int32_t* const ahead1 = Ahead1 + r;
  uint32_t* const seeds = StartSeed + r;
#pragma GCC unroll 8
  for (int l = 0; l < 8; l++) {
    seeds[l] = Seeds[At];
    // The coin is a toss: a conditional move, never a branch that would be mispredicted
    // half the time.
    uint64_t step = static_cast<uint32_t>(ahead0[l]);
    const uint64_t pointerStep = static_cast<uint32_t>(ahead1[l]);
    asm("test $1, %[w]\n\tcmovnz %[p], %[s]"
        : [s] "+r"(step)
        : [w] "r"(window), [p] "r"(pointerStep)
        : "cc");
    window >>= step;
    At += step;
  }
  return At;
}

// Walks the dots from First up to Last (both multiples of 8), the draws of First starting at
// At, noting every start seed; returns where the draws after dot Last - 1 start.
[[DM_AVX2]] uint64_t Chain(int First, uint64_t At, int Last) {
  for (int i = First; i < Last; i += 8) At = ChainEight(i, At);
  return At;
}

// The state of a swarm pass: its constants, the pointer, the seeds of phase A's next eight
// draws, and the range of the segment being prepared.
struct TSwarm {
  TConstants K;
  __m256i Mx, My;
  __m256i PhaseASeeds;
  __m256i Most, Small;
  bool PointerSafe;
};

// Prepares the eight dots from i: when the pointer moved (Moving), phase A's new length; then
// how far the dots' draws reach in this frame, from their state after phase A: one or five,
// and one more for a new glide when the glide has ended (see above); and the range of the
// coordinates and counters that their glides divide.
template <bool Moving>
[[DM_AVX2]] inline void Prepare(int i, TSwarm& P) {
  const TConstants& K = P.K;
  const int r = i & (Ring - 1);
  const __m256i x = Load(Flat(Dots.X) + i), y = Load(Flat(Dots.Y) + i);
  const __m256i k = Load(Flat(Dots.Step) + i);
  __m256i n, sx, sy;
  if constexpr (Moving) {
    n = _mm256_add_epi32(Draw(P.PhaseASeeds, K.Lengths), K.Shortest);
    P.PhaseASeeds = _mm256_add_epi32(_mm256_mullo_epi32(P.PhaseASeeds, K.A8), K.C8);
    Store(NewLength + r, n);
    sx = x;  // phase A starts every glide where the dot stands
    sy = y;
  } else {
    n = Load(Flat(Dots.Steps) + i);
    sx = Load(Flat(Dots.StartX) + i);
    sy = Load(Flat(Dots.StartY) + i);
  }
  const __m256i ended = _mm256_xor_si256(_mm256_cmpgt_epi32(n, k), K.AllOnes);  // k >= n
  const __m256i onPointer =
      _mm256_and_si256(_mm256_cmpeq_epi32(x, P.Mx), _mm256_cmpeq_epi32(y, P.My));
  const __m256i renew = _mm256_and_si256(ended, K.One);
  Store(Ahead1 + r, _mm256_add_epi32(K.One, _mm256_andnot_si256(onPointer, renew)));
  Store(Ahead0 + r, _mm256_add_epi32(K.Five, renew));
  P.Most = _mm256_max_epu32(
      P.Most, _mm256_max_epu32(_mm256_add_epi32(sx, K.Bias), _mm256_add_epi32(sy, K.Bias)));
  P.Small = _mm256_or_si256(P.Small, _mm256_or_si256(k, n));
}

// After the last group of a segment is prepared: whether all its glides divide in floats (the
// destinations lie within ScatterReach of the pointer, which PointerSafe covers).
[[DM_AVX2]] inline bool EndSegment(TSwarm& P) {
  const bool near =
      _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_min_epu32(P.Most, P.K.Limit), P.Most)) == -1;
  const bool small = _mm256_testz_si256(P.Small, P.K.NotSmall);
  P.Most = _mm256_setzero_si256();
  P.Small = _mm256_setzero_si256();
  return P.PointerSafe && near && small;
}

// The seeds N draws on from S.
[[DM_AVX2]] inline __m256i Ahead(__m256i S, const TConstants& K, int N) {
  return _mm256_add_epi32(_mm256_mullo_epi32(S, K.A[N]), K.C[N]);
}

// Phase B for the eight dots from i, whose draws start at their StartSeed: false, with nothing
// written, when a dot's glide has ended and it stands on its scattered destination while the
// chain counted a new length for it; Lane then names the first such dot.
template <bool Moving>
[[DM_AVX2]] inline bool Group(int i, const TSwarm& P, bool SegmentIsSafe, int& Lane) {
  const TConstants& K = P.K;
  const int r = i & (Ring - 1);
  const __m256i s0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(StartSeed + r));
  const __m256i s1 = Ahead(s0, K, 1), s2 = Ahead(s0, K, 2), s3 = Ahead(s0, K, 3);
  const __m256i s4 = Ahead(s0, K, 4), s5 = Ahead(s0, K, 5), s6 = Ahead(s0, K, 6);
  // Top bit set: Random(100) >= 50, the destination is the pointer.
  const __m256i pointer = _mm256_srai_epi32(s1, 31);
  const __m256i rx = _mm256_srli_epi32(s2, 28), ry = _mm256_srli_epi32(s4, 28);  // Random(16)
  const __m256i ox =
      _mm256_sub_epi32(Draw(s3, _mm256_add_epi32(_mm256_add_epi32(rx, rx), K.One)), rx);
  const __m256i oy =
      _mm256_sub_epi32(Draw(s5, _mm256_add_epi32(_mm256_add_epi32(ry, ry), K.One)), ry);
  const __m256i tx = _mm256_add_epi32(P.Mx, _mm256_andnot_si256(pointer, ox));
  const __m256i ty = _mm256_add_epi32(P.My, _mm256_andnot_si256(pointer, oy));
  const __m256i lengthSeed = _mm256_blendv_epi8(s6, s2, pointer);
  const __m256i length = _mm256_add_epi32(Draw(lengthSeed, K.Lengths), K.Shortest);

  int32_t* const xs = Flat(Dots.X) + i;
  int32_t* const ys = Flat(Dots.Y) + i;
  const __m256i k = Load(Flat(Dots.Step) + i), x = Load(xs), y = Load(ys);
  const __m256i n = Load(Moving ? NewLength + r : Flat(Dots.Steps) + i);
  const __m256i sx = Moving ? x : Load(Flat(Dots.StartX) + i);
  const __m256i sy = Moving ? y : Load(Flat(Dots.StartY) + i);
  const __m256i gliding = _mm256_cmpgt_epi32(n, k);
  const __m256i away = _mm256_xor_si256(
      _mm256_and_si256(_mm256_cmpeq_epi32(tx, x), _mm256_cmpeq_epi32(ty, y)), K.AllOnes);
  // Ended, on a scattered destination, and taken by the chain to start a new glide.
  const __m256i counted = _mm256_cmpeq_epi32(Load(Ahead0 + r), K.Six);
  const __m256i stays = _mm256_andnot_si256(
      gliding, _mm256_andnot_si256(away, _mm256_andnot_si256(pointer, counted)));
  if (!_mm256_testz_si256(stays, stays)) {
    Lane = __builtin_ctz(static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(stays))));
    return false;
  }
  const __m256i moves = _mm256_and_si256(gliding, away);
  const __m256i restarts = _mm256_andnot_si256(gliding, away);
  const TGlides g = Glides(sx, sy, tx, ty, k, n, gliding, SegmentIsSafe, K);
  Store(xs, _mm256_blendv_epi8(x, g.X, moves));
  Store(ys, _mm256_blendv_epi8(y, g.Y, moves));
  // A new glide starts where the dot stands, and so did every glide when the pointer moved.
  Store(Flat(Dots.StartX) + i, Moving ? x : _mm256_blendv_epi8(sx, x, restarts));
  Store(Flat(Dots.StartY) + i, Moving ? y : _mm256_blendv_epi8(sy, y, restarts));
  const __m256i stepped = _mm256_sub_epi32(k, moves);  // moves is -1 where the dot moves
  Store(Flat(Dots.Step) + i, _mm256_andnot_si256(restarts, stepped));
  Store(Flat(Dots.Steps) + i, _mm256_blendv_epi8(n, length, restarts));
  return true;
}

template <bool Moving>
[[DM_AVX2]] void Swarm(TSwarm& P) {
  for (int i = 0; i < Segment; i += 8) Prepare<Moving>(i, P);
  SegmentSafe[0] = EndSegment(P);
  uint64_t at = 0;                      // where the current segment's draws start
  uint64_t end = Chain(0, 0, Segment);  // where the draws after it start
  for (int first = 0; first < DotCount; first += Segment) {
    const int last = first + Segment;
    const int nextLast = last < DotCount ? last + Segment : last;
    const bool safe = SegmentSafe[(first / Segment) & 1];
    int prepared = last, chained = last;  // how far the next segment has got
    uint64_t nextAt = end;
    for (int i = first; i < last;) {
      int lane = 0;
      if (Group<Moving>(i, P, safe, lane)) {
        i += 8;
        if (prepared < nextLast) {
          Prepare<Moving>(prepared, P);
          prepared += 8;
        }
        if (chained < prepared) {
          nextAt = ChainEight(chained, nextAt);
          chained += 8;
        }
        continue;
      }
      // Such a dot draws five numbers, not six: walk the segment's chain again (the dots
      // before it get the same starts) and do its group again; the next segment's chain
      // starts again from the new end.
      Ahead0[(i + lane) & (Ring - 1)] = 5;
      end = Chain(first, at, last);
      chained = last;
      nextAt = end;
    }
    for (; prepared < nextLast; prepared += 8) Prepare<Moving>(prepared, P);
    if (last < DotCount) SegmentSafe[(last / Segment) & 1] = EndSegment(P);
    at = end;
    end = Chain(chained, nextAt, nextLast);
  }
  if (end + 8 > static_cast<uint64_t>(Made)) MakeSeeds(static_cast<int>(end) + 8);
  RandSeed = Seeds[end];
}

}  // namespace

[[DM_AVX2]] void SwarmDotsAVX2() {
  TSwarm p;
  MakeConstants(p.K);
  p.Mx = Splat(static_cast<uint32_t>(MousePos.X));
  p.My = Splat(static_cast<uint32_t>(MousePos.Y));
  p.Most = _mm256_setzero_si256();
  p.Small = _mm256_setzero_si256();
  constexpr int32_t pointerReach = GuardReach - ScatterReach;
  p.PointerSafe = MousePos.X >= -pointerReach && MousePos.X <= pointerReach &&
                  MousePos.Y >= -pointerReach && MousePos.Y <= pointerReach;
  if (MousePos.X != OldMousePos.X || MousePos.Y != OldMousePos.Y) {
    // Phase A draws one number per dot, dot i's from the seed after i + 1 draws, before
    // phase B draws any.
    alignas(32) uint32_t first[8];
    uint32_t seed = RandSeed;
    for (uint32_t& s : first) s = seed = seed * Step1.A + Step1.C;
    p.PhaseASeeds = _mm256_load_si256(reinterpret_cast<const __m256i*>(first));
    StartSeeds(fastpath::Advance(RandSeed, PhaseA));
    Swarm<true>(p);
  } else {
    StartSeeds(RandSeed);
    Swarm<false>(p);
  }
}

[[DM_AVX2]] bool MorphDotsAVX2() {
  TConstants K;
  MakeConstants(K);
  uint8_t* const rs = Flat(Dots.Color.R);
  uint8_t* const gs = Flat(Dots.Color.G);
  uint8_t* const bs = Flat(Dots.Color.B);
  __m256i anyGliding = _mm256_setzero_si256();
  for (int i = 0; i < DotCount; i += 8) {
    const __m256i k = Load(Flat(Dots.Step) + i), n = Load(Flat(Dots.Steps) + i);
    const __m256i tx = Load(Flat(Dots.TargetX) + i), ty = Load(Flat(Dots.TargetY) + i);
    const __m256i tr = LoadBytes(Flat(Dots.TargetColor.R) + i);
    const __m256i tg = LoadBytes(Flat(Dots.TargetColor.G) + i);
    const __m256i tb = LoadBytes(Flat(Dots.TargetColor.B) + i);
    const __m256i gliding = _mm256_cmpgt_epi32(n, k);
    anyGliding = _mm256_or_si256(anyGliding, gliding);
    if (_mm256_testz_si256(gliding, gliding)) {
      Store(Flat(Dots.X) + i, tx);
      Store(Flat(Dots.Y) + i, ty);
      StoreBytes(rs + i, tr);
      StoreBytes(gs + i, tg);
      StoreBytes(bs + i, tb);
      continue;
    }
    const __m256i sx = Load(Flat(Dots.StartX) + i), sy = Load(Flat(Dots.StartY) + i);
    const TGlides g = Glides(sx, sy, tx, ty, k, n, gliding, false, K);
    // One division for the three channels, by fastpath::BlendFactor: F = floor(2^18 / n) + 1,
    // the floor by the glides' reciprocal (2^18 / n is a whole number or at least 1/31 from one).
    const __m256i f =
        _mm256_add_epi32(_mm256_cvttps_epi32(_mm256_mul_ps(K.BlendScale, g.R)), K.One);
    const __m256i r = Blend(LoadBytes(Flat(Dots.StartColor.R) + i), tr, g.Weights, f);
    const __m256i gr = Blend(LoadBytes(Flat(Dots.StartColor.G) + i), tg, g.Weights, f);
    const __m256i b = Blend(LoadBytes(Flat(Dots.StartColor.B) + i), tb, g.Weights, f);
    Store(Flat(Dots.X) + i, _mm256_blendv_epi8(tx, g.X, gliding));
    Store(Flat(Dots.Y) + i, _mm256_blendv_epi8(ty, g.Y, gliding));
    StoreBytes(rs + i, _mm256_blendv_epi8(tr, r, gliding));
    StoreBytes(gs + i, _mm256_blendv_epi8(tg, gr, gliding));
    StoreBytes(bs + i, _mm256_blendv_epi8(tb, b, gliding));
    Store(Flat(Dots.Step) + i, _mm256_sub_epi32(k, gliding));
  }
  return _mm256_testz_si256(anyGliding, anyGliding);
}
