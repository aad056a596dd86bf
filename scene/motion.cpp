// Per-frame dot motion: the morph glide into a picture and the two-phase swarm around the pointer.
//
// Both loops are written for speed with the same results as the plain rules: the generator's
// draws come from seeds stepped on by jump-ahead maps (the seed sequence does not depend on the
// values drawn), the 50/50 choice of a swarm destination is made without a branch, and the
// divisions by the glide length are exact multiply-and-shift ones (fastpath.h).
#include "scene/fastpath.h"
#include "scene/motion_passes.h"
#include "scene/scene.h"

namespace {

using fastpath::Draw;
using fastpath::Glide;

// The three channels of a colour glide at once, by fastpath::BlendFactor. Channel sums are
// below 2^13: red and green share one 64-bit word (bits 0 and 32) and blue has its own, with no
// carry between them.
struct TBlendFactors {
  uint32_t Of[fastpath::GlideTableSize] = {};
  constexpr TBlendFactors() {
    for (uint32_t n = 1; n < fastpath::GlideTableSize; n++) Of[n] = fastpath::BlendFactor(n);
  }
};

inline constexpr TBlendFactors BlendFactors{};

// For 0 <= k < n, n a glide length (the mask only keeps the index inside the table).
inline TDotColor BlendColor(const TDotColor& s, const TDotColor& d, int32_t k, int32_t n) {
  using fastpath::BlendShift;
  const uint64_t sw = static_cast<uint64_t>(n - k), dw = static_cast<uint64_t>(k);
  const uint64_t rg = (s.R | uint64_t{s.G} << 32) * sw + (d.R | uint64_t{d.G} << 32) * dw;
  const uint32_t b = s.B * static_cast<uint32_t>(sw) + d.B * static_cast<uint32_t>(dw);
  const uint64_t f = BlendFactors.Of[n & (fastpath::GlideTableSize - 1)];
  const uint64_t rgq = rg * f;  // red's product below bit 32, green's above
  return TDotColor{static_cast<uint8_t>(rgq >> BlendShift),
                   static_cast<uint8_t>(rgq >> (32 + BlendShift)),
                   static_cast<uint8_t>((b * f) >> BlendShift)};
}

}  // namespace

// One morph pass; true when every dot was at the end of its glide.
bool MorphDots() {
  int32_t* const X = Flat(Dots.X);
  int32_t* const Y = Flat(Dots.Y);
  int32_t* const Step = Flat(Dots.Step);
  uint8_t* const R = Flat(Dots.Color.R);
  uint8_t* const G = Flat(Dots.Color.G);
  uint8_t* const B = Flat(Dots.Color.B);
  bool settled = true;
  for (int i = 0; i < DotCount; i++) {
    const int32_t k = Step[i], n = Flat(Dots.Steps)[i];
    const int32_t tx = Flat(Dots.TargetX)[i], ty = Flat(Dots.TargetY)[i];
    const TDotColor t{Flat(Dots.TargetColor.R)[i], Flat(Dots.TargetColor.G)[i],
                      Flat(Dots.TargetColor.B)[i]};
    if (k < n) {
      settled = false;
      X[i] = Glide(Flat(Dots.StartX)[i], tx, k, n);
      Y[i] = Glide(Flat(Dots.StartY)[i], ty, k, n);
      const TDotColor s{Flat(Dots.StartColor.R)[i], Flat(Dots.StartColor.G)[i],
                        Flat(Dots.StartColor.B)[i]};
      const TDotColor c = BlendColor(s, t, k, n);
      R[i] = c.R;
      G[i] = c.G;
      B[i] = c.B;
      Step[i] = k + 1;
    } else {
      X[i] = tx;
      Y[i] = ty;
      R[i] = t.R;
      G[i] = t.G;
      B[i] = t.B;
    }
  }
  return settled;
}

