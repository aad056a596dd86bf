// The demonstration's tour through the three picture frames.
#include "app/tour.h"

#include "scene/scene.h"

TTourPath DemoTour() {
  TPoint c[PictureCount];
  for (int i = 0; i < PictureCount; i++) {
    const TRect& r = PictureRects[i];
    c[i] = TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  }
  constexpr uint32_t LegMs = 4500;
  TTourPath path;
  // From the right edge, over frame 1, into frame 0 from its right.
  path.Intro = TTourLeg{{{600, 240}, {620, 120}, {330, 10}, c[0]}, LegMs, PictureRects[0]};
  // Out of the bottom of frame 0 (1), swinging below it, into frame 1 (2) from its left.
  path.Legs[0] = TTourLeg{{c[0], {c[0].X - 70, c[0].Y + 280}, {c[0].X + 30, c[0].Y + 180}, c[1]},
                          LegMs,
                          PictureRects[1]};
  path.Legs[1] = TTourLeg{{c[1], {c[1].X - 70, c[1].Y + 280}, {c[1].X + 30, c[1].Y + 180}, c[2]},
                          LegMs,
                          PictureRects[2]};
  // Out of the top of frame 2, round frame 1 above it, into frame 0 from its right.
  path.Legs[2] = TTourLeg{{c[2], {620, 120}, {330, 10}, c[0]}, LegMs, PictureRects[0]};
  path.Count = 3;
  path.RestFrames = LongestGlide + 1;
  path.RestMs = 2000;
  return path;
}
