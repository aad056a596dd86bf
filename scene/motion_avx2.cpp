// MoveDots' passes with AVX2, eight dots at a time, with the same dots and draws as the plain
// rules.
//
// Every function here carries the instruction set in its own target attribute, and the unit
// defines only its own functions, so nothing built for AVX2 can stand in for a shared inline
// function of another unit. scene/paths_x86.cpp calls it where the processor has AVX2 and BMI2.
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
// divisions, exact in the range that the guard below allows. A scattered dot that has ended
// its glide and stands exactly on its destination draws no new length; when the motion pass
// finds one, the chain is walked again over that dot's segment. Chain and motion go by
// segments of 64 dots, so that walking again covers one segment only, and the chain of the
// next segment is walked between the groups of this one's motion.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "scene/fastpath.h"
#include "scene/motion_paths.h"
#include "scene/scene.h"

#define DM_AVX2 gnu::target("avx2,bmi2")

namespace {

// The maps of 1, 8 and 32 generator steps, and of a whole phase A.
constexpr fastpath::TAffine Step1 = fastpath::Jump(1), Step8 = fastpath::Jump(8),
                            Step32 = fastpath::Jump(32), PhaseA = fastpath::Jump(DotCount);

// The seeds of phase B: Seeds[p] is the seed after p draws from its start, and bit p of Coins
// is the top bit of Seeds[p]. A frame draws at most six numbers a dot; the chain reads the
// coin bits up to 72 past a dot's start.
constexpr int SeedCapacity = 6 * DotCount + 2048 + 128;
static_assert(SeedCapacity % 32 == 0);
alignas(32) uint32_t Seeds[SeedCapacity];
alignas(32) uint8_t Coins[SeedCapacity / 8 + 16];
int Made = 0;  // seeds made so far this frame, a multiple of 32

// Per dot: the seed where its draws start, read by the chain as it goes (a load per dot there,
// beside the chain's own work, costs less than gathering them eight at a time in the motion),
// and how far its draws reach when its destination is the pointer (Ahead1) and when it is
// scattered (Ahead0), its new length included.
alignas(32) uint32_t StartSeed[DotCount];
alignas(32) int32_t Ahead1[DotCount];
alignas(32) int32_t Ahead0[DotCount];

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

// A map of generator steps applied to every lane.
[[DM_AVX2]] inline __m256i Advance(__m256i Seed, fastpath::TAffine F) {
  return _mm256_add_epi32(_mm256_mullo_epi32(Seed, Splat(F.A)), Splat(F.C));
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

// The constants of the swarm pass, made once per call.
struct TSwarmConstants {
  __m256i A[7], C[7];  // the maps of 0 to 6 generator steps
  __m256i One, Five, Six, Eight, TwentyFour, AllOnes, Bias, Limit, NotLength;
};

[[DM_AVX2]] void MakeSwarmConstants(TSwarmConstants& K) {
  for (uint64_t n = 0; n <= 6; n++) {
    K.A[n] = Kept(fastpath::Jump(n).A);
    K.C[n] = Kept(fastpath::Jump(n).C);
  }
  K.One = Kept(1);
  K.Five = Kept(5);
  K.Six = Kept(6);
  K.Eight = Kept(8);
  K.TwentyFour = Kept(24);
  K.AllOnes = Kept(~0u);
  K.Bias = Kept(65535);
  K.Limit = Kept(131070);
  K.NotLength = Kept(~31u);
}

// floor(Seed * N / 2^32) per lane: the draw that a seed gives.
[[DM_AVX2]] inline __m256i Draw(__m256i Seed, __m256i N) {
  const __m256i even = _mm256_mul_epu32(Seed, N);
  const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(Seed, 32), _mm256_srli_epi64(N, 32));
  return _mm256_blend_epi32(_mm256_srli_epi64(even, 32), odd, 0xAA);
}

// (S * (N - K) + D * K) / N per lane, truncating. Exact where |S|, |D| <= 65535 and
// 0 <= K < N <= 31: the sum is below 2^21 in size and so a float, the quotient lies between S
// and D, and where it is not a whole number it is at least 1/N >= 1/31 away from one, much
// more than half a float step at 65535 (2^-8), so the correctly rounded float division
// truncates to the same whole number.
[[DM_AVX2]] inline __m256i Glide(__m256i S, __m256i D, __m256i K, __m256i N) {
  const __m256i sum =
      _mm256_add_epi32(_mm256_mullo_epi32(S, _mm256_sub_epi32(N, K)), _mm256_mullo_epi32(D, K));
  return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(sum), _mm256_cvtepi32_ps(N)));
}

