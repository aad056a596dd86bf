// The scene's rules written plainly, one draw at a time, on a scene of their own.
//
// This is the oracle that the fast paths are compared with, frame by frame, so it states the
// rules' numbers itself and shares no constant or table with them: a wrong shared one would
// pass every test. The picture's side, the client area and the glide lengths (Random(24) + 8,
// at each place the rules draw one) are written here; only the shape of the grid, which holds
// the scene it copies, comes from scene/scene.h.
#include "scene/reference.h"

#include <cstring>

namespace reference {

namespace {

// Frame drives the scene: it samples the pointer, finds the picture under it, calls SetDotTargets
// if that picture changed, then MoveDots. They all work on this namespace's own variables, which
// CopyScene fills from the program's, and Draw only reads them. Random numbers come from one
// shared seed, so the order of the draws is part of the result: one draw more or less shifts those
// that follow.
constexpr int32_t PictureSide = 120;
constexpr int32_t AreaWidth = 640, AreaHeight = 480;

}  // namespace

TDot Dots[DotRows][DotCols];
uint32_t RandSeed;
// Below 0 means swarm mode; otherwise it indexes PictureRects and PictureColors.
int32_t ActivePicture = -1;
TPoint MousePos;
TPoint OldMousePos;

void CopyScene() {
  for (int i = 0; i < DotRows; i++) {
    for (int j = 0; j < DotCols; j++) {
      TDot& d = Dots[i][j];
      d.StartX = ::Dots.StartX[i][j];
      d.StartY = ::Dots.StartY[i][j];
      d.TargetX = ::Dots.TargetX[i][j];
      d.TargetY = ::Dots.TargetY[i][j];
      d.X = ::Dots.X[i][j];
      d.Y = ::Dots.Y[i][j];
      d.StartColor = {::Dots.StartColor.R[i][j], ::Dots.StartColor.G[i][j],
                      ::Dots.StartColor.B[i][j]};
      d.TargetColor = {::Dots.TargetColor.R[i][j], ::Dots.TargetColor.G[i][j],
                       ::Dots.TargetColor.B[i][j]};
      d.Color = {::Dots.Color.R[i][j], ::Dots.Color.G[i][j], ::Dots.Color.B[i][j]};
      d.Step = ::Dots.Step[i][j];
      d.Steps = ::Dots.Steps[i][j];
    }
  }
  // With the seed copied too, both scenes draw the same numbers from here on.
  RandSeed = ::RandSeed;
  ActivePicture = ::ActivePicture;
  MousePos = ::MousePos;
  OldMousePos = ::OldMousePos;
}

uint32_t Random(uint32_t n) {
  RandSeed = RandSeed * 134775813u + 1u;
  // The high half of the product lies in 0..n-1. From seed 134775814, Random(100) gives 3.
  return static_cast<uint32_t>((static_cast<uint64_t>(RandSeed) * n) >> 32);
}

namespace {

// Uniform over -Range..Range: a Range of 3 draws 0..6 and subtracts 3. A Range of 0 still uses up
// a draw.
int32_t SignedRandom(uint16_t Range) {
  return static_cast<int32_t>(Random(2u * Range + 1u)) - static_cast<int32_t>(Range);
}

// Left and Top inclusive, Right and Bottom exclusive.
bool Inside(TPoint P, const TRect& R) {
  return P.X >= R.Left && P.X < R.Right && P.Y >= R.Top && P.Y < R.Bottom;
}

// The single division truncates toward zero, and n must not be 0. From 20 to 10 at step 3 of 8 it
// gives 130 / 8 = 16, while s + (d - s) * k / n would give 17.
int32_t Glide(int32_t s, int32_t d, int32_t k, int32_t n) {
  return (s * (n - k) + d * k) / n;
}

}  // namespace

void SetDotTargets() {
  if (ActivePicture < 0) {
    for (auto& row : Dots) {
      for (TDot& d : row) {
        d.StartX = d.X;
        d.StartY = d.Y;
        d.Step = 0;
        d.Steps = static_cast<int32_t>(Random(24)) + 8;
      }
    }
    return;
  }
  const int32_t p = ActivePicture;
  // Both offsets are drawn before any glide length. They rotate the grid over the picture, so each
  // pixel still gets exactly one dot: with a = 50, row 100 takes n = 30.
  const int32_t a = static_cast<int32_t>(Random(PictureSide));
  const int32_t b = static_cast<int32_t>(Random(PictureSide));
  for (int32_t i = 0; i < DotRows; i++) {
    const int32_t n = (i + a) % PictureSide;
    for (int32_t j = 0; j < DotCols; j++) {
      const int32_t m = (j + b) % PictureSide;
      TDot& d = Dots[i][j];
      d.StartX = d.X;
      d.StartY = d.Y;
      d.TargetX = PictureRects[p].Left + n;
      d.TargetY = PictureRects[p].Top + m;
      d.StartColor = d.Color;
      d.TargetColor = PictureColors[p][n][m];
      d.Step = 0;
      d.Steps = static_cast<int32_t>(Random(24)) + 8;
    }
  }
}

void MoveDots() {
  if (ActivePicture >= 0) {
    for (auto& row : Dots) {
      for (TDot& d : row) {
        // With Steps 8 the glide uses k = 0..7, so the first pass leaves the dot at its start and
        // the ninth puts it on the target.
        if (d.Step < d.Steps) {
          const int32_t k = d.Step, n = d.Steps;
          d.X = Glide(d.StartX, d.TargetX, k, n);
          d.Y = Glide(d.StartY, d.TargetY, k, n);
          d.Color.R = static_cast<uint8_t>(Glide(d.StartColor.R, d.TargetColor.R, k, n));
          d.Color.G = static_cast<uint8_t>(Glide(d.StartColor.G, d.TargetColor.G, k, n));
          d.Color.B = static_cast<uint8_t>(Glide(d.StartColor.B, d.TargetColor.B, k, n));
          d.Step++;
        } else {
          d.X = d.TargetX;
          d.Y = d.TargetY;
          d.Color = d.TargetColor;
        }
      }
    }
    return;
  }
  if (MousePos.X != OldMousePos.X || MousePos.Y != OldMousePos.Y) {
    for (auto& row : Dots) {
      for (TDot& d : row) {
        d.StartX = d.X;
        d.StartY = d.Y;
        // Step is kept, so a dot at step 10 that draws 9 here counts as finished below.
        d.Steps = static_cast<int32_t>(Random(24)) + 8;
      }
    }
  }
  for (auto& row : Dots) {
    for (TDot& d : row) {
      int32_t tx = MousePos.X, ty = MousePos.Y;
      // These draws happen for every dot, moving or not; a hit costs four more, x before y.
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
        // The dot stays put this frame and glides from the next.
        d.StartX = d.X;
        d.StartY = d.Y;
        d.Step = 0;
        d.Steps = static_cast<int32_t>(Random(24)) + 8;
      }
    }
  }
}

