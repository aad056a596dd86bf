// Per-frame dot motion: the morph glide into a picture and the two-phase swarm around the pointer.
//
// Both loops are written for speed with the same results as the plain rules: the generator's
// draws come from seeds produced ahead (the seed sequence does not depend on the values drawn),
// the 50/50 choice of a swarm destination is made without a branch, and the divisions by the
// glide length are exact multiply-and-shift ones (fastpath.h).
#include "scene/fastpath.h"
#include "scene/motion_paths.h"
#include "scene/paths.h"
#include "scene/scene.h"

namespace {

using fastpath::Draw;
using fastpath::Glide;
using fastpath::TSeedStream;

// The three channels of a colour glide at once, by fastpath::BlendFactor. Channel sums are
// below 2^13: red and green share one 64-bit word (bits 0 and 32) and blue has its own, with no
// carry between them.
struct TBlendFactors {
  uint32_t Of[32] = {};
  constexpr TBlendFactors() {
    for (uint32_t n = 1; n < 32; n++) Of[n] = fastpath::BlendFactor(n);
  }
};
static_assert(LongestGlide < 32);

inline constexpr TBlendFactors BlendFactors{};

// For 0 <= k < n, n a glide length (the mask only keeps the index inside the table).
inline TDotColor BlendColor(const TDotColor& s, const TDotColor& d, int32_t k, int32_t n) {
  using fastpath::BlendShift;
  const uint64_t sw = static_cast<uint64_t>(n - k), dw = static_cast<uint64_t>(k);
  const uint64_t rg = (s.R | uint64_t{s.G} << 32) * sw + (d.R | uint64_t{d.G} << 32) * dw;
  const uint32_t b = s.B * static_cast<uint32_t>(sw) + d.B * static_cast<uint32_t>(dw);
  const uint64_t f = BlendFactors.Of[n & 31];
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

// Phase B for one dot, its destination drawn from the stream. Scatter is the outcome of the
// dot's first draw, worked out by the dot before (see below).
// When the pointer moved (Moving), N is the dot's new length from phase A, and its glide starts
// where it stands; otherwise N is its Steps.
template <bool Moving>
[[gnu::always_inline]] inline void SwarmStep(int i, TSeedStream& s, uint32_t& Scatter, int32_t mx,
                                             int32_t my, int32_t n) {
  // Random(100) < 50 exactly when the seed is below 2^31: then four more draws scatter the
  // destination around the pointer, otherwise it is the pointer itself. The choice is a coin
  // toss, so both are worked out and one is kept by a mask rather than a branch.
  const uint32_t scatter = Scatter;  // 1 or 0
  const int32_t mask = -static_cast<int32_t>(scatter);
  const int32_t tx = mx + (ScatterOf(s.Seed(2), s.Seed(3)) & mask);
  const int32_t ty = my + (ScatterOf(s.Seed(4), s.Seed(5)) & mask);
  // The next dot's coin toss is the seed after this dot's one or five draws. Both are read
  // now, so that finding where the next dot's draws start does not wait for this one's.
  Scatter = ((~s.Seed(6) >> 31) & scatter) | ((~s.Seed(2) >> 31) & (scatter ^ 1));
  s.Skip(static_cast<int>(1 + 4 * scatter));
  int32_t* const X = Flat(Dots.X);
  int32_t* const Y = Flat(Dots.Y);
  int32_t* const StartX = Flat(Dots.StartX);
  int32_t* const StartY = Flat(Dots.StartY);
  int32_t* const Step = Flat(Dots.Step);
  int32_t* const Steps = Flat(Dots.Steps);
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
    Step[i] = 0;
    Steps[i] = LengthOf(s.Seed(1));
    s.Skip(1);
    Scatter = ~s.Seed(1) >> 31;
  } else if constexpr (Moving) {
    Steps[i] = n;
  }
}

}  // namespace

void SwarmDots() {
  const int32_t mx = MousePos.X, my = MousePos.Y;
  if (MousePos.X != OldMousePos.X || MousePos.Y != OldMousePos.Y) {
    // Phase A, the pointer-moved restart, draws one number per dot before phase B draws any,
    // so phase B's draws start DotCount steps on. Each dot's phase A touches only that dot,
    // so both phases run in one pass, each from its own place in the stream, and each Start
    // is written once.
    TSeedStream restart(RandSeed);
    TSeedStream swarm(fastpath::Advance(RandSeed, fastpath::Jump(DotCount)));
    uint32_t scatter = ~swarm.Seed(1) >> 31;
    for (int i = 0; i < DotCount; i++) {
      restart.Reserve();
      const int32_t length = LengthOf(restart.Seed(1));
      restart.Skip(1);
      swarm.Reserve();
      SwarmStep<true>(i, swarm, scatter, mx, my, length);
    }
    RandSeed = swarm.Current();
  } else {
    TSeedStream swarm(RandSeed);
    uint32_t scatter = ~swarm.Seed(1) >> 31;
    for (int i = 0; i < DotCount; i++) {
      swarm.Reserve();
      SwarmStep<false>(i, swarm, scatter, mx, my, Flat(Dots.Steps)[i]);
    }
    RandSeed = swarm.Current();
  }
}

void MoveDots() {
  const TFramePasses& passes = FramePasses();
  if (ActivePicture >= 0) {
    if (MorphSettled) return;
    MorphSettled = passes.Morph();
  } else {
    passes.Swarm();
  }
}