// A channel's glide, (S * (N - K) + D * K) / N, by the multiplier F of MorphDotsAVX2.
[[DM_AVX2]] inline __m256i Blend(__m256i S, __m256i D, __m256i K, __m256i N, __m256i F) {
  const __m256i sum =
      _mm256_add_epi32(_mm256_mullo_epi32(S, _mm256_sub_epi32(N, K)), _mm256_mullo_epi32(D, K));
  return _mm256_srli_epi32(_mm256_mullo_epi32(sum, F), 18);
}

// Lanes where a glide can use the float division, as all-ones: K and N in 0..31 and the four
// coordinates within -65535..65535 (each plus 65535, taken unsigned, at most 131070).
[[DM_AVX2]] inline __m256i Safe(__m256i K, __m256i N, __m256i A, __m256i B, __m256i C, __m256i D,
                                __m256i bias = Splat(65535), __m256i limit = Splat(131070),
                                __m256i notLength = Splat(~31u)) {
  const __m256i most =
      _mm256_max_epu32(_mm256_max_epu32(_mm256_add_epi32(A, bias), _mm256_add_epi32(B, bias)),
                       _mm256_max_epu32(_mm256_add_epi32(C, bias), _mm256_add_epi32(D, bias)));
  const __m256i near = _mm256_cmpeq_epi32(_mm256_min_epu32(most, limit), most);
  const __m256i lengths = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_or_si256(K, N), notLength),
                                             _mm256_setzero_si256());
  return _mm256_and_si256(near, lengths);
}

// The plain glide for one coordinate, in wrapping 32-bit arithmetic.
[[DM_AVX2]] inline int32_t GlideOne(int32_t S, int32_t D, int32_t K, int32_t N) {
  const uint32_t sum = static_cast<uint32_t>(S) * static_cast<uint32_t>(N - K) +
                       static_cast<uint32_t>(D) * static_cast<uint32_t>(K);
  return static_cast<int32_t>(sum) / N;
}

// The plain glide of eight lanes, lane by lane, for lanes the float division can't take
// exactly; a lane that is not gliding (K >= N) gives 0.
[[DM_AVX2]] inline __m256i GlidePlain(__m256i S, __m256i D, __m256i K, __m256i N) {
  alignas(32) int32_t s[8], d[8], k[8], n[8], g[8];
  Store(s, S);
  Store(d, D);
  Store(k, K);
  Store(n, N);
  for (int l = 0; l < 8; l++) g[l] = k[l] < n[l] ? GlideOne(s[l], d[l], k[l], n[l]) : 0;
  return Load(g);
}

// Makes phase B's seeds and coin bits up to at least Limit, four blocks of eight at a time:
// each block is 32 steps on from the block four before it, so that the four multiplies do not
// wait for each other.
[[DM_AVX2]] void MakeSeeds(int Limit) {
  if (Limit > SeedCapacity) Limit = SeedCapacity;
  // Made is a multiple of 32 from the start on, and SeedCapacity too.
  const __m256i* const from = reinterpret_cast<const __m256i*>(Seeds + Made - 32);
  __m256i b0 = _mm256_load_si256(from), b1 = _mm256_load_si256(from + 1);
  __m256i b2 = _mm256_load_si256(from + 2), b3 = _mm256_load_si256(from + 3);
  for (; Made < Limit; Made += 32) {
    b0 = Advance(b0, Step32);
    b1 = Advance(b1, Step32);
    b2 = Advance(b2, Step32);
    b3 = Advance(b3, Step32);
    __m256i* const to = reinterpret_cast<__m256i*>(Seeds + Made);
    _mm256_store_si256(to, b0);
    _mm256_store_si256(to + 1, b1);
    _mm256_store_si256(to + 2, b2);
    _mm256_store_si256(to + 3, b3);
    // The top bits of the 32 seeds in order: packing with signed saturation keeps each sign,
    // the packs interleave the 128-bit halves, and one permute puts them back in order.
    const __m256i packed =
        _mm256_packs_epi16(_mm256_packs_epi32(b0, b1), _mm256_packs_epi32(b2, b3));
    const uint32_t coins = static_cast<uint32_t>(_mm256_movemask_epi8(
        _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7))));
    std::memcpy(Coins + Made / 8, &coins, sizeof coins);
  }
}