void Frame(TPoint Pointer) {
  const int32_t old = ActivePicture;
  ActivePicture = -1;
  OldMousePos = MousePos;
  MousePos = Pointer;
  for (int32_t i = 0; i < PictureCount; i++) {
    // Without a break, the last matching rectangle wins.
    if (Inside(MousePos, PictureRects[i])) ActivePicture = i;
  }
  if (ActivePicture != old) SetDotTargets();
  MoveDots();
}

void Draw(uint8_t* Bits, int32_t Pitch, uint16_t Lime) {
  auto plot = [&](int32_t x, int32_t y, uint16_t v) {
    if (x < 0 || y < 0 || x >= AreaWidth || y >= AreaHeight) return;
    std::memcpy(Bits + static_cast<size_t>(y) * Pitch + static_cast<size_t>(x) * 2, &v, 2);
  };
  for (int32_t y = 0; y < AreaHeight; y++)
    std::memset(Bits + static_cast<size_t>(y) * Pitch, 0, 1280);
  for (const TRect& r : PictureRects) {
    // Right is exclusive, so a picture over columns 10..129 gets lines at 8 and 131, one blank
    // column away on each side.
    for (int32_t x = r.Left - 2; x <= r.Right + 1; x++) {
      plot(x, r.Top - 2, Lime);
      plot(x, r.Bottom + 1, Lime);
    }
    for (int32_t y = r.Top - 2; y <= r.Bottom + 1; y++) {
      plot(r.Left - 2, y, Lime);
      plot(r.Right + 1, y, Lime);
    }
  }
  // Dots go over the outlines, and a later dot covers an earlier one.
  for (const auto& row : Dots) {
    for (const TDot& d : row) {
      const uint16_t pixel = static_cast<uint16_t>(static_cast<uint16_t>(d.Color.R << RShift) |
                                                   static_cast<uint16_t>(d.Color.G << GShift) |
                                                   static_cast<uint16_t>(d.Color.B << BShift));
      plot(d.X, d.Y, pixel);
    }
  }
}

}  // namespace reference
