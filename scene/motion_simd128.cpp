// MoveDots' passes with WebAssembly's 128-bit vector instructions, four dots at a time, with
// the same dots and draws as the plain rules.
//
// The glides divide as the AVX2 passes do (motion_avx2.cpp): a float reciprocal of the glide
// length, exact for coordinates within +-ExactReach and lengths up to 31, and the colour
// channels by fastpath::BlendFactor, whose floor the same reciprocal gives. WebAssembly's float
// operations are IEEE single precision with round-to-nearest, and its truncation saturates, so
// the products and their truncations are those of the x86 instructions bit for bit. A group
// with a gliding lane outside that range goes lane by lane to the plain division.
//
// The swarm pass is the AVX2 one's scheme in four lanes: the generator's seeds made ahead with
// the coin toss of each (its top bit), a short scalar chain over those bits that notes where
// each dot's draws start, and the motion of four dots at a time from their start seeds. It goes
// by segments of 64 dots: while the motion runs over one segment, the next one is prepared
// (phase A's new lengths when the pointer moved, how far each dot's draws reach, the range of its
// coordinates) and chained, eight dots at a time between the groups of motion, so that the serial
// chain and the busy motion run at once. A scattered dot that has ended its glide and stands on
// its destination draws no new length; when the motion finds one, the segment's chain is walked
// again.
#include <wasm_simd128.h>

#include <cstdint>
#include <cstring>

#include "scene/fastpath.h"
#include "scene/motion_passes.h"
#include "scene/scene.h"