// Starts phase B's seeds at Seed: the first 32 one step at a time.
[[DM_AVX2]] void StartSeeds(uint32_t Seed) {
  for (int i = 0; i < 32; i++) {
    Seeds[i] = Seed;
    Seed = Seed * Step1.A + Step1.C;
  }
  for (int b = 0; b < 4; b++) {
    const __m256i block = _mm256_load_si256(reinterpret_cast<const __m256i*>(Seeds + 8 * b));
    Coins[b] = static_cast<uint8_t>(_mm256_movemask_ps(_mm256_castsi256_ps(block)));
  }
  Made = 32;
}

// The chain for the eight dots from i (a multiple of 8), whose draws start at At; returns where
// the draws after them start. Positions are 64-bit, so that indexing needs no widening.
[[DM_AVX2, gnu::always_inline]] inline uint64_t ChainEight(int i, uint64_t At) {
  if (At + 80 > static_cast<uint64_t>(Made)) MakeSeeds(static_cast<int>(At) + 80 + 2048);
  // Eight dots draw at most 48 numbers: a 64-bit load from the coin bits' byte leaves at
  // least 57 bits ahead.
  uint64_t window;
  std::memcpy(&window, Coins + ((At + 1) >> 3), sizeof window);
  window >>= (At + 1) & 7;
  const int32_t* const ahead0 = Ahead0 + i;
  const int32_t* const ahead1 = Ahead1 + i;
  uint32_t* const seeds = StartSeed + i;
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

// How far each dot's draws reach in this frame, from its state after phase A: one or five,
// and one more for a new glide when its glide has ended (see above).
[[DM_AVX2]] void NoteReach(int i, __m256i K, __m256i N, __m256i X, __m256i Y, __m256i Mx,
                           __m256i My) {
  const __m256i ended = _mm256_xor_si256(_mm256_cmpgt_epi32(N, K), Splat(~0u));  // K >= N
  const __m256i onPointer = _mm256_and_si256(_mm256_cmpeq_epi32(X, Mx), _mm256_cmpeq_epi32(Y, My));
  const __m256i one = Splat(1);
  const __m256i a1 =
      _mm256_add_epi32(one, _mm256_andnot_si256(onPointer, _mm256_and_si256(ended, one)));
  const __m256i a0 = _mm256_add_epi32(Splat(5), _mm256_and_si256(ended, one));
  Store(Ahead1 + i, a1);
  Store(Ahead0 + i, a0);
}

// The seeds N draws on from S.
[[DM_AVX2]] inline __m256i Ahead(__m256i S, const TSwarmConstants& K, int N) {
  return _mm256_add_epi32(_mm256_mullo_epi32(S, K.A[N]), K.C[N]);
}

// Phase B for the eight dots from i, whose draws start at the seeds StartSeed[i..]: false, with
// nothing written, when a dot's glide has ended and it stands on its scattered destination while
// the chain counted a new length for it; Lane then names the first such dot.
[[DM_AVX2]] bool SwarmGroup(int i, __m256i Mx, __m256i My, const TSwarmConstants& K,
                            bool FieldIsSafe, int& Lane) {
  int32_t* const xs = &Dots.X[0][0] + i;
  int32_t* const ys = &Dots.Y[0][0] + i;
  int32_t* const sxs = &Dots.StartX[0][0] + i;
  int32_t* const sys = &Dots.StartY[0][0] + i;
  int32_t* const ks = &Dots.Step[0][0] + i;
  int32_t* const ns = &Dots.Steps[0][0] + i;
  const __m256i s0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(StartSeed + i));
  const __m256i s1 = Ahead(s0, K, 1), s2 = Ahead(s0, K, 2), s3 = Ahead(s0, K, 3);
  const __m256i s4 = Ahead(s0, K, 4), s5 = Ahead(s0, K, 5), s6 = Ahead(s0, K, 6);
  // Top bit set: Random(100) >= 50, the destination is the pointer.
  const __m256i pointer = _mm256_srai_epi32(s1, 31);
  const __m256i one = K.One;
  const __m256i rx = _mm256_srli_epi32(s2, 28), ry = _mm256_srli_epi32(s4, 28);
  const __m256i ox =
      _mm256_sub_epi32(Draw(s3, _mm256_add_epi32(_mm256_add_epi32(rx, rx), one)), rx);
  const __m256i oy =
      _mm256_sub_epi32(Draw(s5, _mm256_add_epi32(_mm256_add_epi32(ry, ry), one)), ry);
  const __m256i tx = _mm256_add_epi32(Mx, _mm256_andnot_si256(pointer, ox));
  const __m256i ty = _mm256_add_epi32(My, _mm256_andnot_si256(pointer, oy));
  const __m256i lengthSeed = _mm256_blendv_epi8(s6, s2, pointer);
  const __m256i length = _mm256_add_epi32(Draw(lengthSeed, K.TwentyFour), K.Eight);

  const __m256i k = Load(ks), n = Load(ns), x = Load(xs), y = Load(ys);
  const __m256i sx = Load(sxs), sy = Load(sys);
  const __m256i gliding = _mm256_cmpgt_epi32(n, k);
  const __m256i away = _mm256_xor_si256(
      _mm256_and_si256(_mm256_cmpeq_epi32(tx, x), _mm256_cmpeq_epi32(ty, y)), K.AllOnes);
  // Ended, on a scattered destination, and taken by the chain to start a new glide.
  const __m256i counted = _mm256_cmpeq_epi32(Load(Ahead0 + i), K.Six);
  const __m256i stays = _mm256_andnot_si256(
      gliding, _mm256_andnot_si256(away, _mm256_andnot_si256(pointer, counted)));
  if (!_mm256_testz_si256(stays, stays)) {
    Lane = __builtin_ctz(static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(stays))));
    return false;
  }
  const __m256i moves = _mm256_and_si256(gliding, away);
  const __m256i restarts = _mm256_andnot_si256(gliding, away);
  __m256i gx, gy;
  // testc: no gliding lane outside the safe ones; on most frames the whole field is safe.
  if (FieldIsSafe ||
      _mm256_testc_si256(Safe(k, n, sx, sy, tx, ty, K.Bias, K.Limit, K.NotLength), gliding)) {
    gx = Glide(sx, tx, k, n);
    gy = Glide(sy, ty, k, n);
  } else {
    gx = GlidePlain(sx, tx, k, n);
    gy = GlidePlain(sy, ty, k, n);
  }
  Store(xs, _mm256_blendv_epi8(x, gx, moves));
  Store(ys, _mm256_blendv_epi8(y, gy, moves));
  Store(sxs, _mm256_blendv_epi8(sx, x, restarts));
  Store(sys, _mm256_blendv_epi8(sy, y, restarts));
  const __m256i stepped = _mm256_sub_epi32(k, moves);  // moves is -1 where the dot moves
  Store(ks, _mm256_andnot_si256(restarts, stepped));
  Store(ns, _mm256_blendv_epi8(n, length, restarts));
  return true;
}

}  // namespace

