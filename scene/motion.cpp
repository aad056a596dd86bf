// Per-frame dot motion: the morph glide into a picture and the two-phase swarm around the pointer.
#include "scene/scene.h"
#include "util/fnc.h"

namespace {

// One coordinate of a glide: (s * (n - k) + d * k) / n, truncating toward zero.
inline int32_t Glide(int32_t s, int32_t d, int32_t k, int32_t n) {
  return (s * (n - k) + d * k) / n;
}

inline uint8_t Blend(uint8_t s, uint8_t d, int32_t k, int32_t n) {
  return static_cast<uint8_t>(Glide(s, d, k, n));
}

void MorphDots() {
  for (auto& row : Dots) {
    for (TDot& d : row) {
      if (d.Step < d.Steps) {
        d.X = Glide(d.StartX, d.TargetX, d.Step, d.Steps);
        d.Y = Glide(d.StartY, d.TargetY, d.Step, d.Steps);
        d.Color.R = Blend(d.StartColor.R, d.TargetColor.R, d.Step, d.Steps);
        d.Color.G = Blend(d.StartColor.G, d.TargetColor.G, d.Step, d.Steps);
        d.Color.B = Blend(d.StartColor.B, d.TargetColor.B, d.Step, d.Steps);
        d.Step++;
      } else {
        d.X = d.TargetX;
        d.Y = d.TargetY;
        d.Color = d.TargetColor;
      }
    }
  }
}

void SwarmDots() {
  // Phase A: the pointer moved, so every glide is re-anchored where its dot stands.
  if (MousePos.X != OldMousePos.X || MousePos.Y != OldMousePos.Y) {
    for (auto& row : Dots) {
      for (TDot& d : row) {
        d.StartX = d.X;
        d.StartY = d.Y;
        d.Steps = static_cast<int32_t>(Random(24)) + 8;
      }
    }
  }
  // Phase B: each dot heads for a point at or near the pointer, drawn anew every frame.
  for (auto& row : Dots) {
    for (TDot& d : row) {
      int32_t tx = MousePos.X;
      int32_t ty = MousePos.Y;
      if (Random(100) < 50) {
        tx = SignedRandom(static_cast<uint16_t>(Random(16))) + MousePos.X;
        ty = SignedRandom(static_cast<uint16_t>(Random(16))) + MousePos.Y;
      }
      if (d.Step < d.Steps) {
        if (tx != d.X || ty != d.Y) {
          d.X = Glide(d.StartX, tx, d.Step, d.Steps);
          d.Y = Glide(d.StartY, ty, d.Step, d.Steps);
          d.Step++;
        }
      } else if (d.X != tx || d.Y != ty) {
        d.StartX = d.X;
        d.StartY = d.Y;
        d.Step = 0;
        d.Steps = static_cast<int32_t>(Random(24)) + 8;
      }
    }
  }
}

}  // namespace

void MoveDots() {
  if (ActivePicture >= 0) {
    MorphDots();
  } else {
    SwarmDots();
  }
}