namespace {

// Coordinates within +-ExactReach divide in floats (see motion_avx2.cpp's Glides); the sums
// are formed with 32-bit multiplies, so no narrower guard is needed.
constexpr int32_t ExactReach = 65535;

inline v128_t Load(const int32_t* P) {
  return wasm_v128_load(P);
}

inline void Store(int32_t* P, v128_t V) {
  wasm_v128_store(P, V);
}

// Four bytes as four 32-bit lanes.
inline v128_t LoadBytes(const uint8_t* P) {
  return wasm_u32x4_extend_low_u16x8(wasm_u16x8_extend_low_u8x16(wasm_v128_load32_zero(P)));
}

// The low byte of each of four lanes holding 0..255, as four bytes.
inline void StoreBytes(uint8_t* P, v128_t V) {
  const v128_t bytes = wasm_i8x16_shuffle(V, V, 0, 4, 8, 12, 0, 4, 8, 12, 0, 4, 8, 12, 0, 4, 8, 12);
  wasm_v128_store32_lane(P, bytes, 0);
}

// The glides of both coordinates of four dots, (S * (N - K) + D * K) / N truncated, for lanes
// with 0 <= K < N, and what the colours' division needs of them.
struct TGlides {
  v128_t X, Y;
  v128_t R;          // 1/N per lane, in floats
  v128_t Near, Far;  // N - K and K
};

// A float holding a whole number of magnitude below 2^22 as that integer: added to 1.5 * 2^23,
// it becomes the low bits of the sum's significand. (WebAssembly's saturating conversion costs
// several instructions where this costs two.)
inline v128_t WholeToInt(v128_t F) {
  constexpr float Magic = 12582912.0f;  // 1.5 * 2^23
  return wasm_i32x4_sub(wasm_f32x4_add(F, wasm_f32x4_splat(Magic)), wasm_f32x4_splat(Magic));
}

// Sum * R truncated toward zero, for a quotient below 2^22 in size.
inline v128_t Divided(v128_t Sum, v128_t R) {
  return WholeToInt(wasm_f32x4_trunc(wasm_f32x4_mul(wasm_f32x4_convert_i32x4(Sum), R)));
}

inline v128_t Weighted(v128_t S, v128_t D, const TGlides& G) {
  return wasm_i32x4_add(wasm_i32x4_mul(S, G.Near), wasm_i32x4_mul(D, G.Far));
}

// Lanes that may divide in floats: K and N below GlideTableSize and the four coordinates within
// +-ExactReach (each plus ExactReach, taken unsigned, at most twice that).
inline v128_t Safe(v128_t K, v128_t N, v128_t A, v128_t B, v128_t C, v128_t D) {
  const v128_t bias = wasm_i32x4_splat(ExactReach);
  const v128_t most =
      wasm_u32x4_max(wasm_u32x4_max(wasm_i32x4_add(A, bias), wasm_i32x4_add(B, bias)),
                     wasm_u32x4_max(wasm_i32x4_add(C, bias), wasm_i32x4_add(D, bias)));
  const v128_t near = wasm_u32x4_le(most, wasm_i32x4_splat(2 * ExactReach));
  const v128_t small = wasm_i32x4_eq(
      wasm_v128_and(wasm_v128_or(K, N),
                    wasm_i32x4_splat(static_cast<int32_t>(~(fastpath::GlideTableSize - 1)))),
      wasm_i32x4_splat(0));
  return wasm_v128_and(near, small);
}

// Inlined where it is used: as a call of its own it cost the morph a quarter of its time.
[[gnu::always_inline]] inline TGlides Glides(v128_t SX, v128_t SY, v128_t TX, v128_t TY, v128_t K,
                                             v128_t N, v128_t Gliding) {
  TGlides g;
  g.R = wasm_f32x4_div(wasm_f32x4_splat(1.0f), wasm_f32x4_convert_i32x4(N));
  g.Near = wasm_i32x4_sub(N, K);
  g.Far = K;
  // Every gliding lane safe: none is gliding and unsafe.
  if (!wasm_v128_any_true(wasm_v128_andnot(Gliding, Safe(K, N, SX, SY, TX, TY)))) {
    g.X = Divided(Weighted(SX, TX, g), g.R);
    g.Y = Divided(Weighted(SY, TY, g), g.R);
    return g;
  }
  // Far out: the plain glide, lane by lane; a lane that is not gliding gives 0.
  alignas(16) int32_t sx[4], sy[4], tx[4], ty[4], k[4], n[4], x[4], y[4];
  Store(sx, SX);
  Store(sy, SY);
  Store(tx, TX);
  Store(ty, TY);
  Store(k, K);
  Store(n, N);
  for (int l = 0; l < 4; l++) {
    const bool gliding = k[l] < n[l];
    x[l] = gliding ? fastpath::Glide(sx[l], tx[l], k[l], n[l]) : 0;
    y[l] = gliding ? fastpath::Glide(sy[l], ty[l], k[l], n[l]) : 0;
  }
  g.X = Load(x);
  g.Y = Load(y);
  return g;
}

// A channel's glide by the blend factor F of its length (fastpath::BlendFactor).
inline v128_t Blend(v128_t S, v128_t D, const TGlides& G, v128_t F) {
  return wasm_u32x4_shr(wasm_i32x4_mul(Weighted(S, D, G), F), fastpath::BlendShift);
}

}  // namespace