// What the glide guard (Safe) needs, gathered over the whole field before phase B: the largest
// start coordinate plus 65535 (unsigned) and every step and length or-ed together. When they
// are in range and the pointer is within 65520 of 0 (a destination lies within 15 of it),
// every group is safe and the guard is skipped.
struct TFieldRange {
  __m256i Most, Lengths;
};

[[DM_AVX2]] inline void NoteRange(TFieldRange& R, __m256i K, __m256i N, __m256i SX, __m256i SY) {
  const __m256i bias = Splat(65535);
  R.Most = _mm256_max_epu32(
      R.Most, _mm256_max_epu32(_mm256_add_epi32(SX, bias), _mm256_add_epi32(SY, bias)));
  R.Lengths = _mm256_or_si256(R.Lengths, _mm256_or_si256(K, N));
}

[[DM_AVX2]] bool FieldSafe(const TFieldRange& R) {
  alignas(32) uint32_t most[8], lengths[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(most), R.Most);
  _mm256_store_si256(reinterpret_cast<__m256i*>(lengths), R.Lengths);
  bool safe =
      MousePos.X >= -65520 && MousePos.X <= 65520 && MousePos.Y >= -65520 && MousePos.Y <= 65520;
  for (int l = 0; l < 8; l++) safe = safe && most[l] <= 131070 && (lengths[l] & ~31u) == 0;
  return safe;
}

