// The tour's curves and its pointer, stop after stop by the loop's clock.
#include "platform/tour.h"

#include <algorithm>

#include "platform/backend.h"

TPointerTour PointerTour;

namespace {

// N / D rounded to the nearest, halves away from zero; D > 0.
int64_t DivRound(int64_t N, int64_t D) {
  return N >= 0 ? (N + D / 2) / D : -((-N + D / 2) / D);
}

bool Inside(TPoint P, const TRect& R) {
  return P.X >= R.Left && P.X < R.Right && P.Y >= R.Top && P.Y < R.Bottom;
}

}  // namespace

// The curve's parameter eases in and out: s = 3u^2 - 2u^3 of the leg's share of time u, both
// in 1/65,536ths. The weighted sum of the four points stays below 2^63 for points within
// +-16,384 of the origin.
TPoint TourPoint(const TTourLeg& Leg, uint32_t Elapsed) {
  if (Elapsed >= Leg.Ms) return Leg.P[3];
  constexpr int64_t One = 65536;
  const int64_t u = static_cast<int64_t>(Elapsed) * One / Leg.Ms;
  const int64_t s = u * u * (3 * One - 2 * u) / (One * One);
  const int64_t r = One - s;
  const int64_t w[4] = {r * r * r, 3 * r * r * s, 3 * r * s * s, s * s * s};
  int64_t x = 0, y = 0;
  for (int i = 0; i < 4; i++) {
    x += w[i] * Leg.P[i].X;
    y += w[i] * Leg.P[i].Y;
  }
  constexpr int64_t Whole = One * One * One;
  return TPoint{static_cast<int32_t>(DivRound(x, Whole)), static_cast<int32_t>(DivRound(y, Whole))};
}

void TPointerTour::Start() {
  Running = Path.Count > 0;
  Begun = false;
}

void TPointerTour::Stop() {
  Running = false;
}

void TPointerTour::UserInput() {
  if (Running && UserEnds) End();
}

void TPointerTour::End() {
  Running = false;
  if (OnEnd) OnEnd();
}

void TPointerTour::Take(TPoint& Pointer, const TPoint& Screen, const TRect& Client) {
  if (!Running) return;
  const uint32_t now = backend::events::Milliseconds();
  if (!Begun) {
    Begun = true;
    Anchor = Screen;
    Leg = -1;
    Arrived = false;
    LegStart = now;
  } else if (UserEnds && (EndsAnywhere || Inside(Pointer, Client))) {
    const int64_t dx = int64_t{Screen.X} - Anchor.X, dy = int64_t{Screen.Y} - Anchor.Y;
    if (dx * dx + dy * dy > int64_t{TakeOverDistance} * TakeOverDistance) {
      End();
      return;
    }
  }

  const TTourLeg* leg = Leg < 0 ? &Path.Intro : &Path.Legs[Leg];
  if (Arrived && now - LegStart >= leg->Ms && RestFrames >= Path.RestFrames &&
      now - RestedSince >= Path.RestMs) {
    Leg = (Leg + 1) % Path.Count;
    leg = &Path.Legs[Leg];
    Arrived = false;
    LegStart = now;
  }
  const uint32_t elapsed = now - LegStart;
  Pointer = TourPoint(*leg, elapsed);
  const TRect& a = leg->Arrival;
  if (!Arrived && (a.Left < a.Right ? Inside(Pointer, a) : elapsed >= leg->Ms)) {
    Arrived = true;
    RestFrames = 0;
  }
  if (Arrived && RestFrames < Path.RestFrames) {
    RestFrames++;
    RestedSince = now;
  }
}
