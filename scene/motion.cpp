// Per-frame dot motion: the morph glide into a picture and the two-phase swarm around the pointer.
//
// Both loops are written for speed with the same results as the plain rules: the generator's
// draws come from seeds produced ahead (the seed sequence does not depend on the values drawn),
// the 50/50 choice of a swarm destination is made without a branch, and the divisions by the
// glide length are exact multiply-and-shift ones.
#include "scene/fastpath.h"
#include "scene/motion_paths.h"
#include "scene/paths.h"
#include "scene/scene.h"

namespace {

using fastpath::Divide;
using fastpath::Draw;
using fastpath::TSeedStream;

// One coordinate of a glide: (s * (n - k) + d * k) / n, truncating toward zero.
inline int32_t Glide(int32_t s, int32_t d, int32_t k, int32_t n) {
  return Divide(s * (n - k) + d * k, n);
}

// The three channels of a colour glide at once. Channel values are 0..255 and lengths at most
// 31, so each weighted sum is below 2^13: red and green share one 64-bit word (bits 0 and 32)
// and blue has its own, with no carry between them. Each sum is then divided by n with a
// multiply by floor(2^18 / n) + 1 and a shift by 18, exact for sums below 2^13 when
// 8 <= n <= 31, since the error times the sum stays below 2^18. Other lengths use Glide.
constexpr uint32_t BlendShift = 18;

struct TBlendFactors {
  uint32_t Of[32] = {};
  constexpr TBlendFactors() {
    for (uint32_t n = 8; n < 32; n++) Of[n] = (1u << BlendShift) / n + 1;
  }
};

inline constexpr TBlendFactors BlendFactors{};

inline TDotColor BlendColor(const TDotColor& s, const TDotColor& d, int32_t k, int32_t n) {
  if (static_cast<uint32_t>(n - 8) >= 24u) {
    return TDotColor{static_cast<uint8_t>(Glide(s.R, d.R, k, n)),
                     static_cast<uint8_t>(Glide(s.G, d.G, k, n)),
                     static_cast<uint8_t>(Glide(s.B, d.B, k, n))};
  }
  const uint64_t sw = static_cast<uint64_t>(n - k), dw = static_cast<uint64_t>(k);
  const uint64_t rg = (s.R | uint64_t{s.G} << 32) * sw + (d.R | uint64_t{d.G} << 32) * dw;
  const uint32_t b = s.B * static_cast<uint32_t>(sw) + d.B * static_cast<uint32_t>(dw);
  const uint64_t f = BlendFactors.Of[n];
  const uint64_t rgq = rg * f;  // red's product below bit 32, green's above
  return TDotColor{static_cast<uint8_t>(rgq >> BlendShift),
                   static_cast<uint8_t>(rgq >> (32 + BlendShift)),
                   static_cast<uint8_t>((b * f) >> BlendShift)};
}

}  // namespace

// One morph pass; true when every dot was at the end of its glide.
bool MorphDots() {
  int32_t* const X = &Dots.X[0][0];
  int32_t* const Y = &Dots.Y[0][0];
  const int32_t* const StartX = &Dots.StartX[0][0];
  const int32_t* const StartY = &Dots.StartY[0][0];
  const int32_t* const TargetX = &Dots.TargetX[0][0];
  const int32_t* const TargetY = &Dots.TargetY[0][0];
  int32_t* const Step = &Dots.Step[0][0];
  const int32_t* const Steps = &Dots.Steps[0][0];
  uint8_t* const R = &Dots.Color.R[0][0];
  uint8_t* const G = &Dots.Color.G[0][0];
  uint8_t* const B = &Dots.Color.B[0][0];
  const uint8_t* const StartR = &Dots.StartColor.R[0][0];
  const uint8_t* const StartG = &Dots.StartColor.G[0][0];
  const uint8_t* const StartB = &Dots.StartColor.B[0][0];
  const uint8_t* const TargetR = &Dots.TargetColor.R[0][0];
  const uint8_t* const TargetG = &Dots.TargetColor.G[0][0];
  const uint8_t* const TargetB = &Dots.TargetColor.B[0][0];
  bool settled = true;
  for (int i = 0; i < DotCount; i++) {
    const int32_t k = Step[i], n = Steps[i];
    if (k < n) {
      settled = false;
      X[i] = Glide(StartX[i], TargetX[i], k, n);
      Y[i] = Glide(StartY[i], TargetY[i], k, n);
      const TDotColor c = BlendColor(TDotColor{StartR[i], StartG[i], StartB[i]},
                                     TDotColor{TargetR[i], TargetG[i], TargetB[i]}, k, n);
      R[i] = c.R;
      G[i] = c.G;
      B[i] = c.B;
      Step[i] = k + 1;
    } else {
      X[i] = TargetX[i];
      Y[i] = TargetY[i];
      R[i] = TargetR[i];
      G[i] = TargetG[i];
      B[i] = TargetB[i];
    }
  }
  return settled;
}

