// Scene state, seeding and morph targeting.
#include "scene/scene.h"

#include <algorithm>
#include <iterator>

TDot Dots[DotRows][DotCols];
TRect PictureRects[PictureCount];
int32_t ActivePicture = -1;
TPoint MousePos;
TPoint OldMousePos;
TDotColor PictureColors[PictureCount][PictureSize][PictureSize];
uint16_t RMask, GMask, BMask;
uint8_t RShift, GShift, BShift;
uint32_t RandSeed;
uint32_t TargetingCount;

void ResetScene() {
  std::fill(&Dots[0][0], &Dots[0][0] + DotRows * DotCols, TDot{});
  std::fill(std::begin(PictureRects), std::end(PictureRects), TRect{});
  std::fill(&PictureColors[0][0][0],
            &PictureColors[0][0][0] + sizeof PictureColors / sizeof(TDotColor), TDotColor{});
  ActivePicture = -1;
  MousePos = OldMousePos = TPoint{};
  RMask = GMask = BMask = 0;
  RShift = GShift = BShift = 0;
  RandSeed = 0;
  TargetingCount = 0;
}

void InitScene() {
  for (int32_t i = 0; i < PictureCount; i++) {
    TRect& r = PictureRects[i];
    r.Left = 190 * i + 70;
    r.Top = 120 * i + 60;
    r.Right = r.Left + PictureSize;
    r.Bottom = r.Top + PictureSize;
  }
  for (auto& row : Dots) {
    for (TDot& d : row) {
      d.X = static_cast<int32_t>(Random(ClientW));
      d.Y = static_cast<int32_t>(Random(ClientH));
      d.Color.R = static_cast<uint8_t>(Random(256));
      d.Color.G = static_cast<uint8_t>(Random(256));
      d.Color.B = static_cast<uint8_t>(Random(256));
    }
  }
}

void SetDotTargets() {
  TargetingCount++;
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
  const int32_t a = static_cast<int32_t>(Random(PictureSize));
  const int32_t b = static_cast<int32_t>(Random(PictureSize));
  for (int32_t i = 0; i < DotRows; i++) {
    int32_t n = i + a;
    if (n >= PictureSize) n -= PictureSize;
    for (int32_t j = 0; j < DotCols; j++) {
      int32_t m = j + b;
      if (m >= PictureSize) m -= PictureSize;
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
