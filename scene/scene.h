// The dot field: scene state in static storage, the generator, seeding, targeting and motion.
#pragma once

#include <cstdint>

#include "platform/types.h"

constexpr int PictureCount = 3;
constexpr int DotRows = 120;
constexpr int DotCols = 120;
constexpr int PictureSize = 120;
// The main form's client area, which the scene's draws and the plotting cover.
constexpr int ClientW = 640;
constexpr int ClientH = 480;
// A dot for each pixel of a picture: dot (i, j) assembles pixel (i, j) of the active one.
static_assert(DotRows == PictureSize && DotCols == PictureSize);

struct TDotColor {
  uint8_t R = 0;
  uint8_t G = 0;
  uint8_t B = 0;
  friend bool operator==(const TDotColor&, const TDotColor&) = default;
};

struct TDot {
  int32_t StartX = 0, StartY = 0;
  int32_t TargetX = 0, TargetY = 0;
  int32_t X = 0, Y = 0;
  TDotColor StartColor;
  TDotColor TargetColor;
  TDotColor Color;
  int32_t Step = 0;
  int32_t Steps = 0;
  friend bool operator==(const TDot&, const TDot&) = default;
};

// A glide's length in frames: Steps is only ever set to Random(GlideLengths) + ShortestGlide,
// so it is ShortestGlide..LongestGlide once set, and 0 until the dot's first targeting. Step
// only grows while it is below Steps, so it never exceeds LongestGlide either.
constexpr uint32_t GlideLengths = 24;
constexpr int32_t ShortestGlide = 8;
constexpr int32_t LongestGlide = ShortestGlide + static_cast<int32_t>(GlideLengths) - 1;

// The dot field, stored field by field: each field of TDot is one array over the grid,
// indexed [row][column] like the grid itself, so that a pass over the field reads only the
// fields it needs and eight neighbouring dots sit side by side. Dots.X[i][j] is the X of dot
// (i, j); a colour's channels are Dots.Color.R[i][j] and so on.
constexpr int DotCount = DotRows * DotCols;

struct TDotColors {
  uint8_t R[DotRows][DotCols];
  uint8_t G[DotRows][DotCols];
  uint8_t B[DotRows][DotCols];
};

struct TDots {
  alignas(64) int32_t StartX[DotRows][DotCols];
  alignas(64) int32_t StartY[DotRows][DotCols];
  alignas(64) int32_t TargetX[DotRows][DotCols];
  alignas(64) int32_t TargetY[DotRows][DotCols];
  alignas(64) int32_t X[DotRows][DotCols];
  alignas(64) int32_t Y[DotRows][DotCols];
  alignas(64) TDotColors StartColor;
  alignas(64) TDotColors TargetColor;
  alignas(64) TDotColors Color;
  alignas(64) int32_t Step[DotRows][DotCols];
  alignas(64) int32_t Steps[DotRows][DotCols];
};

// One field of the store as a single array in row-major order: Flat(Dots.X)[i] is the X of
// the i-th dot of the grid.
inline int32_t* Flat(int32_t (&Field)[DotRows][DotCols]) {
  return &Field[0][0];
}
inline uint8_t* Flat(uint8_t (&Field)[DotRows][DotCols]) {
  return &Field[0][0];
}

// Scene state: zero at process start except ActivePicture.
extern TDots Dots;
extern TRect PictureRects[PictureCount];
extern int32_t ActivePicture;
extern TPoint MousePos;
extern TPoint OldMousePos;
extern TDotColor PictureColors[PictureCount][PictureSize][PictureSize];  // [p][x][y]
extern uint16_t RMask, GMask, BMask;
extern uint8_t RShift, GShift, BShift;
extern uint32_t RandSeed;
extern uint32_t TargetingCount;  // calls of SetDotTargets so far, for diagnostics
// Set by a morph pass that found every dot at the end of its glide: that pass put every dot on
// its target with its target colour, so the passes after it would write the same again and
// are skipped. SetDotTargets, InitScene and ResetScene clear it, and so must code that writes
// Dots itself while a morph runs.
extern bool MorphSettled;

// The one generator: a 32-bit LCG, seed 0 at start, never reseeded.
// Returns floor(seed * n / 2^32) after advancing the seed; every call advances it.
inline uint32_t Random(uint32_t n) {
  RandSeed = RandSeed * 134775813u + 1u;
  return static_cast<uint32_t>((static_cast<uint64_t>(RandSeed) * n) >> 32);
}

// A new glide length, ShortestGlide..LongestGlide: one draw.
inline int32_t NewGlideLength() {
  return static_cast<int32_t>(Random(GlideLengths)) + ShortestGlide;
}

// Frames and seeded positions and colours, five draws per dot in row-major order.
void InitScene();
// Starts a new glide for every dot: into the active picture, or a restart for the swarm.
void SetDotTargets();
// Advances every dot by one frame, in morph or in swarm mode, on the frame's code path
// (codepath/codepath.h). What a frame does to each dot is stated plainly, one draw at a time, by
// reference::MoveDots in scene/reference.cpp; every path gives exactly its dots and draws.
void MoveDots();

// Puts every scene variable and the generator back to their process-start values.
// The program never needs it; tests and tools that run several scenes in one process do.
void ResetScene();