[[DM_AVX2]] void SwarmDotsAVX2() {
  const __m256i mx = Splat(static_cast<uint32_t>(MousePos.X));
  const __m256i my = Splat(static_cast<uint32_t>(MousePos.Y));
  int32_t* const xs = &Dots.X[0][0];
  int32_t* const ys = &Dots.Y[0][0];
  const int32_t* const ks = &Dots.Step[0][0];
  int32_t* const ns = &Dots.Steps[0][0];
  uint32_t start = RandSeed;
  TFieldRange range{_mm256_setzero_si256(), _mm256_setzero_si256()};
  if (MousePos.X != OldMousePos.X || MousePos.Y != OldMousePos.Y) {
    // Phase A: dot i's new length comes from the seed after i + 1 draws.
    int32_t* const sxs = &Dots.StartX[0][0];
    int32_t* const sys = &Dots.StartY[0][0];
    alignas(32) uint32_t first[8];
    uint32_t seed = RandSeed;
    for (int l = 0; l < 8; l++) {
      seed = seed * Step1.A + Step1.C;
      first[l] = seed;
    }
    __m256i seeds = _mm256_load_si256(reinterpret_cast<const __m256i*>(first));
    for (int i = 0; i < DotCount; i += 8) {
      const __m256i x = Load(xs + i), y = Load(ys + i);
      Store(sxs + i, x);
      Store(sys + i, y);
      const __m256i n = _mm256_add_epi32(Draw(seeds, Splat(24)), Splat(8));
      Store(ns + i, n);
      const __m256i k = Load(ks + i);
      NoteReach(i, k, n, x, y, mx, my);
      NoteRange(range, k, n, x, y);
      seeds = Advance(seeds, Step8);
    }
    start = fastpath::Advance(RandSeed, PhaseA);
  } else {
    const int32_t* const sxs = &Dots.StartX[0][0];
    const int32_t* const sys = &Dots.StartY[0][0];
    for (int i = 0; i < DotCount; i += 8) {
      const __m256i k = Load(ks + i), n = Load(ns + i);
      NoteReach(i, k, n, Load(xs + i), Load(ys + i), mx, my);
      NoteRange(range, k, n, Load(sxs + i), Load(sys + i));
    }
  }
  const bool safe = FieldSafe(range);
  StartSeeds(start);
  TSwarmConstants constants;
  MakeSwarmConstants(constants);
  // The chain and the motion go segment by segment, so that a dot found standing on its
  // scattered destination sends the chain back over the rest of its segment only.
  constexpr int Segment = 64;
  static_assert(DotCount % Segment == 0);
  // The chain is serial and short of work per cycle, the groups are independent and busy: the
  // next segment's chain is walked eight dots at a time between this segment's groups, so
  // that the processor runs both at once. next is where the next segment's chain has got to.
  uint64_t at = 0;                      // where the current segment's draws start
  uint64_t end = Chain(0, 0, Segment);  // where the draws after it start
  for (int first = 0; first < DotCount; first += Segment) {
    const int last = first + Segment;
    const int nextLast = last < DotCount ? last + Segment : last;
    int next = last;
    uint64_t nextAt = end;
    for (int i = first; i < last;) {
      int lane = 0;
      if (SwarmGroup(i, mx, my, constants, safe, lane)) {
        i += 8;
        if (next < nextLast) {
          nextAt = ChainEight(next, nextAt);
          next += 8;
        }
        continue;
      }
      // Such a dot draws five numbers, not six: walk the segment's chain again (the dots
      // before it get the same starts) and do its group again; the next segment's chain
      // starts again from the new end.
      Ahead0[i + lane] = 5;
      end = Chain(first, at, last);
      next = last;
      nextAt = end;
    }
    at = end;
    end = Chain(next, nextAt, nextLast);
  }
  if (end + 8 > static_cast<uint64_t>(Made)) MakeSeeds(static_cast<int>(end) + 8);
  RandSeed = Seeds[end];
}