bool MorphDotsSIMD128() {
  uint8_t* const rs = Flat(Dots.Color.R);
  uint8_t* const gs = Flat(Dots.Color.G);
  uint8_t* const bs = Flat(Dots.Color.B);
  const v128_t blendScale = wasm_f32x4_splat(static_cast<float>(1u << fastpath::BlendShift));
  const v128_t one = wasm_i32x4_splat(1);
  v128_t anyGliding = wasm_i32x4_splat(0);
  static_assert(DotCount % 4 == 0);
  for (int i = 0; i < DotCount; i += 4) {
    const v128_t k = Load(Flat(Dots.Step) + i), n = Load(Flat(Dots.Steps) + i);
    const v128_t tx = Load(Flat(Dots.TargetX) + i), ty = Load(Flat(Dots.TargetY) + i);
    const v128_t tr = LoadBytes(Flat(Dots.TargetColor.R) + i);
    const v128_t tg = LoadBytes(Flat(Dots.TargetColor.G) + i);
    const v128_t tb = LoadBytes(Flat(Dots.TargetColor.B) + i);
    const v128_t gliding = wasm_i32x4_gt(n, k);
    anyGliding = wasm_v128_or(anyGliding, gliding);
    if (!wasm_v128_any_true(gliding)) {
      Store(Flat(Dots.X) + i, tx);
      Store(Flat(Dots.Y) + i, ty);
      StoreBytes(rs + i, tr);
      StoreBytes(gs + i, tg);
      StoreBytes(bs + i, tb);
      continue;
    }
    const v128_t sx = Load(Flat(Dots.StartX) + i), sy = Load(Flat(Dots.StartY) + i);
    const TGlides g = Glides(sx, sy, tx, ty, k, n, gliding);
    // One division for the three channels: F = floor(2^18 / n) + 1, the floor by the glides'
    // reciprocal (2^18 / n is a whole number or at least 1/31 from one).
    const v128_t f =
        wasm_i32x4_add(WholeToInt(wasm_f32x4_trunc(wasm_f32x4_mul(blendScale, g.R))), one);
    const v128_t r = Blend(LoadBytes(Flat(Dots.StartColor.R) + i), tr, g, f);
    const v128_t gr = Blend(LoadBytes(Flat(Dots.StartColor.G) + i), tg, g, f);
    const v128_t b = Blend(LoadBytes(Flat(Dots.StartColor.B) + i), tb, g, f);
    Store(Flat(Dots.X) + i, wasm_v128_bitselect(g.X, tx, gliding));
    Store(Flat(Dots.Y) + i, wasm_v128_bitselect(g.Y, ty, gliding));
    StoreBytes(rs + i, wasm_v128_bitselect(r, tr, gliding));
    StoreBytes(gs + i, wasm_v128_bitselect(gr, tg, gliding));
    StoreBytes(bs + i, wasm_v128_bitselect(b, tb, gliding));
    Store(Flat(Dots.Step) + i, wasm_i32x4_sub(k, gliding));
  }
  return !wasm_v128_any_true(anyGliding);
}

