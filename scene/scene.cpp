// Scene state, seeding and morph targeting.
#include "scene/scene.h"

#include <algorithm>
#include <cstring>
#include <iterator>

// InitScene places the frames and scatters the dots, then SetDotTargets starts glides from
// wherever the dots are. Both take their values from the shared RandSeed, so adding, dropping or
// reordering a draw changes everything after it.
TDots Dots;
TRect PictureRects[PictureCount];
int32_t ActivePicture = -1;
TPoint MousePos;
TPoint OldMousePos;
TDotColor PictureColors[PictureCount][PictureSize][PictureSize];
uint16_t RMask, GMask, BMask;
uint8_t RShift, GShift, BShift;
uint32_t RandSeed;
uint32_t TargetingCount;
bool MorphSettled;

void ResetScene() {
  std::memset(&Dots, 0, sizeof Dots);
  std::fill(std::begin(PictureRects), std::end(PictureRects), TRect{});
  // The three-dimensional array is filled as one run of 3 * 120 * 120 = 43200 colours.
  std::fill(&PictureColors[0][0][0],
            &PictureColors[0][0][0] + sizeof PictureColors / sizeof(TDotColor), TDotColor{});
  ActivePicture = -1;
  MousePos = OldMousePos = TPoint{};
  RMask = GMask = BMask = 0;
  RShift = GShift = BShift = 0;
  RandSeed = 0;
  TargetingCount = 0;
  MorphSettled = false;
}

void InitScene() {
  MorphSettled = false;
  for (int32_t i = 0; i < PictureCount; i++) {
    TRect& r = PictureRects[i];
    // The frames step down diagonally, with Left 70, 260, 450 and Top 60, 180, 300; the last ends
    // at 570, 420, inside the 640 x 480 area.
    r.Left = 190 * i + 70;
    r.Top = 120 * i + 60;
    r.Right = r.Left + PictureSize;
    r.Bottom = r.Top + PictureSize;
  }
  for (int32_t i = 0; i < DotRows; i++) {
    for (int32_t j = 0; j < DotCols; j++) {
      Dots.X[i][j] = static_cast<int32_t>(Random(ClientW));
      Dots.Y[i][j] = static_cast<int32_t>(Random(ClientH));
      Dots.Color.R[i][j] = static_cast<uint8_t>(Random(256));
      Dots.Color.G[i][j] = static_cast<uint8_t>(Random(256));
      Dots.Color.B[i][j] = static_cast<uint8_t>(Random(256));
    }
  }
}

void SetDotTargets() {
  TargetingCount++;
  MorphSettled = false;
  if (ActivePicture < 0) {
    for (int32_t i = 0; i < DotRows; i++) {
      for (int32_t j = 0; j < DotCols; j++) {
        // The swarm aims at the pointer on each pass, so targets and colours stay as they were.
        Dots.StartX[i][j] = Dots.X[i][j];
        Dots.StartY[i][j] = Dots.Y[i][j];
        Dots.Step[i][j] = 0;
        Dots.Steps[i][j] = NewGlideLength();
      }
    }
    return;
  }
  const int32_t p = ActivePicture;
  const int32_t a = static_cast<int32_t>(Random(PictureSize));
  const int32_t b = static_cast<int32_t>(Random(PictureSize));
  for (int32_t i = 0; i < DotRows; i++) {
    // i + a is at most 119 + 119 = 238, so one subtraction equals the remainder: 100 + 30 becomes
    // 10.
    int32_t n = i + a;
    if (n >= PictureSize) n -= PictureSize;
    for (int32_t j = 0; j < DotCols; j++) {
      int32_t m = j + b;
      if (m >= PictureSize) m -= PictureSize;
      Dots.StartX[i][j] = Dots.X[i][j];
      Dots.StartY[i][j] = Dots.Y[i][j];
      // Grid rows run along x and columns along y, matching the [p][x][y] order of PictureColors.
      Dots.TargetX[i][j] = PictureRects[p].Left + n;
      Dots.TargetY[i][j] = PictureRects[p].Top + m;
      // Starting from the present colour lets an interrupted glide go on without a jump.
      Dots.StartColor.R[i][j] = Dots.Color.R[i][j];
      Dots.StartColor.G[i][j] = Dots.Color.G[i][j];
      Dots.StartColor.B[i][j] = Dots.Color.B[i][j];
      const TDotColor& c = PictureColors[p][n][m];
      Dots.TargetColor.R[i][j] = c.R;
      Dots.TargetColor.G[i][j] = c.G;
      Dots.TargetColor.B[i][j] = c.B;
      Dots.Step[i][j] = 0;
      Dots.Steps[i][j] = NewGlideLength();
    }
  }
}