[[DM_AVX2]] bool MorphDotsAVX2() {
  int32_t* const xs = &Dots.X[0][0];
  int32_t* const ys = &Dots.Y[0][0];
  const int32_t* const sxs = &Dots.StartX[0][0];
  const int32_t* const sys = &Dots.StartY[0][0];
  const int32_t* const txs = &Dots.TargetX[0][0];
  const int32_t* const tys = &Dots.TargetY[0][0];
  int32_t* const ks = &Dots.Step[0][0];
  const int32_t* const ns = &Dots.Steps[0][0];
  uint8_t* const rs = &Dots.Color.R[0][0];
  uint8_t* const gs = &Dots.Color.G[0][0];
  uint8_t* const bs = &Dots.Color.B[0][0];
  const uint8_t* const srs = &Dots.StartColor.R[0][0];
  const uint8_t* const sgs = &Dots.StartColor.G[0][0];
  const uint8_t* const sbs = &Dots.StartColor.B[0][0];
  const uint8_t* const trs = &Dots.TargetColor.R[0][0];
  const uint8_t* const tgs = &Dots.TargetColor.G[0][0];
  const uint8_t* const tbs = &Dots.TargetColor.B[0][0];
  __m256i anyGliding = _mm256_setzero_si256();
  for (int i = 0; i < DotCount; i += 8) {
    const __m256i k = Load(ks + i), n = Load(ns + i);
    const __m256i tx = Load(txs + i), ty = Load(tys + i);
    const __m256i tr = LoadBytes(trs + i), tg = LoadBytes(tgs + i), tb = LoadBytes(tbs + i);
    const __m256i gliding = _mm256_cmpgt_epi32(n, k);
    anyGliding = _mm256_or_si256(anyGliding, gliding);
    if (_mm256_testz_si256(gliding, gliding)) {
      Store(xs + i, tx);
      Store(ys + i, ty);
      StoreBytes(rs + i, tr);
      StoreBytes(gs + i, tg);
      StoreBytes(bs + i, tb);
      continue;
    }
    const __m256i sx = Load(sxs + i), sy = Load(sys + i);
    __m256i x, y;
    if (_mm256_testc_si256(Safe(k, n, sx, sy, tx, ty), gliding)) {
      x = Glide(sx, tx, k, n);
      y = Glide(sy, ty, k, n);
    } else {
      x = GlidePlain(sx, tx, k, n);
      y = GlidePlain(sy, ty, k, n);
    }
    // Channels are 0..255, within the float division's exact range whenever 0 <= k < n <= 31;
    // other lengths glide the channels with the plain division too.
    const __m256i odd = _mm256_or_si256(_mm256_cmpgt_epi32(_mm256_setzero_si256(), k),
                                        _mm256_cmpgt_epi32(n, Splat(31)));
    const __m256i sr = LoadBytes(srs + i), sg = LoadBytes(sgs + i), sb = LoadBytes(sbs + i);
    __m256i r, g, b;
    if (_mm256_testz_si256(_mm256_and_si256(gliding, odd), _mm256_and_si256(gliding, odd))) {
      // One division for the three channels: with F = floor(2^18 / n) + 1 (the float quotient
      // floors right, being at least 1/31 from a whole number where it is not one), F * n
      // exceeds 2^18 by e <= n <= 31, and each channel's sum s is at most 255 * 31 < 2^13, so
      // s * e < 2^18 and (s * F) >> 18, below 2^32, is s / n truncated.
      const __m256i f = _mm256_add_epi32(
          _mm256_cvttps_epi32(_mm256_div_ps(_mm256_set1_ps(262144.0f), _mm256_cvtepi32_ps(n))),
          Splat(1));
      r = Blend(sr, tr, k, n, f);
      g = Blend(sg, tg, k, n, f);
      b = Blend(sb, tb, k, n, f);
    } else {
      r = GlidePlain(sr, tr, k, n);
      g = GlidePlain(sg, tg, k, n);
      b = GlidePlain(sb, tb, k, n);
    }
    Store(xs + i, _mm256_blendv_epi8(tx, x, gliding));
    Store(ys + i, _mm256_blendv_epi8(ty, y, gliding));
    StoreBytes(rs + i, _mm256_blendv_epi8(tr, r, gliding));
    StoreBytes(gs + i, _mm256_blendv_epi8(tg, g, gliding));
    StoreBytes(bs + i, _mm256_blendv_epi8(tb, b, gliding));
    Store(ks + i, _mm256_sub_epi32(k, gliding));
  }
  return _mm256_testz_si256(anyGliding, anyGliding);
}