namespace {

using fastpath::Jump;
using fastpath::TAffine;

constexpr TAffine Step1 = Jump(1), Step4 = Jump(4), PhaseA = Jump(DotCount);

// A scattered destination lies within ScatterReach of the pointer (SignedRandom(Random(16))).
constexpr int32_t ScatterReach = 15;

// The seeds of phase B: Seeds[p] is the seed after p draws from its start, and bit p of Coins
// is the top bit of Seeds[p]. A frame draws at most DrawsPerDot numbers a dot; the chain of
// eight dots reads seeds and coin bits up to ChainReach past their start (48 draws and the
// 64-bit window of coin bits); MakeSeeds runs MakeAhead past what the chain needs, so that it is
// called once in a while, not at every segment.
constexpr int DrawsPerDot = 6;
constexpr int ChainReach = 80;
constexpr int MakeAhead = 2048;
constexpr int SeedBlock = 64;  // seeds made at once: sixteen vectors of four
constexpr int SeedCapacity =
    (DrawsPerDot * DotCount + ChainReach + SeedBlock - 1) / SeedBlock * SeedBlock;
alignas(16) uint32_t Seeds[SeedCapacity];
alignas(16) uint8_t Coins[SeedCapacity / 8 + 8];  // the window's load may read 8 bytes past
int Made = 0;  // seeds made so far this frame, a multiple of SeedBlock

// The segments: the one in motion and the next one, prepared and chained beside it, each in a
// half of these rings (index: dot & (Ring - 1)). Per dot: the seed where its draws start
// (written by the chain), how far its draws reach when its destination is the pointer (Ahead1)
// and when it is scattered (Ahead0), its new length included, and phase A's new length.
constexpr int Segment = 64;
constexpr int Ring = 2 * Segment;
static_assert(DotCount % Segment == 0);
alignas(16) uint32_t StartSeed[Ring];
alignas(16) int32_t Ahead1[Ring];
alignas(16) int32_t Ahead0[Ring];
alignas(16) int32_t NewLength[Ring];
bool SegmentSafe[2];  // whether every glide of a segment may divide in floats

inline v128_t Splat(uint32_t V) {
  return wasm_i32x4_splat(static_cast<int32_t>(V));
}

// floor(Seed * N / 2^32) per lane, for N below 2^16: the draw that a seed gives. With the
// seed's halves H and L, Seed * N = H * N * 2^16 + L * N, and as H * N is whole the floor is
// (H * N + floor(L * N / 2^16)) / 2^16 floored, every product and sum within 32 bits. (A
// multiply of the 64-bit lanes would be its three 32-bit halves' products each.)
inline v128_t Draw(v128_t Seed, v128_t N) {
  const v128_t high = wasm_i32x4_mul(wasm_u32x4_shr(Seed, 16), N);
  const v128_t low = wasm_i32x4_mul(wasm_v128_and(Seed, wasm_i32x4_splat(0xFFFF)), N);
  return wasm_u32x4_shr(wasm_i32x4_add(high, wasm_u32x4_shr(low, 16)), 16);
}

// The top bits of sixteen seeds in order, as 16 bits: narrowing with signed saturation keeps
// each sign.
inline uint32_t TopBits(v128_t A, v128_t B, v128_t C, v128_t D) {
  return wasm_i8x16_bitmask(
      wasm_i8x16_narrow_i16x8(wasm_i16x8_narrow_i32x4(A, B), wasm_i16x8_narrow_i32x4(C, D)));
}

// Makes phase B's seeds and coin bits up to at least Limit, sixteen vectors of four at a time:
// each vector is 64 steps on from the one sixteen before it, so that the multiplies do not wait
// for each other.
void MakeSeeds(int Limit) {
  if (Limit > SeedCapacity) Limit = SeedCapacity;
  constexpr TAffine Step64 = Jump(SeedBlock);
  const v128_t a = Splat(Step64.A), c = Splat(Step64.C);
  v128_t b[16];
  for (int j = 0; j < 16; j++) b[j] = wasm_v128_load(Seeds + Made - SeedBlock + 4 * j);
  for (; Made < Limit; Made += SeedBlock) {
    for (int j = 0; j < 16; j++) {
      b[j] = wasm_i32x4_add(wasm_i32x4_mul(b[j], a), c);
      wasm_v128_store(Seeds + Made + 4 * j, b[j]);
    }
    for (int q = 0; q < 4; q++) {
      const uint16_t coins =
          static_cast<uint16_t>(TopBits(b[4 * q], b[4 * q + 1], b[4 * q + 2], b[4 * q + 3]));
      std::memcpy(Coins + Made / 8 + 2 * q, &coins, sizeof coins);
    }
  }
}

// Starts phase B's seeds at Seed: the first block one step at a time.
void StartSeeds(uint32_t Seed) {
  for (int i = 0; i < SeedBlock; i++) {
    Seeds[i] = Seed;
    Seed = Seed * Step1.A + Step1.C;
  }
  for (int q = 0; q < SeedBlock / 16; q++) {
    const uint32_t* const s = Seeds + 16 * q;
    const uint16_t coins = static_cast<uint16_t>(TopBits(
        wasm_v128_load(s), wasm_v128_load(s + 4), wasm_v128_load(s + 8), wasm_v128_load(s + 12)));
    std::memcpy(Coins + 2 * q, &coins, sizeof coins);
  }
  Made = SeedBlock;
}

// The chain for the eight dots from i (a multiple of 8), whose draws start at At; returns where
// the draws after them start.
[[gnu::always_inline]] inline uint64_t ChainEight(int i, uint64_t At) {
  const int r = i & (Ring - 1);
  if (At + ChainReach > static_cast<uint64_t>(Made)) {
    MakeSeeds(static_cast<int>(At) + ChainReach + MakeAhead);
  }
  // Eight dots draw at most 48 numbers: a 64-bit load from the coin bits' byte leaves at
  // least 57 bits ahead.
  uint64_t window;
  std::memcpy(&window, Coins + ((At + 1) >> 3), sizeof window);
  window >>= (At + 1) & 7;
  for (int l = 0; l < 8; l++) {
    StartSeed[r + l] = Seeds[At];
    // The coin is a toss: the step is picked by a mask, never by a branch that would be
    // mispredicted half the time, nor by a load from a picked address, which would put the
    // load's latency into the chain.
    const uint32_t scattered = static_cast<uint32_t>(Ahead0[r + l]);
    const uint32_t toPointer = static_cast<uint32_t>(Ahead1[r + l]);
    const uint32_t pick = 0u - static_cast<uint32_t>(window & 1);
    const uint32_t step = scattered ^ ((scattered ^ toPointer) & pick);
    window >>= step;
    At += step;
  }
  return At;
}

// Walks the dots from First up to Last (both multiples of 8), the draws of First starting at
// At, noting every start seed; returns where the draws after dot Last - 1 start.
uint64_t Chain(int First, uint64_t At, int Last) {
  for (int i = First; i < Last; i += 8) At = ChainEight(i, At);
  return At;
}

// The state of a swarm pass: the pointer, the seeds of phase A's next four draws, the maps of
// one and two generator steps, and the range of the segment being prepared.
struct TSwarm {
  v128_t Mx, My;
  v128_t PhaseASeeds;
  v128_t A1, C1, A2, C2;
  v128_t Most, Small;
  bool PointerSafe;
};

// Prepares the four dots from i: when the pointer moved (Moving), phase A's new length; then
// how far the dots' draws reach in this frame, from their state after phase A: one or five,
// and one more for a new glide when the glide has ended (see above); and the range of the
// coordinates and counters that their glides divide.
template <bool Moving>
inline void Prepare(int i, TSwarm& P) {
  const int r = i & (Ring - 1);
  const v128_t x = wasm_v128_load(Flat(Dots.X) + i), y = wasm_v128_load(Flat(Dots.Y) + i);
  const v128_t k = wasm_v128_load(Flat(Dots.Step) + i);
  v128_t n, sx, sy;
  if constexpr (Moving) {
    n = wasm_i32x4_add(Draw(P.PhaseASeeds, Splat(GlideLengths)), Splat(ShortestGlide));
    P.PhaseASeeds = wasm_i32x4_add(wasm_i32x4_mul(P.PhaseASeeds, Splat(Step4.A)), Splat(Step4.C));
    wasm_v128_store(NewLength + r, n);
    sx = x;  // phase A starts every glide where the dot stands
    sy = y;
  } else {
    n = wasm_v128_load(Flat(Dots.Steps) + i);
    sx = wasm_v128_load(Flat(Dots.StartX) + i);
    sy = wasm_v128_load(Flat(Dots.StartY) + i);
  }
  const v128_t renew = wasm_v128_and(wasm_i32x4_ge(k, n), Splat(1));
  const v128_t onPointer = wasm_v128_and(wasm_i32x4_eq(x, P.Mx), wasm_i32x4_eq(y, P.My));
  wasm_v128_store(Ahead1 + r, wasm_i32x4_add(Splat(1), wasm_v128_andnot(renew, onPointer)));
  wasm_v128_store(Ahead0 + r, wasm_i32x4_add(Splat(5), renew));
  const v128_t bias = Splat(ExactReach);
  P.Most =
      wasm_u32x4_max(P.Most, wasm_u32x4_max(wasm_i32x4_add(sx, bias), wasm_i32x4_add(sy, bias)));
  P.Small = wasm_v128_or(P.Small, wasm_v128_or(k, n));
}

// After the last group of a segment is prepared: whether all its glides divide in floats (the
// destinations lie within ScatterReach of the pointer, which PointerSafe covers).
inline bool EndSegment(TSwarm& P) {
  const bool near = wasm_i32x4_all_true(wasm_u32x4_le(P.Most, Splat(2 * ExactReach)));
  const bool small =
      !wasm_v128_any_true(wasm_v128_and(P.Small, Splat(~(fastpath::GlideTableSize - 1))));
  P.Most = Splat(0);
  P.Small = Splat(0);
  return P.PointerSafe && near && small;
}

// The seeds one and two draws on from S.
inline v128_t OneOn(v128_t S, const TSwarm& P) {
  return wasm_i32x4_add(wasm_i32x4_mul(S, P.A1), P.C1);
}
inline v128_t TwoOn(v128_t S, const TSwarm& P) {
  return wasm_i32x4_add(wasm_i32x4_mul(S, P.A2), P.C2);
}

// Phase B for the four dots from i, whose draws start at their StartSeed: false, with nothing
// written, when a dot's glide has ended and it stands on its scattered destination while the
// chain counted a new length for it; Lane then names the first such dot.
template <bool Moving>
inline bool Group(int i, const TSwarm& P, bool SegmentIsSafe, int& Lane) {
  const int r = i & (Ring - 1);
  const v128_t s0 = wasm_v128_load(StartSeed + r);
  // Two steps at a time from the first two seeds: three multiplies deep, four constants.
  const v128_t s1 = OneOn(s0, P), s2 = TwoOn(s0, P), s3 = TwoOn(s1, P);
  const v128_t s4 = TwoOn(s2, P), s5 = TwoOn(s3, P), s6 = TwoOn(s4, P);
  // Top bit set: Random(100) >= 50, the destination is the pointer.
  const v128_t pointer = wasm_i32x4_shr(s1, 31);
  const v128_t rx = wasm_u32x4_shr(s2, 28), ry = wasm_u32x4_shr(s4, 28);  // Random(16)
  const v128_t one = Splat(1);
  const v128_t ox = wasm_i32x4_sub(Draw(s3, wasm_i32x4_add(wasm_i32x4_add(rx, rx), one)), rx);
  const v128_t oy = wasm_i32x4_sub(Draw(s5, wasm_i32x4_add(wasm_i32x4_add(ry, ry), one)), ry);
  const v128_t tx = wasm_i32x4_add(P.Mx, wasm_v128_andnot(ox, pointer));
  const v128_t ty = wasm_i32x4_add(P.My, wasm_v128_andnot(oy, pointer));
  const v128_t lengthSeed = wasm_v128_bitselect(s2, s6, pointer);
  const v128_t length = wasm_i32x4_add(Draw(lengthSeed, Splat(GlideLengths)), Splat(ShortestGlide));

  int32_t* const xs = Flat(Dots.X) + i;
  int32_t* const ys = Flat(Dots.Y) + i;
  const v128_t k = wasm_v128_load(Flat(Dots.Step) + i);
  const v128_t x = wasm_v128_load(xs), y = wasm_v128_load(ys);
  const v128_t n = wasm_v128_load(Moving ? NewLength + r : Flat(Dots.Steps) + i);
  const v128_t sx = Moving ? x : wasm_v128_load(Flat(Dots.StartX) + i);
  const v128_t sy = Moving ? y : wasm_v128_load(Flat(Dots.StartY) + i);
  const v128_t gliding = wasm_i32x4_gt(n, k);
  const v128_t away = wasm_v128_not(wasm_v128_and(wasm_i32x4_eq(tx, x), wasm_i32x4_eq(ty, y)));
  // Ended, on a scattered destination, and taken by the chain to start a new glide.
  const v128_t counted = wasm_i32x4_eq(wasm_v128_load(Ahead0 + r), Splat(6));
  const v128_t stays =
      wasm_v128_andnot(wasm_v128_andnot(wasm_v128_andnot(counted, pointer), away), gliding);
  if (wasm_v128_any_true(stays)) {
    Lane = __builtin_ctz(static_cast<uint32_t>(wasm_i32x4_bitmask(stays)));
    return false;
  }
  const v128_t moves = wasm_v128_and(gliding, away);
  const v128_t restarts = wasm_v128_andnot(away, gliding);
  v128_t gx, gy;
  if (SegmentIsSafe) {
    const v128_t reciprocal = wasm_f32x4_div(wasm_f32x4_splat(1.0f), wasm_f32x4_convert_i32x4(n));
    TGlides g;
    g.R = reciprocal;
    g.Near = wasm_i32x4_sub(n, k);
    g.Far = k;
    gx = Divided(Weighted(sx, tx, g), g.R);
    gy = Divided(Weighted(sy, ty, g), g.R);
  } else {
    const TGlides g = Glides(sx, sy, tx, ty, k, n, gliding);
    gx = g.X;
    gy = g.Y;
  }
  wasm_v128_store(xs, wasm_v128_bitselect(gx, x, moves));
  wasm_v128_store(ys, wasm_v128_bitselect(gy, y, moves));
  // A new glide starts where the dot stands, and so did every glide when the pointer moved.
  wasm_v128_store(Flat(Dots.StartX) + i, Moving ? x : wasm_v128_bitselect(x, sx, restarts));
  wasm_v128_store(Flat(Dots.StartY) + i, Moving ? y : wasm_v128_bitselect(y, sy, restarts));
  const v128_t stepped = wasm_i32x4_sub(k, moves);  // moves is -1 where the dot moves
  wasm_v128_store(Flat(Dots.Step) + i, wasm_v128_andnot(stepped, restarts));
  wasm_v128_store(Flat(Dots.Steps) + i, wasm_v128_bitselect(length, n, restarts));
  return true;
}

template <bool Moving>
void Swarm(TSwarm& P) {
  for (int i = 0; i < Segment; i += 4) Prepare<Moving>(i, P);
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
        i += 4;
        if (prepared < nextLast) {
          Prepare<Moving>(prepared, P);
          prepared += 4;
        }
        // Eight dots a chain step, once both of their groups are prepared.
        if (chained + 8 <= prepared) {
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
    for (; prepared < nextLast; prepared += 4) Prepare<Moving>(prepared, P);
    if (last < DotCount) SegmentSafe[(last / Segment) & 1] = EndSegment(P);
    at = end;
    end = Chain(chained, nextAt, nextLast);
  }
  if (end + 8 > static_cast<uint64_t>(Made)) MakeSeeds(static_cast<int>(end) + 8);
  RandSeed = Seeds[end];
}

}  // namespace