namespace {

// A new glide length, as NewGlideLength draws it from this seed.
inline int32_t LengthOf(uint32_t Seed) {
  return static_cast<int32_t>(Draw(Seed, GlideLengths)) + ShortestGlide;
}

// SignedRandom(Random(16)) from the seeds of its two draws.
inline int32_t ScatterOf(uint32_t RangeSeed, uint32_t ValueSeed) {
  const uint32_t range = RangeSeed >> 28;  // Random(16)
  return static_cast<int32_t>(Draw(ValueSeed, 2u * range + 1u)) - static_cast<int32_t>(range);
}

// One swarm pass. Phase A (Moving: the pointer moved) draws one number per dot before phase B
// draws any, so phase B's draws start DotCount steps on; each dot's phase A touches only that
// dot, so both phases run in one pass, each from its own place in the generator's sequence,
// and each Start is written once. A dot's draws in phase B are its seeds stepped on from the
// seed before its first draw by jump-ahead maps, independent of each other, so that what is
// serial from dot to dot is only where the next dot's draws start: after one draw when the
// destination is the pointer, after five when it is scattered (and one more for a new glide).
template <bool Moving>
void SwarmPass() {
  using fastpath::Advance;
  constexpr fastpath::TAffine S1 = fastpath::Jump(1), S2 = fastpath::Jump(2),
                              S3 = fastpath::Jump(3), S4 = fastpath::Jump(4),
                              S5 = fastpath::Jump(5);
  const int32_t mx = MousePos.X, my = MousePos.Y;
  int32_t* const X = Flat(Dots.X);
  int32_t* const Y = Flat(Dots.Y);
  int32_t* const StartX = Flat(Dots.StartX);
  int32_t* const StartY = Flat(Dots.StartY);
  int32_t* const Step = Flat(Dots.Step);
  int32_t* const Steps = Flat(Dots.Steps);
  uint32_t restart = RandSeed;  // phase A: the seed of its last draw
  uint32_t seed = Moving ? Advance(RandSeed, fastpath::Jump(DotCount)) : RandSeed;
  for (int i = 0; i < DotCount; i++) {
    int32_t n;
    if constexpr (Moving) {
      restart = Advance(restart, S1);
      n = LengthOf(restart);
    } else {
      n = Steps[i];
    }
    const uint32_t s1 = Advance(seed, S1), s2 = Advance(seed, S2), s3 = Advance(seed, S3);
    const uint32_t s4 = Advance(seed, S4), s5 = Advance(seed, S5);
    // Random(100) < 50 exactly when the seed is below 2^31: then four more draws scatter the
    // destination around the pointer, otherwise it is the pointer itself. The choice is a coin
    // toss, so both are worked out and one is kept by a mask and a conditional move rather
    // than a branch.
    const bool scatter = s1 < 0x80000000u;
    const int32_t mask = -static_cast<int32_t>(scatter);
    const int32_t tx = mx + (ScatterOf(s2, s3) & mask);
    const int32_t ty = my + (ScatterOf(s4, s5) & mask);
    uint32_t last = scatter ? s5 : s1;  // the seed of the dot's last draw
    const int32_t k = Step[i], px = X[i], py = Y[i];
    if constexpr (Moving) {
      // Phase A's restart, and a new glide too, start where the dot stands.
      StartX[i] = px;
      StartY[i] = py;
    }
    if (k < n) {
      // A dot whose destination is where it stands neither moves nor advances.
      const bool moves = ((tx ^ px) | (ty ^ py)) != 0;
      const int32_t x = Glide(Moving ? px : StartX[i], tx, k, n);
      const int32_t y = Glide(Moving ? py : StartY[i], ty, k, n);
      X[i] = moves ? x : px;
      Y[i] = moves ? y : py;
      Step[i] = k + static_cast<int32_t>(moves);
      if constexpr (Moving) Steps[i] = n;
    } else if (px != tx || py != ty) {
      if constexpr (!Moving) {
        StartX[i] = px;
        StartY[i] = py;
      }
      last = Advance(last, S1);
      Step[i] = 0;
      Steps[i] = LengthOf(last);
    } else if constexpr (Moving) {
      Steps[i] = n;
    }
    seed = last;
  }
  RandSeed = seed;
}

}  // namespace

void SwarmDots() {
  if (MousePos.X != OldMousePos.X || MousePos.Y != OldMousePos.Y) {
    SwarmPass<true>();
  } else {
    SwarmPass<false>();
  }
}

void MoveDots() {
  const TMotionPasses& passes = MotionPasses();
  if (ActivePicture >= 0) {
    if (MorphSettled) return;
    MorphSettled = passes.Morph();
  } else {
    passes.Swarm();
  }
}