namespace {

// A new glide length, as Random(24) + 8 gives it from this seed.
inline int32_t LengthOf(uint32_t Seed) {
  return static_cast<int32_t>(Draw(Seed, 24)) + 8;
}

// SignedRandom(Random(16)) from the seeds of its two draws.
inline int32_t ScatterOf(uint32_t RangeSeed, uint32_t ValueSeed) {
  const uint32_t range = RangeSeed >> 28;  // Random(16)
  return static_cast<int32_t>(Draw(ValueSeed, 2u * range + 1u)) - static_cast<int32_t>(range);
}

// Phase B for one dot, its destination drawn from the stream. Scatter is the outcome of the
// dot's first draw, worked out by the dot before (see below).
[[gnu::always_inline]] inline void SwarmStep(int i, TSeedStream& s, uint32_t& Scatter, int32_t mx,
                                             int32_t my) {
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
  int32_t* const X = &Dots.X[0][0];
  int32_t* const Y = &Dots.Y[0][0];
  int32_t* const StartX = &Dots.StartX[0][0];
  int32_t* const StartY = &Dots.StartY[0][0];
  int32_t* const Step = &Dots.Step[0][0];
  int32_t* const Steps = &Dots.Steps[0][0];
  const int32_t k = Step[i], n = Steps[i], px = X[i], py = Y[i];
  if (k < n) {
    // A dot whose destination is where it stands neither moves nor advances.
    const bool moves = ((tx ^ px) | (ty ^ py)) != 0;
    const int32_t x = Glide(StartX[i], tx, k, n);
    const int32_t y = Glide(StartY[i], ty, k, n);
    X[i] = moves ? x : px;
    Y[i] = moves ? y : py;
    Step[i] = k + static_cast<int32_t>(moves);
  } else if (px != tx || py != ty) {
    StartX[i] = px;
    StartY[i] = py;
    Step[i] = 0;
    Steps[i] = LengthOf(s.Seed(1));
    s.Skip(1);
    Scatter = ~s.Seed(1) >> 31;
  }
}

}  // namespace

void SwarmDots() {
  const int32_t mx = MousePos.X, my = MousePos.Y;
  if (MousePos.X != OldMousePos.X || MousePos.Y != OldMousePos.Y) {
    // Phase A, the pointer-moved restart, draws one number per dot before phase B draws any,
    // so phase B's draws start DotCount steps on. Each dot's phase A touches only that dot,
    // so both phases run in one pass, each from its own place in the stream.
    TSeedStream restart(RandSeed);
    TSeedStream swarm(fastpath::Advance(RandSeed, fastpath::Jump(DotCount)));
    uint32_t scatter = ~swarm.Seed(1) >> 31;
    for (int i = 0; i < DotCount; i++) {
      restart.Reserve();
      (&Dots.StartX[0][0])[i] = (&Dots.X[0][0])[i];
      (&Dots.StartY[0][0])[i] = (&Dots.Y[0][0])[i];
      (&Dots.Steps[0][0])[i] = LengthOf(restart.Seed(1));
      restart.Skip(1);
      swarm.Reserve();
      SwarmStep(i, swarm, scatter, mx, my);
    }
    RandSeed = swarm.Current();
  } else {
    TSeedStream swarm(RandSeed);
    uint32_t scatter = ~swarm.Seed(1) >> 31;
    for (int i = 0; i < DotCount; i++) {
      swarm.Reserve();
      SwarmStep(i, swarm, scatter, mx, my);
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