void SwarmDotsSIMD128() {
  TSwarm p;
  p.Mx = Splat(static_cast<uint32_t>(MousePos.X));
  p.My = Splat(static_cast<uint32_t>(MousePos.Y));
  p.A1 = Splat(Step1.A);
  p.C1 = Splat(Step1.C);
  p.A2 = Splat(Jump(2).A);
  p.C2 = Splat(Jump(2).C);
  p.Most = Splat(0);
  p.Small = Splat(0);
  constexpr int32_t pointerReach = ExactReach - ScatterReach;
  p.PointerSafe = MousePos.X >= -pointerReach && MousePos.X <= pointerReach &&
                  MousePos.Y >= -pointerReach && MousePos.Y <= pointerReach;
  if (MousePos.X != OldMousePos.X || MousePos.Y != OldMousePos.Y) {
    // Phase A draws one number per dot, dot i's from the seed after i + 1 draws, before
    // phase B draws any.
    alignas(16) uint32_t first[4];
    uint32_t seed = RandSeed;
    for (uint32_t& s : first) s = seed = seed * Step1.A + Step1.C;
    p.PhaseASeeds = wasm_v128_load(first);
    StartSeeds(fastpath::Advance(RandSeed, PhaseA));
    Swarm<true>(p);
  } else {
    StartSeeds(RandSeed);
    Swarm<false>(p);
  }
}
